#pragma once

#include "generation/GenerationEngine.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

// A sweep of the generator over every style, key, mode and mood: once with no recent prints and no
// ledger, and once "full", as in a long session, where every call sees the 128 prints generated just
// before it in the same style, key and mode and a ledger of 50,000 entries. It measures how often
// calls succeed (and in which round), where the gates turn candidates away, how often the bass pass
// has to add bass, and how long a call takes.
namespace plinkton::sweep
{
struct SweepOptions
{
    int seeds = 1;                                    // calls per style, key, mode and mood
    std::vector<int> keys { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    std::array<float, 3> levels { 0.0f, 0.5f, 1.0f }; // complexity and energy values, each with each
    int recentPrints = 128;                           // prints generated before the full pass's calls
    int ledgerEntries = 50000;                        // ledger size, random pairs filling what prints do not
    int threads = 1;                                  // groups of one style, key and mode run in parallel
    uint64_t masterSeed = 0x5EEDC0FFEEull;
};

// The figures of one style and mode in one pass.
struct SweepRow
{
    int style = 0;
    bool minor = false;
    int calls = 0;
    int successes = 0;
    int roundZero = 0;                 // successes in round 0
    midiprinter::GenerationCounters counters;
    int64_t candidatesBuilt = 0;       // candidates whose raw loop had notes
    int64_t candidatesWithAddedBass = 0;
    int loopsWithAddedBass = 0;        // returned loops in which the bass pass added bass
    int offScaleLoops = 0;             // returned loops with a note off the scale
    double scoreSum = 0.0;             // over the returned loops
    std::vector<double> milliseconds;  // per call

    double successShare() const noexcept { return calls > 0 ? static_cast<double> (successes) / calls : 0.0; }
    double roundZeroShare() const noexcept { return calls > 0 ? static_cast<double> (roundZero) / calls : 0.0; }
};

struct SweepPass
{
    std::vector<SweepRow> rows;        // per style, major then minor
    int exactRepeats = 0;              // returned loops whose exact hash an earlier one of the pass had
    int shapeRepeats = 0;              // the same for the shape hash

    double lowestSuccess() const noexcept;
    double lowestRoundZero() const noexcept;
};

struct SweepReport
{
    SweepPass empty;
    SweepPass full;

    // The lowest success share of any style and mode in either pass.
    double lowestSuccess() const noexcept;
};

SweepReport runSweep (const midiprinter::GenerationEngine& engine, const SweepOptions& options);

// The report as the tool prints it; its last line is "success: <lowest share>".
void printReport (const SweepReport& report, const midiprinter::MidiCorpus& corpus, std::ostream& out);

// The value at the given fraction (0..1) of the sorted values, 0 for none.
double percentile (std::vector<double> values, double fraction);
} // namespace plinkton::sweep
