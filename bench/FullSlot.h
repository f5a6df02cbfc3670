#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "chip/sequence/ChipSequenceExchange.h"

namespace plinkton::bench
{
// The most a slot holds: 1024 notes in each of the four lanes over 8 bars, one every 30 ticks, of
// lengths 20 to 119 ticks and pitches all over the range.
inline ChipArrangement fullSlotArrangement()
{
    ChipArrangement arrangement;

    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < ChipSlot::maxNotesPerLane; ++i)
            arrangement.lanes[static_cast<size_t> (lane)].push_back ({ i * 30, 20 + (i * 13) % 100, static_cast<uint8_t> ((i * 5 + lane) % 128), 100 });

    return arrangement;
}
} // namespace plinkton::bench
