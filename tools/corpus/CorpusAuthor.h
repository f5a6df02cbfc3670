#pragma once

#include "Composer.h"

#include "generation/MidiCorpus.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace plinkton::corpus
{
inline constexpr int sourcesPerStyle = 48;
inline constexpr int contentVersion = 1;

// The corpus as the tool composes it, with each source's voices kept apart for the previews.
struct AuthoredCorpus
{
    midiprinter::MidiCorpus corpus;
    std::vector<ComposedSource> composed;   // in the corpus's source order
    std::vector<int> intensities;           // per source, 0..1000
    juce::StringArray report;               // the validation report, one line each
    juce::StringArray problems;             // every fact that does not hold; empty for a sound corpus
};

// Composes the whole corpus from the tool's constant master seed. Every source is checked on its
// own and against the sources before it, and composed again from the next sub-seed until it holds.
AuthoredCorpus authorCorpus();
} // namespace plinkton::corpus
