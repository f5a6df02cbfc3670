// plinkton-generation-sweep: runs the generator over every style, key, mode and mood and reports
// per style and mode how often it succeeds, where the gates turn candidates away and how long a
// call takes.
//
//   plinkton-generation-sweep <seeds> [--threads <n>] [--corpus <image file>] [--previews <folder>]
//
// <seeds> calls are made for every style, key, mode and combination of complexity and energy in
// {0, 0.5, 1}, once with no recent prints and no ledger and once with a full context and ledger.
// Without --corpus the corpus compiled into the plug-in is used. Times are per call and only
// meaningful with one thread. After the two passes it prints the character of the loops of the empty
// pass (per style notes per beat, onset positions, note length, register and polyphony, how far
// energy and complexity move them, and a style classifier's accuracy). With --previews it first
// writes MIDI files of one loop per style at the controls' extremes into the folder. The last line
// reads "success: <lowest share of any style and mode>".

#include "GenerationSweep.h"

#include <PlinktonAssets.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: plinkton-generation-sweep <seeds> [--threads <n>] [--corpus <image file>] [--previews <folder>]"
              << std::endl;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    plinkton::sweep::SweepOptions options;
    options.seeds = 0;
    juce::String corpusFile, previews;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--threads" && i + 1 < argc)
            options.threads = juce::String (argv[++i]).getIntValue();
        else if (arg == "--corpus" && i + 1 < argc)
            corpusFile = argv[++i];
        else if (arg == "--previews" && i + 1 < argc)
            previews = argv[++i];
        else if (options.seeds == 0 && arg.containsOnly ("0123456789"))
            options.seeds = arg.getIntValue();
        else
            return usage();
    }

    if (options.seeds < 1 || options.threads < 1)
        return usage();

    juce::MemoryBlock image;

    if (corpusFile.isNotEmpty())
    {
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (corpusFile).loadFileAsData (image))
        {
            std::cerr << "cannot read " << corpusFile << std::endl;
            return 1;
        }
    }
    else
    {
        int size = 0;
        const char* data = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
        image.append (data, static_cast<size_t> (std::max (0, size)));
    }

    plinkton::generation::MidiCorpus corpus;
    juce::String line;
    const auto engine = plinkton::generation::openGenerationEngine (corpus, image.getData(), image.getSize(), line);
    std::cout << line << "\n";

    if (engine == nullptr)
        return 1;

    if (previews.isNotEmpty()
        && ! plinkton::sweep::writeLoopPreviews (*engine, juce::File::getCurrentWorkingDirectory().getChildFile (previews), std::cout))
        std::cout << "some previews could not be written\n";

    std::cout << "sweep: " << options.seeds << " seeds x " << corpus.styles.size() << " styles x 12 keys x 2 modes x 9 moods, "
              << options.threads << " thread(s)\n\n";

    const auto report = plinkton::sweep::runSweep (*engine, options);
    plinkton::sweep::printReport (report, corpus, std::cout);
    return 0;
}
