#pragma once

#include "generation/Note.h"

#include <cstdint>
#include <vector>

namespace plinkton::corpus
{
struct StyleRules;

// What every source of the corpus keeps to, whatever its style.
inline constexpr int sourceBars = 8;
inline constexpr int sourceTicks = sourceBars * generation::ticksPerBar;
inline constexpr int lowestPitch = 36;
inline constexpr int highestPitch = 84;
// The generator, the bass gate and the arranger split bass from melody at pitch 50/51, and a loop
// moves by several semitones on its way from a source, so the bass stays well below that line and
// lead and harmony well above it. A chord root keeps its one place in 36..47, so that every key's
// bass can state its tonic; fifths and thirds stay at 45 or below.
inline constexpr int bassHighest = 47;
inline constexpr int bassToneHighest = 45;
inline constexpr int upperLowest = 56;
inline constexpr int velocityLowest = 78;
inline constexpr int velocityHighest = 114;

// One composed source with its three voices apart, each in canonical order.
struct ComposedSource
{
    int key = 0;
    bool minor = false;
    std::vector<generation::Note> lead, harmony, bass;

    // All voices in canonical order (start, then pitch).
    std::vector<generation::Note> notes() const;
};

// Where on the generator's two level axes a source is composed for (StyleRules explains the tiers).
struct SourceTarget
{
    int complexityTier = 1; // 0 plain .. 2 complex: how many onset positions the source may use
    int energyTier = 1;     // 0 sparse and long .. 2 dense and driving: the texture
    int notes = 64;         // the note count the lead's density is tuned to
};

// Composes one eight-bar source of a style in the given key and mode for a target; everything else
// is drawn from generators seeded with `seed`, so the same arguments always give the same music.
ComposedSource composeSource (const StyleRules& rules, int key, bool minor, const SourceTarget& target, uint64_t seed);
} // namespace plinkton::corpus
