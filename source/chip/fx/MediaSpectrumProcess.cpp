// The media colouring's processing: the control step every 64 samples (fades, drifts, dropouts,
// glitches, sags, power cuts) and the per-sample path through the sections and the delay ring.

#include "chip/fx/MediaSpectrum.h"
#include "chip/fx/MediaSpectrumDetail.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plinkton
{
namespace
{
    using media_detail::Lanes;
    using media_detail::twoPi;

    // A section over one run: its coefficients spread over the lanes as the packed memory wants
    // them, (b1, b1, b2, b2) and (a1, a1, a2, a2), and the memory itself.
    struct WorkingSection
    {
        Lanes b0, b12, a12, memory;
    };

    // One section on one frame, both sides at once. `x` holds the frame twice; so does the result.
    // Lane by lane this is y = b0 x + z1, z1 = b1 x - a1 y + z2, z2 = b2 x - a2 y; the memory's
    // high half moved down adds z2 to the new z1 and nothing to the new z2.
    inline Lanes filterFrame (const Lanes& b0, const Lanes& b12, const Lanes& a12, Lanes& memory, Lanes x) noexcept
    {
        const Lanes y = (b0 * x + memory).lowTwice();
        memory = b12 * x - a12 * y + memory.highDown();
        return y;
    }

    // The sections standing (none being switched in or out) over a run, their number known here
    // so that their memories stay in registers from frame to frame.
    template <int count>
    void filterStanding (WorkingSection* sections, float* frames, int numFrames) noexcept
    {
        Lanes memory[count > 0 ? count : 1];

        for (int k = 0; k < count; ++k)
            memory[k] = sections[k].memory;

        for (int i = 0; i < numFrames; ++i)
        {
            Lanes x = Lanes::frameTwice (frames + 2 * i);

#pragma GCC unroll 8
            for (int k = 0; k < count; ++k)
                x = filterFrame (sections[k].b0, sections[k].b12, sections[k].a12, memory[k], x);

            x.storeFrame (frames + 2 * i);
        }

        for (int k = 0; k < count; ++k)
            sections[k].memory = memory[k];
    }

    // Moves a value towards its target by the share 1 - keep.
    inline void glideTowards (float& value, float target, float keep) noexcept
    {
        value += (1.0f - keep) * (target - value);
    }

    // The next value of the random source in [0, 1), by a 32-bit xorshift.
    inline double drawFrom (uint32_t& state) noexcept
    {
        uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        return static_cast<double> (x) * 0x1.0p-32;
    }

    // Counts a control step's 64 samples off an event countdown; true when it ran out.
    inline bool countDown (int32_t& countdown) noexcept
    {
        const bool due = countdown <= 64;
        countdown -= 64;
        return due;
    }
} // namespace

double MediaSpectrum::draw() noexcept
{
    return drawFrom (motion.noiseState);
}

int32_t MediaSpectrum::nextCountdown (float ratePerMinute) noexcept
{
    // A rate just above the threshold at a very high sample rate would not fit the counter.
    if (ratePerMinute > 0.01f)
        return static_cast<int32_t> (std::min (60.0 * sampleRate / ratePerMinute * (draw() + 0.5), 2.0e9));

    return static_cast<int32_t> (60.0 * sampleRate);
}

void MediaSpectrum::controlStep() noexcept
{
    const double sr = sampleRate;

    if (fadeSteps > 0)
    {
        designStale = true;

        if (--fadeSteps == 0)
        {
            currentIndex = targetIndex;
            currentProfile = kProfiles[targetIndex];
            takePassShapesOfProfile();
            wet = wetTarget;
            makeupGain = std::pow (10.0f, makeupDb[targetIndex] / 20.0f);
        }
        else
        {
            const MediaProfile& t = kProfiles[targetIndex];
            MediaProfile& c = currentProfile;
            const float o = 1.0f - blendKeep;

            // Corners glide in log frequency; a corner of 0 counts as 1 Hz.
            auto corner = [o] (float& value, float target)
            {
                const double from = std::log (std::max (value, 1.0f));
                const double to = std::log (std::max (target, 1.0f));
                value = static_cast<float> (std::exp (from + (to - from) * o));
            };

            auto linear = [o] (float& value, float target) { value = value + (target - value) * o; };

            corner (c.lowShelfHz, t.lowShelfHz);
            corner (c.highShelfHz, t.highShelfHz);
            corner (c.bellHz, t.bellHz);
            corner (c.highPassHz, t.highPassHz);
            corner (c.lowPassHz, t.lowPassHz);

            for (auto field : { &MediaProfile::lowShelfDb, &MediaProfile::highShelfDb, &MediaProfile::bellDb,
                                &MediaProfile::bellQ, &MediaProfile::wowDepth, &MediaProfile::wowRate,
                                &MediaProfile::flutterDepth, &MediaProfile::flutterRate, &MediaProfile::driftDepth,
                                &MediaProfile::drive, &MediaProfile::dropoutRate, &MediaProfile::dropoutMs,
                                &MediaProfile::glitchRate, &MediaProfile::glitchMs, &MediaProfile::jitterDepth,
                                &MediaProfile::sagDepth, &MediaProfile::powerCutRate, &MediaProfile::filterDrift })
                linear (c.*field, t.*field);

            c.highPassOrder = t.highPassOrder;
            c.lowPassOrder = t.lowPassOrder;
            highPassShape.glideTowards (PassShape::of (t.highPassOrder), o);
            lowPassShape.glideTowards (PassShape::of (t.lowPassOrder), o);

            const float fromDb = 20.0f * std::log10 (std::max (makeupGain, 1.0e-9f));
            makeupGain = std::pow (10.0f, (fromDb + (makeupDb[targetIndex] - fromDb) * o) / 20.0f);
            linear (wet, wetTarget);
        }
    }

    const MediaProfile& p = currentProfile;

    if (p.filterDrift > 0.0f && ++motion.filterDriftValue.counter >= static_cast<int32_t> (0.7 * sr))
    {
        motion.filterDriftValue.counter = 0;
        motion.filterDriftValue.target = static_cast<float> (2.0 * draw() - 1.0);
    }

    updateFilters();

    if (motion.dropoutRemaining <= 0 && countDown (dropoutCountdown))
    {
        if (p.dropoutRate > 0.01f)
        {
            const double u1 = draw();
            motion.dropoutRemaining = static_cast<int32_t> ((0.8 * u1 + 0.6) * p.dropoutMs * 0.001 * sr);
            const double u2 = draw();
            motion.dropoutTarget = static_cast<float> (std::pow (10.0, (-20.0 * u2 - 10.0) / 20.0));
        }

        dropoutCountdown = nextCountdown (p.dropoutRate);
    }

    if (countDown (glitchCountdown))
    {
        if (p.glitchRate > 0.01f)
        {
            glitchDepth = static_cast<float> ((0.8 * draw() + 0.6) * p.glitchMs);
            motion.glitchRamp = 0.0f;
            glitchRampStep = static_cast<float> (1.0 / (0.004 * sr));
        }

        glitchCountdown = nextCountdown (p.glitchRate);
    }

    if (motion.sagRemaining <= 0 && countDown (sagCountdown))
    {
        if (p.sagDepth > 0.01f)
        {
            motion.sagRemaining = static_cast<int32_t> ((0.8 * draw() + 0.4) * sr);
            motion.sagTarget = static_cast<float> (p.sagDepth * (0.5 * draw() + 0.5));
            sagCountdown = static_cast<int32_t> (15.0 * sr * (draw() + 0.5));
        }
        else
        {
            sagCountdown = static_cast<int32_t> (60.0 * sr);
        }
    }

    if (motion.powerCutPhase == 0 && countDown (powerCutCountdown))
    {
        if (p.powerCutRate > 0.01f)
        {
            motion.powerCutPhase = 1;
            motion.powerCutCounter = 0;
            powerCutLength = static_cast<int32_t> ((0.4 * draw() + 0.5) * sr);
            motion.droop = 0.0f;
        }

        powerCutCountdown = nextCountdown (p.powerCutRate);
    }

    // A pitch deviation of c cents is a delay swing of c x 0.0005777 / (2 pi rate) seconds.
    const double msUnit = 0.001 * sr;
    wowSwing = static_cast<float> (msUnit * p.wowDepth * 0.5777007 / (twoPi * std::max (p.wowRate, 0.05f)));
    flutterSwing = static_cast<float> (msUnit * p.flutterDepth * 0.5777007 / (twoPi * std::max (p.flutterRate, 0.5f)));
    driftSwing = static_cast<float> (msUnit * p.driftDepth * 0.5777007 / (twoPi * 0.15));
    wowIncrement = twoPi * p.wowRate / sr;
    flutterIncrement = twoPi * p.flutterRate / sr;

    // The drive's norm is worked out again only when the drive moves (during a fade).
    if (const float drive = std::max (p.drive, 1.0f); drive != driveGain)
    {
        driveGain = drive;
        driveNorm = 0.25f / std::tanh (0.25f * drive);
    }

    jitterAmount = p.jitterDepth;

    turnOscillators();
    listWorkingSections();
}

void MediaSpectrum::process (float* left, float* right, int numSamples) noexcept
{
    if (! prepared)
        return;

    // Decaying states (glitch offset, sag, filter memories in silence) would otherwise crawl
    // through denormal numbers, which cost many times a normal operation on the audio thread; the
    // same flushing wherever the colouring runs keeps playback and export alike.
    const juce::ScopedNoDenormals noDenormals;

    if (targetIndex == 0 && currentIndex == 0 && fadeSteps == 0)
    {
        // Bypassed: the delay lines keep recording, so that a fade-in starts from real signal.
        record (left, right, numSamples);
        return;
    }

    // A run's wet frames, with room for a frame past an odd count (the drive works on two).
    alignas (16) float wetFrames[2 * maxRun + 2];
    float levels[maxRun];

    for (int i = 0; i < numSamples;)
    {
        if (controlCounter == 0)
            controlStep();

        const int n = std::min (numSamples - i, maxRun - controlCounter);
        controlCounter = (controlCounter + n) & (maxRun - 1);

        // The modulated read needs each sample's own write position: the run starts at this one.
        const int32_t runStart = writeIndex, unwrittenBefore = unwrittenFrames;
        record (left + i, right + i, n);
        writeIndex = runStart;
        modulate (wetFrames, levels, n, unwrittenBefore);

        // The drive, two frames at a time.
        wetFrames[2 * n] = wetFrames[2 * n + 1] = 0.0f;
        const Lanes drive = Lanes::all (driveGain), norm = Lanes::all (driveNorm);

        for (int k = 0; k < 2 * n; k += 4)
            (media_detail::tanhOf (Lanes::load (wetFrames + k) * drive) * norm).store (wetFrames + k);

        filter (wetFrames, n);

        const float mix = wet;

        for (int k = 0; k < n; ++k)
        {
            const float inLeft = left[i + k], inRight = right[i + k];
            left[i + k] = inLeft + mix * (wetFrames[2 * k] * levels[k] - inLeft);
            right[i + k] = inRight + mix * (wetFrames[2 * k + 1] * levels[k] - inRight);
        }

        i += n;
    }
}

void MediaSpectrum::record (const float* left, const float* right, int numSamples) noexcept
{
    float* const frames = ring.data();

    for (int i = 0; i < numSamples; ++i)
    {
        float* const frame = frames + 2 * writeIndex;
        frame[0] = left[i];
        frame[1] = right[i];
        writeIndex = (writeIndex + 1) & ringMask;
    }

    // The frame past the end repeats the first.
    float* const guard = frames + 2 * (ringMask + 1);
    guard[0] = frames[0];
    guard[1] = frames[1];
    unwrittenFrames = std::max (0, unwrittenFrames - numSamples);
}

void MediaSpectrum::modulate (float* wetFrames, float* levels, int numSamples, int32_t unwrittenBefore) noexcept
{
    // Apart from the first pass round the line after a reset, no read needs the test.
    if (unwrittenBefore > 0)
        modulateRun<true> (wetFrames, levels, numSamples, unwrittenBefore);
    else
        modulateRun<false> (wetFrames, levels, numSamples, 0);
}

template <bool sinceReset>
void MediaSpectrum::modulateRun (float* wetFrames, float* levels, int numSamples, int32_t unwrittenBefore) noexcept
{
    const double sr = sampleRate;
    const double msUnit = 0.001 * sr;
    const double maxDelay = 0.79 * sr;
    const int32_t slowPeriod = 8192, driftPeriod = 4096;
    const int32_t powerCutOffLength = static_cast<int32_t> (0.25 * sr);
    const int32_t powerCutRecoveryLength = static_cast<int32_t> (0.12 * sr);
    const double baseDelay = baseDelayMs * msUnit;
    const float* const frames = ring.data();

    // What the control step set, held in locals.
    const float wowDepth = wowSwing, flutterDepth = flutterSwing, driftDepth = driftSwing;
    const double wowStep = wowIncrement, flutterStep = flutterIncrement;
    const double wowTurnS = wowTurnSin, wowTurnC = wowTurnCos;
    const double flutterTurnS = flutterTurnSin, flutterTurnC = flutterTurnCos;
    double wowS = wowSin, wowC = wowCos, flutterS = flutterSin, flutterC = flutterCos;
    const float jitter = jitterAmount, makeup = makeupGain;
    const float dropoutShare = dropoutKeep, glitchShare = glitchKeep, sagShare = sagKeep, noiseShare = noiseKeep;
    const float rampStep = glitchRampStep, glitchLength = glitchDepth;
    const int32_t powerCutDroopLength = powerCutLength;

    // What the samples move, in locals (see Motion).
    Motion m = motion;
    int32_t position = writeIndex;
    double wowAt = wowPhase, flutterAt = flutterPhase;

    for (int i = 0; i < numSamples; ++i)
    {
        if (++m.slowRandom.counter >= slowPeriod)
        {
            m.slowRandom.counter = 0;
            m.slowRandom.target = static_cast<float> (drawFrom (m.noiseState));
        }

        if (++m.driftRandom.counter >= driftPeriod)
        {
            m.driftRandom.counter = 0;
            m.driftRandom.target = static_cast<float> (2.0 * drawFrom (m.noiseState) - 1.0);
        }

        m.slowRandom.glide();
        m.driftRandom.glide();
        m.filterDriftValue.glide();

        if (m.dropoutRemaining > 0 && --m.dropoutRemaining == 0)
            m.dropoutTarget = 1.0f;

        glideTowards (m.dropoutLevel, m.dropoutTarget, dropoutShare);

        if (m.glitchRamp < 1.0f && rampStep > 0.0f)
        {
            m.glitchRamp = std::min (1.0f, m.glitchRamp + rampStep);
            m.glitchOffsetMs = -glitchLength * m.glitchRamp;
        }
        else
        {
            m.glitchOffsetMs *= glitchShare;
        }

        if (m.sagRemaining > 0 && --m.sagRemaining == 0)
            m.sagTarget = 0.0f;

        glideTowards (m.sag, m.sagTarget, sagShare);
        glideTowards (m.noise, static_cast<float> (2.0 * drawFrom (m.noiseState) - 1.0), noiseShare);

        float envelope = 1.0f;

        switch (m.powerCutPhase)
        {
            case 1:
            {
                const float x = static_cast<float> (m.powerCutCounter) / static_cast<float> (powerCutDroopLength);
                m.droop += x * x;
                envelope = 1.0f - 0.8f * x * x;

                if (++m.powerCutCounter >= powerCutDroopLength)
                {
                    m.powerCutPhase = 2;
                    m.powerCutCounter = 0;
                }
                break;
            }
            case 2:
                envelope = 0.0f;

                if (++m.powerCutCounter >= powerCutOffLength)
                {
                    m.powerCutPhase = 3;
                    m.powerCutCounter = 0;
                    m.droop = 0.0f;
                }
                break;
            case 3:
                envelope = std::min (1.0f, static_cast<float> (m.powerCutCounter / (0.12 * sr)));

                if (++m.powerCutCounter >= powerCutRecoveryLength)
                    m.powerCutPhase = 0;
                break;
            default:
                break;
        }

        double delay = wowS * wowDepth * (0.6 + 0.4 * m.slowRandom.value)
                       + flutterS * flutterDepth
                       + static_cast<double> (m.driftRandom.value) * driftDepth
                       + msUnit * (m.glitchOffsetMs + 6.0 * m.sag + 0.06 * jitter * m.noise)
                       + baseDelay
                       + m.droop;

        // The phases go on as they always did; the sines turn along with them.
        wowAt += wowStep;
        if (wowAt > twoPi)
            wowAt -= twoPi;

        flutterAt += flutterStep;
        if (flutterAt > twoPi)
            flutterAt -= twoPi;

        const double wowNext = wowS * wowTurnC + wowC * wowTurnS;
        wowC = wowC * wowTurnC - wowS * wowTurnS;
        wowS = wowNext;
        const double flutterNext = flutterS * flutterTurnC + flutterC * flutterTurnS;
        flutterC = flutterC * flutterTurnC - flutterS * flutterTurnS;
        flutterS = flutterNext;

        delay = std::min (delay, maxDelay);
        if (delay < 1.5)
            delay = 1.5;

        // This sample's input is in the line just before the write position.
        position = (position + 1) & ringMask;

        // floor() as an integer truncation moved down for negative positions: the same whole
        // part, without a library call.
        const double readPos = position - delay;
        auto whole = static_cast<int32_t> (readPos);
        whole -= readPos < static_cast<double> (whole) ? 1 : 0;
        const auto frac = static_cast<float> (readPos - static_cast<double> (whole));

        Lanes pair = Lanes::loadUnaligned (frames + 2 * (whole & ringMask));

        // Before the writes since a reset have gone once round the line (while this sample's own
        // position has not wrapped), a read before frame 0 reaches frames not written since: they
        // are silence. Frame 0, the later of the pair at -1, is this pass's.
        if constexpr (sinceReset)
            if (whole < 0 && i + 1 < unwrittenBefore)
                pair = whole == -1 ? Lanes::frameHigh (frames) : Lanes::zero();

        (pair + (pair.highTwice() - pair) * Lanes::all (frac)).storeFrame (wetFrames + 2 * i);

        levels[i] = makeup * m.dropoutLevel * (1.0f - 0.5f * m.sag) * (1.0f - 0.15f * jitter * std::abs (m.noise)) * envelope;
    }

    motion = m;
    writeIndex = position;
    wowPhase = wowAt;
    flutterPhase = flutterAt;
    wowSin = wowS;
    wowCos = wowC;
    flutterSin = flutterS;
    flutterCos = flutterC;
}

void MediaSpectrum::filter (float* wetFrames, int numSamples) noexcept
{
    WorkingSection working[7];
    const int count = numWorkingSections;

    for (int k = 0; k < count; ++k)
    {
        const Biquad& b = sections[workingSections[k]];
        const float b12[4] = { b.b1, b.b1, b.b2, b.b2 }, a12[4] = { b.a1, b.a1, b.a2, b.a2 };
        working[k] = { Lanes::all (b.b0), Lanes::loadUnaligned (b12), Lanes::loadUnaligned (a12), Lanes::load (b.memory) };
    }

    if (passesMoving)
    {
        // A fade switches a high- or low-pass section in or out: each section's output is
        // crossfaded with its input by its presence, which moves sample by sample.
        float presence[7], presenceStep[7];

        for (int k = 0; k < count; ++k)
        {
            presence[k] = sections[workingSections[k]].presence;
            presenceStep[k] = sections[workingSections[k]].presenceStep;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            Lanes x = Lanes::frameTwice (wetFrames + 2 * i);

            for (int k = 0; k < count; ++k)
            {
                auto& s = working[k];
                const Lanes y = filterFrame (s.b0, s.b12, s.a12, s.memory, x);
                x = presence[k] >= 1.0f ? y : x + Lanes::all (presence[k]) * (y - x);
                presence[k] += presenceStep[k];
            }

            x.storeFrame (wetFrames + 2 * i);
        }

        for (int k = 0; k < count; ++k)
            sections[workingSections[k]].presence = presence[k];
    }
    else
    {
        switch (count)
        {
            case 0: break;
            case 1: filterStanding<1> (working, wetFrames, numSamples); break;
            case 2: filterStanding<2> (working, wetFrames, numSamples); break;
            case 3: filterStanding<3> (working, wetFrames, numSamples); break;
            case 4: filterStanding<4> (working, wetFrames, numSamples); break;
            case 5: filterStanding<5> (working, wetFrames, numSamples); break;
            case 6: filterStanding<6> (working, wetFrames, numSamples); break;
            default: filterStanding<7> (working, wetFrames, numSamples); break;
        }
    }

    for (int k = 0; k < count; ++k)
        working[k].memory.store (sections[workingSections[k]].memory);
}
} // namespace plinkton
