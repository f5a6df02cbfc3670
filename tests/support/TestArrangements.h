#pragma once

#include "chip/sequence/ChipArrangement.h"

#include <cstdint>
#include <vector>

namespace plinkton::test
{
// The kinds of music the seeded arrangements stand for.
enum class ArrangementShape : uint8_t
{
    sparse,          // a few notes per bar in every lane
    denseSixteenths, // a lead and drums on every sixteenth, eighth-note bass, chords
    longHeld,        // long held and overlapping notes, long rests
    emptyLead,       // harmony, bass and drums without a lead
    bassOnly,
    drumsOnly
};

inline constexpr int arrangementShapeCount = 6;

// A test arrangement drawn from the seed alone: 1 to 64 bars, the shape chosen by the seed. Lanes are
// shuffled out of order now and then, and some notes cross the loop end or are invalid (velocity 0
// or above 127, length 0 or negative, a negative start, a start at or past the loop end, a pitch
// above 127, a length near the int32 limit), for the planner to clip or skip. The same seed always
// gives the same arrangement.
ChipArrangement seededArrangement (uint64_t seed);

// The same with a given shape and bar count (bars taken as given, so 0, negative or huge counts can
// be asked for; the notes then fill min(bars, 64) bars).
ChipArrangement seededArrangement (uint64_t seed, ArrangementShape shape, int32_t bars);

// The real loops of generatedPrints(), arranged with drums as the processor arranges them, in the
// same order; made once per process.
const std::vector<ChipArrangement>& generatedArrangements();
} // namespace plinkton::test
