/*
 * Builds the harmony sample buffers, each an attack followed by a loop. Pads and the organ hand a
 * harmonic list to attackIntoCycle. Struck sounds sum a time-varying partial law and then write
 * one sine cycle. Ensembles sum detuned partials whose frequencies all repeat within one
 * 4800-sample loop. Builders that fill the buffer themselves set the root and the loop start,
 * except makeEnsembleLoop, which sets only the root and leaves the loop start to makeOrchestra and
 * makeChoir. A final saturate or normalise sets each level. makeHarmonyInstrument picks the recipe
 * by sound-menu index through makeFromTable.
 */
#include "chip/sixteenbit/HarmonyInstruments.h"

#include <cmath>

namespace plinkton::synthesis
{
namespace
{
    constexpr double kPadRoot = 250.0; // 128-sample cycles
    constexpr double kEnsembleRoot = 260.0;
    constexpr int kEnsembleLoop = 4800; // 0.15 s, one period of 20/3 Hz

    struct Partial
    {
        double frequency = 0.0; // Hz
        double amplitude = 0.0;
        double phase = 0.0; // radians
    };

    // Returns (f / cutoff)^4 + 1 for use as a divisor. It is near 1 well below the cutoff, 2 at
    // the cutoff and 17 at twice the cutoff, so dividing by it keeps low partials and cuts high
    // ones steeply.
    double fourthPowerRolloff (double f, double cutoff) noexcept
    {
        const double ratio = f / cutoff;
        const double square = ratio * ratio;
        return square * square + 1.0;
    }

    // The gain is a 1/n fall with a lift around 900 Hz, all under a fourth-power roll-off at 2800
    // Hz. Here n is the ensemble harmonic and f is the partial's frequency.
    double orchestraLaw (double f, int n)
    {
        return (1.0 + 0.8 * gaussianBump (f, 900.0, 400.0)) / fourthPowerRolloff (f, 2800.0) / n;
    }

    // Three bumps at 650, 1100 and 2500 Hz shape the choir's vowel. The small 0.03 / n floor keeps
    // harmonics between the bumps from going silent, and everything sits under a roll-off at 3500
    // Hz.
    double choirLaw (double f, int n)
    {
        return (gaussianBump (f, 650.0, 187.0) + 0.03 / n + 0.55 * gaussianBump (f, 1100.0, 221.0)
                + 0.2 * gaussianBump (f, 2500.0, 289.0))
               / fourthPowerRolloff (f, 3500.0);
    }

    // Harmonic n decays with time constant 0.08 / n, so upper harmonics die first, on top of a 0.3
    // s decay of the whole note. guitarLaw has the same form with a steeper spectrum and faster
    // harmonic decay.
    double harpsichordLaw (int n, double t)
    {
        return power (n, -0.7) * exponential (-n * t / 0.08) * exponential (-t / 0.3);
    }

    double guitarLaw (int n, double t)
    {
        return power (n, -1.1) * exponential (-n * t / 0.05) * exponential (-t / 0.4);
    }

    // Only n = 1, 3 and 5 sound, each with its own decay, and every other n gives 0. The music box
    // recipe passes 5, the highest n that sounds, as its harmonic count.
    double musicBoxLaw (int n, double t)
    {
        switch (n)
        {
            case 1: return exponential (-2.0 * t);
            case 3: return 0.5 * exponential (-t / 0.08);
            case 5: return 0.3 * exponential (-t / 0.03);
            default: return 0.0;
        }
    }

    // Only the fundamental, decaying over 0.8 s, and harmonic 4 at 0.35 with an 80 ms decay are
    // nonzero.
    double vibesLaw (int n, double t)
    {
        switch (n)
        {
            case 1: return exponential (-t / 0.8);
            case 4: return 0.35 * exponential (-t / 0.08);
            default: return 0.0;
        }
    }

    // Odd harmonics at full strength and even ones louder, under a gentle roll-off from 4000 Hz.
    HarmonicList accordionHarmonics()
    {
        HarmonicList harmonics;

        for (int n = 1; n <= 16; ++n)
        {
            const double rolloff = 250.0 * n / 4000.0;
            // The roll-off term is (n / 16)^2 + 1, so harmonic 16 is halved. For example, harmonic
            // 2 comes out at 0.5 × 1.5 / 1.004 ≈ 0.75.
            harmonics.push_back ((1.0 / n) * (n % 2 == 1 ? 1.0 : 1.5) / (rolloff * rolloff + 1.0));
        }

        return harmonics;
    }
} // namespace

Samples makeCyclePad (const HarmonicList& harmonics, int attack, int& loopStart, double& rootFrequency)
{
    auto out = attackIntoCycle (harmonics, 128, attack, smoothRamp, loopStart, rootFrequency);
    normalise (out, 0.8f);
    return out;
}

Samples makeOrgan (int& loopStart, double& rootFrequency)
{
    auto out = attackIntoCycle ({ 1.0, 0.8, 0.6, 0.45, 0.0, 0.3, 0.0, 0.2 }, 128, 32, linearRamp, loopStart, rootFrequency);
    normalise (out, 0.8f);
    return out;
}

Samples makeStruckPad (int attack, PartialLaw law, int harmonics, float strike, double tau,
                       int& loopStart, double& rootFrequency)
{
    // The attack's time starts at 0, and the loop begins right after it, at sample `attack`.
    rootFrequency = kPadRoot;
    loopStart = attack;
    Samples out (static_cast<std::size_t> (attack + 128));
    NoiseSource noise;
    OnePole lowPass { 0.5440619f }; // about 4000 Hz

    for (int i = 0; i < attack; ++i)
    {
        const double t = timeOf (i);
        // The strike is low-passed noise scaled by `strike` with a 2 ms decay. It is added only
        // during the attack.
        const double hit = lowPass.lowPass (noise.next()) * strike * exponential (-t / 0.002);
        out[static_cast<std::size_t> (i)] = static_cast<float> (partialSum (law, harmonics, kPadRoot, t) + hit);
    }

    // The loop's level is the fundamental's starting level law(1, 0), decayed by `tau` alone over
    // the attack. The law itself is read only at t = 0. A 2048-sample attack lasts 0.064 s, so
    // harpsichord (tau 0.3) keeps e^(-0.213) ≈ 0.81 of that level and music box (tau 0.5) keeps
    // e^(-0.128) ≈ 0.88.
    writeSineCycle (out, attack, 128, law (1, 0.0) * exponential (-(attack / kSampleRate) / tau));

    normalise (out, 0.85f);
    return out;
}

Samples makePizzicato (int& loopStart, double& rootFrequency)
{
    constexpr int length = 2048;
    rootFrequency = kEnsembleRoot;
    // Unlike the other harmony builders, this one sets the loop start to -1. It fills only a
    // decaying attack, with no cycle after it.
    loopStart = -1;
    Samples out (length);
    NoiseSource noise;

    for (int i = 0; i < length; ++i)
    {
        const double t = timeOf (i);
        double string = 0.0;

        // Sixteen harmonics of 260 Hz at 1/n. Harmonic n decays with 0.035 / n s, so harmonic 16
        // fades within about 2.2 ms while the whole string fades over 90 ms.
        for (int n = 1; n <= 16; ++n)
            string += (1.0 / n) * exponential (-n * t / 0.035) * sine (kTwoPi * kEnsembleRoot * n * t);

        // A noise pluck at 0.4 with a 2 ms decay is added to the string.
        out[static_cast<std::size_t> (i)] = static_cast<float> (exponential (-t / 0.09) * string
                                                           + noise.next() * 0.4 * exponential (-t / 0.002));
    }

    saturate (out, 1.3f, 0.9f);
    return out;
}

Samples makeEPiano (int& loopStart, double& rootFrequency)
{
    constexpr int attack = 3072;
    rootFrequency = kPadRoot;
    loopStart = attack;
    Samples out (attack + 128);

    for (int i = 0; i < attack; ++i)
    {
        const double t = timeOf (i);
        // Three parts make the attack: the 250 Hz fundamental decays over 0.6 s, a 1000 Hz tine
        // over 30 ms, and the 500 Hz harmonic over 150 ms.
        out[static_cast<std::size_t> (i)] = static_cast<float> (exponential (-t / 0.6) * sine (kTwoPi * 250.0 * t)
                                                           + 0.5 * exponential (-t / 0.03) * sine (kTwoPi * 1000.0 * t)
                                                           + 0.3 * exponential (-t / 0.15) * sine (kTwoPi * 500.0 * t));
    }

    // The loop keeps the fundamental and the second harmonic at their levels after 96 ms,
    // e^(-0.16) and 0.3 e^(-0.64); the quickly fading 1000 Hz tine is gone by then.
    for (int j = 0; j < 128; ++j)
    {
        // The 3072-sample attack lasts 0.096 s, so the loop's t continues from where the attack
        // stopped. That span holds exactly 24 cycles of 250 Hz and 48 of 500 Hz, so the 128-sample
        // loop starts at the phase the attack reached.
        const double t = j / kSampleRate + 0.096;
        out[static_cast<std::size_t> (attack + j)] = static_cast<float> (0.8521437890 * sine (kTwoPi * 250.0 * t)
                                                                    + 0.1581877272 * sine (kTwoPi * 500.0 * t));
    }

    normalise (out, 0.85f);
    return out;
}

Samples makeEnsembleLoop (int attack, EnsembleLaw law, double detune, double brightnessFloor, double& rootFrequency)
{
    // Every frequency is a whole multiple of 20/3 Hz, so all partials complete whole cycles in the
    // 4800-sample loop; harmonic b of 260 Hz is 39 b steps, its two detuned copies one step either side.
    constexpr double step = 20.0 / 3.0;
    rootFrequency = kEnsembleRoot;
    std::vector<Partial> partials;

    for (int b = 1; b <= 14; ++b)
    {
        // Harmonic b sits at 39 b steps. For example, b = 1 gives 260 Hz, and b = 14 gives 546
        // steps, or 3640 Hz, with copies at about 3646.7 and 3633.3 Hz.
        const int m = 39 * b;
        const double phase = std::fmod (2.399 * b, kTwoPi);
        // The law is evaluated only at each harmonic's centre frequency. Both detuned copies take
        // that gain times `detune`, which the orchestra sets to 0.42.
        const double gain = law (m * step, b);
        partials.push_back ({ m * step, gain, phase });
        partials.push_back ({ (m + 1) * step, gain * detune, phase + 1.1 });
        partials.push_back ({ (m - 1) * step, gain * detune, phase + 2.3 });
    }

    const int length = attack + kEnsembleLoop;
    Samples out (static_cast<std::size_t> (length));

    for (int i = 0; i < length; ++i)
    {
        // x ramps from 0 to 1 over the attack and stays at 1 through the loop. For the orchestra
        // (floor 0.25), halfway through the attack the brightness is 0.75 × 0.25 + 0.25 ≈ 0.44.
        const double x = i < attack ? static_cast<double> (i) / attack : 1.0;
        const double brightness = (1.0 - brightnessFloor) * x * x + brightnessFloor;
        // Time counts from the loop start, so every phase is referred to the loop.
        const double t = (i - attack) / kSampleRate;
        double sum = 0.0;

        for (const auto& partial : partials)
        {
            // Only partials above 700 Hz follow the brightness curve. Harmonics 1 and 2 (near 260
            // and 520 Hz, with their copies) always get gain 1, and harmonic 3 at 780 Hz is the
            // first to brighten.
            const double gain = partial.frequency > 700.0 ? brightness : 1.0;
            sum += gain * partial.amplitude * sine (kTwoPi * partial.frequency * t + partial.phase);
        }

        // The overall level also rises, from 0.15 at sample 0 to 1 at the loop start, and stays at
        // 1 afterwards. The loop's content therefore depends on t alone and closes exactly.
        out[static_cast<std::size_t> (i)] = static_cast<float> ((0.15 + 0.85 * x) * sum);
    }

    // No level is set here; each caller applies saturate or normalise.
    return out;
}

Samples makeOrchestra (int& loopStart, double& rootFrequency)
{
    // This must equal the attack passed below, because makeEnsembleLoop places the loop at sample
    // `attack` without reporting it.
    loopStart = 1024;
    auto out = makeEnsembleLoop (1024, orchestraLaw, 0.42, 0.25, rootFrequency);
    saturate (out, 1.5f, 0.85f);
    return out;
}

Samples makeChoir (int& loopStart, double& rootFrequency)
{
    // Matches the 1920-sample attack below. The choir also starts brighter than the orchestra,
    // with a floor of 0.6.
    loopStart = 1920;
    auto out = makeEnsembleLoop (1920, choirLaw, 0.55, 0.6, rootFrequency);
    normalise (out, 0.85f);
    return out;
}

namespace
{
    // The sixteen harmony instruments in the order of the sound menu, each its recipe.
    constexpr std::array<Recipe, 16> harmonyRecipes { {
        makeOrchestra, // STRINGS
        makeOrgan,
        makeChoir,
        makePizzicato,
        makeEPiano,
        [] (int& l, double& r) { return makeCyclePad (sawHarmonics (23, 4500.0, 0.0, 0.0, true), 32, l, r); },        // SQR PAD
        [] (int& l, double& r) { return makeCyclePad (sawHarmonics (24, 3500.0, 0.0, 0.0, false), 32, l, r); },       // SAW PAD
        [] (int& l, double& r) { return makeCyclePad (sawHarmonics (24, 2500.0, 1200.0, 0.4, false), 32, l, r); },    // SYN STR
        [] (int& l, double& r) { return makeCyclePad (sawHarmonics (24, 5000.0, 1500.0, 1.0, false), 1024, l, r); },  // BRASS
        [] (int& l, double& r) { return makeCyclePad (vowelHarmonics (kPadRoot, 24, kVowelOoh, 0.03), 32, l, r); },   // OOH PAD
        [] (int& l, double& r) { return makeStruckPad (2048, harpsichordLaw, 20, 0.3f, 0.3, l, r); },                 // HARPSI
        [] (int& l, double& r) { return makeStruckPad (2048, musicBoxLaw, 5, 0.3f, 0.5, l, r); },                     // MUSIC BOX
        [] (int& l, double& r) { return makeCyclePad (accordionHarmonics(), 32, l, r); },                             // ACCORDION
        [] (int& l, double& r) { return makeStruckPad (3072, vibesLaw, 4, 0.2f, 0.8, l, r); },                        // VIBES
        [] (int& l, double& r) { return makeStruckPad (2048, guitarLaw, 12, 0.25f, 0.4, l, r); },                     // GUITAR
        [] (int& l, double& r) { return makeCyclePad ({ 1.0, 0.0, 0.3, 0.0, 0.15, 0.0, 0.05 }, 32, l, r); },          // GLASS PAD
    } };
} // namespace

Samples makeHarmonyInstrument (int index, int& loopStart, double& rootFrequency)
{
    return makeFromTable (harmonyRecipes, index, loopStart, rootFrequency);
}
} // namespace plinkton::synthesis
