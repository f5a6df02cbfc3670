/*
 * These tests drive the master chain through process with a stereo block, a filter value, a gain
 * value and a restart flag, always after prepare sets the rate. The gain value maps to a settled
 * level in decibels, and changes glide towards it. The filter value picks one of the colouring
 * profiles, and the restart flag makes the colouring start over at its target profile. Each test
 * builds its own chain, so no state carries between them.
 */
#include "chip/fx/MasterChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace plinkton;

namespace
{
// Runs a constant signal of 1 through the chain for `seconds` and answers the last sample.
float settledLevel (MasterChain& chain, float masterGain, double seconds, double rate)
{
    std::vector<float> left (480), right (480);
    float last = 0.0f;

    // At 48 kHz and 0.2 s this runs 0.2 × 48000 / 480 = 20 whole blocks; any remainder under one
    // block is dropped.
    for (int b = 0; b < static_cast<int> (seconds * rate / 480.0); ++b)
    {
        // process works in place, so each block is refilled with 1 before it runs; otherwise the
        // last output would be scaled again.
        std::fill (left.begin(), left.end(), 1.0f);
        std::fill (right.begin(), right.end(), 1.0f);
        chain.process (left.data(), right.data(), 480, 0.0f, masterGain, false);
        EXPECT_EQ (left.back(), right.back());
        last = left.back();
    }

    return last;
}
} // namespace

TEST (MasterChain, GainTable)
{
    struct Case
    {
        float masterGain;
        double expectedDb; // NAN for silence
    };

    // The expected levels trace a curve: below 0.75, 80 dB per unit (0.375 gives −0.375 × 80 =
    // −30, 0.021 gives −0.729 × 80 = −58.32). Above 0.75, 40 dB per unit (0.9 gives 6), capped at
    // 10 dB. At 0.02 and below, for negatives and for NaN, the level is silent.
    const Case cases[] = {
        { 0.75f, 0.0 },     { 1.0f, 10.0 },     { 0.5f, -20.0 },  { 0.375f, -30.0 },
        { 0.021f, -58.32 }, { 0.02f, NAN },     { 0.0f, NAN },    { 0.9f, 6.0 },
        { 1.5f, 10.0 },     { -1.0f, NAN },     { std::nanf (""), NAN },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "master gain " << c.masterGain);
        MasterChain chain;
        chain.prepare (48000.0);
        const float level = settledLevel (chain, c.masterGain, 0.2, 48000.0);

        if (std::isnan (c.expectedDb))
            EXPECT_LT (std::abs (level), 1.0e-12f);
        else
            EXPECT_NEAR (20.0 * std::log10 (level), c.expectedDb, 0.001);
    }
}

TEST (MasterChain, GainChangesGlideWithAFiveMillisecondTimeConstant)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        MasterChain chain;
        chain.prepare (rate);
        ASSERT_EQ (chain.getGainCurrent(), 1.0f); // prepared at the default, standing at it

        // From 0 dB to -20 dB: after 5 ms a share of e^-1 of the step is left, and no sample jumps.
        const int fiveMs = static_cast<int> (std::lround (0.005 * rate));
        std::vector<float> left (static_cast<size_t> (fiveMs), 1.0f), right = left;
        chain.process (left.data(), right.data(), fiveMs, 0.0f, 0.5f, false);

        // −20 dB is a factor of 0.1, so this is the share of the step from 1 to 0.1 still left
        // after the block.
        EXPECT_NEAR ((left.back() - 0.1) / (1.0 - 0.1), std::exp (-1.0), 0.002) << rate;

        for (size_t i = 1; i < left.size(); ++i)
            ASSERT_LT (left[i], left[i - 1]);

        // The first sample has already moved a little, so the glide starts at once and does not
        // jump.
        EXPECT_LT (left.front(), 1.0f);
        EXPECT_GT (left.front(), 0.99f);
    }

    MasterChain lowRate;
    lowRate.prepare (1000.0);
    // A rate as low as 1000 Hz is not kept; the colouring stage runs at 44.1 kHz instead.
    EXPECT_EQ (lowRate.getMedia().getSampleRate(), 44100.0);
}

// Once the glide has come to rest, every sample of a block takes the one factor it rests at, and
// 0 dB leaves the signal as it is, bit for bit.
TEST (MasterChain, ASettledGainScalesEverySampleByOneFactor)
{
    for (const float masterGain : { 0.5f, 0.75f, 0.9f })
    {
        SCOPED_TRACE (masterGain);
        MasterChain chain;
        chain.prepare (48000.0);

        // One second is 200 time constants of 5 ms, enough for the glide to rest.
        std::vector<float> left (48000, 0.25f), right = left;
        chain.process (left.data(), right.data(), 48000, 0.0f, masterGain, false);
        const float settled = chain.getGainCurrent();

        std::vector<float> in (333);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin (0.01f * static_cast<float> (i));

        left = in;
        right = in;
        chain.process (left.data(), right.data(), 333, 0.0f, masterGain, false);
        EXPECT_EQ (chain.getGainCurrent(), settled);

        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (left[i], in[i] * settled) << i;
            ASSERT_EQ (right[i], in[i] * settled) << i;
        }

        // 0.75 is 0 dB, so the settled factor is exactly 1.
        if (masterGain == 0.75f)
        {
            EXPECT_EQ (left, in);
        }
    }
}

TEST (MasterChain, FilterValueSelectsTheNearestProfile)
{
    struct Case
    {
        float masterFilter;
        int profile;
    };

    // The profiles sit 1/9 apart: 0.05 × 9 = 0.45 rounds to 0, and 0.056 × 9 = 0.504 rounds to 1.
    // Values outside 0..1 clamp to the ends, and NaN gives 0.
    for (const Case& c : { Case { 0.0f, 0 }, Case { 0.5f, 5 }, Case { 1.0f, 9 }, Case { 0.05f, 0 }, Case { 0.056f, 1 },
                           Case { 4.0f / 9.0f, 4 }, Case { -0.3f, 0 }, Case { 2.0f, 9 }, Case { std::nanf (""), 0 } })
    {
        MasterChain chain;
        chain.prepare (48000.0);
        float left = 0.0f, right = 0.0f;
        chain.process (&left, &right, 1, c.masterFilter, 0.75f, false);
        EXPECT_EQ (chain.getMedia().getTargetIndex(), c.profile) << c.masterFilter;
        EXPECT_STREQ (MediaSpectrum::names[MasterChain::profileIndexFor (c.masterFilter)], MediaSpectrum::names[c.profile]);
    }
}

TEST (MasterChain, RestartStartsTheColouringCleanAtItsProfile)
{
    const double rate = 44100.0;
    std::mt19937 random (1);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    std::vector<float> in (static_cast<size_t> (6.0 * rate));
    for (auto& x : in)
        x = sample (random);

    // Plays in 441-sample blocks with filter value 1 (profile 9), raising the restart flag only on
    // the first block when asked.
    auto play = [&] (MasterChain& chain, bool restartFirst)
    {
        std::vector<float> left = in, right = in;

        for (size_t start = 0; start < in.size(); start += 441)
            chain.process (left.data() + start, right.data() + start, 441, 1.0f, 0.75f, restartFirst && start == 0);

        return left;
    };

    MasterChain fresh;
    fresh.prepare (rate);
    const std::vector<float> expected = play (fresh, true);

    // A chain that has been playing something else (another profile, fading) sounds exactly like a
    // fresh one once it restarts.
    MasterChain used;
    used.prepare (rate);
    std::vector<float> other (44100, 0.25f), otherRight = other;
    // 0.3 selects profile 3, and the next call starts a fade to profile 9 that is left 1000
    // samples in.
    used.process (other.data(), otherRight.data(), 44100, 0.3f, 0.75f, false);
    used.process (other.data(), otherRight.data(), 1000, 1.0f, 0.75f, false);
    EXPECT_EQ (play (used, true), expected);

    // Without the restart the fade from the earlier profile is heard.
    MasterChain unrestarted;
    unrestarted.prepare (rate);
    unrestarted.process (other.data(), otherRight.data(), 44100, 0.3f, 0.75f, false);
    EXPECT_NE (play (unrestarted, false), expected);
}
