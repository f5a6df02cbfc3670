/*
 * Synthesises the drum kit's sample buffers and the vibrato source from white noise, decaying
 * sines and one-pole filters. Each builder fills a buffer sample by sample, using timeOf(i) as the
 * time in seconds, and then saturates, normalises or quantises the whole buffer. The recipe table
 * holds one callable of the form (int&, double&) per bank slot, and makeDrumInstrument looks the
 * index up through makeFromTable. Most recipes leave both out-parameters untouched. The hi-hats
 * set only the loop start, to 0, and the vibrato source sets both the loop start and the root.
 * Filters and noise sources carry state from sample to sample, so every sound creates its own.
 */
#include "chip/sixteenbit/DrumInstruments.h"

namespace plinkton::synthesis
{
namespace
{
    // Noise between two corners: high-passed at the first, the result low-passed at the second.
    struct NoiseBand
    {
        // The high-pass is formed as the input minus this stage's low-passed copy, so this stage's
        // state follows the slow part of the noise.
        OnePole highPass;
        OnePole lowPass;

        // The raw sample goes through both stages in turn. First, w minus its low-passed copy
        // removes content below the first corner. Then the second stage smooths away content above
        // its own corner. Both members keep state, so one NoiseBand serves one stream only.
        float process (float w) noexcept
        {
            return lowPass.lowPass (w - highPass.lowPass (w));
        }
    };

    // Two impulse-like bands of noise (clap, shaker) under an envelope of time in seconds.
    template <typename Envelope>
    Samples shapedNoiseBand (int length, NoiseBand band, Envelope envelope)
    {
        // The band is taken by value, so each sound starts from the braced initial filter state
        // with a fresh noise source. The envelope receives seconds and scales each filtered
        // sample.
        Samples out (static_cast<std::size_t> (length));
        NoiseSource noise;

        for (int i = 0; i < length; ++i)
            out[static_cast<std::size_t> (i)] = static_cast<float> (envelope (timeOf (i)) * band.process (noise.next()));

        return out;
    }

    // Takes the buffer by value, so a recipe can crush a freshly made sound inline and hand it
    // back.
    Samples quantised (Samples samples, float levels)
    {
        quantise (samples, levels);
        return samples;
    }

    // Sets the loop start to 0 so that the whole buffer loops, and leaves the root frequency as
    // the caller passed it.
    Samples looped (Samples samples, int& loopStart)
    {
        loopStart = 0;
        return samples;
    }
} // namespace

Samples makeKickSweep (int length, double startFrequency, double endFrequency, double pitchTime,
                       double amplitudeTime, float click, float drive)
{
    Samples out (static_cast<std::size_t> (length));
    NoiseSource noise;
    // The phase is accumulated sample by sample rather than computed as frequency times time,
    // because the frequency keeps changing. Summing the steps keeps the sine continuous while it
    // glides.
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double t = timeOf (i);
        // The pitch falls exponentially toward endFrequency. For the punch kick (160 to 48 Hz,
        // pitchTime 0.028) it is 160 Hz at t = 0 and about 48 + 112 × 0.368 ≈ 89 Hz after 28 ms.
        const double frequency = (startFrequency - endFrequency) * exponential (-t / pitchTime) + endFrequency;
        phase += kTwoPi * frequency / kSampleRate;
        // The click is noise scaled by `click` that dies with a 1.5 ms time constant. It sits on
        // top of the body sine, whose decay is set separately by amplitudeTime.
        out[static_cast<std::size_t> (i)] = static_cast<float> (noise.next() * click * exponential (-t / 0.0015)
                                                           + exponential (-t / amplitudeTime) * sine (phase));
    }

    saturate (out, drive, 0.95f);
    return out;
}

Samples makeSnareNoise (int length, float highPassCorner, float lowPassCorner, double noiseTime,
                        double toneFrequency, double toneTime, double toneLevel, float drive)
{
    Samples out (static_cast<std::size_t> (length));
    NoiseSource noise;
    // One NoiseBand serves the whole buffer, with both corners converted to one-pole coefficients,
    // so its filter state runs continuously across samples.
    NoiseBand band { { onePoleCoefficient (highPassCorner) }, { onePoleCoefficient (lowPassCorner) } };

    for (int i = 0; i < length; ++i)
    {
        const double t = timeOf (i);
        const float rattle = band.process (noise.next());
        // The drum head: a fundamental and an overtone at 1.74 times it that dies a little faster.
        const double tone = exponential (-t / toneTime) * sine (kTwoPi * toneFrequency * t) * toneLevel
                            + exponential (-t / (0.7 * toneTime)) * 0.5 * toneLevel * sine (1.74 * kTwoPi * toneFrequency * t);
        // The rattle decays with noiseTime and gets a fixed 1.4 gain before the head tone is
        // added. The saturation below then bounds the sum.
        out[static_cast<std::size_t> (i)] = static_cast<float> (exponential (-t / noiseTime) * rattle * 1.4 + tone);
    }

    saturate (out, drive, 0.9f);
    return out;
}

Samples makeGatedSnare()
{
    // The underlying snare has a slow 0.5 s noise decay, so the gate, not the decay, ends this
    // sound.
    auto out = makeSnareNoise (2048, 1200.0f, 8000.0f, 0.5, 200.0, 0.02, 0.4, 1.6f);

    // A 2 ms fade from sample 1280, then the gate holds the rest silent.
    for (int i = 1280; i < 1344; ++i)
        out[static_cast<std::size_t> (i)] *= 1.0f - static_cast<float> (i - 1280) / 64.0f;

    // The fade gain is 1 at sample 1280, 0.5 at 1312 and 1/64 at 1343. Every sample from 1344 on
    // is zeroed.
    for (std::size_t i = 1344; i < out.size(); ++i)
        out[i] = 0.0f;

    return out;
}

Samples makeClap()
{
    // Three hand claps 10 ms apart over a 25 ms room tail.
    auto out = shapedNoiseBand (3072, { { 0.17827505f }, { 0.69213605f } }, [] (double t)
    {
        // Each clap decays with 8 ms and the tail with 25 ms. At t = 0.01 s the envelope is about
        // 0.29 + 0.34 + 1 = 1.62, because the second clap enters at full level on top of the
        // first.
        double envelope = exponential (-t / 0.008) + 0.5 * exponential (-t / 0.025);

        if (t >= 0.01)
            envelope += exponential (-(t - 0.01) / 0.008);

        if (t >= 0.02)
            envelope += exponential (-(t - 0.02) / 0.008);

        return envelope;
    });

    saturate (out, 1.5f, 0.9f);
    return out;
}

Samples makeShaker()
{
    // A 10 ms swell, then a 60 ms decay.
    auto out = shapedNoiseBand (3072, { { 0.44514507f }, { 0.79212046f } }, [] (double t)
    {
        // The linear rise reaches 1 at t = 0.01 s, where the decay also starts from 1, so the
        // envelope has no step.
        return t < 0.01 ? t / 0.01 : exponential (-(t - 0.01) / 0.06);
    });

    normalise (out, 0.8f);
    return out;
}

Samples makeRim()
{
    constexpr int length = 1536;
    Samples out (length);
    NoiseSource noise;
    OnePole lowPass { 0.3247681f }; // about 2000 Hz

    // Each sample sums three parts: a 500 Hz sine decaying over 4 ms, a 1200 Hz sine at half level
    // decaying over 12 ms, and noise minus its low-passed copy at 0.6 decaying over 10 ms.
    for (int i = 0; i < length; ++i)
    {
        const double t = timeOf (i);
        const float w = noise.next();
        out[static_cast<std::size_t> (i)] = static_cast<float> (exponential (-t / 0.004) * sine (kTwoPi * 500.0 * t)
                                                           + 0.5 * exponential (-t / 0.012) * sine (kTwoPi * 1200.0 * t)
                                                           + (w - lowPass.lowPass (w)) * 0.6 * exponential (-t / 0.01));
    }

    saturate (out, 1.8f, 0.9f);
    return out;
}

Samples makeHatLoop (int length, float corner, bool metallic, int bits)
{
    Samples out (static_cast<std::size_t> (length));
    NoiseSource noise;
    // Both stages share one coefficient, so cascading them steepens the same corner.
    const float k = onePoleCoefficient (corner);
    OnePole first { k };
    OnePole second { k };

    for (int i = 0; i < length; ++i)
    {
        const float w = noise.next();
        // Each stage subtracts its low-passed copy from its input. The second stage works on the
        // first stage's output, not on the raw noise.
        const float once = w - first.lowPass (w);
        float x = once - second.lowPass (once);

        // Wherever the 7100 Hz sine is not positive, zero included, the sample's sign flips. This
        // multiplies the noise by a ±1 square wave at that rate.
        if (metallic && ! (sine (kTwoPi * 7100.0 * i / kSampleRate) > 0.0))
            x = -x;

        out[static_cast<std::size_t> (i)] = x;
    }

    normalise (out, 0.8f);

    // Quantising comes after normalising, so the levels apply to the 0.8-peak signal and no later
    // gain moves them. For example, bits = 5 gives 16 levels per unit.
    if (bits > 0)
        quantise (out, static_cast<float> (1 << (bits - 1)));

    return out;
}

// Unlike the drums, it sets both out-parameters itself, so the table can hold it directly without
// a wrapping lambda.
Samples makeVibratoLfo (int& loopStart, double& rootFrequency)
{
    loopStart = 0;
    rootFrequency = 500.0;
    Samples out (64);
    writeSineCycle (out, 0, 64, 0.95);
    return out;
}

namespace
{
    // The sixteen drums in the order of the bank (instruments 48..63), then the vibrato source,
    // each its recipe.
    constexpr std::array<Recipe, 17> drumRecipes { {
        [] (int&, double&) { return makeKickSweep (1536, 160.0, 48.0, 0.028, 0.038, 0.5f, 1.8f); },  // punch
        [] (int&, double&) { return makeKickSweep (2560, 130.0, 45.0, 0.04, 0.055, 0.35f, 1.6f); },  // round
        [] (int&, double&) { return makeKickSweep (3072, 90.0, 42.0, 0.02, 0.09, 0.15f, 2.2f); },    // deep
        [] (int&, double&) { return quantised (makeKickSweep (2048, 150.0, 50.0, 0.03, 0.035, 0.4f, 1.8f), 32.0f); }, // crushed
        [] (int&, double&) { return makeKickSweep (2560, 120.0, 80.0, 0.06, 0.08, 0.25f, 1.4f); },   // high
        [] (int&, double&) { return makeKickSweep (1024, 200.0, 60.0, 0.012, 0.018, 0.8f, 2.0f); },  // click
        [] (int&, double&) { return makeSnareNoise (3072, 900.0f, 6500.0f, 0.045, 190.0, 0.025, 0.6, 1.6f); }, // bright
        [] (int&, double&) { return makeSnareNoise (4096, 600.0f, 5000.0f, 0.07, 175.0, 0.04, 0.7, 1.4f); },   // body
        [] (int&, double&) { return makeClap(); },
        [] (int&, double&)
        { return quantised (makeSnareNoise (2560, 400.0f, 3000.0f, 0.04, 200.0, 0.03, 0.8, 1.8f), 16.0f); }, // crushed snare
        [] (int&, double&) { return makeRim(); },
        [] (int&, double&) { return makeGatedSnare(); },
        [] (int& l, double&) { return looped (makeHatLoop (1024, 6000.0f, false, 0), l); }, // hi-hat
        [] (int& l, double&) { return looped (makeHatLoop (1024, 7000.0f, true, 0), l); },  // metallic
        [] (int& l, double&) { return looped (makeHatLoop (512, 4000.0f, false, 5), l); },  // crushed
        [] (int&, double&) { return makeShaker(); },
        makeVibratoLfo,
    } };
} // namespace

Samples makeDrumInstrument (int index, int& loopStart, double& rootFrequency)
{
    return makeFromTable (drumRecipes, index, loopStart, rootFrequency);
}
} // namespace plinkton::synthesis
