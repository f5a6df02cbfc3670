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
    using media_detail::twoPi;

    // tanh by way of one double-precision exponential, which is much cheaper per sample than the
    // library's single-precision tanh and still exact to float precision near zero. Beyond +-20 the
    // result is +-1 in float anyway.
    inline float fastTanh (float x) noexcept
    {
        const double e = std::exp (2.0 * std::clamp (static_cast<double> (x), -20.0, 20.0));
        return static_cast<float> ((e - 1.0) / (e + 1.0));
    }

    // Moves a value towards its target by the share 1 - keep.
    inline void glideTowards (float& value, float target, float keep) noexcept
    {
        value += (1.0f - keep) * (target - value);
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
    uint32_t x = noiseState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noiseState = x;
    return static_cast<double> (x) * 0x1.0p-32;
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

    if (p.filterDrift > 0.0f && ++filterDriftValue.counter >= static_cast<int32_t> (0.7 * sr))
    {
        filterDriftValue.counter = 0;
        filterDriftValue.target = static_cast<float> (2.0 * draw() - 1.0);
    }

    updateFilters();

    if (dropoutRemaining <= 0 && countDown (dropoutCountdown))
    {
        if (p.dropoutRate > 0.01f)
        {
            const double u1 = draw();
            dropoutRemaining = static_cast<int32_t> ((0.8 * u1 + 0.6) * p.dropoutMs * 0.001 * sr);
            const double u2 = draw();
            dropoutTarget = static_cast<float> (std::pow (10.0, (-20.0 * u2 - 10.0) / 20.0));
        }

        dropoutCountdown = nextCountdown (p.dropoutRate);
    }

    if (countDown (glitchCountdown))
    {
        if (p.glitchRate > 0.01f)
        {
            glitchDepth = static_cast<float> ((0.8 * draw() + 0.6) * p.glitchMs);
            glitchRamp = 0.0f;
            glitchRampStep = static_cast<float> (1.0 / (0.004 * sr));
        }

        glitchCountdown = nextCountdown (p.glitchRate);
    }

    if (sagRemaining <= 0 && countDown (sagCountdown))
    {
        if (p.sagDepth > 0.01f)
        {
            sagRemaining = static_cast<int32_t> ((0.8 * draw() + 0.4) * sr);
            sagTarget = static_cast<float> (p.sagDepth * (0.5 * draw() + 0.5));
            sagCountdown = static_cast<int32_t> (15.0 * sr * (draw() + 0.5));
        }
        else
        {
            sagCountdown = static_cast<int32_t> (60.0 * sr);
        }
    }

    if (powerCutPhase == 0 && countDown (powerCutCountdown))
    {
        if (p.powerCutRate > 0.01f)
        {
            powerCutPhase = 1;
            powerCutCounter = 0;
            powerCutLength = static_cast<int32_t> ((0.4 * draw() + 0.5) * sr);
            droop = 0.0f;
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
    driveGain = std::max (p.drive, 1.0f);
    driveNorm = 0.25f / std::tanh (0.25f * driveGain);
    jitterAmount = p.jitterDepth;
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
        for (int i = 0; i < numSamples; ++i)
        {
            ringLeft[static_cast<size_t> (writeIndex)] = left[i];
            ringRight[static_cast<size_t> (writeIndex)] = right[i];
            writeIndex = (writeIndex + 1) & ringMask;
        }

        return;
    }

    const double sr = sampleRate;
    const double msUnit = 0.001 * sr;
    const double maxDelay = 0.79 * sr;
    const int32_t slowPeriod = 8192, driftPeriod = 4096;
    const int32_t powerCutOffLength = static_cast<int32_t> (0.25 * sr);
    const int32_t powerCutRecoveryLength = static_cast<int32_t> (0.12 * sr);
    const double baseDelay = baseDelayMs * msUnit;

    for (int i = 0; i < numSamples;)
    {
        if (controlCounter == 0)
            controlStep();

        // The samples up to the next control step, with what the step set held in locals: the
        // stores into the ring and the block would otherwise make every sample load them again.
        const int runEnd = i + std::min (numSamples - i, 64 - controlCounter);
        controlCounter = (controlCounter + (runEnd - i)) & 63;

        const float wowDepth = wowSwing, flutterDepth = flutterSwing, driftDepth = driftSwing;
        const double wowStep = wowIncrement, flutterStep = flutterIncrement;
        const float drive = driveGain, norm = driveNorm, jitter = jitterAmount;
        const float makeup = makeupGain, mix = wet;
        const bool moving = passesMoving;

        for (; i < runEnd; ++i)
        {
            if (++slowRandom.counter >= slowPeriod)
            {
                slowRandom.counter = 0;
                slowRandom.target = static_cast<float> (draw());
            }

            if (++driftRandom.counter >= driftPeriod)
            {
                driftRandom.counter = 0;
                driftRandom.target = static_cast<float> (2.0 * draw() - 1.0);
            }

            slowRandom.glide();
            driftRandom.glide();
            filterDriftValue.glide();

            if (dropoutRemaining > 0 && --dropoutRemaining == 0)
                dropoutTarget = 1.0f;

            glideTowards (dropoutLevel, dropoutTarget, dropoutKeep);

            if (glitchRamp < 1.0f && glitchRampStep > 0.0f)
            {
                glitchRamp = std::min (1.0f, glitchRamp + glitchRampStep);
                glitchOffsetMs = -glitchDepth * glitchRamp;
            }
            else
            {
                glitchOffsetMs *= glitchKeep;
            }

            if (sagRemaining > 0 && --sagRemaining == 0)
                sagTarget = 0.0f;

            glideTowards (sag, sagTarget, sagKeep);
            glideTowards (noise, static_cast<float> (2.0 * draw() - 1.0), noiseKeep);

            float envelope = 1.0f;

            switch (powerCutPhase)
            {
                case 1:
                {
                    const float x = static_cast<float> (powerCutCounter) / static_cast<float> (powerCutLength);
                    droop += x * x;
                    envelope = 1.0f - 0.8f * x * x;

                    if (++powerCutCounter >= powerCutLength)
                    {
                        powerCutPhase = 2;
                        powerCutCounter = 0;
                    }
                    break;
                }
                case 2:
                    envelope = 0.0f;

                    if (++powerCutCounter >= powerCutOffLength)
                    {
                        powerCutPhase = 3;
                        powerCutCounter = 0;
                        droop = 0.0f;
                    }
                    break;
                case 3:
                    envelope = std::min (1.0f, static_cast<float> (powerCutCounter / (0.12 * sr)));

                    if (++powerCutCounter >= powerCutRecoveryLength)
                        powerCutPhase = 0;
                    break;
                default:
                    break;
            }

            double delay = std::sin (wowPhase) * wowDepth * (0.6 + 0.4 * slowRandom.value)
                           + std::sin (flutterPhase) * flutterDepth
                           + static_cast<double> (driftRandom.value) * driftDepth
                           + msUnit * (glitchOffsetMs + 6.0 * sag + 0.06 * jitter * noise)
                           + baseDelay
                           + droop;

            wowPhase += wowStep;
            if (wowPhase > twoPi)
                wowPhase -= twoPi;

            flutterPhase += flutterStep;
            if (flutterPhase > twoPi)
                flutterPhase -= twoPi;

            delay = std::min (delay, maxDelay);
            if (delay < 1.5)
                delay = 1.5;

            const float inLeft = left[i];
            const float inRight = right[i];
            ringLeft[static_cast<size_t> (writeIndex)] = inLeft;
            ringRight[static_cast<size_t> (writeIndex)] = inRight;
            writeIndex = (writeIndex + 1) & ringMask;

            const double readPos = writeIndex - delay;
            const double whole = std::floor (readPos);
            const auto frac = static_cast<float> (readPos - whole);
            const auto i0 = static_cast<size_t> (static_cast<int32_t> (whole) & ringMask);
            const auto i1 = static_cast<size_t> ((static_cast<int32_t> (whole) + 1) & ringMask);

            float yl = ringLeft[i0] + (ringLeft[i1] - ringLeft[i0]) * frac;
            float yr = ringRight[i0] + (ringRight[i1] - ringRight[i0]) * frac;

            yl = fastTanh (yl * drive) * norm;
            yr = fastTanh (yr * drive) * norm;

            if (moving)
            {
                for (auto& section : sections)
                {
                    yl = section.processPartly (yl, 0);
                    yr = section.processPartly (yr, 1);
                    section.presence += section.presenceStep;
                }
            }
            else
            {
                for (auto& section : sections)
                {
                    yl = section.process (yl, 0);
                    yr = section.process (yr, 1);
                }
            }

            const float level = makeup * dropoutLevel * (1.0f - 0.5f * sag)
                                * (1.0f - 0.15f * jitter * std::abs (noise)) * envelope;

            left[i] = inLeft + mix * (yl * level - inLeft);
            right[i] = inRight + mix * (yr * level - inRight);
        }
    }
}
} // namespace plinkton
