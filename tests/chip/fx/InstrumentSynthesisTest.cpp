#include "chip/fx/InstrumentSynthesis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plinkton::synthesis;

namespace
{
float largestMagnitude (const Samples& samples)
{
    float largest = 0.0f;

    for (const float x : samples)
        largest = std::max (largest, std::abs (x));

    return largest;
}
} // namespace

TEST (InstrumentSynthesis, NoiseSourceStartsFromItsSeed)
{
    // The first values of xorshift32 from 0x2545F491 (0xE124B63A, 0x8B9A74AB, 0x64E1B3AC), low 24
    // bits scaled to -1..1; every source restarts the same sequence.
    NoiseSource noise;
    EXPECT_EQ (noise.next(), -5982662.0f / 8388608.0f);
    EXPECT_EQ (noise.next(), (0x9A74AB - 8388608) / 8388608.0f);
    EXPECT_EQ (noise.next(), (0xE1B3AC - 8388608) / 8388608.0f);

    NoiseSource again;
    float lowest = 1.0f;
    float highest = -1.0f;

    for (int i = 0; i < 100000; ++i)
    {
        const float w = again.next();
        lowest = std::min (lowest, w);
        highest = std::max (highest, w);
    }

    EXPECT_GE (lowest, -1.0f);
    EXPECT_LT (highest, 1.0f);
    EXPECT_LT (lowest, -0.999f);
    EXPECT_GT (highest, 0.999f);
}

TEST (InstrumentSynthesis, HarmonicCycleKeepsPhasePositionsOfZeroEntries)
{
    // Harmonic 2 starts at phase 0.7 whether or not harmonic 1 is silent.
    const auto cycle = harmonicCycle ({ 0.0, 1.0 }, 64);
    ASSERT_EQ (cycle.size(), 64u);

    for (int j = 0; j < 64; ++j)
        EXPECT_NEAR (cycle[static_cast<size_t> (j)], std::sin (kTwoPi * 2.0 * j / 64.0 + 0.7), 1.0e-6) << j;
}

TEST (InstrumentSynthesis, WithAttackLoopsFromTheCycleStart)
{
    // An attack that is not a whole number of cycles (32 samples against a 128-sample cycle) still
    // reaches cycle[0] exactly at the loop start, and the last cycle is untouched.
    Samples cycle (128);

    for (size_t j = 0; j < cycle.size(); ++j)
        cycle[j] = static_cast<float> (j + 1);

    const auto out = withAttack (cycle, 32, linearRamp);
    ASSERT_EQ (out.size(), 160u);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (out[static_cast<size_t> (i)], (static_cast<float> (i) / 32.0f) * cycle[static_cast<size_t> (96 + i)]) << i;

    for (size_t j = 0; j < cycle.size(); ++j)
        EXPECT_EQ (out[32 + j], cycle[j]) << j;

    EXPECT_EQ (smoothRamp (0.0f), 0.0f);
    EXPECT_EQ (smoothRamp (0.5f), 0.5f);
    EXPECT_EQ (smoothRamp (1.0f), 1.0f);
}

TEST (InstrumentSynthesis, NormaliseAndSaturateReachTheirPeak)
{
    Samples samples { 0.1f, -0.5f, 0.25f, 0.0f, 0.3f };
    normalise (samples, 0.85f);
    EXPECT_NEAR (largestMagnitude (samples), 0.85f, 1.0e-7f);
    EXPECT_NEAR (samples[1], -0.85f, 1.0e-7f);
    EXPECT_NEAR (samples[0], 0.17f, 1.0e-7f);

    Samples silence (16, 0.0f);
    normalise (silence, 0.9f);
    saturate (silence, 2.0f, 0.9f);

    for (const float x : silence)
        EXPECT_EQ (x, 0.0f);

    // The tanh stage keeps sign and order and lifts quiet parts towards the peak.
    Samples ramp;

    for (int i = -10; i <= 10; ++i)
        ramp.push_back (static_cast<float> (i) / 10.0f);

    saturate (ramp, 2.0f, 0.9f);
    EXPECT_NEAR (ramp.front(), -0.9f, 1.0e-7f);
    EXPECT_NEAR (ramp.back(), 0.9f, 1.0e-7f);
    EXPECT_EQ (ramp[10], 0.0f);
    EXPECT_GT (ramp[15], 0.45f * 1.2f);

    for (size_t i = 1; i < ramp.size(); ++i)
        EXPECT_GT (ramp[i], ramp[i - 1]);
}

TEST (InstrumentSynthesis, QuantiseRoundsHalfAwayFromZero)
{
    Samples samples { 1.5f / 32.0f, -1.5f / 32.0f, 0.4f / 32.0f, -0.6f / 32.0f, 0.95f };
    quantise (samples, 32.0f);
    EXPECT_EQ (samples[0], 2.0f / 32.0f);
    EXPECT_EQ (samples[1], -2.0f / 32.0f);
    EXPECT_EQ (samples[2], 0.0f);
    EXPECT_EQ (samples[3], -1.0f / 32.0f);
    EXPECT_EQ (samples[4], 30.0f / 32.0f);
}
