#pragma once

#include "chip/Role.h"
#include "chip/sequence/ChipSequencer.h"

#include <cstdint>

namespace plinkton
{
class ChipEngine;

// One note event within a block.
struct ChipEvent
{
    int32_t sampleOffset = 0;
    Role role = Role::lead; // the lane
    bool noteOn = false;
    int32_t note = 0;       // 0..127
    int32_t velocity = 0;   // 1..127 for note-ons, 0 for note-offs
    int32_t order = 0;      // place in the block's merged list; renderChipEvents numbers it
};

// The most events one block merges from the host-synchronised and the preview sequencer.
inline constexpr int maxBlockEvents = 4608;

// Converts a sequencer's events, in their order, onto the end of `events` (holding `count` of
// `capacity`); what does not fit is dropped. Returns the new count.
int appendChipEvents (const ChipSequencer::EventList& list, ChipEvent* events, int count, int capacity) noexcept;

// Plays one block through the engine: the events in offset order, note-offs before note-ons at
// one offset and otherwise in their order in the array, each applied between `render` calls at
// its offset clamped to the block. Sorts the array in place.
void renderChipEvents (ChipEngine& engine, ChipEvent* events, int count, float* left, float* right, int numSamples) noexcept;
} // namespace plinkton
