/*
 * Builds the instrument bank's shared synthesis pieces: harmonic spectra (sawHarmonics,
 * vowelHarmonics via gaussianBump) become one cycle in harmonicCycle, which withAttack splices
 * behind a swell to give a loopable sample, as attackIntoCycle does in one call. Level stages
 * follow: saturate normalises to 1, applies tanh, and normalises again; quantise and addBreath
 * shape the result. Every transcendental call goes through the opaque wrappers, and addBreath
 * starts its own NoiseSource each call, so results never depend on earlier calls.
 */
#include "chip/fx/InstrumentSynthesis.h"

#include <algorithm>
#include <cmath>

namespace plinkton::synthesis
{
// Each triple is centre Hz, width Hz and gain, in Formant's field order.
const Vowel kVowelOoh { { { 300.0, 80.0, 1.0 }, { 870.0, 110.0, 0.5 }, { 2240.0, 150.0, 0.15 } } };
const Vowel kVowelEe { { { 270.0, 70.0, 1.0 }, { 2290.0, 150.0, 0.45 }, { 3010.0, 200.0, 0.25 } } };

// When a call's argument is known at compile time (a constant drive or corner handed down through
// inlined generators), the compiler evaluates sin, exp, tanhf and the like itself, correctly
// rounded, while the C library at run time may land one bit away. That would make the bank's bytes
// depend on the optimisation level. Keeping these wrappers out of inlining and interprocedural
// constant propagation means every value comes from the C library in every build.
[[gnu::noipa]] double sine (double x) noexcept { return std::sin (x); }
[[gnu::noipa]] double exponential (double x) noexcept { return std::exp (x); }
[[gnu::noipa]] double power (double x, double y) noexcept { return std::pow (x, y); }
[[gnu::noipa]] float tanhFloat (float x) noexcept { return std::tanh (x); }
[[gnu::noipa]] float expFloat (float x) noexcept { return std::exp (x); }

float onePoleCoefficient (float corner) noexcept
{
    // Corner 1000 Hz gives 1 - e^(-0.19635), about 0.178.
    return 1.0f - expFloat (-static_cast<float> (kTwoPi) * corner / static_cast<float> (kSampleRate));
}

float smoothRamp (float x) noexcept
{
    // Smoothstep: 0 at 0, 1 at 1, flat at both ends; 0.25 maps to 0.15625.
    return x * x * (3.0f - 2.0f * x);
}

float linearRamp (float x) noexcept
{
    return x;
}

Samples harmonicCycle (const HarmonicList& harmonics, int length)
{
    Samples cycle (static_cast<std::size_t> (length));

    for (int j = 0; j < length; ++j)
    {
        double sum = 0.0;

        for (std::size_t k = 0; k < harmonics.size(); ++k)
        {
            const auto harmonic = static_cast<double> (k + 1);
            // The phase offset 0.7 k radians depends on the position k, so a zero entry still
            // shifts the phases of the harmonics after it.
            sum += harmonics[k] * sine (kTwoPi * harmonic * j / length + 0.7 * static_cast<double> (k));
        }

        cycle[static_cast<std::size_t> (j)] = static_cast<float> (sum);
    }

    return cycle;
}

Samples withAttack (const Samples& cycle, int count, AttackCurve curve)
{
    const auto cycleLength = static_cast<int> (cycle.size());
    Samples out (static_cast<std::size_t> (count + cycleLength));

    for (int i = 0; i < count + cycleLength; ++i)
    {
        // The double modulo keeps negative remainders in range: count 100, cycle 64 gives index 28
        // at i = 0 and index 0 at i = 100.
        const int index = ((i - count) % cycleLength + cycleLength) % cycleLength;
        // With count 0 this test is never true, so the division by count never runs.
        const float gain = i < count ? curve (static_cast<float> (i) / static_cast<float> (count)) : 1.0f;
        out[static_cast<std::size_t> (i)] = gain * cycle[static_cast<std::size_t> (index)];
    }

    return out;
}

Samples attackIntoCycle (const HarmonicList& harmonics, int cycleLength, int attack, AttackCurve curve,
                         int& loopStart, double& rootFrequency)
{
    loopStart = attack;
    // A 128-sample cycle gives 32000 / 128 = 250 Hz.
    rootFrequency = kSampleRate / cycleLength;
    return withAttack (harmonicCycle (harmonics, cycleLength), attack, curve);
}

void writeSineCycle (Samples& samples, int offset, int length, double level)
{
    for (int j = 0; j < length; ++j)
        samples[static_cast<std::size_t> (offset + j)] = static_cast<float> (level * sine (kTwoPi * j / length));
}

void normalise (Samples& samples, float peak)
{
    float largest = 0.0f;

    for (const float x : samples)
        largest = std::max (largest, std::abs (x));

    // An all-zero sound leaves largest at 0 and is not scaled, which avoids dividing by zero.
    if (largest > 0.0f)
    {
        const float scale = peak / largest;

        for (float& x : samples)
            x *= scale;
    }
}

void saturate (Samples& samples, float drive, float peak)
{
    normalise (samples, 1.0f);
    // Dividing by tanh(drive) maps a sample at 1 back to 1; the final normalise sets the exact
    // peak anyway.
    const float norm = tanhFloat (drive);

    for (float& x : samples)
        x = tanhFloat (drive * x) / norm;

    normalise (samples, peak);
}

void quantise (Samples& samples, float levels)
{
    // With levels 4, 0.3 becomes round(1.2) / 4 = 0.25.
    for (float& x : samples)
        x = std::round (x * levels) / levels;
}

void addBreath (Samples& samples, int attack, float coefficient, float amount, bool squared)
{
    NoiseSource noise;
    OnePole lowPass { coefficient };

    for (int i = 0; i < attack; ++i)
    {
        const float w = noise.next();
        const float high = w - lowPass.lowPass (w);
        // The fade runs from 1 at i = 0 down to 1/attack on the last sample; samples must hold at
        // least `attack` entries.
        const float fade = 1.0f - static_cast<float> (i) / static_cast<float> (attack);
        const float envelope = squared ? fade * fade : fade;
        samples[static_cast<std::size_t> (i)] += amount * high * envelope;
    }
}

double gaussianBump (double f, double centre, double width) noexcept
{
    const double d = (f - centre) / width;
    // At f = centre ± width this gives e^-1, about 0.368.
    return exponential (-(d * d));
}

double partialSum (PartialLaw law, int count, double baseFrequency, double t) noexcept
{
    double sum = 0.0;

    for (int n = 1; n <= count; ++n)
        sum += law (n, t) * sine (n * kTwoPi * baseFrequency * t);

    return sum;
}

HarmonicList sawHarmonics (int count, double cutoff, double formant, double boost, bool oddOnly)
{
    HarmonicList harmonics;

    for (int n = 1; n <= count; ++n)
    {
        // Harmonics are placed on a fixed 250 Hz fundamental, the root of a 128-sample cycle at
        // 32000 Hz.
        const double f = 250.0 * n;
        double a = (oddOnly && n % 2 == 0) ? 0.0 : 1.0 / n;
        const double ratio = f / cutoff;
        // The amplitude halves at f = cutoff: n = 4 with cutoff 1000 gives 0.25 / 2 = 0.125.
        a = a / (ratio * ratio + 1.0);

        if (formant > 0.0)
            a = a * (1.0 + boost * gaussianBump (f, formant, 0.35 * formant));

        harmonics.push_back (a);
    }

    return harmonics;
}

HarmonicList vowelHarmonics (double baseFrequency, int count, const Vowel& vowel, double tilt)
{
    HarmonicList harmonics;

    for (int n = 1; n <= count; ++n)
    {
        const double f = baseFrequency * n;
        double a = 0.0;

        for (const auto& formant : vowel)
            a += formant.gain * gaussianBump (f, formant.centre, 1.6 * formant.width);

        // tilt / n adds a sawtooth-like floor under the formant peaks.
        harmonics.push_back (a + tilt / n);
    }

    return harmonics;
}
} // namespace plinkton::synthesis
