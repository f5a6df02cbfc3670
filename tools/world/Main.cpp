// plinkton-world-author: writes the world files that the plug-in embeds.
//
//   plinkton-world-author [--sheets <sheet folder>] <output folder>
//
// Writes, for each world 01..20, its kit manifest "NN.json", its atlas "NN.png" and its cartridge
// label "cart_NN.png", and the console's shell picture "PlinktonShell.png": 61 files. Every run
// writes the same pictures and texts. Each file is read back after writing; the exit status is 0
// only when all of them read back as what they should be. With --sheets it also writes, for review,
// a contact sheet of each world's art, "sheet_NN.png", and four frames of an eight-bar world built
// from its kit as the game screen shows it, "frame_NN_1.png" to "frame_NN_4.png", into the sheet
// folder.

#include "ContactSheet.h"
#include "ReviewFrames.h"
#include "WorldAuthor.h"

#include "world/kit/PngReader.h"
#include "world/kit/WorldManifest.h"

#include <iostream>

namespace
{
// Reads a written file back: a manifest must read as a kit of its world, a picture must decode to
// the size it was painted at. Answers the problem, or an empty text.
juce::String checkWrittenFile (const plinkton::worldauthor::WorldFile& file, const juce::File& written)
{
    juce::MemoryBlock bytes;

    if (! written.loadFileAsData (bytes))
        return "cannot read it back";

    if (file.image.isNull())
    {
        plinkton::world::WorldKit kit;
        juce::String error;

        if (! plinkton::world::parseManifest (bytes.toString(), kit, error))
            return "the manifest does not read: " + error;

        return kit.worldId == written.getFileNameWithoutExtension().getIntValue() ? juce::String() : "the manifest names another world";
    }

    const auto decoded = plinkton::world::decodePng (bytes.getData(), bytes.getSize());

    if (decoded.getWidth() != file.image.getWidth() || decoded.getHeight() != file.image.getHeight())
        return "the picture does not decode to " + juce::String (file.image.getWidth()) + "x" + juce::String (file.image.getHeight());

    return {};
}

// Writes the contact sheet and the review frames of every world's manifest and atlas among the files.
bool writeReviewPictures (const std::vector<plinkton::worldauthor::WorldFile>& files, const juce::File& folder, juce::String& error)
{
    std::vector<plinkton::worldauthor::WorldFile> pictures;

    for (size_t i = 0; i + 1 < files.size(); ++i)
    {
        if (! files[i].name.endsWith (".json"))
            continue;

        plinkton::world::WorldKit kit;

        if (! plinkton::world::parseManifest (files[i].text, kit, error))
            return false;

        const auto world = files[i].name.upToFirstOccurrenceOf (".", false, false);
        const auto& atlas = files[i + 1].image;
        pictures.push_back ({ "sheet_" + world + ".png", {}, plinkton::worldauthor::paintContactSheet (kit, atlas) });
        const auto frames = plinkton::worldauthor::renderReviewFrames (kit, atlas, error);

        if (frames.empty())
            return false;

        for (size_t f = 0; f < frames.size(); ++f)
            pictures.push_back ({ "frame_" + world + "_" + juce::String (f + 1) + ".png", {}, frames[f] });
    }

    return plinkton::worldauthor::writeWorldFiles (pictures, folder, error);
}
} // namespace

int main (int argc, char** argv)
{
    juce::String output, sheetFolder;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--sheets" && i + 1 < argc)
            sheetFolder = argv[++i];
        else if (! argument.startsWith ("-") && output.isEmpty())
            output = argument;
        else
            output = "-";
    }

    if (output.isEmpty() || output == "-")
    {
        std::cerr << "usage: plinkton-world-author [--sheets <sheet folder>] <output folder>" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (output);
    std::vector<plinkton::worldauthor::WorldFile> files;
    juce::String error;

    if (! plinkton::worldauthor::authorWorldFiles (files, error) || ! plinkton::worldauthor::writeWorldFiles (files, folder, error))
    {
        std::cerr << error.toStdString() << std::endl;
        return 1;
    }

    if (sheetFolder.isNotEmpty()
        && ! writeReviewPictures (files, juce::File::getCurrentWorkingDirectory().getChildFile (sheetFolder), error))
    {
        std::cerr << "review pictures: " << error.toStdString() << std::endl;
        return 1;
    }

    int problems = 0;

    for (const auto& file : files)
    {
        const auto written = folder.getChildFile (file.name);
        const auto problem = checkWrittenFile (file, written);
        std::cout << file.name.toStdString() << ": " << written.getSize() << " bytes"
                  << (problem.isEmpty() ? juce::String() : "; PROBLEM: " + problem).toStdString() << "\n";
        problems += problem.isEmpty() ? 0 : 1;
    }

    std::cout << files.size() << " files written to " << folder.getFullPathName().toStdString() << "; "
              << (problems == 0 ? "world files OK" : "world files have problems") << std::endl;
    return problems == 0 ? 0 : 1;
}
