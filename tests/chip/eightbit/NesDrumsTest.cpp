#include "NesChipRender.h"

#include "chip/eightbit/NesChip.h"
#include "chip/eightbit/NesDrums.h"
#include "chip/eightbit/NesTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
constexpr int framesAt44k = 735;

// Byte-wise 64-bit FNV-1a with the published parameters.
uint64_t fnv1a (const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;

    for (uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001B3ull;

    return hash;
}

// Renders frame by frame until the engine is silent; answers the frame ticks that took, at most 60.
int framesUntilSilent (NesChip& chip)
{
    int frames = 0;

    for (; frames < 60 && ! chip.isSilent(); ++frames)
        renderSamples (chip, framesAt44k);

    return frames;
}

// Renders sample by sample until the engine is silent; answers the samples that took.
int samplesUntilSilent (NesChip& chip, int limit)
{
    int samples = 0;

    for (; samples < limit && ! chip.isSilent(); ++samples)
        renderSamples (chip, 1);

    return samples;
}

ChannelMix drumOctave (int octave)
{
    ChannelMix mix;
    mix.octave = octave;
    return mix;
}
} // namespace

// The noise register's sequences from a seed of 1: 93 steps in short mode, 32767 in long mode.
TEST (NesDrums, NoiseRegisterPeriods)
{
    for (const bool shortMode : { true, false })
    {
        uint16_t lfsr = 1;
        int steps = 0;

        do
        {
            nes::clockLfsr (lfsr, shortMode);
            ++steps;
        } while (lfsr != 1 && steps < 40000);

        EXPECT_EQ (steps, shortMode ? 93 : 32767);
    }
}

// The three delta samples: their lengths at the sample channel's rate, levels that move by exactly
// one step of 2 per sample within 0..126, and contents frozen by hash.
TEST (NesDrums, DeltaSamples)
{
    struct Case
    {
        DeltaSample which;
        size_t length;
        uint64_t hash;
    };

    for (const Case& c : { Case { DeltaSample::shortKick, 908, 0xBCC230AD2ACCC955ull },
                           Case { DeltaSample::longKick, 1957, 0x225D1ED2B084B3F9ull },
                           Case { DeltaSample::snare, 1048, 0x76B36BBF20228B79ull } })
    {
        SCOPED_TRACE (static_cast<int> (c.which));
        const std::vector<uint8_t> bytes = encodeDeltaSample (c.which);
        ASSERT_EQ (bytes.size(), c.length);
        EXPECT_EQ (bytes[0], 2);

        int previous = 0;

        for (uint8_t b : bytes)
        {
            EXPECT_LE (b, 126);
            EXPECT_EQ (b % 2, 0);
            EXPECT_TRUE (std::abs (b - previous) == 2 || (b == previous && (b == 0 || b == 126)));
            previous = b;
        }

        EXPECT_GT (*std::max_element (bytes.begin(), bytes.end()), 60);
        EXPECT_EQ (fnv1a (bytes), c.hash);
    }
}

// The delta samples play at the sample channel's rate: the built-in kick lasts 908 steps, about
// 2864 samples at 44.1 kHz, and twice as long with the drum channel an octave down.
TEST (NesDrums, DeltaSamplePlaybackLength)
{
    struct Case
    {
        const char* what;
        int kit, note, octave;
        double rate;
        size_t steps;
    };

    const Case cases[] = {
        { "short kick", 0, 36, 0, 44100.0, 908 },
        { "short kick an octave down", 0, 36, -1, 44100.0, 908 },
        { "short kick an octave up", 0, 36, 1, 44100.0, 908 },
        { "long kick at 48 kHz", 7, 36, 0, 48000.0, 1957 },
        { "snare sample", 2, 38, 0, 44100.0, 1048 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        NesChip chip;
        chip.prepare (c.rate);
        chip.setEngineSound (Role::drums, c.kit);
        chip.setChannelMix (Role::drums, drumOctave (c.octave));
        chip.noteOn (Role::drums, c.note, 100);

        const double expected = static_cast<double> (c.steps) * c.rate / (nes::deltaRate * std::ldexp (1.0, c.octave));
        EXPECT_NEAR (samplesUntilSilent (chip, 20000), expected, 1.0);
    }
}

// How many frame ticks each noise-channel and triangle drum lasts: decays, length limits, a decay
// of 0 acting as 1, and the triangle kick's five frames.
TEST (NesDrums, DrumLengthsInFrames)
{
    struct Case
    {
        const char* what;
        int kit, note, velocity, frames;
    };

    const Case cases[] = {
        { "built-in snare: 15 falling by 2", 0, 38, 127, 8 },
        { "GATED snare stops at its fourth tick", 10, 38, 127, 4 },
        { "TOMS metallic snare", 11, 38, 127, 8 },
        { "closed hat: 8 falling by 4", 0, 42, 127, 2 },
        { "open hat: 10 falling by 1", 0, 46, 127, 10 },
        { "SHUFFLE open hat with decay 0", 14, 46, 127, 11 },
        { "RETRO noise kick: 15 falling by 4", 4, 36, 127, 4 },
        { "TRI KICK", 5, 36, 127, 5 },
        { "TRI KICK at the lowest velocity", 5, 36, 1, 5 },
        { "quietest closed hat", 0, 42, 1, 1 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        NesChip chip;
        chip.prepare (44100.0);
        chip.setEngineSound (Role::drums, c.kit);
        chip.noteOn (Role::drums, c.note, c.velocity);
        EXPECT_EQ (framesUntilSilent (chip), c.frames);
    }
}

// A hat within a snare's first three frame ticks is dropped (the noise channel keeps the snare's
// attack); after that it takes the channel over.
TEST (NesDrums, HatsDuringASnare)
{
    const auto play = [] (int hatAfterFrames, bool hat)
    {
        NesChip chip;
        chip.prepare (44100.0);
        chip.noteOn (Role::drums, 38, 120);
        std::vector<float> x = renderSamples (chip, hatAfterFrames * framesAt44k + 10);

        if (hat)
            chip.noteOn (Role::drums, 42, 100);

        const std::vector<float> rest = renderSamples (chip, 8 * framesAt44k);
        x.insert (x.end(), rest.begin(), rest.end());
        return x;
    };

    for (int frames = 0; frames < 3; ++frames)
        EXPECT_EQ (play (frames, true), play (frames, false)) << frames;

    EXPECT_NE (play (3, true), play (3, false));

    // A kick sample does not hold the noise channel: the hat plays at once.
    NesChip withKick, kickOnly;

    for (NesChip* chip : { &withKick, &kickOnly })
    {
        chip->prepare (44100.0);
        chip->noteOn (Role::drums, 36, 120);
    }

    withKick.noteOn (Role::drums, 42, 100);
    EXPECT_NE (renderSamples (withKick, 400), renderSamples (kickOnly, 400));
}

// Hat volumes by velocity (the open hat 1.25 times louder, 15 at most), and the drum octave moving
// the noise periods by three indexes, clamped to the table.
TEST (NesDrums, HatVolumesAndOctavePeriods)
{
    struct Case
    {
        const char* what;
        int kit, octave, note, velocity;
        int volume, firstPeriod, laterPeriod;
    };

    const Case cases[] = {
        { "closed hat", 0, 0, 42, 127, 8, 2, 2 },
        { "open hat", 0, 0, 46, 127, 10, 3, 3 },
        { "loud open hat: 12.5 rounds to 13, plus 1", 8, 0, 46, 127, 14, 3, 3 },
        { "quietest closed hat", 0, 0, 42, 1, 1, 2, 2 },
        { "closed hat an octave up", 0, 1, 42, 127, 8, 0, 0 },
        { "closed hat an octave down", 0, -1, 42, 127, 8, 5, 5 },
        { "built-in snare", 0, 0, 38, 127, 15, 5, 8 },
        { "built-in snare an octave down", 0, -1, 38, 127, 15, 8, 11 },
        { "quiet snare", 0, 0, 38, 40, 6, 5, 8 },
        { "LOFI noise kick an octave down", 9, -1, 36, 127, 15, 15, 15 },
        { "TOMS metallic snare an octave up", 11, 1, 38, 127, 15, 1, 6 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        NesChip chip;
        chip.prepare (44100.0);
        chip.setEngineSound (Role::drums, c.kit);
        chip.setChannelMix (Role::drums, drumOctave (c.octave));
        chip.noteOn (Role::drums, c.note, c.velocity);

        const NoiseDrum& drum = chip.getNoiseDrum();
        EXPECT_EQ (drum.volume, c.volume);
        EXPECT_EQ (drum.period, c.firstPeriod);

        // The first period lasts until the first frame tick.
        renderSamples (chip, framesAt44k);
        EXPECT_EQ (drum.period, c.laterPeriod);
    }
}

// The triangle kick sweeps from 200 Hz down and sounds the same at any velocity.
TEST (NesDrums, TriangleKickIgnoresVelocity)
{
    const auto kick = [] (int velocity)
    {
        NesChip chip;
        chip.prepare (44100.0);
        chip.setEngineSound (Role::drums, 5);
        chip.noteOn (Role::drums, 36, velocity);
        return renderSamples (chip, 6 * framesAt44k);
    };

    const std::vector<float> loud = kick (127);
    EXPECT_EQ (loud, kick (1));

    // Rising zero crossings in the first frame: 200 Hz gives about 3.3 cycles in 735 samples. The
    // count starts after the band-limiting's delay, past the ripple before the kick's first step.
    int crossings = 0;

    for (size_t i = nes::BandLimitedSteps::taps; i < framesAt44k; ++i)
        crossings += loud[i - 1] < 0.0f && loud[i] >= 0.0f ? 1 : 0;

    EXPECT_GE (crossings, 3);
    EXPECT_LE (crossings, 4);
}

// The drums' channel comes out the same however its runs are cut: with the kick, a sample and the
// noise sounding at once, and with the noise clocked so fast at a low rate that a run is rendered
// in parts.
TEST (NesDrums, DrumChannelIsTheSameForAnyRuns)
{
    struct Case
    {
        double rate;
        int noisePeriod;
    };

    for (const Case c : { Case { 48000.0, 3 }, Case { 22050.0, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, noise period " << c.noisePeriod);
        double clocksPerSample[16];

        for (int k = 0; k < 16; ++k)
            clocksPerSample[k] = nes::cpuClock / nes::noisePeriods[k] / c.rate;

        const std::vector<uint8_t> kickSample = encodeDeltaSample (DeltaSample::longKick);
        constexpr nes::DrumMix mix { nes::mixedLaw, 1.0f / 8227.0f, 1.0f / 12241.0f, 1.0f / 22638.0f };
        const int total = 6000;

        const auto render = [&] (auto&& nextRun)
        {
            TriangleKick kick;
            NoiseDrum noise;
            DeltaPlayer sample;
            kick.start();
            kick.setPitch (1.0, c.rate);
            noise.start (15, 1, c.noisePeriod, c.noisePeriod, false, 0, false);
            sample.start (kickSample, 0.9f);

            const nes::DrumVoices drums { kick, noise, sample, clocksPerSample, nes::deltaRate / c.rate, mix };
            auto steps = std::make_unique<nes::DrumSteps>();
            std::vector<float> x (static_cast<size_t> (total));

            for (int pos = 0; pos < total;)
            {
                const int n = std::min ({ nextRun(), total - pos, nes::DrumSteps::maxRun });
                nes::renderDrumRun (drums, *steps, x.data() + pos, n);
                pos += n;
            }

            return x;
        };

        const std::vector<float> reference = render ([] { return nes::DrumSteps::maxRun; });
        std::mt19937 random (11);
        std::uniform_int_distribution<int> length (1, nes::DrumSteps::maxRun);

        EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 0.01f);
        EXPECT_EQ (render ([&] { return length (random); }), reference);
        EXPECT_EQ (render ([] { return 1; }), reference);
    }
}
