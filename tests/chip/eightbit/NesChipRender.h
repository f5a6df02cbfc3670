#pragma once

#include "chip/eightbit/NesChip.h"
#include "support/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plinkton::test
{
// Renders `numSamples` samples of the engine's mono output (the left side) in blocks of `block`.
inline std::vector<float> renderSamples (NesChip& chip, int numSamples, int block = 512)
{
    std::vector<float> left (static_cast<size_t> (numSamples), 0.0f), right (left.size(), 0.0f);

    for (int pos = 0; pos < numSamples; pos += block)
    {
        const int n = std::min (block, numSamples - pos);
        chip.render (left.data() + pos, right.data() + pos, n);
    }

    return left;
}

// The largest sample-to-sample step in [from, to).
inline float largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    float step = 0.0f;

    for (size_t i = std::max<size_t> (from, 1); i < std::min (to, x.size()); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));

    return step;
}

// The frequency of the strongest component of `x` between `lowHz` and `highHz` (from 65536
// samples on), interpolated between bins on the logarithm of the power, which fits the window's
// main lobe.
inline double strongestFrequency (const std::vector<float>& x, double sampleRate, double lowHz = 0.0,
                                  double highHz = 1.0e9, size_t frameSize = 65536)
{
    const std::vector<double> power = powerSpectrum (x, frameSize);
    const double binHz = sampleRate / static_cast<double> (frameSize);
    const auto first = std::max<size_t> (2, static_cast<size_t> (lowHz / binHz));
    const auto last = std::min (power.size() - 1, static_cast<size_t> (highHz / binHz) + 1);
    size_t peak = first;

    for (size_t k = first; k < last; ++k)
        if (power[k] > power[peak])
            peak = k;

    const double a = std::log (power[peak - 1]), b = std::log (power[peak]), c = std::log (power[peak + 1]);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (static_cast<double> (peak) + offset) * sampleRate / static_cast<double> (frameSize);
}
} // namespace plinkton::test
