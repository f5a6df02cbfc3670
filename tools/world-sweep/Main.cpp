// plinkton-world-sweep: builds worlds for every world's shipped and synthetic kit and reports per kit
// how often a seeded attempt is accepted, how often the templates step in, which problems turn
// attempts away, how long a build takes and whether recall gives the same world back.
//
//   plinkton-world-sweep <seeds> [--threads <n>] [--long]
//
// For each world 1..20 and each of its kits, <seeds> descriptors are built for every test
// arrangement of 1 to 16 bars (the seeded textures and the generated loops), or with --long for the
// 64-bar textures instead: eight attempts, no recent signatures, a descriptor never built. Times are
// per build and only meaningful with one thread; the output's order does not depend on the thread
// count. The report ends with the line "accepted: <lowest share of builds accepted from a seeded
// attempt>", then one line per target missed and "targets: met" (exit status 0) or "targets:
// missed" (exit status 1).

#include "WorldSweep.h"

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: plinkton-world-sweep <seeds> [--threads <n>] [--long]" << std::endl;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    plinkton::worldsweep::SweepOptions options;
    options.seeds = 0;
    bool longLoops = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--threads" && i + 1 < argc)
            options.threads = juce::String (argv[++i]).getIntValue();
        else if (arg == "--long")
            longLoops = true;
        else if (options.seeds == 0 && arg.containsOnly ("0123456789"))
            options.seeds = arg.getIntValue();
        else
            return usage();
    }

    if (options.seeds < 1 || options.threads < 1)
        return usage();

    std::vector<plinkton::worldsweep::SweepKit> kits;
    std::vector<juce::String> notes;

    for (int worldId = 1; worldId <= 20; ++worldId)
        for (auto& kit : plinkton::worldsweep::kitsOfWorld (worldId, notes))
            kits.push_back (std::move (kit));

    for (const auto& note : notes)
        std::cout << note << "\n";

    const auto loops = plinkton::worldsweep::sweepLoops (longLoops);
    const auto report = plinkton::worldsweep::runSweep (kits, loops, options);
    plinkton::worldsweep::printReport (report, std::cout);

    const auto missed = plinkton::worldsweep::missedTargets (report, longLoops);

    for (const auto& line : missed)
        std::cout << "target missed: " << line << "\n";

    std::cout << "targets: " << (missed.empty() ? "met" : "missed") << std::endl;
    return missed.empty() ? 0 : 1;
}
