#include "chip/fx/SnesEcho.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace plinkton;

namespace
{
// Runs `input` (the same on both sides) through the echo from a dry signal of zero and answers what
// the echo added on the left.
std::vector<float> wetResponse (SnesEcho& echo, const std::vector<float>& input)
{
    std::vector<float> out (input.size());

    for (size_t n = 0; n < input.size(); ++n)
    {
        float left = 0.0f, right = 0.0f;
        echo.process (left, right, input[n], input[n]);
        EXPECT_EQ (left, right);
        out[n] = left;
    }

    return out;
}

std::vector<float> impulse (size_t length)
{
    std::vector<float> v (length, 0.0f);
    v[0] = 1.0f;
    return v;
}
} // namespace

TEST (SnesEcho, BufferSizesAndDelayUnitsPerTempo)
{
    struct Rate
    {
        double requested, rate;
        int size;
    };

    for (const Rate& r : { Rate { 44100.0, 44100.0, 10648 }, Rate { 32000.0, 32000.0, 7744 },
                           Rate { 1000.0, 32000.0, 7744 }, Rate { 0.0, 32000.0, 7744 } })
    {
        SnesEcho echo;
        echo.prepare (r.requested);
        EXPECT_EQ (echo.getSampleRate(), r.rate);
        EXPECT_EQ (echo.getSize(), r.size);
    }

    struct Case
    {
        double bpm;
        int units;
        int samples32k, samples44k;
    };

    // A sixteenth note limited to 48..240 ms, in 16 ms units; at 32 kHz one unit is 512 samples,
    // at 44.1 kHz the product is truncated.
    const Case cases[] = {
        { 120.0, 8, 4096, 5644 },  // 125 ms -> 7.8125
        { 100.0, 9, 4608, 6350 },  // 150 ms -> 9.375
        { 60.0, 15, 7680, 10584 }, // 250 ms, limited to 240
        { 200.0, 5, 2560, 3528 },  // 75 ms -> 4.6875
        { 30.0, 15, 7680, 10584 },
        { 0.0, 8, 4096, 5644 },    // no tempo counts as 120
        { 1.0, 8, 4096, 5644 },
        { 1000.0, 3, 1536, 2116 }, // 15 ms, limited to 48
        { 240.0, 4, 2048, 2822 },  // 62.5 ms -> 3.90625
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm");
        SnesEcho at32k, at44k;
        at32k.prepare (32000.0);
        at44k.prepare (44100.0);
        at32k.setEcho (0.5f, c.bpm, snesEchoLaw);
        at44k.setEcho (0.5f, c.bpm, nesEchoLaw);
        EXPECT_EQ (at32k.getDelayUnits(), c.units);
        EXPECT_EQ (at32k.getDelaySamples(), c.samples32k);
        EXPECT_EQ (at44k.getDelaySamples(), c.samples44k);
    }
}

TEST (SnesEcho, FeedbackAndLevelLawPerEngine)
{
    struct Case
    {
        const EchoLaw* law;
        float amount;
        float feedback, volume;
    };

    const Case cases[] = {
        { &nesEchoLaw, 1.0f, 0.6f, 0.5f },      { &snesEchoLaw, 1.0f, 0.7f, 0.7f },
        { &nesEchoLaw, 0.5f, 0.4f, 0.3f },      { &snesEchoLaw, 0.5f, 0.475f, 0.425f },
        { &nesEchoLaw, 0.001f, 0.0f, 0.0f },    { &snesEchoLaw, 0.0f, 0.0f, 0.0f },
        { &nesEchoLaw, 3.0f, 0.6f, 0.5f },      { &snesEchoLaw, -1.0f, 0.0f, 0.0f },
        { &snesEchoLaw, std::nanf (""), 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount);
        SnesEcho echo;
        echo.prepare (32000.0);
        echo.setEcho (c.amount, 120.0, *c.law);
        EXPECT_NEAR (echo.getFeedback(), c.feedback, 1.0e-6f);
        EXPECT_NEAR (echo.getVolume(), c.volume, 1.0e-6f);
    }
}

TEST (SnesEcho, SmallChangesAreIgnoredAndPrepareForgetsTheTempo)
{
    SnesEcho echo;
    echo.prepare (32000.0);
    echo.setEcho (0.5f, 120.0, nesEchoLaw);
    ASSERT_FLOAT_EQ (echo.getFeedback(), 0.4f);

    // Amount within 0.001 and tempo within 0.01 BPM: nothing is recomputed.
    echo.setEcho (0.5009f, 120.009, nesEchoLaw);
    EXPECT_EQ (echo.getFeedback(), 0.4f);

    echo.setEcho (0.5009f, 120.02, nesEchoLaw);
    EXPECT_FLOAT_EQ (echo.getFeedback(), 0.2f + 0.4f * 0.5009f);

    // A prepare keeps delay, feedback and level but forgets the tempo, so the same call recomputes.
    echo.setEcho (0.5f, 200.0, nesEchoLaw);
    echo.prepare (44100.0);
    EXPECT_EQ (echo.getDelayUnits(), 5);
    EXPECT_EQ (echo.getDelaySamples(), 3528);
    EXPECT_FLOAT_EQ (echo.getFeedback(), 0.4f);

    echo.setEcho (0.5f, 200.0, snesEchoLaw);
    EXPECT_FLOAT_EQ (echo.getFeedback(), 0.25f + 0.45f * 0.5f);
}

TEST (SnesEcho, ImpulseResponseAtOneTwentyBpm)
{
    // 8-bit engine law, 44.1 kHz, 120 bpm, full amount: delay 5644 samples, feedback 0.6, level 0.5.
    SnesEcho echo;
    echo.prepare (44100.0);
    echo.setEcho (1.0f, 120.0, nesEchoLaw);
    ASSERT_EQ (echo.getDelaySamples(), 5644);

    const int d = 5644;
    const std::vector<float> wet = wetResponse (echo, impulse (3 * d + 40));

    // The taps once, at half level; then the taps convolved with themselves, times 0.6 and 0.5.
    std::vector<double> expected (wet.size(), 0.0);

    for (int k = 0; k < 8; ++k)
    {
        expected[static_cast<size_t> (d + k)] = 0.5 * SnesEcho::taps[k];

        for (int j = 0; j < 8; ++j)
            expected[static_cast<size_t> (2 * d + k + j)] += 0.6 * 0.5 * SnesEcho::taps[k] * SnesEcho::taps[j];
    }

    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i)
                expected[static_cast<size_t> (3 * d + k + j + i)] += 0.36 * 0.5 * SnesEcho::taps[k] * SnesEcho::taps[j] * SnesEcho::taps[i];

    for (size_t n = 0; n < wet.size(); ++n)
    {
        if (n < static_cast<size_t> (2 * d))
            ASSERT_EQ (wet[n], static_cast<float> (expected[n])) << n; // the first echo is exact
        else
            ASSERT_NEAR (wet[n], expected[n], 1.0e-7) << n;
    }

    float tapSum = 0.0f;
    for (float t : SnesEcho::taps)
        tapSum += t;
    EXPECT_EQ (tapSum, 1.0f);
}

TEST (SnesEcho, OffEchoIsDryButKeepsRecording)
{
    SnesEcho echo;
    echo.prepare (32000.0);
    echo.setEcho (0.0f, 120.0, snesEchoLaw);
    EXPECT_TRUE (echo.isQuiet());

    // The dry signal passes untouched, and nothing is added.
    for (int n = 0; n < 1000; ++n)
    {
        float left = 0.25f, right = -0.5f;
        echo.process (left, right, n == 0 ? 1.0f : 0.0f, n == 0 ? 1.0f : 0.0f);
        ASSERT_EQ (left, 0.25f);
        ASSERT_EQ (right, -0.5f);
    }

    // Turned up before the delay has passed, the recorded impulse comes back.
    echo.setEcho (1.0f, 120.0, snesEchoLaw);
    const std::vector<float> wet = wetResponse (echo, std::vector<float> (4200, 0.0f));
    EXPECT_EQ (wet[4096 - 1000 - 1], 0.0f);
    EXPECT_FLOAT_EQ (wet[4096 - 1000], 0.7f * SnesEcho::taps[0]);
}

TEST (SnesEcho, DelayChangeWhileRingingKeepsTheBuffer)
{
    SnesEcho echo;
    echo.prepare (44100.0);
    echo.setEcho (1.0f, 120.0, nesEchoLaw);

    std::vector<float> input = impulse (4000);
    std::vector<float> wet = wetResponse (echo, std::vector<float> (input.begin(), input.begin() + 100));

    // At 200 bpm the read position jumps to 3528 samples behind; the impulse is still there.
    echo.setEcho (1.0f, 200.0, nesEchoLaw);
    wet = wetResponse (echo, std::vector<float> (4000, 0.0f));
    EXPECT_EQ (wet[3528 - 100 - 1], 0.0f);
    EXPECT_EQ (wet[3528 - 100], 0.5f * SnesEcho::taps[0]);
}

TEST (SnesEcho, TailRunsOutOneBufferAfterTheLastSound)
{
    SnesEcho echo;
    echo.prepare (32000.0);
    echo.setEcho (0.0f, 120.0, snesEchoLaw); // nothing fed back: the impulse passes the FIR once

    const int size = echo.getSize();
    const int lastLoud = 4096 + 7; // the FIR's last tap on the recorded impulse
    float left = 0.0f, right = 0.0f;

    for (int n = 0; n <= lastLoud + size + 1; ++n)
    {
        echo.process (left, right, n == 0 ? 1.0f : 0.0f, 0.0f);

        if (n < 4096)
            ASSERT_EQ (echo.getTail(), size - n) << n; // counting down from the input impulse
        else if (n <= lastLoud)
            ASSERT_EQ (echo.getTail(), size) << n;
        else
            ASSERT_EQ (echo.getTail(), std::max (0, size - (n - lastLoud))) << n;
    }

    // With a level above the threshold the echo counts as quiet only once the tail is out.
    echo.setEcho (1.0f, 120.0, snesEchoLaw);
    EXPECT_TRUE (echo.isQuiet());
    echo.process (left, right, 0.5f, 0.0f);
    EXPECT_FALSE (echo.isQuiet());
}

TEST (SnesEcho, UnpreparedEchoDoesNothing)
{
    SnesEcho echo;
    echo.setEcho (1.0f, 120.0, snesEchoLaw);
    float left = 0.3f, right = 0.4f;
    echo.process (left, right, 1.0f, 1.0f);
    EXPECT_EQ (left, 0.3f);
    EXPECT_EQ (right, 0.4f);
}

TEST (SnesEcho, RunsMatchSampleBySample)
{
    struct Case
    {
        const char* name;
        bool set;           // false: as prepare leaves it, a one-sample delay with feedback
        float amount;
        float laterAmount;  // from the middle on
        double laterTempo;
    };

    // Delays shorter and longer than a run, the echo turned off and on, and the delay changed while
    // it rings.
    const Case cases[] = {
        { "as prepared", false, 0.0f, 0.0f, 0.0 },
        { "on, then longer", true, 0.5f, 0.5f, 70.0 },
        { "on, then off", true, 0.8f, 0.0f, 120.0 },
        { "off, then on", true, 0.0f, 0.6f, 200.0 },
    };

    const int runLengths[] = { 1, 5, 100, 256, 700, 511, 8 };
    std::mt19937 random (5);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SnesEcho single, runs;

        for (auto* echo : { &single, &runs })
        {
            echo->prepare (32000.0);

            if (c.set)
                echo->setEcho (c.amount, 120.0, snesEchoLaw);
        }

        int n = 0;

        for (int r = 0; r < 28; ++r)
        {
            if (r == 14 && c.set)
                for (auto* echo : { &single, &runs })
                    echo->setEcho (c.laterAmount, c.laterTempo, snesEchoLaw);

            const auto length = static_cast<size_t> (runLengths[r % 7]);
            std::vector<float> inLeft (length), inRight (length), outLeft (length), outRight (length);

            // Bursts with silence between them, so that the tail both restarts and runs down.
            for (size_t i = 0; i < length; ++i, ++n)
            {
                inLeft[i] = n % 3000 < 400 ? sample (random) : 0.0f;
                inRight[i] = n % 3000 < 400 ? sample (random) : 0.0f;
                outLeft[i] = sample (random);
                outRight[i] = sample (random);
            }

            auto expectedLeft = outLeft, expectedRight = outRight;

            for (size_t i = 0; i < length; ++i)
                single.process (expectedLeft[i], expectedRight[i], inLeft[i], inRight[i]);

            runs.process (outLeft.data(), outRight.data(), inLeft.data(), inRight.data(), static_cast<int> (length));

            ASSERT_EQ (outLeft, expectedLeft) << "run " << r;
            ASSERT_EQ (outRight, expectedRight) << "run " << r;
            ASSERT_EQ (runs.getTail(), single.getTail()) << "run " << r;
            ASSERT_EQ (runs.isQuiet(), single.isQuiet()) << "run " << r;
        }
    }
}

// A mono run through processMono (the filter worked over whole pieces) adds exactly what the
// per-sample processMono adds, sample for sample and bit for bit, and leaves the same tail: over
// bursts and silences, the echo turned off and on and its delay changed between runs, runs of any
// length (none, shorter and longer than a piece, across the line's wrap), in place or not. So does
// a run taken piece by piece through the two halves, filterMono and feedMono, while the echo is on.
TEST (SnesEcho, MonoRunsMatchTheSampleBySampleMonoPath)
{
    SnesEcho bySample, byRun, byHalves;
    bySample.prepare (32000.0);
    byRun.prepare (32000.0);
    byHalves.prepare (32000.0);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> sample (-1.2f, 1.2f);
    const float amounts[] = { 0.0f, 0.35f, 1.0f, 0.0f, 0.6f };
    const double tempos[] = { 120.0, 200.0, 90.0, 300.0 };

    for (int run = 0; run < 400; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));

        if (run % 25 == 0)
        {
            const float amount = amounts[(run / 25) % 5];
            const double tempo = tempos[(run / 50) % 4];
            bySample.setEcho (amount, tempo, nesEchoLaw);
            byRun.setEcho (amount, tempo, nesEchoLaw);
            byHalves.setEcho (amount, tempo, nesEchoLaw);
        }

        const int numSamples = run % 7 == 0 ? 0 : static_cast<int> (random() % 700);
        const bool silent = (run / 10) % 3 == 2; // long silences let the tail run down
        const bool inPlace = run % 2 == 0;
        std::vector<float> in (static_cast<size_t> (numSamples)), dry (in.size()), expected (in.size());

        for (size_t i = 0; i < in.size(); ++i)
        {
            in[i] = silent || random() % 5 == 0 ? 0.0f : sample (random);
            dry[i] = inPlace ? in[i] : sample (random);
            expected[i] = dry[i];
            bySample.processMono (expected[i], in[i]);
        }

        std::vector<float> actual = inPlace ? in : dry;
        byRun.processMono (actual.data(), inPlace ? actual.data() : in.data(), numSamples);

        std::vector<float> halves = dry;

        if (byHalves.isOff())
        {
            byHalves.processMono (halves.data(), in.data(), numSamples);
        }
        else
        {
            for (int done = 0; done < numSamples;)
            {
                const int n = std::min (numSamples - done, byHalves.getMonoPiece());
                float fir[256];
                ASSERT_LE (n, 256);
                byHalves.filterMono (fir, n);
                byHalves.feedMono (in.data() + done, fir, n);

                for (int i = 0; i < n; ++i)
                    halves[static_cast<size_t> (done + i)] += fir[i] * byHalves.getVolume();

                done += n;
            }
        }

        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (std::bit_cast<uint32_t> (expected[i]), std::bit_cast<uint32_t> (actual[i])) << "sample " << i;
            ASSERT_EQ (std::bit_cast<uint32_t> (expected[i]), std::bit_cast<uint32_t> (halves[i])) << "sample " << i;
        }

        ASSERT_EQ (bySample.getTail(), byRun.getTail());
        ASSERT_EQ (bySample.isQuiet(), byRun.isQuiet());
        ASSERT_EQ (bySample.getTail(), byHalves.getTail());
    }

    // Unprepared, a run adds nothing.
    SnesEcho unprepared;
    unprepared.setEcho (1.0f, 120.0, nesEchoLaw);
    float out[3] = { 0.3f, 0.4f, 0.5f };
    const float in[3] = { 1.0f, 1.0f, 1.0f };
    unprepared.processMono (out, in, 3);
    EXPECT_EQ (out[0], 0.3f);
    EXPECT_EQ (out[2], 0.5f);
    EXPECT_EQ (unprepared.getMonoPiece(), 0);
}
