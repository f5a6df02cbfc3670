#include "chip/fx/ChannelStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

using namespace plinkton;

namespace
{
constexpr double pi = 3.14159265358979323846;

ChannelStrip preparedStrip (double rate, const ChannelMix& mix, bool enabled = true)
{
    ChannelStrip strip;
    strip.mix = mix;
    strip.enabled = enabled;
    strip.prepare (rate);
    return strip;
}

// The strip's steady-state gain for a sine, by correlating its output with the sine over whole
// periods after the filters have settled.
double sineGainDb (const ChannelMix& mix, double rate, double frequency)
{
    ChannelStrip strip = preparedStrip (rate, mix);
    const double w = 2.0 * pi * frequency / rate;
    const int settle = static_cast<int> (0.3 * rate);
    const int periods = std::max (20, static_cast<int> (std::ceil (0.2 * frequency)));
    const int length = static_cast<int> (std::lround (periods * rate / frequency));

    double inPhase = 0.0, quadrature = 0.0;

    for (int n = 0; n < settle + length; ++n)
    {
        float left = static_cast<float> (0.5 * std::sin (w * n));
        float right = left;
        strip.process (left, right);

        if (n >= settle)
        {
            inPhase += left * std::sin (w * n);
            quadrature += left * std::cos (w * n);
        }
    }

    const double amplitude = 2.0 * std::sqrt (inPhase * inPhase + quadrature * quadrature) / length;
    return 20.0 * std::log10 (amplitude / 0.5);
}

// Sweeps a sine in 1/48-octave steps from `from` to `to` and answers where the gain crosses -3 dB,
// interpolated in log frequency.
double minus3dBPoint (const ChannelMix& mix, double rate, double from, double to)
{
    const double step = std::pow (2.0, 1.0 / 48.0);
    double previousF = from, previousDb = sineGainDb (mix, rate, from);

    for (double f = from * step; f <= to * 1.0001; f *= step)
    {
        const double db = sineGainDb (mix, rate, f);

        if ((previousDb + 3.0) * (db + 3.0) <= 0.0)
        {
            const double t = (-3.0 - previousDb) / (db - previousDb);
            return previousF * std::pow (f / previousF, t);
        }

        previousF = f;
        previousDb = db;
    }

    return 0.0;
}
// A strip's stages as a test case sets them.
struct StageCase
{
    const char* name;
    float highPass, lowPass, crush, gain;

    ChannelMix mix() const
    {
        ChannelMix m;
        m.highPass = highPass;
        m.lowPass = lowPass;
        m.crush = crush;
        m.gain = gain;
        return m;
    }
};
// Gives every strip of `strips` a new gain, which they ramp to.
void setGain (std::initializer_list<ChannelStrip*> strips, float gain)
{
    for (auto* strip : strips)
    {
        strip->mix.gain = gain;
        strip->recompute();
    }
}
} // namespace

TEST (ChannelStrip, DefaultMixPassesThroughUnchangedAndMeters)
{
    ChannelStrip strip = preparedStrip (48000.0, ChannelMix {});
    EXPECT_FALSE (strip.highPassOn);
    EXPECT_FALSE (strip.lowPassOn);
    EXPECT_FALSE (strip.crushOn);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    float loudest = 0.0f;

    for (int n = 0; n < 4800; ++n)
    {
        const float inLeft = sample (random), inRight = sample (random);
        float left = inLeft, right = inRight;
        strip.process (left, right);
        ASSERT_EQ (left, inLeft);
        ASSERT_EQ (right, inRight);
        loudest = std::max ({ loudest, std::abs (inLeft), std::abs (inRight) });
    }

    EXPECT_GT (strip.peak, 0.99f * loudest);
    EXPECT_LE (strip.peak, loudest);
}

TEST (ChannelStrip, FilterCornersMeasuredWithSineSweeps)
{
    struct Case
    {
        float highPass, lowPass;
        double rate, expectedHz;
    };

    // The cutoffs follow 20 x 100^amount (high-pass) and 300 x 66.67^amount (low-pass), limited to
    // 0.45 times the strip's rate.
    const Case cases[] = {
        { 0.0051f, 1.0f, 48000.0, 20.0 * std::pow (100.0, 0.0051) }, // just on: about 20.5 Hz
        { 0.5f, 1.0f, 48000.0, 200.0 },
        { 1.0f, 1.0f, 32000.0, 2000.0 },
        { 0.0f, 0.0f, 48000.0, 300.0 },
        { 0.0f, 0.5f, 44100.0, 300.0 * std::sqrt (66.666664) },
        { 0.0f, 0.99f, 32000.0, 14400.0 }, // asks for about 19.2 kHz, gets 0.45 x 32000
        { 0.0f, -0.5f, 48000.0, 300.0 },
    };

    for (const auto& c : cases)
    {
        ChannelMix mix;
        mix.highPass = c.highPass;
        mix.lowPass = c.lowPass;
        SCOPED_TRACE (testing::Message() << "highPass " << c.highPass << " lowPass " << c.lowPass << " rate " << c.rate);

        const double measured = minus3dBPoint (mix, c.rate, c.expectedHz / 1.5, std::min (c.expectedHz * 1.5, 0.49 * c.rate));
        EXPECT_NEAR (measured / c.expectedHz, 1.0, 0.01);

        // Well inside the pass band the filter is flat.
        const double passBand = c.highPass > 0.0f ? std::min (c.expectedHz * 8.0, 0.25 * c.rate) : c.expectedHz / 8.0;
        EXPECT_NEAR (sineGainDb (mix, c.rate, passBand), 0.0, 0.1);
    }

    // The thresholds themselves: exactly 0.005 and 0.995 leave the filters off.
    ChannelMix edge;
    edge.highPass = 0.005f;
    edge.lowPass = 0.995f;
    const ChannelStrip strip = preparedStrip (48000.0, edge);
    EXPECT_FALSE (strip.highPassOn);
    EXPECT_FALSE (strip.lowPassOn);
}

TEST (ChannelStrip, CrusherQuantisesAndHolds)
{
    struct Case
    {
        float crush;
        float step;     // quantisation step
        double hold;    // mean samples per held value
    };

    const Case cases[] = {
        { 1.0f, 0.25f, 32.0 },           // 3 bits
        { 0.5f, 1.0f / 512.0f, 8.75 },   // lround (9.5) = 10 bits
        { 0.0051f, 1.0f / 32768.0f, 1.0 + 31.0 * 0.0051 * 0.0051 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "crush " << c.crush);
        ChannelMix mix;
        mix.crush = c.crush;
        ChannelStrip strip = preparedStrip (48000.0, mix);
        ASSERT_TRUE (strip.crushOn);

        // A rising sawtooth that climbs more than a step between updates, so that every update
        // shows as a new value.
        const int length = 48000;
        const double slope = 1.6 * c.step / std::floor (c.hold);
        std::vector<float> in (length), out (length);
        int updates = 0, shortestRun = length, longestRun = 0, run = 0;
        float held = 0.0f;

        for (int n = 0; n < length; ++n)
        {
            in[n] = static_cast<float> (-0.9 + std::fmod (n * slope, 1.8));
            float left = in[n], right = -in[n];
            strip.process (left, right);
            out[n] = left;
            EXPECT_EQ (right, -left);

            if (left != held)
            {
                // A new value is the current input rounded half away from zero to the step.
                ASSERT_EQ (left, std::round (in[n] / c.step) * c.step) << n;

                if (updates > 0)
                {
                    shortestRun = std::min (shortestRun, run);
                    longestRun = std::max (longestRun, run);
                }

                ++updates;
                run = 0;
                held = left;
            }

            ++run;
            ASSERT_EQ (std::fmod (out[n], c.step), 0.0f) << n;
        }

        // Held values change every `hold` samples on average, in runs of whole samples around it.
        EXPECT_NEAR (static_cast<double> (length) / updates, c.hold, c.hold * 0.01);
        EXPECT_GE (shortestRun, static_cast<int> (std::floor (c.hold)));
        EXPECT_LE (longestRun, static_cast<int> (std::ceil (c.hold)));

        if (c.crush == 1.0f)
        {
            // Nothing is held before the first 32 samples have passed.
            for (int n = 0; n < 31; ++n)
                EXPECT_EQ (out[n], 0.0f);
        }
    }

    ChannelMix off;
    off.crush = 0.005f;
    EXPECT_FALSE (preparedStrip (48000.0, off).crushOn);
}

TEST (ChannelStrip, GainLawAndFiveMillisecondRamp)
{
    struct Case
    {
        float gain;
        bool enabled;
        float expected;
    };

    const Case cases[] = {
        { 0.8f, true, 1.0f }, { 0.4f, true, 0.5f },   { 0.0f, true, 0.0f },
        { 1.0f, true, 3.16228f }, { 0.9f, true, 1.77828f }, { 1.5f, true, 3.16228f },
        { 0.8f, false, 0.0f }, { std::nanf (""), true, 0.0f },
    };

    const double rate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "gain " << c.gain << " enabled " << c.enabled);

        // Prepared at the default gain, then moved to the case's: the change is smoothed.
        ChannelStrip strip = preparedStrip (rate, ChannelMix {});
        strip.mix.gain = c.gain;
        strip.enabled = c.enabled;
        strip.recompute();

        double previous = 1.0;
        const int fiveMs = static_cast<int> (0.005 * rate);

        for (int n = 1; n <= 20 * fiveMs; ++n)
        {
            float left = 1.0f, right = 1.0f;
            strip.process (left, right);

            // Never a jump: each sample moves by the smoothing share of the remaining distance.
            EXPECT_LE (std::abs (left - previous), std::abs (c.expected - previous) * 0.0042 + 1.0e-6);
            previous = left;

            // One time constant: a share of e^-1 of the step is left.
            if (n == fiveMs && c.expected != 1.0f)
            {
                EXPECT_NEAR ((left - c.expected) / (1.0 - c.expected), std::exp (-1.0), 0.005);
            }
        }

        EXPECT_NEAR (previous, c.expected, 1.0e-4 + 1.0e-5 * c.expected);
    }
}

TEST (ChannelStrip, DisabledStripKeepsFilteringAndFadesOut)
{
    ChannelMix mix;
    mix.lowPass = 0.5f;
    ChannelStrip strip = preparedStrip (48000.0, mix);

    for (int n = 0; n < 4800; ++n)
    {
        float left = 0.5f, right = 0.5f;
        strip.process (left, right);
    }

    strip.enabled = false;
    strip.recompute();
    EXPECT_TRUE (strip.lowPassOn);

    float left = 0.0f;

    for (int n = 0; n < 48 * 30; ++n) // 30 ms
    {
        left = 0.5f;
        float right = 0.5f;
        strip.process (left, right);
    }

    EXPECT_LT (left, 0.5f * 0.01f);
    EXPECT_GT (left, 0.0f); // smoothed, not cut
}

TEST (ChannelStrip, MeterFallsByEEveryQuarterSecond)
{
    for (const double rate : { 32000.0, 44100.0, 96000.0 })
    {
        ChannelStrip strip = preparedStrip (rate, ChannelMix {});
        float left = 0.8f, right = -0.3f;
        strip.process (left, right);
        ASSERT_EQ (strip.peak, 0.8f);

        const int quarter = static_cast<int> (0.25 * rate);

        for (int n = 0; n < quarter; ++n)
        {
            float l = 0.0f, r = 0.0f;
            strip.process (l, r);
        }

        EXPECT_NEAR (strip.peak / 0.8, std::exp (-1.0), 1.0e-3) << rate;

        // A louder sample takes the meter straight up.
        float l = 0.9f, r = 0.0f;
        strip.process (l, r);
        EXPECT_EQ (strip.peak, 0.9f);
    }
}

// A mono strip gives, sample for sample and bit for bit, what a stereo strip gives on both sides
// for the same sample on each, meter included, whichever stages are on and however the mix and
// the audibility change on the way.
TEST (ChannelStrip, MonoProcessingMatchesStereoOnEqualSides)
{
    const StageCase cases[] = {
        { "no stage", 0.0f, 1.0f, 0.0f, 0.8f },
        { "high-pass", 0.4f, 1.0f, 0.0f, 0.8f },
        { "low-pass", 0.0f, 0.3f, 0.0f, 0.5f },
        { "crusher with hold", 0.0f, 1.0f, 0.6f, 0.9f },
        { "every stage, boosted", 0.2f, 0.7f, 0.3f, 1.0f },
    };

    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ChannelMix mix = c.mix();
        ChannelStrip stereo = preparedStrip (44100.0, mix), mono = preparedStrip (44100.0, mix);

        for (int n = 0; n < 6000; ++n)
        {
            if (n == 3000)
            {
                for (auto* strip : { &stereo, &mono })
                {
                    strip->mix.lowPass = 0.5f;
                    strip->enabled = false;
                    strip->recompute();
                }
            }

            // Runs of silence let the meter decay between the loud samples.
            const float x = n % 500 < 250 ? sample (random) : 0.0f;
            float left = x, right = x, single = x;
            stereo.process (left, right);
            mono.processMono (single);

            ASSERT_EQ (left, right) << n;
            ASSERT_EQ (single, left) << n;
            ASSERT_EQ (mono.peak, stereo.peak) << n;
        }
    }
}

TEST (ChannelStrip, StereoRunsMatchSampleBySample)
{
    // The plain gain both at rest and ramping after a gain change, and every stage.
    const StageCase cases[] = {
        { "no stage", 0.0f, 1.0f, 0.0f, 0.8f },
        { "no stage, boosted", 0.0f, 1.0f, 0.0f, 0.95f },
        { "high-pass", 0.4f, 1.0f, 0.0f, 0.8f },
        { "crusher with hold", 0.0f, 1.0f, 0.6f, 0.7f },
        { "every stage", 0.2f, 0.7f, 0.3f, 1.0f },
    };

    const int runLengths[] = { 1, 7, 64, 256, 300, 33 };
    std::mt19937 random (11);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ChannelMix mix = c.mix();
        ChannelStrip single = preparedStrip (32000.0, mix), runs = preparedStrip (32000.0, mix);
        int n = 0;

        for (int r = 0; r < 24; ++r)
        {
            // A new gain ramps; the meter has decayed over silence.
            if (r == 12)
                setGain ({ &single, &runs }, 0.3f);

            const int length = runLengths[r % 6];
            std::vector<float> left (static_cast<size_t> (length)), right (left.size());

            for (size_t i = 0; i < left.size(); ++i, ++n)
            {
                left[i] = n % 700 < 350 ? sample (random) : 0.0f;
                right[i] = n % 700 < 350 ? sample (random) : 0.0f;
            }

            auto expectedLeft = left, expectedRight = right;

            for (size_t i = 0; i < left.size(); ++i)
                single.process (expectedLeft[i], expectedRight[i]);

            runs.process (left.data(), right.data(), length);

            ASSERT_EQ (left, expectedLeft) << "run " << r;
            ASSERT_EQ (right, expectedRight) << "run " << r;
            ASSERT_EQ (runs.peak, single.peak) << "run " << r;
            ASSERT_EQ (runs.gainCurrent, single.gainCurrent) << "run " << r;
        }
    }
}

// A mono run scaled on the way in gives, sample for sample and bit for bit, what the per-sample
// processMono gives for each scaled sample, at rest and while the gain ramps, whichever stages are
// on and for runs that are and are not whole groups of eight; its meter holds the run's loudest
// sample and never rises above the louder of that and what it held before.
TEST (ChannelStrip, ScaledMonoRunsMatchSampleBySample)
{
    const StageCase cases[] = {
        { "no stage", 0.0f, 1.0f, 0.0f, 0.8f },
        { "no stage, cut", 0.0f, 1.0f, 0.0f, 0.45f },
        { "low-pass", 0.0f, 0.3f, 0.0f, 0.5f },
        { "every stage", 0.2f, 0.7f, 0.3f, 1.0f },
    };

    const int runLengths[] = { 1, 7, 8, 64, 128, 37 };
    constexpr float inputGain = 1.6f;
    std::mt19937 random (13);
    std::uniform_real_distribution<float> sample (-1.5f, 1.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChannelStrip single = preparedStrip (48000.0, c.mix()), runs = preparedStrip (48000.0, c.mix());
        int n = 0;

        for (int r = 0; r < 24; ++r)
        {
            if (r == 12)
                setGain ({ &single, &runs }, 0.3f);

            const int length = runLengths[r % 6];
            std::vector<float> run (static_cast<size_t> (length));

            for (auto& x : run)
                x = n++ % 300 < 150 ? sample (random) : 0.0f;

            auto expected = run;

            for (auto& x : expected)
            {
                x *= inputGain;
                single.processMono (x);
            }

            const float before = runs.peak;
            runs.processMono (run.data(), length, inputGain);

            ASSERT_EQ (run, expected) << "run " << r;
            ASSERT_EQ (runs.gainCurrent, single.gainCurrent) << "run " << r;

            float loudest = 0.0f;

            for (const float x : run)
                loudest = std::max (loudest, std::abs (x));

            EXPECT_GE (runs.peak, loudest) << "run " << r;
            EXPECT_LE (runs.peak, std::max (loudest, before)) << "run " << r;
        }
    }
}
