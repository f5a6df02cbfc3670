#pragma once

#include "chip/ChannelMix.h"
#include "chip/ChipEngine.h"
#include "model/PlayerControls.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plinkton
{
// One remembered half-time decision: a print, by its exact hash, and whether it plays at half tempo.
struct SpeedChoice
{
    uint64_t printHash = 0;
    bool halfTime = false;

    friend bool operator== (const SpeedChoice&, const SpeedChoice&) = default;
};

// The user's settings, held by the processor and saved with the host's project. Written on the
// message thread only; the audio thread reads the controls they give (AudioCopies).
struct Settings
{
    static constexpr int numConsoles = 2;
    static constexpr int numChannels = numRoles;
    static constexpr int numSoundSlots = 10;
    static constexpr size_t maxSpeedChoices = 64;

    enum SpeedMode : int32_t
    {
        automatic = 0,
        normalSpeed = 1,
        halfSpeed = 2
    };

    int32_t console = static_cast<int32_t> (Console::sixteenBit);
    float echo = 0.35f;
    bool drums = false;
    int32_t key = 9;              // 0..11, 0 = C
    bool minor = true;
    float complexity = 0.5f;
    float energy = 0.5f;
    std::array<std::array<int32_t, numChannels>, numConsoles> sound {}; // menu slot 0..9, [console][channel]
    std::array<ChannelMix, numChannels> mixer {};
    float masterFilter = 0.0f;    // k / 9, k = 0..9
    float masterGain = 0.75f;     // 0.75 is 0 dB
    uint32_t shuffleSeed = 0;     // drawn when the processor is made; never 0 afterwards
    uint32_t shuffleCounter = 0;  // 0..9999
    int32_t editorWidth = 0;      // 0 = none remembered
    int32_t speedMode = automatic;
    std::vector<SpeedChoice> speedChoices; // oldest first, at most maxSpeedChoices

    // The row of `sound` a console value selects: the 16-bit console's for anything above 0.
    static int soundRow (int32_t consoleValue) noexcept { return consoleValue > 0 ? 1 : 0; }

    // What the player plays with: the settings that decide the sound, the sound slots kept to
    // 0..9 and each channel's octave to -1..+1, with the session's half-time decision.
    PlayerControls controls (bool halfTime) const noexcept;
};

// The name of a key 0..11 (0 = C), with sharps: "C", "C#", ... "B". Any other value counts modulo 12.
const char* keyName (int32_t key) noexcept;

} // namespace plinkton
