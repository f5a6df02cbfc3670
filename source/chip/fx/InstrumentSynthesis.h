#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

// The building blocks that every 16-bit console instrument generator shares: the noise source,
// one-pole filters, harmonic cycles, attack curves, normalisation and the tanh drive stage.
//
// The bank's bytes are frozen by a hash, so every generator here must give bit-identical floats on
// every machine and in every build type. Two rules keep it that way: the build never contracts
// into fused multiply-adds, and every transcendental function is reached through the opaque
// wrappers below (see InstrumentSynthesis.cpp for why).
namespace plinkton::synthesis
{
using Samples = std::vector<float>;

// Entry k is the amplitude of harmonic k + 1. Zero entries still hold their position, which
// decides the harmonic's starting phase.
using HarmonicList = std::vector<double>;

// The amplitude of harmonic n (from 1) at t seconds after the start of the sample.
using PartialLaw = double (*) (int n, double t);

// An attack curve maps 0..1 (the position inside the attack) to a gain.
using AttackCurve = float (*) (float x);

// How an instrument is made: its samples, the loop start (in samples) and the root frequency,
// each left as it is where the instrument has none of its own.
using Recipe = Samples (*) (int& loopStart, double& rootFrequency);

// What recipe `index` of a table makes; nothing for an index outside it.
template <std::size_t count>
Samples makeFromTable (const std::array<Recipe, count>& recipes, int index, int& loopStart, double& rootFrequency)
{
    if (index < 0 || static_cast<std::size_t> (index) >= count)
        return {};

    return recipes[static_cast<std::size_t> (index)](loopStart, rootFrequency);
}

struct Formant
{
    double centre = 0.0; // Hz
    double width = 0.0;  // Hz
    double gain = 0.0;
};

using Vowel = std::array<Formant, 3>;

extern const Vowel kVowelOoh;
extern const Vowel kVowelEe;

inline constexpr double kSampleRate = 32000.0;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Time in seconds of sample i.
inline double timeOf (int i) noexcept { return i / kSampleRate; }

// libm calls that the compiler may not evaluate itself (see the .cpp).
double sine (double x) noexcept;
double exponential (double x) noexcept;
double power (double x, double y) noexcept;
float tanhFloat (float x) noexcept;
float expFloat (float x) noexcept;

// White noise in -1 <= w < 1 from a 32-bit xorshift generator. Every generator starts its own
// source from the same seed, so the instruments never depend on each other or on the run.
struct NoiseSource
{
    uint32_t state = 0x2545F491u;

    float next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float> (state & 0xFFFFFFu) * (1.0f / 8388608.0f) - 1.0f;
    }
};

// One-pole low-pass y += (x - y) * k; the high-passed signal is x minus the returned value.
struct OnePole
{
    float k = 0.0f;
    float y = 0.0f;

    float lowPass (float x) noexcept
    {
        y += (x - y) * k;
        return y;
    }
};

// The coefficient 1 - e^(-2 pi fc / 32000) of a one-pole filter with corner fc, in single precision.
float onePoleCoefficient (float corner) noexcept;

float smoothRamp (float x) noexcept;
float linearRamp (float x) noexcept;

// One cycle of `length` samples: harmonic k + 1 starts at phase 0.7 k, summed in double.
Samples harmonicCycle (const HarmonicList& harmonics, int length);

// count + cycle length samples: the cycle repeated under `curve` for the first `count` samples,
// aligned so that sample `count` is cycle[0], followed by exactly one plain cycle to loop.
Samples withAttack (const Samples& cycle, int count, AttackCurve curve);

// One cycle from `harmonics` behind an `attack`-sample swell under `curve` (withAttack); sets the
// loop start to the end of the attack and the root to the cycle's frequency.
Samples attackIntoCycle (const HarmonicList& harmonics, int cycleLength, int attack, AttackCurve curve,
                         int& loopStart, double& rootFrequency);

// Writes level * sin(2 pi j / length), one sine cycle, to samples offset .. offset + length - 1.
void writeSineCycle (Samples& samples, int offset, int length, double level);

// Scales the whole sound so that its largest magnitude is `peak`; silence stays silence.
void normalise (Samples& samples, float peak);

// The drive stage: normalise to 1, tanh(drive x) / tanh(drive), normalise to `peak`.
void saturate (Samples& samples, float drive, float peak = 0.9f);

// Rounds every sample to a multiple of 1 / levels (half away from zero).
void quantise (Samples& samples, float levels);

// Breath noise over the first `attack` samples: high-passed noise under a fading envelope, linear
// (1 - i/A) or squared.
void addBreath (Samples& samples, int attack, float coefficient, float amount, bool squared);

// e^(-((f - centre) / width)^2): a resonance or formant bump around `centre`.
double gaussianBump (double f, double centre, double width) noexcept;

// Sum over harmonics 1..count of law(n, t) sin(n 2 pi f t).
double partialSum (PartialLaw law, int count, double baseFrequency, double t) noexcept;

// Sawtooth-like spectrum at 250 Hz with a low-pass roll-off above `cutoff` and an optional formant
// bump around `formant`.
HarmonicList sawHarmonics (int count, double cutoff, double formant, double boost, bool oddOnly);

// Harmonics of `baseFrequency` shaped by the vowel's three formants, plus tilt / n.
HarmonicList vowelHarmonics (double baseFrequency, int count, const Vowel& vowel, double tilt);
} // namespace plinkton::synthesis
