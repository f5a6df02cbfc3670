#pragma once

#include <cstdint>

// Constants of the 8-bit console's sound chip, shared by its tone voices and its drums.
namespace plinkton::nes
{
// The CPU clock that every timer of the chip counts.
inline constexpr double cpuClock = 1789773.0;

// The triangle's 32 output steps: a falling, then a rising ramp of 16 steps each.
inline constexpr int32_t triangleSequence[32] = { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                                  0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

// CPU clocks per noise shift, by period index.
inline constexpr int32_t noisePeriods[16] = { 4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068 };

// The duty sequence of the duty-sweep effect, one step per frame.
inline constexpr float sweep[4] = { 0.125f, 0.25f, 0.5f, 0.25f };

// The sample channel's fastest rate, 1789773 / 128.
inline constexpr double deltaRate = 13982.6;

// Clocks the noise shift register once: the new bit 14 is bit 0 XOR bit 6 (short, metallic mode,
// 93 steps from a seed of 1) or bit 0 XOR bit 1 (long mode, 32767 steps).
inline void clockLfsr (uint16_t& lfsr, bool shortMode) noexcept
{
    const int tap = shortMode ? 6 : 1;
    const auto bit = static_cast<uint16_t> ((lfsr ^ (lfsr >> tap)) & 1u);
    lfsr = static_cast<uint16_t> ((lfsr >> 1) | (bit << 14));
}

// Advances a noise clock by `clocks` register shifts, a fraction carrying over. The register is
// clocked at most 64 times per call; whatever is still due after that is dropped.
inline void runNoiseClock (double& phase, uint16_t& lfsr, double clocks, bool shortMode) noexcept
{
    phase += clocks;

    for (int n = 0; phase >= 1.0 && n < 64; ++n)
    {
        phase -= 1.0;
        clockLfsr (lfsr, shortMode);
    }

    if (phase >= 1.0)
        phase = 0.0;
}
} // namespace plinkton::nes
