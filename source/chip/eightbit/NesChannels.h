#pragma once

#include "chip/eightbit/BandLimitedSteps.h"
#include "chip/eightbit/NesTables.h"

#include <algorithm>
#include <bit>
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

// The shape of a pulse of the given duty at the timer's `phase`, before its volume: 1 on the high
// part, 0 on the low part and the polyBLEP rounding within `increment` of either edge. The timer
// moves on by one output sample.
inline float pulseShape (double& phase, double increment, float duty) noexcept
{
    const auto p = static_cast<float> (phase);
    const auto dt = static_cast<float> (increment);
    float falling = p - duty + 1.0f;
    falling -= std::floor (falling);
    const float s = (duty > p ? 1.0f : -1.0f) + blep (p, dt) - blep (falling, dt);
    advanceTimer (phase, increment);
    return 0.5f * s + 0.5f;
}

// The shapes of `numSamples` samples in a row, as pulseShape would give them one by one. Between
// the edges' rounding the shape is flat, and those stretches are filled without the rounding's
// arithmetic; only the samples near an edge are worked out. The flat stretches keep `margin`
// (in cycles) clear of the rounding, far more than the single precision of the rounding's tests
// can move an edge, so that every sample comes out as pulseShape's, bit for bit.
inline void pulseShapes (double& phase, double increment, float duty, float* shapes, int numSamples) noexcept
{
    constexpr double margin = 1.0e-5;

    const double d = duty;
    const double highFrom = increment + margin, highTo = d - increment - margin;
    const double lowFrom = d + increment + margin, lowTo = 1.0 - increment - margin;

    // A duty outside 0..1 has no such stretches: every sample is worked out.
    if (! (duty > 0.0f && duty < 1.0f))
    {
        for (int i = 0; i < numSamples; ++i)
            shapes[i] = pulseShape (phase, increment, duty);

        return;
    }
    double at = phase;

    for (int i = 0; i < numSamples;)
    {
        double to;
        float shape;

        if (at >= highFrom && at <= highTo)
        {
            to = highTo;
            shape = 1.0f;
        }
        else if (at >= lowFrom && at <= lowTo)
        {
            to = lowTo;
            shape = 0.0f;
        }
        else
        {
            shapes[i++] = pulseShape (at, increment, duty);
            continue;
        }

        // The samples whose phase stays within the stretch; the timer moves on exactly as
        // advanceTimer moves it, and never wraps within a stretch.
        const int flat = static_cast<int> (std::min ((to - at) / increment, static_cast<double> (numSamples - i - 1))) + 1;

        for (int k = 0; k < flat; ++k)
        {
            shapes[i + k] = shape;
            at += increment;
        }

        i += flat;
    }

    phase = at;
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

    // One step of the volume's one-pole from `volume` towards `target`.
    static float smoothingStep (float volume, float target, float smoothing) noexcept
    {
        return volume + (target - volume) * smoothing;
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

        const float shape = pulseShape (phase, increment, duty);
        smoothedVolume = smoothingStep (smoothedVolume, active ? level : 0.0f, smoothing);

        if (! active && smoothedVolume < 0.02f)
            smoothedVolume = 0.0f;

        return shape * smoothedVolume;
    }

    // `numSamples` samples of a sounding pulse (active, its increment above 0) through the pulse's
    // output law, at the volumes smoothVolumes gave the run, the same as clock and the law would
    // give them one by one; answers whether any sample before the law was not silence.
    static bool renderActive (double& phase, double increment, float duty, const float* volumes, float* out,
                              int numSamples) noexcept
    {
        pulseShapes (phase, increment, duty, out, numSamples);

        for (int i = 0; i < numSamples; ++i)
            out[i] *= volumes[i];

        // The law worked out for every sample and kept, by a mask, where the sample is above 0: a
        // loop without branches, which vectorises.
        uint32_t sounding = 0;

        for (int k = 0; k < numSamples; ++k)
        {
            const float x = out[k];
            const float y = pulseLaw.a * x / (pulseLaw.b + pulseLaw.c * x);
            const uint32_t keep = x > 0.0f ? 0xFFFFFFFFu : 0u;
            sounding |= x != 0.0f ? 1u : 0u;
            out[k] = std::bit_cast<float> (std::bit_cast<uint32_t> (y) & keep);
        }

        return sounding != 0;
    }
};

// The volumes of four sounding pulses over a run, smoothed towards their `levels` as their clocks
// would smooth them one by one: sample i of pulse c goes to volumes[c][i], and each pulse's
// smoothed volume moves on to the run's end. Each one-pole is a chain of dependent steps; side by
// side the four chains overlap, and once all four rest (at their levels, or within a rounding of
// them, where they stay) the rest of the run is filled at once.
template <int maxSamples>
void smoothVolumes (PulseChannel* const (&pulses)[4], const float (&levels)[4], float smoothing,
                    float (&volumes)[4][maxSamples], int numSamples) noexcept
{
    float v[4];

    for (int c = 0; c < 4; ++c)
        v[c] = pulses[c]->smoothedVolume;

    int i = 0;

    for (; i < numSamples; ++i)
    {
        float next[4];
        int moving = 0;

        for (int c = 0; c < 4; ++c)
        {
            next[c] = PulseChannel::smoothingStep (v[c], levels[c], smoothing);
            moving |= next[c] != v[c] ? 1 : 0;
        }

        if (moving == 0)
            break;

        for (int c = 0; c < 4; ++c)
        {
            v[c] = next[c];
            volumes[c][i] = next[c];
        }
    }

    for (int c = 0; c < 4; ++c)
    {
        std::fill (volumes[c] + i, volumes[c] + numSamples, v[c]);
        pulses[c]->smoothedVolume = v[c];
    }
}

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
