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
