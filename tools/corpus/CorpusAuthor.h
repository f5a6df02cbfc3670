#pragma once

#include "Composer.h"

#include "generation/MidiCorpus.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace plinkton::corpus
{
inline constexpr int sourcesPerStyle = 48;
inline constexpr int contentVersion = 2;

// The note counts of the three energy tiers: energy levels 35/96, 64/96 and 93/96 (0.36, 0.67,
// 0.97), 0.3 apart. The lowest keeps every two-bar window at 8 notes or more.
inline constexpr int energyNotes[3] = { 35, 64, 93 };
inline constexpr int energyTolerance = 3;    // notes either way

// The corpus as the tool composes it, with each source's voices kept apart for the previews.
struct AuthoredCorpus
{
    generation::MidiCorpus corpus;
    std::vector<ComposedSource> composed;   // in the corpus's source order
    std::vector<SourceTarget> targets;      // per source, what it was composed for
    std::vector<int> intensities;           // per source, 0..1000: energy low 0, complexity low 250,
                                            // middle 500, complexity high 750, energy high 1000
    juce::StringArray report;               // the validation report, one line each
    juce::StringArray problems;             // every fact that does not hold; empty for a sound corpus
};

// Every style's sources sit in five clusters on the two level axes: the middle (8 sources) and,
// 10 sources each, complexity 0.3 below and above it at the middle energy and energy 0.3 below and
// above it at the middle complexity, so that each control moves the donors the generator picks
// from one end of the style's reach to the other.
SourceTarget targetOf (int index);

// Composes the whole corpus from the tool's constant master seed. Every source is checked on its
// own and against the sources before it, and composed again from the next sub-seed until it holds.
AuthoredCorpus authorCorpus();
} // namespace plinkton::corpus
