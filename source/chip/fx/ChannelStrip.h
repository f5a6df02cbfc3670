#pragma once

#include "chip/ChannelMix.h"

#include <algorithm>
#include <cmath>
#include <span>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace plinkton
{
// One two-pole state-variable filter section with trapezoidal integrators. The coefficients come
// from ChannelStrip::recompute; the two integrator states carry the signal.
struct StateVariableSection
{
    double ic1 = 0.0;
    double ic2 = 0.0;
    double a1 = 1.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 1.414;

    // Runs one sample through the section and answers its band-pass and low-pass outputs.
    void step (double x, double& band, double& low) noexcept
    {
        const double t = x - ic2;
        band = a1 * ic1 + a2 * t;
        low = ic2 + a2 * ic1 + a3 * t;
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
    }

    void clear() noexcept { ic1 = ic2 = 0.0; }
};

// The mixer channel of one chip channel: a 12 dB/octave high-pass and low-pass, a bit crusher with
// sample hold, a smoothed gain and a peak meter, one stereo (or mono) sample at a time.
//
// The owning engine writes `mix` and `enabled` and calls recompute() only when one of them changed,
// runs every engine sample of the channel through process() (processMono() for a mono engine) and
// reads `peak` after each block.
// All tan, pow and exp work happens in prepare and recompute, never per sample.
struct ChannelStrip
{
    ChannelMix mix;
    bool enabled = true; // decided by the engine from mute and solo across channels
    double sampleRate = 44100.0;

    StateVariableSection highPassLeft, highPassRight, lowPassLeft, lowPassRight;

    float heldLeft = 0.0f;
    double holdPhaseLeft = 0.0;
    float heldRight = 0.0f;
    double holdPhaseRight = 0.0;

    bool highPassOn = false;
    bool lowPassOn = false;
    bool crushOn = false;

    float crushScale = 32768.0f; // 2^(bits - 1)
    float holdSamples = 1.0f;    // how many samples each crushed value is held
    double holdStep = 1.0;       // what the hold phase advances per sample: 1 / max (holdSamples, 1)

    float gainTarget = 1.0f;
    float gainCurrent = 1.0f;
    float gainCoefficient = 0.01f;

    float peak = 0.0f;
    float peakDecay = 0.9999f;

    // The meter's decay over a run of processMono, kept for the next run of the same length.
    float runDecay = 1.0f;
    float runDecayOf = 0.0f; // the peakDecay it was worked out for
    int runDecayLength = 0;

    // Sets the rate (through AudioFormat::validRate), the gain smoothing (5 ms) and meter decay
    // (0.25 s), clears the signal state and derives the stages from the current mix.
    void prepare (double newSampleRate) noexcept;

    // Clears the filter, crusher and meter states and lets the gain stand at its target.
    void reset() noexcept;

    // Derives the stage flags, filter coefficients, crush depth and hold and the gain target from
    // `mix`, `enabled` and `sampleRate`. The signal state is left as it is.
    void recompute() noexcept;

    // Filters one stereo sample in place and meters it. Defined here, so that the engines, which
    // call it four times per engine sample, can inline it.
    void process (float& left, float& right) noexcept;

    // The same for a run of stereo samples in place, sample by sample as process does it (the
    // meter too), with the stages chosen once for the run.
    void process (float* left, float* right, int numSamples) noexcept;

    // The same for a mono channel, through the left side's stages only: what process would make of
    // the sample on both sides, at half the work. A strip runs either this or process, not both.
    void processMono (float& sample) noexcept;

    // The same for a run of samples in place, each first scaled by `inputGain` (the engine's own
    // gain before its strips), metered once for the run: the meter holds the run's loudest sample
    // or its own level decayed over the run, whichever is higher. With the filters and the crusher
    // off it is the smoothed gain alone.
    void processMono (float* samples, int numSamples, float inputGain) noexcept;

private:
    // The gain smoothing has come to rest (at its target or within a rounding of it): its step
    // changes the gain no more, so it stays there.
    bool gainAtRest() const noexcept { return gainCurrent + (gainTarget - gainCurrent) * gainCoefficient == gainCurrent; }

    // Runs one side's sample through its filters and crusher.
    float processSide (float x, StateVariableSection& highPass, StateVariableSection& lowPass, float& held,
                       double& holdPhase) noexcept;

    // Advances one side's hold phase and answers the held, quantised value.
    static float crushSample (float x, float& held, double& phase, double step, float scale) noexcept
    {
        phase += step;

        if (phase >= 1.0)
        {
            phase -= 1.0;
            held = std::round (x * scale) / scale;
        }

        return held;
    }
};

inline float ChannelStrip::processSide (float x, StateVariableSection& highPass, StateVariableSection& lowPass, float& held,
                                       double& holdPhase) noexcept
{
    if (highPassOn)
    {
        double band = 0.0, low = 0.0;
        const double xd = x;
        highPass.step (xd, band, low);
        x = static_cast<float> (xd - highPass.k * band - low);
    }

    if (lowPassOn)
    {
        double band = 0.0, low = 0.0;
        lowPass.step (x, band, low);
        x = static_cast<float> (low);
    }

    if (crushOn)
        x = crushSample (x, held, holdPhase, holdStep, crushScale);

    return x;
}

inline void ChannelStrip::process (float& left, float& right) noexcept
{
    gainCurrent += (gainTarget - gainCurrent) * gainCoefficient;

    // Kept in locals, so that the stages hand the sample on in registers.
    const float l = processSide (left, highPassLeft, lowPassLeft, heldLeft, holdPhaseLeft) * gainCurrent;
    const float r = processSide (right, highPassRight, lowPassRight, heldRight, holdPhaseRight) * gainCurrent;
    left = l;
    right = r;

    const float p = std::max (std::abs (l), std::abs (r));
    peak = p > peak ? p : peak * peakDecay;
}

inline void ChannelStrip::process (float* left, float* right, int numSamples) noexcept
{
    if (highPassOn || lowPassOn || crushOn)
    {
        for (int i = 0; i < numSamples; ++i)
            process (left[i], right[i]);

        return;
    }

    // Only the smoothed gain and the meter; once the smoothing has come to rest (its step changes
    // it no more) it stays there and needs no step.
    float gain = gainCurrent, level = peak;
    const float target = gainTarget, coefficient = gainCoefficient, decay = peakDecay;
    const bool resting = gainAtRest();

    for (int i = 0; i < numSamples; ++i)
    {
        if (! resting)
            gain += (target - gain) * coefficient;

        const float l = left[i] * gain;
        const float r = right[i] * gain;
        left[i] = l;
        right[i] = r;

        const float p = std::max (std::abs (l), std::abs (r));
        level = p > level ? p : level * decay;
    }

    gainCurrent = gain;
    peak = level;
}

inline void ChannelStrip::processMono (float& sample) noexcept
{
    gainCurrent += (gainTarget - gainCurrent) * gainCoefficient;

    const float x = processSide (sample, highPassLeft, lowPassLeft, heldLeft, holdPhaseLeft) * gainCurrent;
    sample = x;

    const float p = std::abs (x);
    peak = p > peak ? p : peak * peakDecay;
}

inline void ChannelStrip::processMono (float* samples, int numSamples, float inputGain) noexcept
{
    float loudest = 0.0f;

    if (! highPassOn && ! lowPassOn && ! crushOn && gainAtRest())
    {
        // The smoothing has come to rest (at its target or within a rounding of it), where it
        // stays: two plain gains, one after the other, with the run's loudest sample taken over
        // eight lanes.
        const float gain = gainCurrent;
        int i = 0;

#if defined(__SSE2__)
        // The greater of each lane's |sample| and its loudest so far, as std::max (loudest, |sample|)
        // chooses it (a sample that is not a number leaves the lane as it was).
        const __m128 scale = _mm_set1_ps (inputGain), level = _mm_set1_ps (gain);
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
        __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();

        for (; i + 8 <= numSamples; i += 8)
        {
            const __m128 a = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (samples + i), scale), level);
            const __m128 b = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (samples + i + 4), scale), level);
            _mm_storeu_ps (samples + i, a);
            _mm_storeu_ps (samples + i + 4, b);
            low = _mm_max_ps (_mm_and_ps (a, magnitude), low);
            high = _mm_max_ps (_mm_and_ps (b, magnitude), high);
        }

        float loudestOf[8];
        _mm_storeu_ps (loudestOf, low);
        _mm_storeu_ps (loudestOf + 4, high);
#else
        constexpr int lanes = 8;
        float loudestOf[lanes] {};

        for (; i + lanes <= numSamples; i += lanes)
        {
            for (int j = 0; j < lanes; ++j)
            {
                samples[i + j] = (samples[i + j] * inputGain) * gain;
                loudestOf[j] = std::max (loudestOf[j], std::abs (samples[i + j]));
            }
        }
#endif

        for (; i < numSamples; ++i)
        {
            samples[i] = (samples[i] * inputGain) * gain;
            loudest = std::max (loudest, std::abs (samples[i]));
        }

        for (const float l : loudestOf)
            loudest = std::max (loudest, l);
    }
    else if (! highPassOn && ! lowPassOn && ! crushOn)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            gainCurrent += (gainTarget - gainCurrent) * gainCoefficient;
            samples[i] = (samples[i] * inputGain) * gainCurrent;
            loudest = std::max (loudest, std::abs (samples[i]));
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            gainCurrent += (gainTarget - gainCurrent) * gainCoefficient;
            samples[i] = processSide (samples[i] * inputGain, highPassLeft, lowPassLeft, heldLeft, holdPhaseLeft) * gainCurrent;
            loudest = std::max (loudest, std::abs (samples[i]));
        }
    }

    if (numSamples != runDecayLength || peakDecay != runDecayOf)
    {
        runDecayLength = numSamples;
        runDecayOf = peakDecay;
        runDecay = std::pow (peakDecay, static_cast<float> (numSamples));
    }

    peak = std::max (loudest, peak * runDecay);
}

// Hands every channel's strip its mix and whether the channel is audible: while any channel is
// soloed only the soloed channels that are not muted, otherwise every channel that is not muted.
// Only strips whose mix or audibility changed recompute. `strips` and `mixes` run in parallel.
void applyChannelMixes (std::span<ChannelStrip> strips, std::span<const ChannelMix> mixes) noexcept;
} // namespace plinkton
