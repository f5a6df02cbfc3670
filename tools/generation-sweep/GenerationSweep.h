#pragma once

#include "generation/GenerationEngine.h"

#include <juce_core/juce_core.h>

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
    generation::GenerationCounters counters;
    int64_t candidatesBuilt = 0;       // candidates whose raw loop had notes
    int64_t candidatesWithAddedBass = 0;
    int loopsWithAddedBass = 0;        // returned loops in which the bass pass added bass
    int offScaleLoops = 0;             // returned loops with a note off the scale
    double scoreSum = 0.0;             // over the returned loops
    std::vector<double> milliseconds;  // per call

    double successShare() const noexcept { return calls > 0 ? static_cast<double> (successes) / calls : 0.0; }
    double roundZeroShare() const noexcept { return calls > 0 ? static_cast<double> (roundZero) / calls : 0.0; }
};

// What a listener hears of one generated loop, measured from its notes. The classifier's feature
// vector is the ten figures in this order.
struct LoopFeatures
{
    static constexpr size_t count = 10;

    double notesPerBeat = 0.0;     // notes / (bars x 4)
    double positions = 0.0;        // distinct sixteenth positions of the bar that hold an onset anywhere in the loop
    double meanLength = 0.0;       // mean note length in beats
    double medianPitch = 0.0;      // upper median of the pitches
    double polyphony = 0.0;        // mean number of notes sounding at each onset tick
    double offSixteenths = 0.0;    // share of onsets on the odd sixteenths (the "e" and "a" of the beat)
    double topInterval = 0.0;      // mean absolute step of the top line (highest pitch of each onset), semitones
    double bassPerBeat = 0.0;      // notes at pitch 50 or below per beat
    double topRepeats = 0.0;       // share of top-line moves that repeat the pitch
    double topSpan = 0.0;          // highest minus lowest pitch of the top line, semitones

    std::array<double, count> vector() const noexcept
    {
        return { notesPerBeat, positions, meanLength, medianPitch, polyphony, offSixteenths, topInterval, bassPerBeat, topRepeats, topSpan };
    }
};

LoopFeatures featuresOf (const std::vector<generation::Note>& notes, int bars);

// The sweep's nine moods: complexity levels[mood / 3], energy levels[mood % 3].
inline constexpr int moodCount = 9;

struct SweepPass
{
    std::vector<SweepRow> rows;        // per style, major then minor
    std::vector<std::array<std::vector<LoopFeatures>, moodCount>> loops; // per style and mood, every returned loop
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

// The musical character of the loops of the empty pass, per style.
struct StyleCharacter
{
    std::array<LoopFeatures, moodCount> mean; // mean features of the returned loops per mood
    std::array<int, moodCount> loops {};
    int classified = 0;                       // loops at complexity and energy 0.5 in the classifier
    int correct = 0;                          // of those, classified as their own style
    std::vector<int> classifiedAs;            // of those, how many went to each style

    double energyRatio() const noexcept;      // notes per beat, energy 1 against 0, complexity 0.5
    double complexityRatio() const noexcept;  // distinct positions, complexity 1 against 0, energy 0.5
    bool energyMonotonic() const noexcept;    // notes per beat rise from energy 0 to 0.5 to 1
    bool complexityMonotonic() const noexcept;
    double accuracy() const noexcept { return classified > 0 ? static_cast<double> (correct) / classified : 0.0; }
};

struct CharacterReport
{
    std::vector<StyleCharacter> styles;
    double accuracy = 0.0;                    // of the leave-one-out classifier over all styles
};

// Character of a pass run with the levels {0, 0.5, 1}: per-mood means, and a leave-one-out
// nearest-centroid classifier of style over the loops at complexity and energy 0.5, each feature
// scaled by its standard deviation over those loops.
CharacterReport characterOf (const SweepPass& pass);

SweepReport runSweep (const generation::GenerationEngine& engine, const SweepOptions& options);

// The report as the tool prints it, the character table of the empty pass included; its last line is
// "success: <lowest share>".
void printReport (const SweepReport& report, const generation::MidiCorpus& corpus, std::ostream& out);

// The value at the given fraction (0..1) of the sorted values, 0 for none.
// Writes MIDI previews of generated loops: per style, complexity 0 and 1 (energy 0.5) and energy 0
// and 1 (complexity 0.5), and both at 0.5, with an empty context; each the loop of nine fixed seeds
// whose figure (onset positions for complexity, notes per beat otherwise) is the median. Prints the
// loop's figures and first bars for each file. Returns false when a file could not be written.
bool writeLoopPreviews (const generation::GenerationEngine& engine, const juce::File& folder, std::ostream& out);

double percentile (std::vector<double> values, double fraction);
} // namespace plinkton::sweep
