#pragma once

#include "chip/eightbit/NesTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The three tone channels of the 8-bit chip, one small struct each, stepped once per output sample.
// The driver (NesChip) writes what the chip's registers would hold: the timer's phase and advance,
// the duty and the volume, passed to each step, and the noise channel's period; a channel keeps
// only the state of its own waveform.
namespace plinkton::nes
{
// Moves a timer's phase on by one output sample, wrapping within the cycle.
inline void advanceTimer (double& phase, double increment) noexcept
{
    phase += increment;

    while (phase >= 1.0)
        phase -= 1.0;
}

// The polynomial band-limited step correction around an edge at phase 0.
inline float blep (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }

    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }

    return 0.0f;
}

// A pulse: a band-limited square of the given duty, its volume smoothed by a one-pole so that
// volume steps and the release do not click.
struct PulseChannel
{
    float smoothedVolume = 0.0f;

    void reset() noexcept { smoothedVolume = 0.0f; }

    // One sample at the timer's `phase` (which moves on), at volume `level` 0..15 while `active`.
    float clock (double& phase, double increment, float duty, float level, bool active, float smoothing) noexcept
    {
        if (! active && smoothedVolume <= 0.0f)
            return 0.0f;

        if (increment <= 0.0)
        {
            smoothedVolume = 0.0f;
            return 0.0f;
        }

        const auto p = static_cast<float> (phase);
        const auto dt = static_cast<float> (increment);
        float falling = p - duty + 1.0f;
        falling -= std::floor (falling);
        const float s = (duty > p ? 1.0f : -1.0f) + blep (p, dt) - blep (falling, dt);
        advanceTimer (phase, increment);

        smoothedVolume += ((active ? level : 0.0f) - smoothedVolume) * smoothing;

        if (! active && smoothedVolume < 0.02f)
            smoothedVolume = 0.0f;

        return (0.5f * s + 0.5f) * smoothedVolume;
    }
};

// The triangle: the 32-step sequence, faded in and out by a short ramp so that note starts and
// ends do not click.
struct TriangleChannel
{
    float level = 0.0f; // the anti-click ramp 0..1

    void reset() noexcept { level = 0.0f; }

    // One sample at the timer's `phase` (which moves on), scaled by `gain`. The ramp rises by `ramp`
    // towards full level while `gate` is open and falls towards silence otherwise; once it reaches
    // silence the timer stops.
    float clock (double& phase, double increment, bool gate, float ramp, float gain) noexcept
    {
        if (gate)
        {
            level = std::min (1.0f, level + ramp);
        }
        else
        {
            level -= ramp;

            if (level <= 0.0f)
            {
                level = 0.0f;
                return 0.0f;
            }
        }

        const auto step = static_cast<float> (triangleSequence[static_cast<int> (32.0 * phase) % 32]);
        const float out = step * level * gain;
        advanceTimer (phase, increment);
        return out;
    }
};

// The noise: the short-mode shift register clocked at the rate of the period the driver chose.
struct NoiseChannel
{
    uint16_t lfsr = 1;
    double clockPhase = 0.0; // register shifts due, carried from sample to sample
    int32_t period = 4;      // index into noisePeriods

    // Reseeds the register, as every note does; the clock's phase runs on.
    void reset() noexcept { lfsr = 1; }

    // One sample: `level` while the register's bit 0 is clear, else silence.
    float clock (float level, const double (&clocksPerSample)[16]) noexcept
    {
        runNoiseClock (clockPhase, lfsr, clocksPerSample[period], true);
        return (lfsr & 1u) != 0 ? 0.0f : level;
    }
};
} // namespace plinkton::nes
