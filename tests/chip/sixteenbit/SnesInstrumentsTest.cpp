#include "chip/sixteenbit/DrumInstruments.h"
#include "chip/sixteenbit/SnesSampleBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace plinkton;

namespace
{
constexpr double kBassRoot = 32000.0 / 576.0;

struct InstrumentShape
{
    int samples;
    int loopStart;
    double root;
    double peak; // the largest magnitude of the float samples
};

// Length, loop start, root frequency and peak of every instrument, 0..64.
const InstrumentShape kShapes[kSnesInstrumentCount] = {
    // lead
    { 352, 320, 1000, 0.85 }, { 96, 64, 1000, 0.8 }, { 96, 64, 1000, 0.8 }, { 4160, 4096, 500, 0.85 },
    { 384, 320, 500, 0.85 }, { 96, 64, 1000, 0.85 }, { 96, 64, 1000, 0.85 }, { 96, 64, 1000, 0.85 },
    { 384, 320, 500, 0.85 }, { 384, 320, 500, 0.85 }, { 672, 640, 1000, 0.85 }, { 96, 64, 1000, 0.85 },
    { 672, 640, 1000, 0.85 }, { 1056, 1024, 1000, 0.85 }, { 1056, 1024, 1000, 0.85 }, { 352, 320, 1000, 0.85 },
    // harmony
    { 5824, 1024, 260, 0.85 }, { 160, 32, 250, 0.8 }, { 6720, 1920, 260, 0.85 }, { 2048, -1, 260, 0.9 },
    { 3200, 3072, 250, 0.85 }, { 160, 32, 250, 0.8 }, { 160, 32, 250, 0.8 }, { 160, 32, 250, 0.8 },
    { 1152, 1024, 250, 0.8 }, { 160, 32, 250, 0.8 }, { 2176, 2048, 250, 0.85 }, { 2176, 2048, 250, 0.85 },
    { 160, 32, 250, 0.8 }, { 3200, 3072, 250, 0.85 }, { 2176, 2048, 250, 0.85 }, { 160, 32, 250, 0.8 },
    // bass
    { 4608, 4032, kBassRoot, 0.9 }, { 640, 64, kBassRoot, 0.9 }, { 4032, 3456, kBassRoot, 0.9 }, { 4032, 3456, kBassRoot, 0.9 },
    { 640, 64, kBassRoot, 0.85 }, { 640, 64, kBassRoot, 0.85 }, { 640, 64, kBassRoot, 0.85 }, { 4032, 3456, kBassRoot, 0.9 },
    { 4032, 3456, kBassRoot, 0.9 }, { 640, 64, kBassRoot, 0.85 }, { 4672, 64, kBassRoot, 0.85 }, { 2304, 1728, kBassRoot, 0.9 },
    { 640, 64, kBassRoot, 0.85 }, { 640, 64, kBassRoot, 0.85 }, { 2304, 1728, kBassRoot, 0.9 }, { 2880, 2304, kBassRoot, 0.9 },
    // kicks, snares, clap, rim, gated snare
    { 1536, -1, 440, 0.95 }, { 2560, -1, 440, 0.95 }, { 3072, -1, 440, 0.95 }, { 2048, -1, 440, 0.9375 },
    { 2560, -1, 440, 0.95 }, { 1024, -1, 440, 0.95 }, { 3072, -1, 440, 0.9 }, { 4096, -1, 440, 0.9 },
    { 3072, -1, 440, 0.9 }, { 2560, -1, 440, 0.875 }, { 1536, -1, 440, 0.9 }, { 2048, -1, 440, 0.9 },
    // hi-hats, shaker, vibrato source
    { 1024, 0, 440, 0.8 }, { 1024, 0, 440, 0.8 }, { 512, 0, 440, 0.8125 }, { 3072, -1, 440, 0.8 },
    { 64, 0, 500, 0.95 },
};

struct Synthesised
{
    std::vector<int16_t> pcm;
    int loopStart = 0;
    double root = 0.0;
};

Synthesised synthesise (int instrument)
{
    Synthesised result;
    result.pcm = SnesSampleBank::synthesize (static_cast<SnesInstrument> (instrument), result.loopStart, result.root);
    return result;
}
} // namespace

TEST (SnesInstruments, EveryInstrumentHasItsLengthLoopRootAndPeak)
{
    for (int i = 0; i < kSnesInstrumentCount; ++i)
    {
        SCOPED_TRACE (i);
        const auto& shape = kShapes[i];
        const auto sound = synthesise (i);

        EXPECT_EQ (static_cast<int> (sound.pcm.size()), shape.samples);
        EXPECT_EQ (sound.loopStart, shape.loopStart);
        EXPECT_EQ (sound.root, shape.root);

        int peak = 0;

        for (const auto s : sound.pcm)
            peak = std::max (peak, std::abs (static_cast<int> (s)));

        EXPECT_EQ (peak, std::lround (shape.peak * SnesSampleBank::pcmFullScale));
    }
}

TEST (SnesInstruments, LoopsCloseWithoutAClick)
{
    // The join from the last sample back to the loop start must look like any other step of the
    // loop. The join itself can be the steepest point of a cycle (the whistle's is, by a hair), so a
    // step may exceed the loop's largest step by at most its largest change of slope; a loop that
    // starts at the wrong phase breaks both rules.
    for (int i = 0; i < kSnesInstrumentCount; ++i)
    {
        const auto sound = synthesise (i);

        if (sound.loopStart < 0)
            continue;

        SCOPED_TRACE (i);
        std::vector<int> x (sound.pcm.begin(), sound.pcm.end());
        const auto n = static_cast<int> (x.size());
        const int start = sound.loopStart;
        int largestStep = 0;
        int largestCurve = 0;

        for (int k = start; k + 1 < n; ++k)
            largestStep = std::max (largestStep, std::abs (x[k + 1] - x[k]));

        for (int k = start; k + 2 < n; ++k)
            largestCurve = std::max (largestCurve, std::abs (x[k + 2] - 2 * x[k + 1] + x[k]));

        EXPECT_LE (std::abs (x[start] - x[n - 1]), largestStep + largestCurve);
        EXPECT_LE (std::abs (x[start] - 2 * x[n - 1] + x[n - 2]), largestCurve);
        EXPECT_LE (std::abs (x[start + 1] - 2 * x[start] + x[n - 1]), largestCurve);
    }
}

TEST (SnesInstruments, CrushedAndGatedDrums)
{
    // Crushed sounds hold only multiples of 1/32 (kick 51) or 1/16 (snare 57, hi-hat 62).
    constexpr int fullScale = SnesSampleBank::pcmFullScale;

    const std::pair<int, int> crushed[] = { { 51, fullScale / 32 }, { 57, fullScale / 16 }, { 62, fullScale / 16 } };

    for (const auto& [instrument, step] : crushed)
    {
        SCOPED_TRACE (instrument);

        for (const auto s : synthesise (instrument).pcm)
            ASSERT_EQ (s % step, 0);
    }

    // The gate leaves the snare exactly silent from sample 1344, after a fade from 1280.
    const auto gated = synthesise (59).pcm;

    for (size_t i = 1344; i < gated.size(); ++i)
        ASSERT_EQ (gated[i], 0) << i;

    EXPECT_NE (gated[1279], 0);
    EXPECT_LE (std::abs (gated[1343]), 0.9 * fullScale / 64 + 1); // the fade's last step is 1/64

    // The metallic ring flips the noise wherever sin(2 pi 7100 i / 32000) is not above 0, sample 0
    // included; otherwise it is the plain hat.
    const auto plain = synthesis::makeHatLoop (1024, 7000.0f, false, 0);
    const auto metallic = synthesis::makeHatLoop (1024, 7000.0f, true, 0);
    ASSERT_EQ (plain.size(), metallic.size());
    EXPECT_NE (plain[0], 0.0f);
    EXPECT_EQ (metallic[0], -plain[0]);

    for (size_t i = 1; i < plain.size(); ++i)
    {
        const bool positive = std::sin (synthesis::kTwoPi * 7100.0 * static_cast<double> (i) / 32000.0) > 0.0;
        ASSERT_EQ (metallic[i], positive ? plain[i] : -plain[i]) << i;
    }
}

TEST (SnesInstruments, WoodBassLoopsOnAPureSine)
{
    // A bass body's loop keeps only harmonics 1 and 2 of its attack; the wood law has no harmonic 2,
    // so its loop is one clean period of the root, whatever the added attack noise does.
    const auto wood = synthesise (46);
    ASSERT_EQ (wood.loopStart, 1728);
    double fundamental = 0.0;
    double total = 0.0;
    std::vector<double> loop (wood.pcm.begin() + wood.loopStart, wood.pcm.end());
    ASSERT_EQ (loop.size(), 576u);

    for (int bin = 1; bin < 288; ++bin)
    {
        double re = 0.0;
        double im = 0.0;

        for (size_t j = 0; j < loop.size(); ++j)
        {
            re += loop[j] * std::cos (synthesis::kTwoPi * bin * static_cast<double> (j) / 576.0);
            im += loop[j] * std::sin (synthesis::kTwoPi * bin * static_cast<double> (j) / 576.0);
        }

        const double energy = re * re + im * im;
        total += energy;

        if (bin == 1)
            fundamental = energy;
    }

    EXPECT_GT (fundamental / total, 0.99999);
}

TEST (SnesInstruments, SynthesisPadsAndClampsToBankPcm)
{
    // Full scale is 14336, the loudest value a block without prediction can code. Rounding half
    // away from zero: 1/4096 of full scale is 3.5 PCM units.
    const auto pcm = detail::toBankPcm ({ 1.5f, -2.0f, 1.0f / 4096.0f, -1.0f / 4096.0f, 0.5f });
    ASSERT_EQ (pcm.size(), 16u);
    EXPECT_EQ (pcm[0], 14336);
    EXPECT_EQ (pcm[1], -14336);
    EXPECT_EQ (pcm[2], 4);
    EXPECT_EQ (pcm[3], -4);
    EXPECT_EQ (pcm[4], 7168);

    for (size_t i = 5; i < pcm.size(); ++i)
        EXPECT_EQ (pcm[i], 0);

    EXPECT_EQ (detail::toBankPcm (std::vector<float> (32, 0.25f)).size(), 32u);
    EXPECT_TRUE (detail::toBankPcm ({}).empty());

    // Outside 0..64 there is no instrument: no samples, default loop start and root.
    for (const int instrument : { -1, 65, 1000 })
    {
        int loopStart = 7;
        double root = 1.0;
        EXPECT_TRUE (SnesSampleBank::synthesize (static_cast<SnesInstrument> (instrument), loopStart, root).empty());
        EXPECT_EQ (loopStart, -1);
        EXPECT_EQ (root, 440.0);
    }
}
