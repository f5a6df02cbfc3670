// plinkton-corpus-author: composes the phrase corpus and writes its image.
//
//   plinkton-corpus-author <output file> [--previews <folder>]
//
// The corpus is composed from a constant seed, so every run writes the same bytes. The validation
// report goes to standard output; the exit status is 0 only when every fact of the corpus holds and
// the image was written and reads back.

#include "CorpusAuthor.h"
#include "CorpusImageWriter.h"
#include "MidiPreview.h"

#include "generation/GenerationEngine.h"

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: plinkton-corpus-author <output file> [--previews <folder>]" << std::endl;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String output, previews;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--previews" && i + 1 < argc)
            previews = argv[++i];
        else if (output.isEmpty() && ! arg.startsWith ("-"))
            output = arg;
        else
            return usage();
    }

    if (output.isEmpty())
        return usage();

    const auto authored = plinkton::corpus::authorCorpus();
    const auto image = plinkton::corpus::writeCorpusImage (authored.corpus);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (output);

    for (const auto& line : authored.report)
        std::cout << line << "\n";

    plinkton::generation::MidiCorpus check;
    juce::String diagnostic;
    const bool reads = plinkton::generation::openGenerationEngine (check, image.getData(), image.getSize(), diagnostic)
                       != nullptr;
    std::cout << "image: " << image.getSize() << " bytes; " << diagnostic << "\n";

    for (const auto& problem : authored.problems)
        std::cout << "PROBLEM: " << problem << "\n";

    if (! file.replaceWithData (image.getData(), image.getSize()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return 1;
    }

    if (previews.isNotEmpty())
        for (const auto& written : plinkton::corpus::writePreviews (authored, juce::File::getCurrentWorkingDirectory().getChildFile (previews), 5))
            std::cout << "preview: " << written.getFullPathName() << "\n";

    std::cout << (authored.problems.isEmpty() && reads ? "corpus OK" : "corpus has problems") << std::endl;
    return authored.problems.isEmpty() && reads ? 0 : 1;
}
