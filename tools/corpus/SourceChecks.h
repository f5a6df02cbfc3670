#pragma once

#include "Composer.h"

#include "generation/Similarity.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace plinkton::corpus
{
// The generator cuts two-bar windows at any bar from 0 to 6 and moves the loop to the register
// whose centre is pitch 66; a window whose upper median stays near it moves least.
inline constexpr int windowMedianLowest = 62;
inline constexpr int windowMedianHighest = 70;
inline constexpr float minBassCoverage = 0.40f;
inline constexpr int minWindowNotes = 8;
inline constexpr int maxNotesPerOnset = 6;
// A source may share at most this share of its 4-grams with any other single source.
inline constexpr float maxSharedNgrams = 0.5f;

// What the generator sees of one two-bar window of a source.
struct WindowFigures
{
    int firstBar = 0;
    int noteCount = 0;        // notes starting in the window
    float bassCoverage = 0.0f; // share of the window's time covered by notes at pitch 50 or below
    int upperMedian = 0;      // pitch at index count / 2 of the window's pitches sorted ascending
};

// The windows that start at bars 0 to 6.
std::vector<WindowFigures> windowsOf (const std::vector<generation::Note>& notes);

// The two levels the generator compares with its target mood: distinct sixteenth slots of the bar
// used by any onset, over 16; and notes per beat over 3, at most 1.
float complexityLevelOf (const std::vector<generation::Note>& notes);
float energyLevelOf (const std::vector<generation::Note>& notes, int bars);

// Everything one source must hold on its own: ranges, scale, voices, windows and levels. Empty when
// the source is sound.
juce::StringArray problemsOfSource (const ComposedSource& source);

// The share of `a`'s 4-grams that `b` also holds (0 when `a` has none).
float sharedNgrams (const generation::NgramSet& a, const generation::NgramSet& b);
} // namespace plinkton::corpus
