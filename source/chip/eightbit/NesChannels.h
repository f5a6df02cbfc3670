#pragma once

#include "chip/eightbit/BandLimitedSteps.h"
#include "chip/eightbit/NesTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <type_traits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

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

// The timers count on a grid of 2^-40 of a cycle: the driver puts every increment on it, so that a
// phase that starts on the grid stays there and every sum the timer makes is exact. A stretch of k
// samples then moves the timer on by k increments at once, to exactly where k additions one by one
// would have put it, whatever the runs around it. 2^-40 of a cycle moves no pitch by more than a
// few parts in 10^8.
inline constexpr double timerGrid = 0x1p40;

// `cycles` rounded to the timers' grid.
inline double toTimerGrid (double cycles) noexcept
{
    return std::round (cycles * timerGrid) / timerGrid;
}

// Whether `x` lies on the timers' grid, within 0..2.
inline bool isOnTimerGrid (double x) noexcept
{
    if (! (x >= 0.0 && x < 2.0))
        return false;

    const double scaled = x * timerGrid;
    return static_cast<double> (static_cast<int64_t> (scaled)) == scaled;
}

// `a` where `condition` holds, else `b`, by a mask rather than a branch, so that loops of such
// choices vectorise.
inline float choose (bool condition, float a, float b) noexcept
{
    const uint32_t mask = condition ? 0xFFFFFFFFu : 0u;
    return std::bit_cast<float> ((std::bit_cast<uint32_t> (a) & mask) | (std::bit_cast<uint32_t> (b) & ~mask));
}

// The polynomial band-limited step correction around an edge at phase 0, for a timer moving `dt`
// (1 / `dt` is `perDt`) a sample. Both sides are worked out and one is chosen, without branches.
inline float blep (float t, float dt, float perDt) noexcept
{
    const float after = t * perDt;
    const float before = (t - 1.0f) * perDt;
    const float rising = 2.0f * after - after * after - 1.0f;
    const float falling = before * before + 2.0f * before + 1.0f;
    return choose (t < dt, rising, choose (t > 1.0f - dt, falling, 0.0f));
}

// The shape of a pulse of the given duty at phase `p` (single precision), `sinceFalling` cycles
// (0..1) after its falling edge, of a timer moving `dt` a sample, before its volume: 1 on the high
// part, 0 on the low part and the polyBLEP rounding within `dt` of either edge.
inline float pulseShapeAt (float p, float sinceFalling, float dt, float perDt, float duty) noexcept
{
    const float s = choose (duty > p, 1.0f, -1.0f) + blep (p, dt, perDt) - blep (sinceFalling, dt, perDt);
    return 0.5f * s + 0.5f;
}

// The cycles since the falling edge, within 0..1, from the phase less the duty. The difference has
// the sign of the comparison in pulseShapeAt, so the rounding always takes the side of the edge the
// shape takes; a sum with the whole cycle added first could round a phase just short of the edge
// onto the edge itself.
inline float sinceFallingEdge (float pastDuty) noexcept
{
    return pastDuty - std::floor (pastDuty);
}

// The same for a phase and a duty within the cycle (the difference above -1), without the floor.
inline float sinceFallingEdgeWithin (float pastDuty) noexcept
{
    return pastDuty + choose (pastDuty < 0.0f, 1.0f, 0.0f);
}

// The shape at the timer's `phase`, which moves on by one output sample.
inline float pulseShape (double& phase, double increment, float duty) noexcept
{
    const auto p = static_cast<float> (phase);
    const auto dt = static_cast<float> (increment);
    const float shape = pulseShapeAt (p, sinceFallingEdge (p - duty), dt, 1.0f / dt, duty);
    advanceTimer (phase, increment);
    return shape;
}

// How far the volume's one-pole closes its distance to its level in 1 to 4 samples, (1 -
// smoothing)^k at k.
struct SmoothingDecay
{
    float after[5];

    explicit SmoothingDecay (float smoothing) noexcept
    {
        after[0] = 1.0f;
        after[1] = 1.0f - smoothing;
        after[2] = after[1] * after[1];
        after[3] = after[2] * after[1];
        after[4] = after[2] * after[2];
    }
};

// A pulse: a band-limited square of the given duty, its volume smoothed by a one-pole so that
// volume steps and the release do not click. Its edges are rounded where they fall (polyBLEP); its
// driver delays its output as far as the other channels' rounding delays theirs (`late` holds the
// samples on their way), so that all channels keep their timing to each other.
//
// The one-pole moves in steps of four samples: from where a step starts, each of its samples lies
// the decay of 1 to 4 samples closer to the level, and the fourth starts the next step. So the
// four samples of a step depend only on its start, and a run works out a step's samples at once
// (the chain of dependent sums is a quarter as long as sample by sample); a new level starts a new
// step. The steps follow the samples, never the runs, so every sample comes out the same however
// the host cuts its blocks.
struct PulseChannel
{
    float smoothedVolume = 0.0f;
    float stepStart = 0.0f;     // the volume where the one-pole's step under way started
    float stepLevel = 0.0f;     // the level it moves towards
    int32_t stepSamples = 0;    // samples of that step given out, 0..3; at 0 the next starts at smoothedVolume
    float late[BandLimitedSteps::delay] {};
    int32_t tail = 0; // samples of `late` still to give out after the channel fell silent

    // Silences the channel at once, its delayed output included.
    void reset() noexcept
    {
        stepSamples = 0;

        if (smoothedVolume > 0.0f || tail > 0)
        {
            smoothedVolume = 0.0f;
            tail = 0;
            std::fill (std::begin (late), std::end (late), 0.0f);
        }
    }

    // Aims the one-pole at `level`; a new level starts a new step.
    void aimAt (float level) noexcept
    {
        if (level != stepLevel)
        {
            stepLevel = level;
            stepSamples = 0;
        }
    }

    // The one-pole's next sample towards `level`.
    float smoothVolume (float level, const SmoothingDecay& decay) noexcept
    {
        aimAt (level);

        if (stepSamples == 0)
            stepStart = smoothedVolume;

        smoothedVolume = stepLevel + (stepStart - stepLevel) * decay.after[++stepSamples];
        stepSamples &= 3;
        return smoothedVolume;
    }

    // Whether the one-pole rests at `level`: its step started where it stands, and every sample of
    // a step leaves it there. (A step's samples lie between its fourth and its start, so if the
    // fourth is the start, all are.)
    bool restsAt (float level, const SmoothingDecay& decay) const noexcept
    {
        const float start = stepSamples == 0 || level != stepLevel ? smoothedVolume : stepStart;
        return start == smoothedVolume && level + (start - level) * decay.after[4] == start;
    }

    // Moves a one-pole that rests at `level` on by `numSamples` samples, its steps as
    // smoothVolume would leave them.
    void holdAt (float level, int numSamples) noexcept
    {
        aimAt (level);
        stepStart = smoothedVolume;
        stepSamples = (stepSamples + numSamples) & 3;
    }

    // One sample at the timer's `phase` (which moves on), at volume `level` 0..15 while `active`.
    float clock (double& phase, double increment, float duty, float level, bool active, float smoothing) noexcept
    {
        if (! active && smoothedVolume <= 0.0f)
            return 0.0f;

        if (increment <= 0.0)
        {
            smoothedVolume = 0.0f;
            stepSamples = 0;
            return 0.0f;
        }

        const float shape = pulseShape (phase, increment, duty);
        smoothVolume (active ? level : 0.0f, SmoothingDecay (smoothing));

        if (! active && smoothedVolume < 0.02f)
        {
            smoothedVolume = 0.0f;
            stepSamples = 0;
        }

        return shape * smoothedVolume;
    }

    // `numSamples` samples of a sounding pulse (active, its increment above 0) through the pulse's
    // output law, at the volumes smoothVolumes gave the run, the same as clock and the law would
    // give them one by one; answers whether any sample before the law was not silence.
    //
    // Between the edges' rounding the shape is flat: the low part is silence and the high part is
    // the law of the volume alone, one value while the volume rests. Only the samples near an edge
    // are worked out one by one. The flat stretches keep `margin` (in cycles) clear of the
    // rounding, far more than the single precision of the rounding's tests can move an edge, so
    // that every sample comes out as clock's, bit for bit.
    static bool renderActive (double& phase, double increment, float duty, const float* volumes, float* out,
                              int numSamples) noexcept
    {
        if (numSamples <= 0)
            return false;

        uint32_t sounding = 0;
        double at = phase;

        // A duty outside 0..1 has no flat stretches, and a timer outside the cycle or moving a cycle
        // or more a sample can wrap more than once: then every sample is worked out as clock does.
        if (! (duty > 0.0f && duty < 1.0f && at >= 0.0 && at < 1.0 && increment < 1.0))
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = pulseShape (at, increment, duty) * volumes[i];
                out[i] = pulseLaw (x);
                sounding |= x != 0.0f ? 1u : 0u;
            }

            phase = at;
            return sounding != 0;
        }

        constexpr double margin = 1.0e-5;
        const double d = duty;
        const double highFrom = increment + margin, highTo = d - increment - margin;
        const double lowFrom = d + increment + margin, lowTo = 1.0 - increment - margin;
        const double perIncrement = 1.0 / increment;

        // On the grid, a stretch's increments (below two cycles together) and the phase they take
        // the timer to are exact, so they are added at once.
        const bool exactTimer = isOnTimerGrid (at) && isOnTimerGrid (increment);

        // The one-pole only ever moves towards its level, so a run whose ends agree rests throughout.
        const bool resting = volumes[0] == volumes[numSamples - 1];
        const float restingOutput = pulseLaw (volumes[0]);

        // The samples near an edge are gathered, their phases and volumes taken as the timer passes
        // them, and worked out together.
        EdgeSamples edges;
        edges.dt = static_cast<float> (increment);
        edges.perDt = 1.0f / edges.dt;
        edges.duty = duty;

        for (int i = 0; i < numSamples;)
        {
            double to;
            bool high;

            if (at >= highFrom && at <= highTo)
            {
                to = highTo;
                high = true;
            }
            else if (at >= lowFrom && at <= lowTo)
            {
                to = lowTo;
                high = false;
            }
            else
            {
                // Near an edge: the samples up to the next flat stretch's start (or one past it,
                // which is worked out the same), gathered without asking each where it lies. The
                // timer wraps once at most, as advanceTimer wraps it.
                const double next = at < highFrom ? highFrom : (at < lowFrom ? lowFrom : 1.0 + highFrom);
                const int end = i + static_cast<int> (std::min ((next - at) * perIncrement, static_cast<double> (numSamples - i - 1))) + 1;

                for (; i < end; ++i)
                {
                    edges.add (i, static_cast<float> (at), volumes[i]);
                    at += increment;
                    at -= at >= 1.0 ? 1.0 : 0.0;

                    if (edges.count == EdgeSamples::capacity)
                        sounding |= edges.render (out);
                }

                continue;
            }

            // The samples whose phase stays within the stretch; the timer never wraps within one.
            // (A count one too many by the reciprocal's rounding still keeps far inside the margin.)
            const int flat = static_cast<int> (std::min ((to - at) * perIncrement, static_cast<double> (numSamples - i - 1))) + 1;

            if (! high)
                std::fill (out + i, out + i + flat, 0.0f);
            else if (resting)
            {
                std::fill (out + i, out + i + flat, restingOutput);
                sounding |= volumes[0] != 0.0f ? 1u : 0u;
            }
            else
                sounding |= lawOfVolumes (volumes + i, out + i, flat);

            if (exactTimer)
                at += static_cast<double> (flat) * increment;
            else
                for (int k = 0; k < flat; ++k)
                    at += increment;

            i += flat;
        }

        sounding |= edges.render (out);
        phase = at;
        return sounding != 0;
    }

private:
    // Samples of a run near the pulse's edges, gathered to be worked out side by side: each one's
    // place in the run, its phase (within the cycle) and its volume.
    struct EdgeSamples
    {
        static constexpr int capacity = 32;

        float dt = 0.0f, perDt = 0.0f, duty = 0.0f;
        int count = 0;
        int32_t index[capacity];
        float phase[capacity], volume[capacity];

        void add (int i, float p, float v) noexcept
        {
            index[count] = i;
            phase[count] = p;
            volume[count] = v;
            ++count;
        }

        // Writes the gathered samples through the law into `out` and empties the list; answers 1
        // if any sample before the law was not silence.
        uint32_t render (float* out) noexcept
        {
            float y[capacity];
            uint32_t sounding = 0;

            for (int k = 0; k < count; ++k)
            {
                const float p = phase[k];
                const float x = pulseShapeAt (p, sinceFallingEdgeWithin (p - duty), dt, perDt, duty) * volume[k];
                const float law = pulseLaw.a * x / (pulseLaw.b + pulseLaw.c * x);
                const uint32_t keep = x > 0.0f ? 0xFFFFFFFFu : 0u;
                sounding |= x != 0.0f ? 1u : 0u;
                y[k] = std::bit_cast<float> (std::bit_cast<uint32_t> (law) & keep);
            }

            for (int k = 0; k < count; ++k)
                out[index[k]] = y[k];

            count = 0;
            return sounding;
        }
    };

    // The law at each of `n` volumes, as on the high part of the pulse; answers 1 if any volume is
    // not 0. Worked out for every sample and kept, by a mask, where the volume is above 0: a loop
    // without branches, which vectorises.
    static uint32_t lawOfVolumes (const float* volumes, float* out, int n) noexcept
    {
        uint32_t sounding = 0;

        for (int k = 0; k < n; ++k)
        {
            const float x = volumes[k];
            const float y = pulseLaw.a * x / (pulseLaw.b + pulseLaw.c * x);
            const uint32_t keep = x > 0.0f ? 0xFFFFFFFFu : 0u;
            sounding |= x != 0.0f ? 1u : 0u;
            out[k] = std::bit_cast<float> (std::bit_cast<uint32_t> (y) & keep);
        }

        return sounding;
    }
};

// The volumes of four sounding pulses over a run, smoothed towards their `levels` as their clocks
// would smooth them one by one: sample i of pulse c goes to volumes[c][i], and each pulse's
// one-pole moves on to the run's end. Once every pulse has finished the step it was in, the four
// pulses' steps are worked out side by side, four samples of each at a time; a run over which all
// four rest is filled at once.
template <int maxSamples>
void smoothVolumes (PulseChannel* const (&pulses)[4], const float (&levels)[4], float smoothing,
                    float (&volumes)[4][maxSamples], int numSamples) noexcept
{
    const SmoothingDecay decay (smoothing);
    bool resting = true;

    for (int c = 0; c < 4; ++c)
        resting = resting && pulses[c]->restsAt (levels[c], decay);

    if (resting)
    {
        for (int c = 0; c < 4; ++c)
        {
            std::fill (volumes[c], volumes[c] + numSamples, pulses[c]->smoothedVolume);
            pulses[c]->holdAt (levels[c], numSamples);
        }

        return;
    }

    // Each pulse up to the start of its next step, one sample at a time.
    int from[4];
    int steps = numSamples / 4;

    for (int c = 0; c < 4; ++c)
    {
        PulseChannel& pulse = *pulses[c];
        pulse.aimAt (levels[c]);
        int i = 0;

        while (i < numSamples && pulse.stepSamples != 0)
            volumes[c][i++] = pulse.smoothVolume (levels[c], decay);

        from[c] = i;
        steps = std::min (steps, (numSamples - i) / 4);
    }

    // Whole steps, the four pulses side by side, until all four rest: from there every sample of
    // every step stays where its pulse stands.
    float v[4], level[4];

    for (int c = 0; c < 4; ++c)
    {
        v[c] = pulses[c]->smoothedVolume;
        level[c] = levels[c];
    }

    int k = 0;
    bool settled = false;

#if defined(__SSE2__)
    // The four pulses' starts in the lanes of one register; each pulse's step is its level plus its
    // distance times the decays, the same sums as smoothVolume's.
    const __m128 decays = _mm_loadu_ps (decay.after + 1);
    const __m128 fourth = _mm_set1_ps (decay.after[4]);
    const __m128 target = _mm_loadu_ps (level);
    __m128 start = _mm_loadu_ps (v);

    const auto writeStep = [&decays, &target] (auto lane, float* out, __m128 distance) noexcept
    {
        constexpr int l = decltype (lane)::value;
        const __m128 at = _mm_shuffle_ps (target, target, _MM_SHUFFLE (l, l, l, l));
        const __m128 away = _mm_shuffle_ps (distance, distance, _MM_SHUFFLE (l, l, l, l));
        _mm_storeu_ps (out, _mm_add_ps (at, _mm_mul_ps (away, decays)));
    };

    for (; k < steps; ++k)
    {
        const __m128 distance = _mm_sub_ps (start, target);
        const __m128 next = _mm_add_ps (target, _mm_mul_ps (distance, fourth));

        if (_mm_movemask_ps (_mm_cmpneq_ps (next, start)) == 0)
        {
            settled = true;
            break;
        }

        writeStep (std::integral_constant<int, 0>(), volumes[0] + from[0] + 4 * k, distance);
        writeStep (std::integral_constant<int, 1>(), volumes[1] + from[1] + 4 * k, distance);
        writeStep (std::integral_constant<int, 2>(), volumes[2] + from[2] + 4 * k, distance);
        writeStep (std::integral_constant<int, 3>(), volumes[3] + from[3] + 4 * k, distance);
        start = next;
    }

    _mm_storeu_ps (v, start);
#else
    for (; k < steps; ++k)
    {
        float next[4];
        bool moving = false;

        for (int c = 0; c < 4; ++c)
        {
            next[c] = level[c] + (v[c] - level[c]) * decay.after[4];
            moving = moving || next[c] != v[c];
        }

        if (! moving)
        {
            settled = true;
            break;
        }

        for (int c = 0; c < 4; ++c)
        {
            float* const out = volumes[c] + from[c] + 4 * k;
            const float distance = v[c] - level[c];

            for (int j = 0; j < 4; ++j)
                out[j] = level[c] + distance * decay.after[j + 1];

            v[c] = next[c];
        }
    }
#endif

    // The rest of the run: held where the pulses rest, else one sample at a time.
    for (int c = 0; c < 4; ++c)
    {
        PulseChannel& pulse = *pulses[c];
        pulse.smoothedVolume = v[c];
        const int done = from[c] + 4 * k;

        if (settled)
        {
            std::fill (volumes[c] + done, volumes[c] + numSamples, v[c]);
            pulse.holdAt (levels[c], numSamples - done);
        }
        else
        {
            for (int i = done; i < numSamples; ++i)
                volumes[c][i] = pulse.smoothVolume (levels[c], decay);
        }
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
            runNoiseClock (clockPhase, lfsr, clocks, true, [&] (unsigned before, unsigned after, double left)
            {
                if (after == before)
                    return;

                const bool turnsOn = before != 0;
                steps.holdLevel (held, i, output);
                held = i;
                steps.addStep (i, turnsOn ? on : -on, static_cast<float> (left / clocks));
                output = turnsOn ? on : 0.0f;
            });
        }

        steps.holdLevel (held, n, output);
        steps.take (out, n);
    }
};
} // namespace plinkton::nes
