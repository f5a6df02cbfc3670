#include "chip/sixteenbit/BassInstruments.h"

namespace plinkton::synthesis
{
namespace
{
    constexpr int kCycleLength = 576;
    constexpr int kCycleAttack = 64;

    double slapLaw (int n, double t) { return power (n, -1.2) * exponential (-n * t / 0.1); }
    double pickLaw (int n, double t) { return power (n, -0.8) * exponential (-n * t / 0.09); }
    double uprightLaw (int n, double t) { return power (n, -1.3) * exponential (-n * t / 0.12); }
    double pluckLaw (int n, double t) { return power (n, -0.9) * exponential (-n * t / 0.04); }

    // The fundamental holds while the upper harmonics die away.
    double synthLaw (int n, double t) { return (1.0 / n) * exponential (-(n - 1) * t / 0.08); }

    // A low-pass whose cut-off falls from 6000 Hz to 300 Hz within the first tenth of a second.
    double sawLaw (int n, double t)
    {
        const double cutoff = 5700.0 * exponential (-t / 0.035) + 300.0;
        const double ratio = 55.6 * n / cutoff;
        return (1.0 / n) / (ratio * ratio + 1.0);
    }

    double woodLaw (int n, double t)
    {
        switch (n)
        {
            case 1: return exponential (-t / 0.15);
            case 4: return 0.5 * exponential (-t / 0.03);
            case 10: return 0.2 * exponential (-t / 0.006);
            default: return 0.0;
        }
    }

    double fmLaw (int n, double t)
    {
        switch (n)
        {
            case 1: return exponential (-2.0 * t);
            case 2: return 0.3 * exponential (-t / 0.12);
            default: return 0.0;
        }
    }

    // A pulse of 25 % duty: 2 sin(n pi / 4) / (n pi), with its sign.
    HarmonicList pulseHarmonics (int count)
    {
        HarmonicList harmonics;

        for (int n = 1; n <= count; ++n)
            harmonics.push_back (2.0 * sine (n * std::numbers::pi / 4.0) / (n * std::numbers::pi));

        return harmonics;
    }

    // Odd harmonics only, each at 1 / n^exponent.
    HarmonicList oddHarmonics (int count, int exponent)
    {
        HarmonicList harmonics;

        for (int n = 1; n <= count; ++n)
            harmonics.push_back (n % 2 == 1 ? 1.0 / (exponent == 2 ? n * n : n) : 0.0);

        return harmonics;
    }

    HarmonicList sawtoothHarmonics (int count)
    {
        HarmonicList harmonics;

        for (int n = 1; n <= count; ++n)
            harmonics.push_back (1.0 / n);

        return harmonics;
    }

    // The bow: the noise itself below about 300 Hz, gone within a few milliseconds.
    void addBowNoise (Samples& samples, int attack)
    {
        NoiseSource noise;
        OnePole lowPass { 0.05720353f };

        for (int i = 0; i < attack; ++i)
        {
            const double t = timeOf (i);
            samples[static_cast<std::size_t> (i)] += lowPass.lowPass (noise.next()) * 1.5 * exponential (-t / 0.005);
        }
    }

    void addPluckClick (Samples& samples, int attack)
    {
        NoiseSource noise;

        for (int i = 0; i < attack; ++i)
        {
            const double t = timeOf (i);
            samples[static_cast<std::size_t> (i)] += noise.next() * 0.5 * exponential (-t / 0.002);
        }
    }

    // Two inharmonic partials (2.5 and 3.5 times the root) that give the attack its metallic edge.
    void addFmPartials (Samples& samples, int attack)
    {
        for (int i = 0; i < attack; ++i)
        {
            const double t = timeOf (i);
            samples[static_cast<std::size_t> (i)] += 0.6 * exponential (-t / 0.06) * sine (kTwoPi * 2.5 * kBassRoot * t)
                                               + 0.3 * exponential (-t / 0.03) * sine (kTwoPi * 3.5 * kBassRoot * t);
        }
    }

    // The pick: noise above about 3500 Hz, gone within a few milliseconds.
    void addPickClick (Samples& samples, int attack)
    {
        NoiseSource noise;
        OnePole lowPass { 0.4970293f };

        for (int i = 0; i < attack; ++i)
        {
            const double t = timeOf (i);
            const float w = noise.next();
            samples[static_cast<std::size_t> (i)] += (w - lowPass.lowPass (w)) * 0.7 * exponential (-t / 0.004);
        }
    }

    // The slap: a quick downward chirp of the thumb (its falling frequency multiplies t directly)
    // and a click of noise above about 2000 Hz.
    void addSlapAttack (Samples& samples, int attack)
    {
        NoiseSource noise;
        OnePole lowPass { 0.3247681f };

        for (int i = 0; i < attack; ++i)
        {
            const double t = timeOf (i);
            const float w = noise.next();
            const double click = (w - lowPass.lowPass (w)) * 0.9 * exponential (-t / 0.002);
            const double thump = 0.6 * exponential (-t / 0.012) * sine (kTwoPi * (1200.0 * exponential (-t / 0.006) + 80.0) * t);
            samples[static_cast<std::size_t> (i)] += thump + click;
        }
    }

    // The drive stage with the given drive, or with drive 0 normalisation only.
    void driveOrNormalise (Samples& samples, float drive, float peak)
    {
        if (drive > 0.0f)
            saturate (samples, drive, peak);
        else
            normalise (samples, peak);
    }

    using AttackAddition = void (*) (Samples& samples, int attack);

    // A bass body looping from the end of its attack, with what the instrument adds to the attack
    // (nothing for a null addition), finished at the peak 0.9.
    Samples finishedBody (int attack, PartialLaw law, int harmonics, AttackAddition addition, float drive,
                          int& loopStart, double& rootFrequency)
    {
        loopStart = attack;
        auto out = makeBassBody (attack, law, harmonics, rootFrequency);

        if (addition != nullptr)
            addition (out, attack);

        driveOrNormalise (out, drive, 0.9f);
        return out;
    }
} // namespace

Samples makeBassBody (int attack, PartialLaw law, int harmonics, double& rootFrequency)
{
    rootFrequency = kBassRoot;
    Samples out (static_cast<std::size_t> (attack + kCycleLength));

    for (int i = 0; i < attack; ++i)
        out[static_cast<std::size_t> (i)] = static_cast<float> (partialSum (law, harmonics, kBassRoot, timeOf (i)));

    const double end = attack / kSampleRate;
    const double a1 = law (1, end);
    const double a2 = law (2, end);

    for (int j = 0; j < kCycleLength; ++j)
    {
        const double t = j / kSampleRate + end;
        out[static_cast<std::size_t> (attack + j)] = static_cast<float> (a1 * sine (kTwoPi * kBassRoot * t)
                                                                    + a2 * sine (kTwoPi * 2.0 * kBassRoot * t));
    }

    // The attack's last 64 samples blend into the loop's waveform continued backwards, so the
    // attack reaches the loop without a step.
    for (int k = 0; k < 64; ++k)
    {
        const int i = attack - 64 + k;
        const double t = timeOf (i);
        const double loopWave = a1 * sine (kTwoPi * kBassRoot * t) + a2 * sine (kTwoPi * 2.0 * kBassRoot * t);
        const double mix = k / 64.0;
        auto& sample = out[static_cast<std::size_t> (i)];
        sample = static_cast<float> (loopWave * mix + sample * (1.0 - mix));
    }

    return out;
}

Samples makeCycleBass (const HarmonicList& harmonics, float drive, int& loopStart, double& rootFrequency)
{
    auto out = attackIntoCycle (harmonics, kCycleLength, kCycleAttack, smoothRamp, loopStart, rootFrequency);
    driveOrNormalise (out, drive, 0.85f);
    return out;
}

Samples makeSubBass (int& loopStart, double& rootFrequency)
{
    auto out = attackIntoCycle ({ 1.0, 0.15 }, kCycleLength, kCycleAttack, smoothRamp, loopStart, rootFrequency);
    normalise (out, 0.9f);
    return out;
}

Samples makePulseBass (int& loopStart, double& rootFrequency)
{
    auto out = attackIntoCycle (pulseHarmonics (40), kCycleLength, kCycleAttack, linearRamp, loopStart, rootFrequency);
    normalise (out, 0.85f);
    return out;
}

Samples makeReese (int& loopStart, double& rootFrequency)
{
    // Eight periods, so that every copy detuned by F / 8 also completes whole cycles in the loop.
    constexpr int cycleLength = 8 * kCycleLength;
    rootFrequency = kBassRoot;
    loopStart = kCycleAttack;
    Samples cycle (cycleLength);

    for (int i = 0; i < cycleLength; ++i)
    {
        const double t = timeOf (i);
        double sum = 0.0;

        for (int n = 1; n <= 24; ++n)
        {
            const double rolloff = n * kBassRoot / 1500.0;
            const double a = (1.0 / n) / (rolloff * rolloff + 1.0);
            sum += a * (sine (kTwoPi * n * kBassRoot * t + 0.7 * n)
                        + 0.6 * sine (kTwoPi * (n * kBassRoot + kBassRoot / 8.0) * t + 1.9 * n));
        }

        cycle[static_cast<std::size_t> (i)] = static_cast<float> (sum);
    }

    auto out = withAttack (cycle, kCycleAttack, smoothRamp);
    saturate (out, 1.3f, 0.85f);
    return out;
}

Samples makeSlapBass (int& loopStart, double& rootFrequency)
{
    return finishedBody (4032, slapLaw, 8, addSlapAttack, 2.2f, loopStart, rootFrequency);
}

Samples makeSawBass (int& loopStart, double& rootFrequency)
{
    return finishedBody (3456, sawLaw, 14, nullptr, 1.6f, loopStart, rootFrequency);
}

Samples makePickBass (int& loopStart, double& rootFrequency)
{
    return finishedBody (3456, pickLaw, 10, addPickClick, 1.4f, loopStart, rootFrequency);
}

namespace
{
    // The sixteen basses in the order of the sound menu, each its recipe.
    constexpr std::array<Recipe, 16> bassRecipes { {
        makeSlapBass,
        makeSubBass,
        makeSawBass,
        makePickBass,
        makePulseBass,
        [] (int& l, double& r) { return makeCycleBass (oddHarmonics (40, 1), 0.0f, l, r); },                     // SQUARE
        [] (int& l, double& r) { return makeCycleBass (oddHarmonics (15, 2), 0.0f, l, r); },                     // TRIANGLE
        [] (int& l, double& r) { return finishedBody (3456, synthLaw, 6, nullptr, 1.4f, l, r); },                // SYNTH
        [] (int& l, double& r) { return finishedBody (3456, uprightLaw, 10, addBowNoise, 1.5f, l, r); },         // UPRIGHT
        [] (int& l, double& r) { return makeCycleBass ({ 1.0, 0.1 }, 1.2f, l, r); },                             // 808
        makeReese,
        [] (int& l, double& r) { return finishedBody (1728, pluckLaw, 12, addPluckClick, 1.4f, l, r); },         // PLUCK
        [] (int& l, double& r) { return makeCycleBass ({ 1.0, 0.6, 0.4, 0.2 }, 0.0f, l, r); },                   // ORGAN
        [] (int& l, double& r) { return makeCycleBass (sawtoothHarmonics (30), 3.0f, l, r); },                   // GROWL
        [] (int& l, double& r) { return finishedBody (1728, woodLaw, 10, nullptr, 0.0f, l, r); },                // WOOD
        [] (int& l, double& r) { return finishedBody (2304, fmLaw, 2, addFmPartials, 1.3f, l, r); },             // FM
    } };
} // namespace

Samples makeBassInstrument (int index, int& loopStart, double& rootFrequency)
{
    return makeFromTable (bassRecipes, index, loopStart, rootFrequency);
}
} // namespace plinkton::synthesis
