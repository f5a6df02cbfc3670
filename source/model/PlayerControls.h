#pragma once

#include "chip/ChannelMix.h"
#include "chip/ChipEngine.h"
#include "chip/Role.h"
#include "model/Seqlock.h"

#include <array>
#include <cstdint>

namespace plinkton
{
// What the sound of a loop is made of besides its notes: everything the chip player plays a block
// with. The one record of it: the settings give it (Settings::controls), the audio thread reads it
// whole (AudioCopies), the export's key and its render request carry it. A field added here reaches
// all of them; only Settings::controls has to fill it.
struct PlayerControls
{
    int32_t console = static_cast<int32_t> (Console::sixteenBit); // any value above 0: the 16-bit engine
    float echo = 0.35f;
    std::array<std::array<int32_t, numRoles>, 2> sound {};        // sound-menu slot per console and role
    std::array<ChannelMix, numRoles> mixes {};
    float masterFilter = 0.0f;                                     // media profile control 0..1
    float masterGain = 0.75f;                                      // 0.75 is 0 dB
    bool halfTime = false;                                         // the loop plays at half the host's tempo

    friend bool operator== (const PlayerControls&, const PlayerControls&) = default;
};

// The controls the audio thread plays with: the message thread publishes the whole record after
// every change, and each block reads the newest whole one, never a mix of two publications. A
// block that meets a publication in progress keeps the controls it had; a preparation of the player
// waits for it to end.
using AudioCopies = Seqlock<PlayerControls>;
} // namespace plinkton
