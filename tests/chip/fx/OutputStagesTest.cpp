#include "chip/fx/OutputStages.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace plinkton;

// The 8-bit engine's clip over a run gives every sample bit for bit as the clip of one sample does:
// at and either side of the clamp's ends, at both zeros, beyond any level, not a number, and over
// ordinary levels; the run's length need not fill the vector lanes.
TEST (OutputStages, CubicClipOverARunMatchesTheSampleClip)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    std::vector<float> inputs = { 0.0f, -0.0f, 3.0f, -3.0f, std::nextafter (3.0f, 0.0f), std::nextafter (3.0f, 4.0f),
                                  std::nextafter (-3.0f, 0.0f), std::nextafter (-3.0f, -4.0f), 1.0f, -1.0f, 2.999f,
                                  1.0e-40f, -1.0e-40f, 1.0e30f, -1.0e30f, infinity, -infinity,
                                  std::numeric_limits<float>::quiet_NaN() };

    std::mt19937 random (3);
    std::uniform_real_distribution<float> level (-4.0f, 4.0f);

    for (int i = 0; i < 1001; ++i)
        inputs.push_back (level (random));

    std::vector<float> run = inputs;
    output::cubicClipDouble (run.data(), static_cast<int> (run.size()));

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        SCOPED_TRACE (inputs[i]);
        const float expected = output::cubicClipDouble (inputs[i]);

        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (run[i]));
        else
            EXPECT_EQ (std::bit_cast<uint32_t> (expected), std::bit_cast<uint32_t> (run[i]));
    }
}
