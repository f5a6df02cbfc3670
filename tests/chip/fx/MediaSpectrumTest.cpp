#include "chip/fx/MediaSpectrum.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace plinkton;
using plinkton::test::powerSpectrum;

namespace
{
constexpr double pi = 3.14159265358979323846;

struct Stereo
{
    std::vector<float> left, right;
};

Stereo noise (size_t length, float amplitude, uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-amplitude, amplitude);
    Stereo s { std::vector<float> (length), std::vector<float> (length) };

    for (size_t i = 0; i < length; ++i)
    {
        s.left[i] = sample (random);
        s.right[i] = sample (random);
    }

    return s;
}

// Runs a signal through in blocks whose sizes cycle through `blockSizes`.
Stereo run (MediaSpectrum& media, Stereo signal, const std::vector<int>& blockSizes = { 512 })
{
    size_t position = 0;

    for (size_t b = 0; position < signal.left.size(); ++b)
    {
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSizes[b % blockSizes.size()]),
                                                          signal.left.size() - position));
        media.process (signal.left.data() + position, signal.right.data() + position, n);
        position += static_cast<size_t> (n);
    }

    return signal;
}

MediaSpectrum preparedAt (double rate, int profile)
{
    MediaSpectrum media;
    media.prepare (rate);
    media.setTarget (profile);
    media.reset();
    return media;
}

bool allFinite (const Stereo& s)
{
    for (size_t i = 0; i < s.left.size(); ++i)
        if (! std::isfinite (s.left[i]) || ! std::isfinite (s.right[i]))
            return false;

    return true;
}

float peakOf (const Stereo& s)
{
    float peak = 0.0f;

    for (size_t i = 0; i < s.left.size(); ++i)
        peak = std::max ({ peak, std::abs (s.left[i]), std::abs (s.right[i]) });

    return peak;
}
} // namespace

TEST (MediaSpectrum, ProfileZeroIsAnExactBypassThatKeepsRecording)
{
    const Stereo in = noise (48000, 1.0f, 11);
    MediaSpectrum media = preparedAt (48000.0, 0);
    EXPECT_EQ (media.getMakeupDb (0), 0.0f);

    const Stereo out = run (media, in, { 1, 333, 4096, 17 });
    EXPECT_EQ (out.left, in.left);
    EXPECT_EQ (out.right, in.right);

    // The delay lines fill while bypassed: an impulse fed before a change of profile comes out of
    // the line 20 ms later, where silence alone would give silence.
    auto afterSwitch = [] (bool withImpulse)
    {
        MediaSpectrum m = preparedAt (48000.0, 0);
        Stereo s { std::vector<float> (512, 0.0f), std::vector<float> (512, 0.0f) };
        s.left[500] = withImpulse ? 1.0f : 0.0f;
        run (m, s);
        m.setTarget (2);
        return run (m, Stereo { std::vector<float> (4800, 0.0f), std::vector<float> (4800, 0.0f) });
    };

    EXPECT_EQ (peakOf (afterSwitch (false)), 0.0f);
    EXPECT_GT (peakOf (afterSwitch (true)), 0.0f);
}

class MediaSpectrumProfile : public testing::TestWithParam<int>
{
};

// White noise at -50 dBFS: over the first 40 s after a reset, the level change in every sixth of an
// octave from 80 Hz to 6 kHz is the filters' response plus the make-up plus the drive's small-signal
// gain, within 1 dB, for every profile (down to 30 dB below the pass band).
TEST_P (MediaSpectrumProfile, LongTermNoiseSpectrumMatchesResponseAndMakeup)
{
    const int p = GetParam();
    const double rate = 48000.0;
    const size_t frame = 32768;

    const Stereo in = noise (static_cast<size_t> (40.0 * rate), 0.0054772f, 5); // RMS -50 dBFS
    MediaSpectrum media = preparedAt (rate, p);
    const Stereo out = run (media, in);

    const std::vector<double> inPower = powerSpectrum (in.left, frame);
    const std::vector<double> outPower = powerSpectrum (out.left, frame);

    const MediaProfile& profile = MediaSpectrum::kProfiles[p];
    const double drive = std::max (1.0f, profile.drive);
    const double driveDb = 20.0 * std::log10 (drive * 0.25 / std::tanh (0.25 * drive));
    const double binHz = rate / static_cast<double> (frame);

    for (double centre = 80.0; centre <= 6000.0 * 1.001; centre *= std::pow (2.0, 1.0 / 6.0))
    {
        const auto first = static_cast<size_t> (std::ceil (centre * std::pow (2.0, -1.0 / 12.0) / binHz));
        const auto last = static_cast<size_t> (std::floor (centre * std::pow (2.0, 1.0 / 12.0) / binHz));
        double measuredIn = 0.0, measuredOut = 0.0, expected = 0.0;

        for (size_t k = first; k <= last; ++k)
        {
            measuredIn += inPower[k];
            measuredOut += outPower[k];

            // Profile 0 stays bypassed: no drive, no filters.
            const double db = p == 0 ? 0.0 : media.responseDb (profile, k * binHz) + media.getMakeupDb (p) + driveDb;
            expected += inPower[k] * std::pow (10.0, db / 10.0);
        }

        const double measuredDb = 10.0 * std::log10 (measuredOut / measuredIn);
        const double expectedDb = 10.0 * std::log10 (expected / measuredIn);

        // The level jitter works after the filters: its modulation of the pass band leaves a floor
        // about 40 dB down (LCD WATCH), so deeper in a stop band only the depth is checked.
        if (expectedDb >= -30.0)
            EXPECT_NEAR (measuredDb, expectedDb, 1.0) << MediaSpectrum::names[p] << " at " << centre << " Hz";
        else
            EXPECT_LT (measuredDb, -29.0) << MediaSpectrum::names[p] << " at " << centre << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryProfile, MediaSpectrumProfile, testing::Range (0, MediaSpectrum::numProfiles));

TEST (MediaSpectrum, ProfileChangeFadesOverHalfASecond)
{
    const double rate = 48000.0;
    MediaSpectrum media = preparedAt (rate, 0);
    const int steps = static_cast<int> (std::ceil (0.5 * rate / 64.0)); // 375

    media.setTarget (9);
    EXPECT_EQ (media.getFadeSteps(), steps);

    Stereo block { std::vector<float> (64, 0.1f), std::vector<float> (64, 0.1f) };
    float previousWet = 0.0f;

    // One control step per 64 samples: the wet mix rises with a 60 ms time constant and snaps to
    // the target at the last step.
    for (int step = 1; step <= steps; ++step)
    {
        run (media, block, { 64 });

        if (step < steps)
        {
            ASSERT_EQ (media.getCurrentIndex(), 0) << step;
            ASSERT_GT (media.getWet(), previousWet) << step;
            ASSERT_LT (media.getWet(), 1.0f) << step;
        }

        if (step == 45) // 45 x 64 samples = 60 ms
        {
            EXPECT_NEAR (media.getWet(), 1.0 - std::exp (-1.0), 0.01);
        }

        previousWet = media.getWet();
    }

    EXPECT_EQ (media.getCurrentIndex(), 9);
    EXPECT_EQ (media.getWet(), 1.0f);
    EXPECT_EQ (media.getFadeSteps(), 0);
    EXPECT_EQ (media.getMakeupGain(), std::pow (10.0f, media.getMakeupDb (9) / 20.0f));

    // A new target in the middle of a fade starts the count again from where the blend stands.
    media.setTarget (3);
    run (media, Stereo { std::vector<float> (64 * 100, 0.1f), std::vector<float> (64 * 100, 0.1f) }, { 64 });
    media.setTarget (0);
    EXPECT_EQ (media.getFadeSteps(), steps);
    run (media, Stereo { std::vector<float> (64 * (steps - 1), 0.1f), std::vector<float> (64 * (steps - 1), 0.1f) });
    EXPECT_EQ (media.getCurrentIndex(), 9);
    EXPECT_GT (media.getWet(), 0.0f);

    // Once faded back to profile 0, the output is the input again, bit for bit.
    run (media, block);
    EXPECT_EQ (media.getCurrentIndex(), 0);
    const Stereo in = noise (4096, 1.0f, 2);
    EXPECT_EQ (run (media, in).left, in.left);

    // A reset after a change stands at the target at once, with no fade.
    media.setTarget (6);
    media.reset();
    EXPECT_EQ (media.getCurrentIndex(), 6);
    EXPECT_EQ (media.getFadeSteps(), 0);
    EXPECT_EQ (media.getWet(), 1.0f);
}

// A fade between media whose high- or low-pass has another number of sections brings the sections
// in and out gradually with the rest of the fade: switching them at once steps the signal, most of
// all when a filtered medium fades to the unfiltered one. Measured on a sine by the energy of its
// second difference (which weighs high frequencies most) in 5 ms windows: those around the change
// against the loudest of the 50 ms before it and of the fade's own first 30 ms (on a pure sine the
// fade's 64-sample control steps stand out from the steady medium). Sections switched at once
// stood out by 16 to 23 dB.
TEST (MediaSpectrum, FadesToAnotherFilterOrderDoNotStep)
{
    const double rate = 44100.0;
    const int window = 220, before = static_cast<int> (rate); // the change comes after a second

    Stereo sine { std::vector<float> (static_cast<size_t> (before + 4410)), {} };

    for (size_t i = 0; i < sine.left.size(); ++i)
        sine.left[i] = 0.4f * static_cast<float> (std::sin (2.0 * pi * 150.0 * static_cast<double> (i) / rate));

    sine.right = sine.left;

    // Orders of the high- and low-pass: 4 + 4 to 2 + 2 and back, 2 + 4 to none, 2 + 0 to 2 + 2.
    for (const auto& [from, to] : { std::pair { 6, 5 }, std::pair { 5, 6 }, std::pair { 9, 0 }, std::pair { 1, 3 } })
    {
        SCOPED_TRACE (std::string (MediaSpectrum::names[from]) + " to " + MediaSpectrum::names[to]);
        MediaSpectrum media = preparedAt (rate, from);
        Stereo out = sine;
        media.process (out.left.data(), out.right.data(), before);
        media.setTarget (to);
        media.process (out.left.data() + before, out.right.data() + before, static_cast<int> (out.left.size()) - before);

        const auto roughness = [&out] (int start)
        {
            double e = 0.0;

            for (auto i = static_cast<size_t> (start); i < static_cast<size_t> (start + window); ++i)
                e += std::pow (static_cast<double> (out.left[i]) - 2.0 * out.left[i - 1] + out.left[i - 2], 2.0);

            return e;
        };

        double steady = 0.0, change = 0.0;

        for (int start = before - 2205; start + window <= before; start += window / 2)
            steady = std::max (steady, roughness (start));

        for (int start = before + window; start < before + 1323; start += window / 2)
            steady = std::max (steady, roughness (start));

        for (int start = before - window / 2; start < before + window; start += window / 4)
            change = std::max (change, roughness (start));

        EXPECT_LT (10.0 * std::log10 (change / steady), 6.0);
    }
}

TEST (MediaSpectrum, ResetReproducesTheOutputBitForBit)
{
    // Profiles with glitches, sags and wandering filters, over long enough for their events to occur.
    const Stereo in = noise (static_cast<size_t> (12.0 * 44100.0), 0.5f, 9);

    for (int p : { 3, 7, 9 })
    {
        SCOPED_TRACE (MediaSpectrum::names[p]);
        MediaSpectrum media = preparedAt (44100.0, p);
        const Stereo first = run (media, in, { 512 });

        media.reset();
        const Stereo second = run (media, in, { 1, 64, 4097, 300 });
        EXPECT_EQ (first.left, second.left);
        EXPECT_EQ (first.right, second.right);
        EXPECT_NE (first.left, in.left);
    }
}

// The colouring's output over resets at every point of the delay line's cycle, frozen bit for bit
// (64-bit FNV-1a over both sides' samples): resets before the writes first go round the line and
// after they have gone round several times, while bypassed and during fades, at rates whose lines go
// round in 1.02 s and 1.37 s, in blocks of many sizes. Whatever the line held before a reset must
// not be heard after it, however far the delay reaches back; a changed hash means changed sound.
TEST (MediaSpectrum, OutputOverResetsIsFrozen)
{
    struct Step
    {
        double seconds;
        int target; // -1 keeps the profile
        bool reset;
    };

    // Each step: a new target (a fade), a reset, then this long of loud noise.
    const Step steps[] = { { 0.4, 9, true },  { 2.5, -1, true },  { 0.7, -1, false }, { 0.9, 0, false },
                           { 1.8, -1, true }, { 0.3, 4, false },  { 2.2, -1, true },  { 0.05, -1, true },
                           { 3.1, 7, false }, { 0.6, -1, true } };

    struct Scene
    {
        double rate;
        uint64_t hash;
    };

    for (const Scene& scene : { Scene { 8000.0, 0x6904ba16b01f467eull }, Scene { 48000.0, 0xad340dcf0835dedaull } })
    {
        SCOPED_TRACE (testing::Message() << scene.rate << " Hz");
        MediaSpectrum media;
        media.prepare (scene.rate);
        uint64_t hash = 0xCBF29CE484222325ull;
        uint32_t seed = 1;

        for (const Step& step : steps)
        {
            if (step.target >= 0)
                media.setTarget (step.target);

            if (step.reset)
                media.reset();

            const Stereo out = run (media, noise (static_cast<size_t> (step.seconds * scene.rate), 0.8f, seed++),
                                    { 64, 300, 1, 4097, 77 });

            for (size_t i = 0; i < out.left.size(); ++i)
                for (const float x : { out.left[i], out.right[i] })
                {
                    const auto word = std::bit_cast<uint32_t> (x);

                    for (int b = 0; b < 4; ++b)
                    {
                        hash ^= (word >> (8 * b)) & 0xFFu;
                        hash *= 0x100000001B3ull;
                    }
                }
        }

        EXPECT_EQ (hash, scene.hash) << std::hex << "0x" << hash;
    }
}

// Below about 27 kHz several table corners (the 12 kHz high shelf, the 14 kHz low-pass, ...) lie
// at or above the Nyquist frequency; every section must still be designed stable.
TEST (MediaSpectrum, FullScaleNoiseStaysFiniteAndBoundedAtEveryRate)
{
    for (double rate : { 1001.0, 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        MediaSpectrum media;
        media.prepare (rate);
        EXPECT_EQ (media.getMakeupDb (0), 0.0f);
        const Stereo in = noise (static_cast<size_t> (2.0 * rate), 1.0f, 4);

        for (int p = 0; p < MediaSpectrum::numProfiles; ++p)
        {
            SCOPED_TRACE (MediaSpectrum::names[p]);
            media.setTarget (p);
            media.reset();
            const Stereo out = run (media, in);
            ASSERT_TRUE (allFinite (out));
            EXPECT_LT (peakOf (out), 2.0f);
        }

        // Fading from profile to profile, each change before the last has finished.
        for (int p = 0; p < MediaSpectrum::numProfiles; ++p)
        {
            media.setTarget ((p * 7 + 3) % MediaSpectrum::numProfiles);
            const Stereo out = run (media, noise (static_cast<size_t> (0.3 * rate), 1.0f, static_cast<uint32_t> (p)));
            ASSERT_TRUE (allFinite (out));
            EXPECT_LT (peakOf (out), 2.0f);
        }
    }
}

TEST (MediaSpectrum, RateAndDelayLineSizes)
{
    struct Case
    {
        double requested, rate;
        int ringSize;
    };

    // The lines hold at least 0.8 s and 72 samples, rounded up to a power of two.
    for (const Case& c : { Case { 44100.0, 44100.0, 65536 }, Case { 1000.0, 44100.0, 65536 }, Case { -5.0, 44100.0, 65536 },
                           Case { 1001.0, 1001.0, 1024 }, Case { 1250.0, 1250.0, 2048 }, Case { 32000.0, 32000.0, 32768 },
                           Case { 192000.0, 192000.0, 262144 } })
    {
        MediaSpectrum media;
        media.prepare (c.requested);
        EXPECT_EQ (media.getSampleRate(), c.rate);
        EXPECT_EQ (media.getRingSize(), c.ringSize);
    }

    // Before prepare nothing is touched.
    MediaSpectrum unprepared;
    unprepared.setTarget (9);
    const Stereo in = noise (256, 1.0f, 1);
    EXPECT_EQ (run (unprepared, in).left, in.left);
}
