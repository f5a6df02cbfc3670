#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace plinkton::nes
{
// A staircase made band-limited: the triangle's 32 steps, the noise register's bit and the delta
// samples' levels change many thousand times a second, and a step taken at the host rate as it
// comes would fold its harmonics above half the rate back into the audible band as tones the
// console never made. Every step is replaced by a step rounded through a Kaiser-windowed sinc
// (24 samples wide, cut off just below half the rate), placed at the fraction of a sample where it
// happened. The output is the staircase, so rounded, 12 samples late.
//
// Per output sample the owner reports each step (`addStep`) and then takes the sample (`next`),
// handing over the staircase's value after those steps. A change left unreported sounds as a plain
// step, which is how note starts and volume changes are meant to sound.
struct BandLimitedSteps
{
    static constexpr int taps = 24;
    static constexpr int delay = taps / 2;
    static constexpr int phases = 64; // rows of the kernel between two samples

    // The rounded step minus the plain one, by the step's distance before the sample (in 64ths of
    // a sample, 0..64) and the sample's place among those affected: that is what a reported step adds.
    // `slope` is the change to the next row, for linear interpolation between rows.
    struct Kernel
    {
        float residual[phases + 1][taps];
        float slope[phases][taps];
    };

    static const Kernel kernel;

    // The `taps` samples from `index` on are the output to come; the upper half is where steps reach past
    // the end of the first.
    float pending[2 * taps] {};
    int32_t index = 0;

    void reset() noexcept
    {
        std::fill (std::begin (pending), std::end (pending), 0.0f);
        index = 0;
    }

    // A step of `height` that happened `ago` samples (0 <= ago < 1) before the sample about to be
    // taken.
    void addStep (float height, float ago) noexcept
    {
        const float position = ago * static_cast<float> (phases);
        const int row = std::clamp (static_cast<int> (position), 0, phases - 1);
        const float within = position - static_cast<float> (row);
        const float* residual = kernel.residual[row];
        const float* slope = kernel.slope[row];
        float* out = pending + index;

        for (int k = 0; k < taps; ++k)
            out[k] += height * (residual[k] + within * slope[k]);
    }

    // The next output sample, for a staircase that stands at `level` now, after the steps reported
    // for this sample.
    float next (float level) noexcept
    {
        pending[index + delay] += level;
        const float out = pending[index];

        if (++index == taps)
        {
            std::copy (pending + taps, pending + 2 * taps, pending);
            std::fill (pending + taps, pending + 2 * taps, 0.0f);
            index = 0;
        }

        return out;
    }
};
} // namespace plinkton::nes
