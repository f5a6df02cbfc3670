#pragma once

#include "chip/ChannelMix.h"
#include "chip/ChipEngine.h"
#include "chip/Role.h"

#include <array>
#include <cstdint>

namespace plinkton
{
// The settings one block of the chip player plays with, copied once per block.
struct PlayerControls
{
    int32_t console = static_cast<int32_t> (Console::sixteenBit); // any value above 0: the 16-bit engine
    float echo = 0.35f;
    std::array<std::array<int32_t, numRoles>, 2> sound {};        // sound-menu slot per console and role
    std::array<ChannelMix, numRoles> mixes {};
    float masterFilter = 0.0f;                                     // media profile control 0..1
    float masterGain = 0.75f;                                      // 0.75 is 0 dB
    bool halfTime = false;                                         // the loop plays at half the host's tempo
};
} // namespace plinkton
