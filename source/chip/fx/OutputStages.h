#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

// The last stages of the two chip engines: their DC blockers and soft clips. Each engine keeps its
// own arithmetic (the precision and the form of each formula), because their outputs are frozen
// bit for bit; they share this one place to be read side by side.
namespace plinkton::output
{
// The 8-bit engine's DC blocker (a one-pole high pass at 40 Hz) and the 12 kHz one-pole low pass
// after it, over runs of samples in place. Each is a first-order recursion y[n] = a y[n-1] + u[n]:
// the blocker's h[n] = c h[n-1] + (x[n] - x[n-1]), the pole's p[n] = b p[n-1] + (1 - b) h[n].
// Each is worked four samples apart, y[n] = a^4 y[n-4] + (u[n] + a u[n-1] + a^2 u[n-2]
// + a^3 u[n-3]), so that four samples go through the recursion side by side and the chain of
// dependent steps is a quarter as long. Every sample is worked by the same operations from the last
// four inputs and outputs, wherever a run starts or ends.
struct BlockerAndPole
{
    // The last four of the input, the blocker's output and the pole's output, oldest first.
    float input[4] {};
    float high[4] {};
    float low[4] {};

    // taps[k] weighs the k-th input back in each sum; far weighs the output four samples back.
    float blockerTaps[4] { 1.0f, 0.0f, 0.0f, 0.0f };
    float blockerFar = 0.0f;
    float poleTaps[4] { 1.0f, 0.0f, 0.0f, 0.0f };
    float poleFar = 0.0f;

    void prepare (double sampleRate) noexcept
    {
        const double c = std::exp (-2.0 * std::numbers::pi * 40.0 / sampleRate);
        const double b = std::exp (-2.0 * std::numbers::pi * 12000.0 / sampleRate);

        for (int k = 0; k < 4; ++k)
        {
            blockerTaps[k] = static_cast<float> (std::pow (c, k));
            poleTaps[k] = static_cast<float> ((1.0 - b) * std::pow (b, k));
        }

        blockerFar = static_cast<float> (std::pow (c, 4));
        poleFar = static_cast<float> (std::pow (b, 4));
        reset();
    }

    void reset() noexcept
    {
        std::fill (std::begin (input), std::end (input), 0.0f);
        std::fill (std::begin (high), std::end (high), 0.0f);
        std::fill (std::begin (low), std::end (low), 0.0f);
    }

    // A run of any length in place, each sample through the blocker and then the pole.
    void process (float* samples, int numSamples) noexcept;
};

inline void BlockerAndPole::process (float* samples, int numSamples) noexcept
{
    const float c1 = blockerTaps[1], c2 = blockerTaps[2], c3 = blockerTaps[3], c4 = blockerFar;
    const float t0 = poleTaps[0], t1 = poleTaps[1], t2 = poleTaps[2], t3 = poleTaps[3], b4 = poleFar;
    int i = 0;

#if defined(__SSE2__)
    if (numSamples >= 4)
    {
        // Four samples at a time, the last four of each signal in registers. What came one, two and
        // three samples before each lane is put together from the group before and the group itself.
        const auto back1 = [] (__m128 before, __m128 now)
        {
            return _mm_shuffle_ps (_mm_shuffle_ps (before, now, _MM_SHUFFLE (0, 0, 3, 3)), now, _MM_SHUFFLE (2, 1, 2, 0));
        };
        const auto back2 = [] (__m128 before, __m128 now) { return _mm_shuffle_ps (before, now, _MM_SHUFFLE (1, 0, 3, 2)); };
        const auto back3 = [] (__m128 before, __m128 now)
        {
            return _mm_shuffle_ps (before, _mm_shuffle_ps (before, now, _MM_SHUFFLE (0, 0, 3, 3)), _MM_SHUFFLE (2, 0, 2, 1));
        };

        __m128 inputBefore = _mm_loadu_ps (input), highBefore = _mm_loadu_ps (high), lowBefore = _mm_loadu_ps (low);
        const __m128 vc1 = _mm_set1_ps (c1), vc2 = _mm_set1_ps (c2), vc3 = _mm_set1_ps (c3), vc4 = _mm_set1_ps (c4);
        const __m128 vt0 = _mm_set1_ps (t0), vt1 = _mm_set1_ps (t1), vt2 = _mm_set1_ps (t2), vt3 = _mm_set1_ps (t3);
        const __m128 vb4 = _mm_set1_ps (b4);

        for (; i + 4 <= numSamples; i += 4)
        {
            const __m128 x0 = _mm_loadu_ps (samples + i);
            const __m128 x1 = back1 (inputBefore, x0), x2 = back2 (inputBefore, x0), x3 = back3 (inputBefore, x0);
            const __m128 d0 = _mm_sub_ps (x0, x1), d1 = _mm_sub_ps (x1, x2), d2 = _mm_sub_ps (x2, x3);
            const __m128 d3 = _mm_sub_ps (x3, inputBefore);
            const __m128 u = _mm_add_ps (_mm_add_ps (_mm_add_ps (d0, _mm_mul_ps (vc1, d1)), _mm_mul_ps (vc2, d2)), _mm_mul_ps (vc3, d3));
            const __m128 h0 = _mm_add_ps (_mm_mul_ps (vc4, highBefore), u);

            const __m128 v = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (vt0, h0), _mm_mul_ps (vt1, back1 (highBefore, h0))),
                                                     _mm_mul_ps (vt2, back2 (highBefore, h0))),
                                         _mm_mul_ps (vt3, back3 (highBefore, h0)));
            const __m128 p = _mm_add_ps (_mm_mul_ps (vb4, lowBefore), v);
            _mm_storeu_ps (samples + i, p);
            inputBefore = x0;
            highBefore = h0;
            lowBefore = p;
        }

        _mm_storeu_ps (input, inputBefore);
        _mm_storeu_ps (high, highBefore);
        _mm_storeu_ps (low, lowBefore);
    }
#endif

    // The rest one sample at a time, by the same operations as each lane above.
    for (; i < numSamples; ++i)
    {
        const float x0 = samples[i];
        const float d0 = x0 - input[3], d1 = input[3] - input[2], d2 = input[2] - input[1], d3 = input[1] - input[0];
        const float h0 = c4 * high[0] + (((d0 + c1 * d1) + c2 * d2) + c3 * d3);
        const float v = ((t0 * h0 + t1 * high[3]) + t2 * high[2]) + t3 * high[1];
        const float p = b4 * low[0] + v;
        samples[i] = p;

        for (float* last : { input, high, low })
            std::copy_n (last + 1, 3, last);

        input[3] = x0;
        high[3] = h0;
        low[3] = p;
    }
}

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
// single precision and holds the result within ±1: inputs just below 3 would otherwise come out a
// rounding step above 1.
inline float cubicClipHeld (float x) noexcept
{
    const float z = std::clamp (x, -3.0f, 3.0f);
    return std::clamp (z * (z * z + 27.0f) / (9.0f * z * z + 27.0f), -1.0f, 1.0f);
}

// cubicClipHeld over a run in place, sample for sample the same. The clamps are made by masks
// rather than comparisons that choose, so that the loop has no branch and vectorises; the masks
// give what std::clamp gives for every input, not-a-number included.
inline void cubicClipHeld (float* samples, int numSamples) noexcept
{
    const auto clamp = [] (float x, float low, float high)
    {
        const uint32_t above = high < x ? ~0u : 0u;
        const uint32_t below = x < low ? ~0u : 0u;
        return std::bit_cast<float> ((std::bit_cast<uint32_t> (x) & ~(above | below)) | (std::bit_cast<uint32_t> (high) & above)
                                     | (std::bit_cast<uint32_t> (low) & below));
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const float z = clamp (samples[i], -3.0f, 3.0f);
        samples[i] = clamp (z * (z * z + 27.0f) / (9.0f * z * z + 27.0f), -1.0f, 1.0f);
    }
}

// The same curve as the 16-bit engine works it, in single precision.
inline float cubicClipFloat (float x) noexcept
{
    const float z = std::clamp (x, -3.0f, 3.0f);
    return z * (z * z + 27.0f) / (9.0f * z * z + 27.0f);
}
} // namespace plinkton::output
