#include "NesChipRender.h"

#include "chip/eightbit/BandLimitedSteps.h"
#include "chip/eightbit/NesChip.h"
#include "chip/eightbit/NesDrums.h"
#include "chip/eightbit/NesTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace plinkton;
using namespace plinkton::test;

// The triangle, noise and delta-sample channels are band-limited: a held tone holds nothing but
// its harmonics, and what folds back from above half the rate stays 60 dB down below 18 kHz, at
// 44.1 and 48 kHz. (The pulses have their own, shorter rounding; their test is with the pulse's
// duty nulls.)
namespace
{
constexpr size_t frameSize = 65536;
constexpr double audibleTop = 18000.0;

// What the spectrum of a periodic tone at f0 holds below 18 kHz.
struct ToneSpectrum
{
    std::vector<double> harmonicDb;  // harmonic h (index h) relative to `reference`
    double worstNonHarmonicDb = 0.0; // the strongest component between the harmonics, likewise
};

// Reads `x` at harmonics of `f0`, relative to harmonic `referenceHarmonic`, or to the strongest
// harmonic when that is 0.
ToneSpectrum toneSpectrum (const std::vector<float>& x, double rate, double f0, int referenceHarmonic)
{
    const std::vector<double> power = powerSpectrum (x, frameSize);
    const double binHz = rate / frameSize;
    const auto top = static_cast<int> (audibleTop / f0);

    const auto around = [&] (double hz)
    {
        const auto centre = static_cast<size_t> (std::lround (hz / binHz));
        double p = 0.0;

        for (size_t k = centre - 3; k <= centre + 3 && k < power.size(); ++k)
            p = std::max (p, power[k]);

        return p;
    };

    std::vector<double> harmonics (static_cast<size_t> (top) + 1, 0.0);

    for (int h = 1; h <= top; ++h)
        harmonics[static_cast<size_t> (h)] = around (h * f0);

    const double reference = referenceHarmonic > 0 ? harmonics[static_cast<size_t> (referenceHarmonic)]
                                                   : *std::max_element (harmonics.begin(), harmonics.end());

    ToneSpectrum spectrum;

    for (const double p : harmonics)
        spectrum.harmonicDb.push_back (10.0 * std::log10 (std::max (p, 1e-30) / reference));

    double worst = 0.0;

    for (auto k = static_cast<size_t> (20.0 / binHz); k < static_cast<size_t> (audibleTop / binHz); ++k)
    {
        const double hz = static_cast<double> (k) * binHz;
        const double nearestHarmonic = std::max (1.0, std::round (hz / f0)) * f0;

        if (std::abs (hz - nearestHarmonic) > 8.0 * binHz)
            worst = std::max (worst, power[k]);
    }

    spectrum.worstNonHarmonicDb = 10.0 * std::log10 (std::max (worst, 1e-30) / reference);
    return spectrum;
}

// The harmonics of a staircase that repeats `levels`, one level per equal step, relative to the
// strongest: its Fourier series, which a band-limited rendering keeps below half the rate.
std::vector<double> staircaseHarmonicsDb (const std::vector<double>& levels, int count)
{
    const auto n = static_cast<double> (levels.size());
    std::vector<double> magnitude (static_cast<size_t> (count) + 1, 0.0);

    for (int h = 1; h <= count; ++h)
    {
        std::complex<double> sum = 0.0;

        for (size_t j = 0; j < levels.size(); ++j)
            sum += levels[j] * std::polar (1.0, -2.0 * 3.14159265358979323846 * h * static_cast<double> (j) / n);

        // Each level is held for a step: the hold weighs harmonic h by sinc (h / n).
        const double x = 3.14159265358979323846 * h / n;
        magnitude[static_cast<size_t> (h)] = std::abs (sum) * std::abs (std::sin (x) / x);
    }

    const double strongest = *std::max_element (magnitude.begin(), magnitude.end());
    std::vector<double> db;

    for (const double m : magnitude)
        db.push_back (20.0 * std::log10 (std::max (m, 1e-30) / strongest));

    return db;
}

// Expects the rendering of a staircase to hold its reference's harmonics (those within 40 dB of the
// strongest, below 14 kHz, to 1 dB) and nothing else within 60 dB.
void expectBandLimitedStaircase (const std::vector<float>& x, double rate, double f0, const std::vector<double>& levels)
{
    const ToneSpectrum spectrum = toneSpectrum (x, rate, f0, 0);
    const std::vector<double> reference = staircaseHarmonicsDb (levels, static_cast<int> (spectrum.harmonicDb.size()) - 1);

    for (size_t h = 1; h < reference.size() && static_cast<double> (h) * f0 < 14000.0; ++h)
    {
        if (reference[h] > -40.0)
        {
            EXPECT_NEAR (spectrum.harmonicDb[h], reference[h], 1.0) << "harmonic " << h;
        }
    }

    EXPECT_LT (spectrum.worstNonHarmonicDb, -60.0);
}

// The drums' channel rendered as the engine renders it, in runs, with the drums as given (the
// silent ones inactive), every weight 1 and no law: the staircase of the drums' outputs as it is.
std::vector<float> renderDrumStaircase (TriangleKick& kick, NoiseDrum& noise, DeltaPlayer& sample, const double* clocksPerSample,
                                        double sampleAdvance, int numSamples)
{
    constexpr nes::DrumMix unity { { 1.0f, 1.0f, 0.0f }, 1.0f, 1.0f, 1.0f };
    const nes::DrumVoices drums { kick, noise, sample, clocksPerSample, sampleAdvance, unity };
    nes::DrumSteps steps;
    std::vector<float> x (static_cast<size_t> (numSamples));

    for (int pos = 0; pos < numSamples; pos += nes::BandLimitedSteps::maxRun)
    {
        const int n = std::min (nes::BandLimitedSteps::maxRun, numSamples - pos);
        nes::renderDrumRun (drums, steps, x.data() + pos, n);
    }

    return x;
}
} // namespace

// A held triangle tone, bass notes to A6 at both rates: nothing but harmonics within 60 dB of the
// fundamental below 18 kHz.
TEST (NesAliasing, HeldTriangleToneHoldsOnlyItsHarmonics)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const int note : { 45, 69, 81, 93 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, note " << note);
            NesChip chip;
            chip.prepare (rate);
            chip.noteOn (Role::bass, note, 100); // TRIANGLE bass: constant volume, no vibrato
            renderSamples (chip, 8192);

            const std::vector<float> x = renderSamples (chip, 4 * static_cast<int> (frameSize));
            const double nominal = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            const double f0 = strongestFrequency (x, rate, 0.97 * nominal, 1.03 * nominal);

            EXPECT_LT (toneSpectrum (x, rate, f0, 1).worstNonHarmonicDb, -60.0);
        }
    }
}

// Tonal noise (NOISE BASS), its register shifting from under once to some three times a sample: the
// 93-step sequence repeats at its note, and nothing else comes within 60 dB of its strongest
// harmonic. The channel plays 6 dB under unity: the soft clip at the end, which is no part of the
// channel, bends a tone as dense as this one enough at full level to fold products of its own
// back to about 57 dB down.
TEST (NesAliasing, TonalNoiseVoiceHoldsOnlyItsHarmonics)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const int note : { 57, 69, 81 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, note " << note);
            NesChip chip;
            chip.prepare (rate);
            chip.setEngineSound (Role::bass, 14);
            ChannelMix quieter;
            quieter.gain = 0.4f;
            chip.setChannelMix (Role::bass, quieter);
            chip.noteOn (Role::bass, note, 100);
            renderSamples (chip, 8192);

            const std::vector<float> x = renderSamples (chip, 4 * static_cast<int> (frameSize));
            const int period = chip.getVoice (2).noiseChannel.period;
            const double f0 = nes::cpuClock / nes::noisePeriods[period] / 93.0;

            EXPECT_LT (toneSpectrum (x, rate, f0, 0).worstNonHarmonicDb, -60.0);
        }
    }
}

// The drums' short noise mode and the delta channel, rendered as the engine renders its drums,
// against the band-limited staircase of the same steps: their harmonics as the staircase's Fourier
// series has them, and nothing else within 60 dB.
TEST (NesAliasing, DrumNoiseAndDeltaStaircasesMatchTheirBandLimitedReference)
{
    const int numSamples = 4 * static_cast<int> (frameSize);

    for (const double rate : { 44100.0, 48000.0 })
    {
        double clocksPerSample[16];

        for (int k = 0; k < 16; ++k)
            clocksPerSample[k] = nes::cpuClock / nes::noisePeriods[k] / rate;

        // Short mode from a seed of 1: the 93 outputs of the register, volume 15 while bit 0 is clear.
        std::vector<double> noiseLevels;

        for (uint16_t lfsr = 1; noiseLevels.size() < 93;)
        {
            nes::clockLfsr (lfsr, true);
            noiseLevels.push_back ((lfsr & 1u) != 0 ? 0.0 : 15.0);
        }

        for (const int period : { 0, 3, 8 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, noise period " << period);
            TriangleKick kick;
            NoiseDrum drum;
            DeltaPlayer player;
            drum.start (15, 1, period, period, true, 0, true);
            const std::vector<float> x = renderDrumStaircase (kick, drum, player, clocksPerSample, 1.0, numSamples);

            // The staircase starts one shift in: its first level is the register's after one clock.
            expectBandLimitedStaircase (x, rate, nes::cpuClock / nes::noisePeriods[period] / 93.0, noiseLevels);
        }

        // A delta pattern that climbs and falls by steps of 2, 20 steps a cycle, at the channel's
        // rate and an octave up.
        std::vector<double> deltaLevels;

        for (int j = 0; j < 20; ++j)
            deltaLevels.push_back (60.0 + 2.0 * (j < 10 ? j : 20 - j));

        std::vector<uint8_t> pattern;

        while (pattern.size() < 200000)
            for (const double level : deltaLevels)
                pattern.push_back (static_cast<uint8_t> (level));

        for (const double octave : { 1.0, 2.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, delta octave factor " << octave);
            TriangleKick kick;
            NoiseDrum drum;
            DeltaPlayer player;
            player.start (pattern, 1.0f);
            const std::vector<float> x = renderDrumStaircase (kick, drum, player, clocksPerSample, octave * nes::deltaRate / rate, numSamples);

            expectBandLimitedStaircase (x, rate, octave * nes::deltaRate / 20.0, deltaLevels);
        }
    }
}
