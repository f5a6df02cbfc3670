/*
 * Builds the lead sample buffers, each an attack followed by a short loop. Most leads hand a
 * harmonic list and a ramp curve to attackIntoCycle. The voice and wind leads add breath noise
 * over the attack. The bell and struck leads sum decaying partials sample by sample and then write
 * one sine cycle at the fundamental's decayed level. Loop cycles are 32 samples at the 1000 Hz
 * root or 64 samples at 500 Hz. makeLeadInstrument selects by sound-menu index through
 * makeFromTable.
 */
#include "chip/sixteenbit/LeadInstruments.h"

namespace plinkton::synthesis
{
namespace
{
    constexpr double kLeadRoot = 1000.0;  // 32-sample cycles
    constexpr double kVoiceRoot = 500.0;  // 64-sample cycles
    // At the rate where 32 samples make one 1000 Hz cycle, these 320 samples last 10 ms.
    constexpr int kVoiceAttack = 320;
    constexpr float kVoiceBreathCoefficient = 0.29772425f; // about 1800 Hz

    // Maps x to 0.35 + 0.65x, so 0 gives 0.35 and 1 gives 1, and the flute starts from 35 % level
    // rather than silence.
    float fluteCurve (float x) noexcept
    {
        return 0.35f + 0.65f * x;
    }

    // Harmonic n at 1/n decays with time constant 0.04 / n s. For example, the fundamental decays
    // over 40 ms and harmonic 8 over 5 ms.
    double harpLaw (int n, double t)
    {
        return (1.0 / n) * exponential (-n * t / 0.04);
    }

    // Nonzero only at n = 1, 4 and 10. The marimba recipe passes 10 as its harmonic count.
    double marimbaLaw (int n, double t)
    {
        switch (n)
        {
            case 1: return exponential (-t / 0.12);
            case 4: return 0.7 * exponential (-t / 0.02);
            case 10: return 0.25 * exponential (-t / 0.008);
            default: return 0.0;
        }
    }

    // The square and saw leads: a 32-sample cycle under a linear attack into the loop.
    Samples rampedLead (const HarmonicList& harmonics, int& loopStart, double& rootFrequency)
    {
        // Uses a 64-sample linear attack into a 32-sample cycle, peaking at 0.8 where the other
        // leads use 0.85.
        auto out = attackIntoCycle (harmonics, 32, 64, linearRamp, loopStart, rootFrequency);
        normalise (out, 0.8f);
        return out;
    }

    // The vox and vowel leads: a 64-sample vowel cycle fading in with breath noise.
    Samples breathyVoice (const HarmonicList& harmonics, float breath, int& loopStart, double& rootFrequency)
    {
        auto out = attackIntoCycle (harmonics, 64, kVoiceAttack, smoothRamp, loopStart, rootFrequency);
        addBreath (out, kVoiceAttack, kVoiceBreathCoefficient, breath, false);
        normalise (out, 0.85f);
        return out;
    }

    HarmonicList triangleHarmonics()
    {
        return { 1.0, 0.0, 1.0 / 9.0, 0.0, 1.0 / 25.0, 0.0, 1.0 / 49.0, 0.0, 1.0 / 81.0 };
    }

    // Every harmonic of a 25 % pulse taken with a positive sign.
    HarmonicList pulse25Harmonics()
    {
        HarmonicList harmonics;

        for (int n = 1; n <= 12; ++n)
        {
            // For example, n = 1 gives about 0.450. n = 4 and 8 take the sine of a multiple of π
            // and come out near zero. n = 5 is negative and is stored as its magnitude.
            const double a = 2.0 * sine (n * std::numbers::pi / 4.0) / (n * std::numbers::pi);
            harmonics.push_back (a < 0.0 ? -a : a);
        }

        return harmonics;
    }

    HarmonicList synBrassHarmonics()
    {
        HarmonicList harmonics;

        for (int n = 1; n <= 12; ++n)
        {
            const double rolloff = 1000.0 * n / 8000.0;
            // The roll-off (n / 8)^2 + 1 halves harmonic 8. The Gaussian lift is centred at 2000
            // Hz, which is harmonic 2.
            harmonics.push_back ((1.0 / n) * (1.0 + 0.9 * gaussianBump (1000.0 * n, 2000.0, 900.0)) / (rolloff * rolloff + 1.0));
        }

        return harmonics;
    }
} // namespace

Samples makeSimpleLead (const HarmonicList& harmonics, int attack, int& loopStart, double& rootFrequency)
{
    auto out = attackIntoCycle (harmonics, 32, attack, smoothRamp, loopStart, rootFrequency);
    normalise (out, 0.85f);
    return out;
}

Samples makeSquareLead (int& loopStart, double& rootFrequency)
{
    HarmonicList harmonics;

    // Odd harmonics at 1/n up to 11, with zeros filling the even slots.
    for (int n = 1; n <= 11; ++n)
        harmonics.push_back (n % 2 == 1 ? 1.0 / n : 0.0);

    return rampedLead (harmonics, loopStart, rootFrequency);
}

Samples makeSawLead (int& loopStart, double& rootFrequency)
{
    HarmonicList harmonics;

    for (int n = 1; n <= 12; ++n)
    {
        // The roll-off (n / 9)^2 + 1 halves harmonic 9. At the 1000 Hz root, harmonic 12 lies at
        // 12 kHz.
        const double rolloff = 1000.0 * n / 9000.0;
        harmonics.push_back ((1.0 / n) / (rolloff * rolloff + 1.0));
    }

    return rampedLead (harmonics, loopStart, rootFrequency);
}

Samples makeFlute (int& loopStart, double& rootFrequency)
{
    auto out = attackIntoCycle ({ 1.0, 0.12, 0.05 }, 32, 320, fluteCurve, loopStart, rootFrequency);
    // The breath covers the same 320 samples as the attack.
    addBreath (out, 320, 0.38790876f, 0.35f, true); // about 2500 Hz
    normalise (out, 0.85f);
    return out;
}

Samples makeWhistle (int& loopStart, double& rootFrequency)
{
    // A nearly pure sine with a slower 640-sample attack and stronger breath than the flute.
    auto out = attackIntoCycle ({ 1.0, 0.03 }, 32, 640, smoothRamp, loopStart, rootFrequency);
    addBreath (out, 640, 0.44514507f, 0.5f, true); // about 3000 Hz
    normalise (out, 0.85f);
    return out;
}

Samples makeVox (int& loopStart, double& rootFrequency)
{
    HarmonicList harmonics;

    for (int n = 1; n <= 16; ++n)
    {
        const double f = 500.0 * n;
        // Harmonics of 500 Hz are weighted by bumps at 730, 1090 and 2440 Hz. The 0.04 / n floor
        // keeps every harmonic slightly audible.
        harmonics.push_back (0.04 / n + gaussianBump (f, 730.0, 192.0) + 0.6 * gaussianBump (f, 1090.0, 224.0)
                             + 0.3 * gaussianBump (f, 2440.0, 288.0));
    }

    return breathyVoice (harmonics, 0.25f, loopStart, rootFrequency);
}

Samples makeVowelLead (const Vowel& vowel, float breath, int& loopStart, double& rootFrequency)
{
    return breathyVoice (vowelHarmonics (kVoiceRoot, 16, vowel, 0.04), breath, loopStart, rootFrequency);
}

Samples makeBell (int& loopStart, double& rootFrequency)
{
    constexpr int attack = 4096;
    rootFrequency = kVoiceRoot;
    loopStart = attack;
    Samples out (attack + 64);
    NoiseSource noise;

    for (int i = 0; i < attack; ++i)
    {
        const double t = timeOf (i);
        // The partials at 500, 1380 and 2700 Hz are not whole multiples of each other. The upper
        // two decay over 60 and 30 ms and start at phases 0.4 and 1.1 rad, so only the 500 Hz tone
        // matters by the loop.
        const double tone = sine (kTwoPi * 500.0 * t) * exponential (-t / 0.6)
                            + 0.6 * exponential (-t / 0.06) * sine (kTwoPi * 1380.0 * t + 0.4)
                            + 0.35 * exponential (-t / 0.03) * sine (kTwoPi * 2700.0 * t + 1.1);
        // The strike is noise at 0.3 with a 1.5 ms decay.
        const double strike = noise.next() * 0.3 * exponential (-t / 0.0015);
        out[static_cast<std::size_t> (i)] = static_cast<float> (tone) + static_cast<float> (strike);
    }

    // The fundamental has completed 64 cycles at the loop start and continues at the level it has
    // decayed to, e^(-0.128 / 0.6).
    writeSineCycle (out, attack, 64, 0.8078867967);

    normalise (out, 0.85f);
    return out;
}

Samples makeStruckLead (PartialLaw law, int harmonics, float strike, double tau, int& loopStart, double& rootFrequency)
{
    // 1024 samples make the 32 ms attack, exactly 32 cycles of 1000 Hz. The loop level depends on
    // `tau` alone, with the law read only at t = 0. For example, the harp (tau 0.15, harpLaw(1, 0)
    // = 1) loops at e^(-0.213) ≈ 0.81, and the marimba (tau 0.12) at about 0.77.
    constexpr int attack = 1024;
    rootFrequency = kLeadRoot;
    loopStart = attack;
    Samples out (attack + 32);
    NoiseSource noise;

    for (int i = 0; i < attack; ++i)
    {
        const double t = timeOf (i);
        // The strike is noise scaled by `strike` with a 1.5 ms decay, added only during the
        // attack.
        const double hit = noise.next() * strike * exponential (-t / 0.0015);
        out[static_cast<std::size_t> (i)] = static_cast<float> (partialSum (law, harmonics, kLeadRoot, t) + hit);
    }

    // The loop holds the fundamental alone, at its level after the 32 ms attack with the given
    // time constant.
    writeSineCycle (out, attack, 32, law (1, 0.0) * exponential (-0.032 / tau));

    normalise (out, 0.85f);
    return out;
}

namespace
{
    // The sixteen leads in the order of the sound menu, each its recipe.
    constexpr std::array<Recipe, 16> leadRecipes { {
        makeFlute,
        makeSquareLead,
        makeSawLead,
        makeBell,
        makeVox,
        [] (int& l, double& r) { return makeSimpleLead ({ 1.0 }, 64, l, r); },                          // SINE
        [] (int& l, double& r) { return makeSimpleLead (triangleHarmonics(), 64, l, r); },              // TRIANGLE
        [] (int& l, double& r) { return makeSimpleLead (pulse25Harmonics(), 64, l, r); },               // PULSE 25
        [] (int& l, double& r) { return makeVowelLead (kVowelOoh, 0.2f, l, r); },                       // OOH
        [] (int& l, double& r) { return makeVowelLead (kVowelEe, 0.25f, l, r); },                       // EE
        [] (int& l, double& r) { return makeSimpleLead (synBrassHarmonics(), 640, l, r); },             // SYN BRASS
        [] (int& l, double& r) { return makeSimpleLead ({ 1.0, 0.0, 0.3, 0.0, 0.15 }, 64, l, r); },     // GLASS
        makeWhistle,
        [] (int& l, double& r) { return makeStruckLead (harpLaw, 8, 0.35f, 0.15, l, r); },              // HARP
        [] (int& l, double& r) { return makeStruckLead (marimbaLaw, 10, 0.5f, 0.12, l, r); },           // MARIMBA
        [] (int& l, double& r) { return makeSimpleLead ({ 1.0, 0.08, 0.02 }, 320, l, r); },             // OCARINA
    } };
} // namespace

Samples makeLeadInstrument (int index, int& loopStart, double& rootFrequency)
{
    return makeFromTable (leadRecipes, index, loopStart, rootFrequency);
}
} // namespace plinkton::synthesis
