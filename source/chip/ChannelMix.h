#pragma once

#include "chip/Role.h"

#include <cstdint>

namespace plinkton
{
// One mixer channel (one per Role), shared by both consoles.
struct ChannelMix
{
    float gain = 0.8f;     // 0 silent, 0.8 unity, 1.0 +10 dB
    bool mute = false;
    bool solo = false;     // while any channel is soloed, only soloed, unmuted channels sound
    float highPass = 0.0f; // 0 is off
    float lowPass = 1.0f;  // 1 is off
    float crush = 0.0f;    // 0 is off
    int32_t octave = 0;    // -1, 0 or +1

    friend bool operator== (const ChannelMix&, const ChannelMix&) = default;
};

// The mix with every field in range: gain and the filter and crush amounts clamped to 0..1, the
// octave reduced to its sign.
ChannelMix clampedMix (const ChannelMix& mix) noexcept;
} // namespace plinkton
