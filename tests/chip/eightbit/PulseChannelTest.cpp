#include "chip/eightbit/NesChannels.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace plinkton;

namespace
{
constexpr float smoothing = 0.020613f; // 1 ms at 48 kHz

// A sounding pulse's timer, duty, volume and smoothed volume at the start of a run.
struct PulseSetting
{
    double phase, increment;
    float duty, level, smoothedVolume;
};

// What a run left: the samples' bit patterns (so that -0, +0 and not-a-number count apart), the
// timer's phase, the smoothed volume and whether any sample before the law sounded.
struct PulseRun
{
    std::vector<uint32_t> bits;
    double phase = 0.0;
    float smoothedVolume = 0.0f;
    bool sounding = false;
};

// A run sample by sample: clock, then the law, as the engine renders a releasing pulse.
PulseRun sampleBySample (const PulseSetting& setting, int numSamples)
{
    nes::PulseChannel channel;
    channel.smoothedVolume = setting.smoothedVolume;
    PulseRun run;
    run.phase = setting.phase;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = channel.clock (run.phase, setting.increment, setting.duty, setting.level, true, smoothing);
        run.bits.push_back (std::bit_cast<uint32_t> (nes::pulseLaw (x)));
        run.sounding = run.sounding || x != 0.0f;
    }

    run.smoothedVolume = channel.smoothedVolume;
    return run;
}

// Four pulses' runs at once, as the engine renders sounding pulses: their volumes smoothed side by
// side, then each pulse's run.
std::array<PulseRun, 4> atOnce (const std::array<PulseSetting, 4>& settings, int numSamples)
{
    constexpr int maxSamples = 4096;
    nes::PulseChannel channels[4];
    nes::PulseChannel* const pulses[4] = { &channels[0], &channels[1], &channels[2], &channels[3] };
    float levels[4];
    static float volumes[4][maxSamples];

    for (size_t c = 0; c < 4; ++c)
    {
        channels[c].smoothedVolume = settings[c].smoothedVolume;
        levels[c] = settings[c].level;
    }

    nes::smoothVolumes (pulses, levels, smoothing, volumes, numSamples);
    std::array<PulseRun, 4> runs;

    for (size_t c = 0; c < 4; ++c)
    {
        std::vector<float> out (static_cast<size_t> (numSamples));
        PulseRun& run = runs[c];
        run.phase = settings[c].phase;
        run.sounding = nes::PulseChannel::renderActive (run.phase, settings[c].increment, settings[c].duty, volumes[c],
                                                        out.data(), numSamples);

        for (const float y : out)
            run.bits.push_back (std::bit_cast<uint32_t> (y));

        run.smoothedVolume = channels[c].smoothedVolume;
    }

    return runs;
}

void expectSameRun (const PulseRun& expected, const PulseRun& actual)
{
    ASSERT_EQ (expected.bits.size(), actual.bits.size());

    for (size_t i = 0; i < expected.bits.size(); ++i)
        ASSERT_EQ (expected.bits[i], actual.bits[i]) << "sample " << i;

    EXPECT_EQ (std::bit_cast<uint64_t> (expected.phase), std::bit_cast<uint64_t> (actual.phase));
    EXPECT_EQ (std::bit_cast<uint32_t> (expected.smoothedVolume), std::bit_cast<uint32_t> (actual.smoothedVolume));
    EXPECT_EQ (expected.sounding, actual.sounding);
}
} // namespace

// Sounding pulses rendered a run at a time (their volumes smoothed side by side and stopped where
// all rest, flat stretches filled, the edges' rounding worked out only near the edges) give every
// sample, the timer's phase and the smoothed volume bit for bit as the per-sample clock does:
// phases just either side of each edge's rounding, duties at and outside the ends, increments from
// the lowest notes to beyond a whole cycle per sample, volumes settled, rising, falling and silent,
// each case beside other pulses in every lane.
TEST (PulseChannel, RunsMatchTheSampleBySampleClockBitForBit)
{
    struct Case
    {
        const char* what;
        PulseSetting setting;
    };

    const double low = 4.3e-5, mid = 0.0091, high = 0.26;

    const Case cases[] = {
        { "settled, a low note", { 0.3, low, 0.25f, 15.0f, 15.0f } },
        { "settled, a middle note", { 0.0, mid, 0.5f, 9.0f, 9.0f } },
        { "rising from silence", { 0.7, mid, 0.125f, 15.0f, 0.0f } },
        { "falling a step", { 0.2, mid, 0.75f, 8.0f, 9.0f } },
        { "settled at silence", { 0.5, mid, 0.25f, 0.0f, 0.0f } },
        { "just below the rising edge's rounding", { 1.0 - mid - 1.0e-9, mid, 0.25f, 12.0f, 12.0f } },
        { "just inside the rising edge's rounding", { 1.0 - mid + 1.0e-9, mid, 0.25f, 12.0f, 12.0f } },
        { "just past the rising edge's rounding", { mid + 1.0e-12, mid, 0.25f, 12.0f, 12.0f } },
        { "just before the falling edge's rounding", { 0.25 - mid - 1.0e-12, mid, 0.25f, 12.0f, 12.0f } },
        { "just past the falling edge's rounding", { 0.25 + mid + 1.0e-12, mid, 0.25f, 12.0f, 12.0f } },
        { "the highest note, the roundings overlapping", { 0.1, high, 0.125f, 15.0f, 14.0f } },
        { "more than a cycle per sample", { 0.4, 1.3, 0.5f, 15.0f, 15.0f } },
        { "no duty", { 0.4, mid, 0.0f, 15.0f, 15.0f } },
        { "a whole duty", { 0.4, mid, 1.0f, 15.0f, 15.0f } },
        { "a duty beyond the cycle", { 0.4, mid, 1.5f, 15.0f, 15.0f } },
        { "a phase beyond the cycle", { 2.5, mid, 0.25f, 15.0f, 15.0f } },
    };

    constexpr size_t numCases = std::size (cases);

    for (size_t k = 0; k < numCases; ++k)
    {
        for (const int numSamples : { 1, 64, 1000, 4096 })
        {
            std::array<PulseSetting, 4> settings;

            for (size_t c = 0; c < 4; ++c)
                settings[c] = cases[(k + c) % numCases].setting;

            const std::array<PulseRun, 4> runs = atOnce (settings, numSamples);

            for (size_t c = 0; c < 4; ++c)
            {
                SCOPED_TRACE (std::string (cases[(k + c) % numCases].what) + ", lane " + std::to_string (c) + ", "
                              + std::to_string (numSamples) + " samples");
                expectSameRun (sampleBySample (settings[c], numSamples), runs[c]);
            }
        }
    }

    // And any mixture, run after run, the way voices carry their phases and volumes on.
    std::mt19937 random (43);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::array<PulseSetting, 4> settings {};

    for (int run = 0; run < 2000; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        const auto numSamples = static_cast<int> (1 + random() % 128);

        for (PulseSetting& setting : settings)
        {
            const float duties[] = { 0.125f, 0.25f, 0.5f, 0.75f };
            setting.increment = std::exp (std::log (low) + unit (random) * (std::log (high) - std::log (low)));
            setting.duty = duties[random() % 4];

            if (random() % 3 == 0)
                setting.level = static_cast<float> (random() % 16);
        }

        const std::array<PulseRun, 4> runs = atOnce (settings, numSamples);

        for (size_t c = 0; c < 4; ++c)
        {
            SCOPED_TRACE ("lane " + std::to_string (c));
            const PulseRun expected = sampleBySample (settings[c], numSamples);
            expectSameRun (expected, runs[c]);

            if (::testing::Test::HasFatalFailure())
                return;

            settings[c].phase = expected.phase;
            settings[c].smoothedVolume = expected.smoothedVolume;
        }
    }
}

// As the engine drives them: four pulses whose channels carry their timers and their one-poles from
// run to run, on the timers' grid, at engine-like notes, duties and volume changes, with runs of
// any length from 1 to 128 samples. Rendered a run at a time (whole stretches moved on at once, the
// one-poles' steps worked out side by side, picked up part-way through a step), every sample, every
// phase and every smoothed volume is the per-sample clock's, bit for bit.
TEST (PulseChannel, CarriedFromRunToRunOnTheTimersGridTheyMatchTheClockBitForBit)
{
    std::mt19937 random (1789);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    nes::PulseChannel byRuns[4], bySamples[4];
    nes::PulseChannel* const pulses[4] = { &byRuns[0], &byRuns[1], &byRuns[2], &byRuns[3] };
    double runPhase[4], samplePhase[4], increment[4];
    float duty[4], levels[4] {};
    static float volumes[4][128];
    const float duties[] = { 0.125f, 0.25f, 0.5f, 0.75f };

    for (size_t c = 0; c < 4; ++c)
    {
        runPhase[c] = samplePhase[c] = nes::toTimerGrid (unit (random));
        increment[c] = nes::toTimerGrid (std::exp (std::log (4.3e-5) + unit (random) * (std::log (0.26) - std::log (4.3e-5))));
        duty[c] = duties[random() % 4];
    }

    for (int run = 0; run < 3000; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        const auto numSamples = static_cast<int> (1 + random() % 128);

        // Now and then a pulse takes a new note, duty or volume, as at a frame tick.
        for (size_t c = 0; c < 4; ++c)
        {
            if (random() % 8 == 0)
                increment[c] = nes::toTimerGrid (std::exp (std::log (4.3e-5) + unit (random) * (std::log (0.26) - std::log (4.3e-5))));

            if (random() % 8 == 0)
                duty[c] = duties[random() % 4];

            if (random() % 6 == 0)
                levels[c] = static_cast<float> (random() % 16);
        }

        nes::smoothVolumes (pulses, levels, smoothing, volumes, numSamples);

        for (size_t c = 0; c < 4; ++c)
        {
            SCOPED_TRACE ("lane " + std::to_string (c));
            ASSERT_TRUE (nes::isOnTimerGrid (runPhase[c]));

            float out[128];
            const bool sounding = nes::PulseChannel::renderActive (runPhase[c], increment[c], duty[c], volumes[c], out, numSamples);
            bool clockSounding = false;

            for (int i = 0; i < numSamples; ++i)
            {
                const float x = bySamples[c].clock (samplePhase[c], increment[c], duty[c], levels[c], true, smoothing);
                clockSounding = clockSounding || x != 0.0f;
                ASSERT_EQ (std::bit_cast<uint32_t> (nes::pulseLaw (x)), std::bit_cast<uint32_t> (out[i])) << "sample " << i;
            }

            ASSERT_EQ (std::bit_cast<uint64_t> (samplePhase[c]), std::bit_cast<uint64_t> (runPhase[c]));
            ASSERT_EQ (std::bit_cast<uint32_t> (bySamples[c].smoothedVolume), std::bit_cast<uint32_t> (byRuns[c].smoothedVolume));
            ASSERT_EQ (clockSounding, sounding);
        }
    }
}

// Round each edge, at every phase from a little before it to a little after it (in steps finer
// than single precision resolves), the shape stays within 0..1 and moves by no more than a little
// from one phase to the next: a phase just short of the falling edge must not be taken for one on
// the far side of it.
TEST (PulseChannel, ShapeStaysWithinItsRangeAndContinuousRoundEachEdge)
{
    for (const float duty : { 0.125f, 0.25f, 0.5f, 0.75f })
    {
        for (const double increment : { 4.3e-5, 0.0094294660239029326, 0.26 })
        {
            for (const double edge : { 0.0, static_cast<double> (duty), 1.0 })
            {
                SCOPED_TRACE (testing::Message() << "duty " << duty << ", increment " << increment << ", edge at " << edge);
                float before = -1.0f;

                for (int k = -2000; k <= 2000; ++k)
                {
                    double phase = edge + k * 1.0e-10;

                    if (phase < 0.0 || phase >= 1.0)
                        continue;

                    const float shape = nes::pulseShape (phase, increment, duty);
                    ASSERT_GE (shape, 0.0f) << "at " << k;
                    ASSERT_LE (shape, 1.0f) << "at " << k;

                    if (before >= 0.0f)
                    {
                        ASSERT_NEAR (shape, before, 0.05) << "at " << k;
                    }

                    before = shape;
                }
            }
        }
    }
}
