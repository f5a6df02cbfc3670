#pragma once

#include "chip/eightbit/BandLimitedSteps.h"
#include "chip/eightbit/NesTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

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
// volume steps and the release do not click. Its edges are rounded where they fall (polyBLEP); its
// driver delays its output as far as the other channels' rounding delays theirs (`late` holds the
// samples on their way), so that all channels keep their timing to each other.
struct PulseChannel
{
    float smoothedVolume = 0.0f;
    float late[BandLimitedSteps::delay] {};
    int32_t tail = 0; // samples of `late` still to give out after the channel fell silent

    // Silences the channel at once, its delayed output included.
    void reset() noexcept
    {
        if (smoothedVolume > 0.0f || tail > 0)
        {
            smoothedVolume = 0.0f;
            tail = 0;
            std::fill (std::begin (late), std::end (late), 0.0f);
        }
    }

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

// The triangle: the 32-step sequence through its output law, band-limited, faded in and out by a
// short ramp so that note starts and ends do not click.
struct TriangleChannel
{
    float level = 0.0f; // the anti-click ramp 0..1
    int32_t tail = 0;   // samples the rounding still has to give out after the ramp reached silence
    BandLimitedSteps steps;
    float lawInput = 0.0f;  // the last value put through the law, and what the law made of it:
    float lawOutput = 0.0f; // a held tone starts each sample where the last one ended

    // Silences the channel at once, the rounding's pending output included.
    void reset() noexcept
    {
        if (level > 0.0f || tail > 0)
        {
            level = 0.0f;
            tail = 0;
            steps.reset();
        }
    }

    // One sample at the timer's `phase` (which moves on), the sequence scaled by `gain`. The ramp
    // rises by `ramp` towards full level while `gate` is open and falls towards silence otherwise;
    // once it reaches silence the timer stops.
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
                // The ramp's last samples are still on their way through the rounding.
                level = 0.0f;

                if (tail == 0)
                    return 0.0f;

                --tail;
                return steps.next (0.0f);
            }
        }

        tail = BandLimitedSteps::taps;

        const float scale = level * gain;
        const float value = scale * static_cast<float> (triangleSequence[static_cast<int32_t> (32.0 * phase) & 31]);
        LawSteps law { steps, triangleLaw, value, throughLaw (value) };
        const int32_t step = advanceTriangle (phase, increment, law, scale);
        return steps.next (throughLaw (scale * static_cast<float> (step)));
    }

    // The triangle's law at `x`, worked out again only when x moved.
    float throughLaw (float x) noexcept
    {
        if (x != lawInput)
        {
            lawInput = x;
            lawOutput = triangleLaw (x);
        }

        return lawOutput;
    }
};

// The noise: the short-mode shift register clocked at the rate of the period the driver chose,
// through its output law, band-limited.
struct NoiseChannel
{
    uint16_t lfsr = 1;
    double clockPhase = 0.0; // register shifts due, carried from sample to sample
    int32_t period = 4;      // index into noisePeriods
    BandLimitedSteps steps;

    // Reseeds the register, as every note does, and starts the rounding afresh; the clock's phase
    // runs on.
    void reset() noexcept
    {
        lfsr = 1;
        steps.reset();
    }

    // One sample: `level` while the register's bit 0 is clear, else silence.
    float clock (float level, const double (&clocksPerSample)[16]) noexcept
    {
        LawSteps law { steps, noiseLaw, (lfsr & 1u) != 0 ? 0.0f : level };
        runNoiseClock (clockPhase, lfsr, clocksPerSample[period], true, law, level);
        return steps.next (noiseLaw ((lfsr & 1u) != 0 ? 0.0f : level));
    }
};
} // namespace plinkton::nes
