#pragma once

#include "chip/ChannelMix.h"

#include <span>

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
// sample hold, a smoothed gain and a peak meter, one stereo sample at a time.
//
// The owning engine writes `mix` and `enabled` and calls recompute() only when one of them changed,
// runs every engine sample of the channel through process() and reads `peak` after each block.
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

    float gainTarget = 1.0f;
    float gainCurrent = 1.0f;
    float gainCoefficient = 0.01f;

    float peak = 0.0f;
    float peakDecay = 0.9999f;

    // Sets the rate (1000 Hz or less counts as 44100 Hz), the gain smoothing (5 ms) and meter decay
    // (0.25 s), clears the signal state and derives the stages from the current mix.
    void prepare (double newSampleRate) noexcept;

    // Clears the filter, crusher and meter states and lets the gain stand at its target.
    void reset() noexcept;

    // Derives the stage flags, filter coefficients, crush depth and hold and the gain target from
    // `mix`, `enabled` and `sampleRate`. The signal state is left as it is.
    void recompute() noexcept;

    // Filters one stereo sample in place and meters it.
    void process (float& left, float& right) noexcept;
};

// Hands every channel's strip its mix and whether the channel is audible: while any channel is
// soloed only the soloed channels that are not muted, otherwise every channel that is not muted.
// Only strips whose mix or audibility changed recompute. `strips` and `mixes` run in parallel.
void applyChannelMixes (std::span<ChannelStrip> strips, std::span<const ChannelMix> mixes) noexcept;
} // namespace plinkton
