#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

// The last stages of the two chip engines: their DC blockers and soft clips. Each engine keeps its
// own arithmetic (the precision and the form of each formula), because their outputs are frozen
// bit for bit; they share this one place to be read side by side.
namespace plinkton::output
{
// The 8-bit engine's DC blocker: a one-pole high pass at 40 Hz in state form, hp = x - s and
// s = x - c * hp.
struct StateDcBlocker
{
    float state = 0.0f;
    float coefficient = 0.995f;

    void prepare (double sampleRate) noexcept
    {
        coefficient = static_cast<float> (std::exp (-2.0 * std::numbers::pi * 40.0 / sampleRate));
        state = 0.0f;
    }

    float process (float x) noexcept
    {
        const float hp = x - state;
        state = x - coefficient * hp;
        return hp;
    }
};

// The 16-bit engine's DC blocker at its core rate: y = (x - x1) + 0.9961 y1.
struct DcBlocker
{
    float input = 0.0f, output = 0.0f;

    void reset() noexcept { input = output = 0.0f; }

    float process (float x) noexcept
    {
        const float y = (x - input) + 0.9961f * output;
        input = x;
        output = y;
        return y;
    }
};

// A cubic curve that meets ±1 with zero slope at ±3 and holds there. The 8-bit engine works it in
// double: in single precision, inputs just below 3 come out a rounding step above 1.
inline float cubicClipDouble (float x) noexcept
{
    const double z = std::clamp (x, -3.0f, 3.0f);
    return static_cast<float> (z * (z * z + 27.0) / (9.0 * z * z + 27.0));
}

// cubicClipDouble over a run in place, sample for sample the same. The clamp is made by masks
// rather than comparisons that choose, so that the loop has no branch and vectorises; the masks
// give what std::clamp gives for every input, not-a-number included.
inline void cubicClipDouble (float* samples, int numSamples) noexcept
{
    constexpr auto top = std::bit_cast<uint32_t> (3.0f);
    constexpr auto bottom = std::bit_cast<uint32_t> (-3.0f);

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const uint32_t above = 3.0f < x ? ~0u : 0u;
        const uint32_t below = x < -3.0f ? ~0u : 0u;
        const double z = std::bit_cast<float> ((std::bit_cast<uint32_t> (x) & ~(above | below)) | (top & above) | (bottom & below));
        samples[i] = static_cast<float> (z * (z * z + 27.0) / (9.0 * z * z + 27.0));
    }
}

// The same curve as the 16-bit engine works it, in single precision.
inline float cubicClipFloat (float x) noexcept
{
    const float z = std::clamp (x, -3.0f, 3.0f);
    return z * (z * z + 27.0f) / (9.0f * z * z + 27.0f);
}
} // namespace plinkton::output
