#pragma once

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// A sweep of the world builder: for every world's shipped and synthetic kit it builds worlds over
// the test arrangements, as the coordinator asks for them (eight attempts, no recent signatures, a
// descriptor never built), and measures how often a seeded attempt is accepted, how often the
// templates step in, which problems turn attempts away, how long a build takes, and whether a
// rebuild from the delivered signature recalls the same world.
namespace plinkton::worldsweep
{
// A kit to sweep, with the world id its descriptors carry.
struct SweepKit
{
    juce::String name; // "world 07 shipped", "world 07 synthetic"
    int worldId = 1;
    world::WorldKit kit;
};

// The kits of world `worldId`: its shipped kit parsed from the embedded manifest, then its synthetic
// kit. A manifest that is missing or does not parse gives no shipped kit and a line in `notes`.
std::vector<SweepKit> kitsOfWorld (int worldId, std::vector<juce::String>& notes);

// A loop to build worlds for: its plan, made once.
struct SweepLoop
{
    juce::String name;
    world::MusicalVisualPlan plan;
};

// The test arrangements as plans (energy 0.5): every seeded texture at 1, 2, 4, 8 and 16 bars and
// the generated loops; with `longLoops` every seeded texture at 64 bars instead.
std::vector<SweepLoop> sweepLoops (bool longLoops);

struct SweepOptions
{
    int seeds = 1;    // descriptors per kit and loop
    int threads = 1;  // kits and loops run in parallel; the figures do not depend on it
    int32_t attempts = 8;
};

// The descriptor of one build: the kit's world, seed words from the loop's index and the seed.
world::WorldDescriptor sweepDescriptor (int worldId, size_t loop, int seed);

// The figures of one kit.
struct KitFigures
{
    juce::String name;
    int builds = 0;
    int refused = 0;          // builds that delivered no world (never, for the sweep's requests)
    int accepted = 0;         // delivered by a seeded attempt
    int firstAttempt = 0;     // accepted at attempt 0
    int fallbacks = 0;        // the fallback template delivered
    int flats = 0;            // the flat safety template delivered
    int stillInvalid = 0;     // the flat safety template delivered invalid
    int invalidAccepted = 0;  // seeded deliveries the validator rejects when asked again (never)
    int recallFailures = 0;   // a rebuild from the delivered signature gave another world
    std::vector<std::pair<std::string, int>> problems; // first problems of invalid attempts, digits as '#'; most frequent first
    std::vector<double> milliseconds; // per build
    uint64_t digest = 0;      // of the delivered worlds, in build order
    std::array<int64_t, 4> layerProps {}; // props of the delivered worlds per layer: far, mid, ground, fore
    int distinctSignatures = 0;           // among the delivered worlds
    int eightBarWorlds = 0;               // delivered worlds of eight-bar loops
    int eightBarWithoutALayer = 0;        // of those, worlds with no prop on some layer

    double share (int count) const noexcept { return builds > 0 ? static_cast<double> (count) / builds : 0.0; }
};

struct SweepReport
{
    int seeds = 0;
    size_t loops = 0;
    int threads = 1;
    std::vector<KitFigures> kits; // in the order of the kits given

    // The lowest share of builds accepted from a seeded attempt, over the kits; 0 without kits.
    double lowestAccepted() const noexcept;
};

// The targets a report misses, one line each (none when all are met). A short sweep: every kit at
// least 95 % accepted from seeded attempts, nothing still invalid, recall always. A long one: every
// build delivers, nothing still invalid. Both: each shipped kit does at least as well as the
// synthetic kit of its world (nothing still invalid, no problem the synthetic kit does not show too)
// and dresses every layer of every eight-bar world.
std::vector<std::string> missedTargets (const SweepReport& report, bool longLoops);

SweepReport runSweep (const std::vector<SweepKit>& kits, const std::vector<SweepLoop>& loops, const SweepOptions& options);

// The report as the tool prints it: per kit a line of figures, a line of its props per world on each
// layer and its distinct signatures, and its problem histogram; the last line reads "accepted:
// <lowest share>".
void printReport (const SweepReport& report, std::ostream& out);

// The value at the given fraction (0..1) of the sorted values, 0 for none.
double percentile (std::vector<double> values, double fraction);

// A problem text as the histogram counts it: every digit shown as '#'.
std::string problemPattern (const juce::String& text);

// The first problem texts of the invalid attempts of one build, read from its log: the seeded
// attempts' and the fallback template's lines, and the first listed problem of a flat safety template
// that stayed invalid.
std::vector<juce::String> invalidAttemptProblems (const juce::String& log);
} // namespace plinkton::worldsweep
