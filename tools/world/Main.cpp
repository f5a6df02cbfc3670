// plinkton-world-author: writes the world files that the plug-in embeds.
//
//   plinkton-world-author <output folder>
//
// Writes, for each world 01..20, its kit manifest "NN.json", its atlas "NN.png" and its cartridge
// label "cart_NN.png", and the console's shell picture "PlinktonShell.png": 61 files. Every run
// writes the same pictures and texts. Each file is read back after writing; the exit status is 0
// only when all of them read back as what they should be.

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
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "usage: plinkton-world-author <output folder>" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    std::vector<plinkton::worldauthor::WorldFile> files;
    juce::String error;

    if (! plinkton::worldauthor::authorWorldFiles (files, error) || ! plinkton::worldauthor::writeWorldFiles (files, folder, error))
    {
        std::cerr << error.toStdString() << std::endl;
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
