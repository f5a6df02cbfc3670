#include "chip/fx/OutputStages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace plinkton;

// The 8-bit engine's clip over a run gives every sample bit for bit as the clip of one sample does:
// at and either side of the clamp's ends, at both zeros, beyond any level, not a number, and over
// ordinary levels; the run's length need not fill the vector lanes. Every result lies within ±1 and
// follows the curve worked in double precision to within a few rounding steps.
TEST (OutputStages, CubicClipOverARunMatchesTheSampleClip)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    std::vector<float> inputs = { 0.0f, -0.0f, 3.0f, -3.0f, std::nextafter (3.0f, 0.0f), std::nextafter (3.0f, 4.0f),
                                  std::nextafter (-3.0f, 0.0f), std::nextafter (-3.0f, -4.0f), 1.0f, -1.0f, 2.999f,
                                  1.0e-40f, -1.0e-40f, 1.0e30f, -1.0e30f, infinity, -infinity,
                                  std::numeric_limits<float>::quiet_NaN() };

    std::mt19937 random (3);
    std::uniform_real_distribution<float> level (-4.0f, 4.0f);
    std::uniform_real_distribution<float> nearTop (2.99f, 3.0f);

    for (int i = 0; i < 1001; ++i)
        inputs.push_back (level (random));

    for (int i = 0; i < 1001; ++i)
        inputs.push_back ((i % 2 == 0 ? 1.0f : -1.0f) * nearTop (random));

    std::vector<float> run = inputs;
    output::cubicClipHeld (run.data(), static_cast<int> (run.size()));

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        SCOPED_TRACE (inputs[i]);
        const float expected = output::cubicClipHeld (inputs[i]);

        if (std::isnan (expected))
        {
            EXPECT_TRUE (std::isnan (run[i]));
            continue;
        }

        EXPECT_EQ (std::bit_cast<uint32_t> (expected), std::bit_cast<uint32_t> (run[i]));
        EXPECT_LE (std::abs (run[i]), 1.0f);

        const double z = std::clamp (static_cast<double> (inputs[i]), -3.0, 3.0);
        EXPECT_NEAR (run[i], z * (z * z + 27.0) / (9.0 * z * z + 27.0), 3.0e-7);
    }
}

namespace
{
// A signal for the 8-bit engine's blocker and pole: a DC offset, a low tone, a loud tone near the
// top of the band and some noise.
std::vector<float> busySignal (int numSamples, double sampleRate)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
    std::vector<float> x (static_cast<size_t> (numSamples));

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        x[static_cast<size_t> (i)] = static_cast<float> (0.3 + 0.4 * std::sin (2.0 * 3.14159265358979 * 110.0 * t)
                                                         + 0.3 * std::sin (2.0 * 3.14159265358979 * 9000.0 * t))
                                   + noise (random);
    }

    return x;
}
} // namespace

// The blocker and pole give every sample bit for bit the same however the runs are cut: one
// sample at a time, runs shorter than the vector lanes, runs that do not fill them, and runs
// longer than the longest it takes at once.
TEST (OutputStages, BlockerAndPoleAreTheSameForAnyRuns)
{
    const std::vector<float> input = busySignal (6000, 48000.0);

    const auto filtered = [&input] (const std::vector<int>& lengths)
    {
        output::BlockerAndPole filter;
        filter.prepare (48000.0);
        std::vector<float> x = input;
        size_t next = 0;

        for (int pos = 0; pos < static_cast<int> (x.size());)
        {
            const int n = std::min (lengths[next++ % lengths.size()], static_cast<int> (x.size()) - pos);
            filter.process (x.data() + pos, n);
            pos += n;
        }

        return x;
    };

    const std::vector<float> reference = filtered ({ 6000 });
    const std::vector<std::vector<int>> cuts = { { 1 }, { 3 }, { 4 }, { 5, 2, 7 }, { 128 }, { 129, 1 }, { 300, 61 } };

    for (const auto& lengths : cuts)
    {
        SCOPED_TRACE (::testing::PrintToString (lengths));
        EXPECT_EQ (filtered (lengths), reference);
    }
}

// The blocker and pole follow the two one-pole filters they stand for, worked sample by sample in
// double precision, to within float rounding at several rates; a constant input dies away.
TEST (OutputStages, BlockerAndPoleFollowTheirOnePoleFilters)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const std::vector<float> input = busySignal (static_cast<int> (rate / 2), rate);

        output::BlockerAndPole filter;
        filter.prepare (rate);
        std::vector<float> x = input;
        filter.process (x.data(), static_cast<int> (x.size()));

        const double c = std::exp (-2.0 * 3.14159265358979 * 40.0 / rate);
        const double b = std::exp (-2.0 * 3.14159265358979 * 12000.0 / rate);
        double previous = 0.0, high = 0.0, low = 0.0, largest = 0.0;

        for (size_t i = 0; i < x.size(); ++i)
        {
            high = c * high + (input[i] - previous);
            previous = input[i];
            low = b * low + (1.0 - b) * high;
            largest = std::max (largest, std::abs (x[i] - low));
        }

        EXPECT_LT (largest, 1.0e-5);

        std::vector<float> constant (static_cast<size_t> (rate), 0.5f);
        filter.reset();
        filter.process (constant.data(), static_cast<int> (constant.size()));
        EXPECT_LT (std::abs (constant.back()), 1.0e-6f);
    }
}
