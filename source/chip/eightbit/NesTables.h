#pragma once

#include "chip/eightbit/BandLimitedSteps.h"

#include <algorithm>
#include <cmath>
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

// One of the chip's non-linear output laws, a x / (b + c x) for x above 0 and silence below: they
// compress, so loud channels add up to less than their sum.
struct OutputLaw
{
    float a, b, c;

    float operator() (float x) const noexcept { return x > 0.0f ? a * x / (b + c * x) : 0.0f; }

    // How far the law moves from `from` to `to`, worked out with one division:
    // a b (to - from) / ((b + c from) (b + c to)), each end taken as 0 below it.
    float rise (float from, float to) const noexcept
    {
        from = std::max (from, 0.0f);
        to = std::max (to, 0.0f);
        return a * b * (to - from) / ((b + c * from) * (b + c * to));
    }
};

// 95.88 / (8128 / x + 100) for a pulse, 159.79 / (1 / (x / 8227) + 100) for a triangle and the same
// with 12241 in place of 8227 for noise, each written with one division; x in volume steps. The
// drums share the last law over their weighted sum, k / 8227 + n / 12241 + d / 22638.
inline constexpr OutputLaw pulseLaw { 95.88f, 8128.0f, 100.0f };
inline constexpr OutputLaw triangleLaw { 159.79f, 8227.0f, 100.0f };
inline constexpr OutputLaw noiseLaw { 159.79f, 12241.0f, 100.0f };
inline constexpr OutputLaw mixedLaw { 159.79f, 1.0f, 100.0f };

// The steps of a staircase that sounds through an output law, all in sample `at` of a run: each
// step is reported in the staircase's own units (`value` is where it stands) and rounded as the law
// turns it out. A staircase through a law is still a staircase, so the rounding comes after the law
// and nothing non-linear follows it.
struct LawSteps
{
    BandLimitedSteps& steps;
    OutputLaw law;
    float value;
    float output = law (value);
    int32_t at = 0;

    void addStep (float height, float ago) noexcept
    {
        const float before = output;
        value += height;
        output = law (value);
        steps.addStep (at, output - before, ago);
    }
};

// Clocks the noise shift register once: the new bit 14 is bit 0 XOR bit 6 (short, metallic mode,
// 93 steps from a seed of 1) or bit 0 XOR bit 1 (long mode, 32767 steps).
inline void clockLfsr (uint16_t& lfsr, bool shortMode) noexcept
{
    const int tap = shortMode ? 6 : 1;
    const auto bit = static_cast<uint16_t> ((lfsr ^ (lfsr >> tap)) & 1u);
    lfsr = static_cast<uint16_t> ((lfsr >> 1) | (bit << 14));
}

// Advances a noise clock by `clocks` register shifts, a fraction carrying over, and calls
// `shift (before, after, left)` for every shift with bit 0 before and after it and what is left of
// the clock's count past it (the shift came `left / clocks` samples before the end of the sample).
// The register is clocked at most 64 times per call; whatever is still due after that is dropped.
template <typename Shift>
inline void runNoiseClock (double& phase, uint16_t& lfsr, double clocks, bool shortMode, Shift&& shift) noexcept
{
    phase += clocks;

    for (int n = 0; phase >= 1.0 && n < 64; ++n)
    {
        phase -= 1.0;
        const unsigned before = lfsr & 1u;
        clockLfsr (lfsr, shortMode);
        shift (before, lfsr & 1u, phase);
    }

    if (phase >= 1.0)
        phase = 0.0;
}

// Moves the triangle's timer on by one output sample and reports to `steps` every step of the
// 32-step sequence it passes, scaled by `scale`; answers the sequence's value at the new phase.
inline int32_t advanceTriangle (double& phase, double increment, LawSteps& steps, float scale) noexcept
{
    const double stepsPerSample = 32.0 * increment;
    const double from = 32.0 * phase;
    const double to = from + stepsPerSample;

    for (double boundary = std::floor (from) + 1.0; boundary <= to; boundary += 1.0)
    {
        const auto i = static_cast<int32_t> (boundary) & 31;
        const int32_t height = triangleSequence[i] - triangleSequence[(i + 31) & 31];

        if (height != 0)
            steps.addStep (scale * static_cast<float> (height), static_cast<float> ((to - boundary) / stepsPerSample));
    }

    phase += increment;

    while (phase >= 1.0)
        phase -= 1.0;

    return triangleSequence[static_cast<int32_t> (32.0 * phase) & 31];
}
} // namespace plinkton::nes
