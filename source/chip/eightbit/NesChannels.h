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

    // Writes `n` samples (at most BandLimitedSteps::maxRun) at the timer's `phase` (which moves on),
    // the sequence scaled by `gain`. The ramp rises by `ramp` a sample towards full level while
    // `gate` is open and falls towards silence otherwise; once it reaches silence the timer stops.
    void render (double& phase, double increment, bool gate, float ramp, float gain, float* out, int n) noexcept
    {
        if (gate)
        {
            int i = 0;

            for (; i < n && level < 1.0f; ++i)
            {
                level = std::min (1.0f, level + ramp);
                rampSample (i, phase, increment, gain);
            }

            if (i < n)
                hold (i, n, phase, increment, gain);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                level -= ramp;

                if (level <= 0.0f)
                {
                    // The ramp's last samples are still on their way through the rounding; after
                    // them it holds nothing, and the rest of the run is silence.
                    level = 0.0f;

                    if (tail == 0)
                        break;

                    --tail;
                    continue;
                }

                rampSample (i, phase, increment, gain);
            }
        }

        steps.take (out, n);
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

private:
    // Sample `i` of a run while the ramp moves, at the ramp's level.
    void rampSample (int i, double& phase, double increment, float gain) noexcept
    {
        tail = BandLimitedSteps::taps;

        const float scale = level * gain;
        const float value = scale * static_cast<float> (triangleSequence[static_cast<int32_t> (32.0 * phase) & 31]);
        LawSteps law { steps, triangleLaw, value, throughLaw (value), i };
        const int32_t step = advanceTriangle (phase, increment, law, scale);
        steps.addLevel (i, throughLaw (scale * static_cast<float> (step)));
    }

    // Samples `from` up to `to` of a run at full level: the sequence stands still between its steps,
    // so the timer is followed on 32 times its phase (exactly the steps' positions) and the level is
    // held from step to step.
    void hold (int from, int to, double& phase, double increment, float gain) noexcept
    {
        tail = BandLimitedSteps::taps;

        const double stepsPerSample = 32.0 * increment;
        double position = 32.0 * phase;
        double boundary = std::floor (position) + 1.0;
        float value = gain * static_cast<float> (triangleSequence[static_cast<int32_t> (position) & 31]);
        float output = throughLaw (value);
        int held = from; // the first sample not yet given its level

        for (int i = from; i < to; ++i)
        {
            const double end = position + stepsPerSample;
            position = end;

            if (boundary <= end)
            {
                steps.holdLevel (held, i, output);
                LawSteps law { steps, triangleLaw, value, output, i };

                for (double b = boundary; b <= end; b += 1.0)
                {
                    const auto k = static_cast<int32_t> (b) & 31;
                    const int32_t height = triangleSequence[k] - triangleSequence[(k + 31) & 31];

                    if (height != 0)
                        law.addStep (gain * static_cast<float> (height), static_cast<float> ((end - b) / stepsPerSample));
                }

                while (position >= 32.0)
                    position -= 32.0;

                boundary = std::floor (position) + 1.0;
                value = gain * static_cast<float> (triangleSequence[static_cast<int32_t> (position) & 31]);
                output = throughLaw (value);
                held = i;
            }
            else if (position >= 32.0)
            {
                while (position >= 32.0)
                    position -= 32.0;

                boundary = std::floor (position) + 1.0;
            }
        }

        steps.holdLevel (held, to, output);
        phase = position / 32.0;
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

    // Writes `n` samples (at most BandLimitedSteps::maxRun): `level` while the register's bit 0 is
    // clear, else silence. Through the law the output only ever moves between silence and `on`.
    void render (float level, const double (&clocksPerSample)[16], float* out, int n) noexcept
    {
        const double clocks = clocksPerSample[period];
        const float on = noiseLaw (level);
        float output = (lfsr & 1u) != 0 ? 0.0f : on;
        int held = 0; // the first sample not yet given its level

        for (int i = 0; i < n; ++i)
        {
            runNoiseClock (clockPhase, lfsr, clocks, true, [&] (bool turnsOn, float ago)
            {
                steps.holdLevel (held, i, output);
                held = i;
                steps.addStep (i, turnsOn ? on : -on, ago);
                output = turnsOn ? on : 0.0f;
            });
        }

        steps.holdLevel (held, n, output);
        steps.take (out, n);
    }
};
} // namespace plinkton::nes
