#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace plinkton::nes
{
// A staircase made band-limited: the triangle's 32 steps, the noise register's bit and the delta
// samples' levels change many thousand times a second, and a step taken at the host rate as it
// comes would fold its harmonics above half the rate back into the audible band as tones the
// console never made. Every step is replaced by a step rounded through a Kaiser-windowed sinc
// (24 samples wide, cut off just below half the rate), placed at the fraction of a sample where it
// happened. The output is the staircase, so rounded, 12 samples late.
//
// The owner renders a run of up to `maxRun` samples at a time: for each sample in order it reports
// the steps within it (`addStep`) and then where the staircase stands after them (`addLevel`), and
// at the end of the run takes the run's output in one go (`take`). A change left unreported sounds
// as a plain step, which is how note starts and volume changes are meant to sound. Every output
// sample is the sum of what reaches it in the order reported, so a run may be cut anywhere.
struct BandLimitedSteps
{
    static constexpr int taps = 24;
    static constexpr int delay = taps / 2;
    static constexpr int phases = 64;  // rows of the kernel between two samples
    static constexpr int maxRun = 512; // the longest run taken in one go

    // The rounded step minus the plain one, by the step's distance before the sample (in 64ths of
    // a sample, 0..64) and the sample's place among those affected: that is what a reported step adds.
    // `slope` is the change to the next row, for linear interpolation between rows.
    struct Kernel
    {
        alignas (16) float residual[phases + 1][taps];
        alignas (16) float slope[phases][taps];
    };

    static const Kernel kernel;

    // The kernel's rows moved 0..3 samples on within `span` samples, zero elsewhere, so that a step
    // at any sample is added in whole aligned groups of four (the zeros add nothing): a step's
    // writes and the next step's reads then meet group for group. With SSE2 the groups are written
    // out as such; elsewhere the same sums are left to the compiler.
    static constexpr int span = taps + 4;

    struct AlignedRow
    {
        alignas (16) float residual[span];
        alignas (16) float slope[span];
    };

    using AlignedKernel = AlignedRow[4][phases];

    static const AlignedKernel& alignedKernel() noexcept;

    // Sample i of the run being made is `pending[i]`; past the run's end lies what its last steps
    // and levels add to the samples after it. Everything beyond `taps` samples past the run's end is
    // zero.
    alignas (16) float pending[maxRun + span] {};

    void reset() noexcept { std::fill (std::begin (pending), std::end (pending), 0.0f); }

    // A step of `height` that happened `ago` samples (0 <= ago < 1) before sample `at` of the run.
    void addStep (int at, float height, float ago) noexcept
    {
        const float position = ago * static_cast<float> (phases);
        const int row = std::clamp (static_cast<int> (position), 0, phases - 1);
        const float within = position - static_cast<float> (row);
        const AlignedRow& shifted = alignedRows[at & 3][row];
#if defined(__SSE2__)
        float* out = pending + (at & ~3);
        const __m128 h = _mm_set1_ps (height), w = _mm_set1_ps (within);

        for (int k = 0; k < span; k += 4)
        {
            const __m128 r = _mm_load_ps (shifted.residual + k), s = _mm_load_ps (shifted.slope + k);
            _mm_store_ps (out + k, _mm_add_ps (_mm_load_ps (out + k), _mm_mul_ps (h, _mm_add_ps (r, _mm_mul_ps (w, s)))));
        }
#else
        const auto* residual = static_cast<const float*> (__builtin_assume_aligned (shifted.residual, 16));
        const auto* slope = static_cast<const float*> (__builtin_assume_aligned (shifted.slope, 16));
        auto* out = static_cast<float*> (__builtin_assume_aligned (pending + (at & ~3), 16));

        for (int k = 0; k < span; ++k)
            out[k] += height * (residual[k] + within * slope[k]);
#endif
    }

    // The staircase stands at `level` after the steps of sample `at`.
    void addLevel (int at, float level) noexcept { holdLevel (at, at + 1, level); }

    // The staircase stands at `level` after every sample from `from` up to `to` (exclusive), with no
    // step among them. Added in aligned groups of four, nothing where a group reaches outside.
    void holdLevel (int from, int to, float level) noexcept
    {
        if (from >= to)
            return;

#if defined(__SSE2__)
        float* out = pending + delay;
        const __m128 l = _mm_set1_ps (level);
        const __m128i lanes = _mm_set_epi32 (3, 2, 1, 0);
        const __m128i low = _mm_set1_epi32 (from - 1), high = _mm_set1_epi32 (to);

        for (int k = from & ~3; k < to; k += 4)
        {
            const __m128i index = _mm_add_epi32 (_mm_set1_epi32 (k), lanes);
            const __m128 inside = _mm_castsi128_ps (_mm_and_si128 (_mm_cmpgt_epi32 (index, low), _mm_cmplt_epi32 (index, high)));
            _mm_store_ps (out + k, _mm_add_ps (_mm_load_ps (out + k), _mm_and_ps (inside, l)));
        }
#else
        auto* out = static_cast<float*> (__builtin_assume_aligned (pending + delay, 16));

        for (int k = from & ~3; k < to; k += 4)
        {
            float* group = static_cast<float*> (__builtin_assume_aligned (out + k, 16));

            for (int q = 0; q < 4; ++q)
                group[q] += k + q >= from && k + q < to ? level : 0.0f;
        }
#endif
    }

    // Writes the run's first `n` samples to `out` and moves on by them.
    void take (float* __restrict out, int n) noexcept
    {
        std::copy (pending, pending + n, out);
        moveOn (n);
    }

    // Moves on by the run's first `n` samples, once they have been read from `pending`.
    void moveOn (int n) noexcept
    {
        std::copy (pending + n, pending + n + span, pending);
        std::fill (pending + span, pending + span + n, 0.0f);
    }

private:
    static const AlignedKernel& alignedRows;
};
} // namespace plinkton::nes
