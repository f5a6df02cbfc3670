#include "chip/fx/MediaSpectrum.h"

#include "chip/AudioFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace plinkton
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925;

    // One biquad section's coefficients, normalised by a0.
    struct Design
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    Design normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    }

    // The shelves with a slope of 1 (Q 0.7071), after the usual cookbook formulas.
    Design shelf (bool high, double f, double db, double sampleRate) noexcept
    {
        const double w = twoPi * f / sampleRate;
        const double c = std::cos (w);
        const double a = std::pow (10.0, db / 40.0);
        const double t = std::sqrt (a) * std::sin (w) / 0.7071; // 2 sqrt(A) alpha

        if (high)
            return normalised (a * ((a + 1.0) + (a - 1.0) * c + t), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                               a * ((a + 1.0) + (a - 1.0) * c - t), (a + 1.0) - (a - 1.0) * c + t,
                               2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - t);

        return normalised (a * ((a + 1.0) - (a - 1.0) * c + t), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                           a * ((a + 1.0) - (a - 1.0) * c - t), (a + 1.0) + (a - 1.0) * c + t,
                           -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - t);
    }

    Design bell (double f, double db, double q, double sampleRate) noexcept
    {
        const double w = twoPi * f / sampleRate;
        const double c = std::cos (w);
        const double a = std::pow (10.0, db / 40.0);
        const double alpha = std::sin (w) / (2.0 * q);
        return normalised (1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
    }

    // A second-order high- or low-pass whose alpha is sin w / divisor (divisor = 2Q).
    Design pass (bool high, double f, double divisor, double sampleRate) noexcept
    {
        const double w = twoPi * f / sampleRate;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / divisor;
        const double edge = high ? (1.0 + c) : (1.0 - c);
        return normalised (edge / 2.0, high ? -edge : edge, edge / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    // The seven sections of a profile in processing order (high-pass 1 and 2, low shelf, bell, high
    // shelf, low-pass 1 and 2), for the given bell, high-pass and low-pass corners and the shapes of
    // the two passes (a MediaSpectrum::PassShape each). Every corner is kept at or below 0.45 times
    // the rate: a cookbook section designed above the Nyquist frequency has its poles outside the
    // unit circle.
    template <typename Shape>
    void designSections (Design (&out)[7], const MediaProfile& p, double sampleRate, double bellHz, double highPassHz,
                         double lowPassHz, const Shape& highPassShape, const Shape& lowPassShape) noexcept
    {
        const double limit = 0.45 * sampleRate;
        auto corner = [limit] (double f) { return std::min (f, limit); };

        for (auto& d : out)
            d = Design {};

        auto passPair = [&] (Design& first, Design& second, bool high, double f, const Shape& shape)
        {
            if (shape.firstPresence > 0.0f)
                first = pass (high, corner (f), shape.firstDivisor, sampleRate);

            if (shape.secondPresence > 0.0f)
                second = pass (high, corner (f), 2.6132, sampleRate);
        };

        passPair (out[0], out[1], true, highPassHz, highPassShape);
        out[2] = shelf (false, corner (p.lowShelfHz), p.lowShelfDb, sampleRate);
        out[3] = bell (corner (bellHz), p.bellDb, p.bellQ, sampleRate);
        out[4] = shelf (true, corner (p.highShelfHz), p.highShelfDb, sampleRate);
        passPair (out[5], out[6], false, lowPassHz, lowPassShape);
    }

    double magnitude (const Design& d, double w) noexcept
    {
        const std::complex<double> z1 = std::polar (1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        return std::abs ((d.b0 + d.b1 * z1 + d.b2 * z2) / (1.0 + d.a1 * z1 + d.a2 * z2));
    }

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

    float keepFactor (double seconds, double sampleRate) noexcept
    {
        return static_cast<float> (std::exp (-1.0 / (seconds * sampleRate)));
    }
} // namespace

MediaSpectrum::PassShape MediaSpectrum::PassShape::of (int32_t order) noexcept
{
    // Below 2 off, 2 or 3 one section, 4 or more a Butterworth pair.
    PassShape shape;
    shape.firstPresence = order >= 2 ? 1.0f : 0.0f;
    shape.secondPresence = order >= 4 ? 1.0f : 0.0f;
    shape.firstDivisor = order >= 4 ? 1.0824 : 1.4142;
    return shape;
}

void MediaSpectrum::PassShape::glideTowards (const PassShape& target, float share) noexcept
{
    // A first section that is not switched in at all takes its new shape at once.
    firstDivisor = firstPresence > 0.0f ? firstDivisor + (target.firstDivisor - firstDivisor) * share : target.firstDivisor;
    firstPresence += (target.firstPresence - firstPresence) * share;
    secondPresence += (target.secondPresence - secondPresence) * share;
}

void MediaSpectrum::takePassShapesOfProfile() noexcept
{
    highPassShape = PassShape::of (currentProfile.highPassOrder);
    lowPassShape = PassShape::of (currentProfile.lowPassOrder);
}

void MediaSpectrum::prepare (double newSampleRate)
{
    sampleRate = AudioFormat::validRate (newSampleRate);

    size_t ringSize = 1;
    while (ringSize < static_cast<size_t> (0.8 * sampleRate) + 8)
        ringSize <<= 1;

    ringLeft.assign (ringSize, 0.0f);
    ringRight.assign (ringSize, 0.0f);
    ringMask = static_cast<int32_t> (ringSize - 1);
    writeIndex = 0;

    blendKeep = static_cast<float> (std::exp (-64.0 / (0.06 * sampleRate)));
    slowRandom.keep = keepFactor (0.6, sampleRate);
    driftRandom.keep = keepFactor (0.35, sampleRate);
    filterDriftValue.keep = keepFactor (0.5, sampleRate);
    noiseKeep = static_cast<float> (std::exp (-twoPi * 180.0 / sampleRate));
    dropoutKeep = keepFactor (0.004, sampleRate);
    sagKeep = keepFactor (0.25, sampleRate);
    glitchKeep = keepFactor (0.08, sampleRate);

    // The make-up is the inverse of the mean power response over 48 log-spaced points from 80 Hz
    // to 6 kHz.
    for (int p = 0; p < numProfiles; ++p)
    {
        double power = 0.0;

        for (int i = 0; i < 48; ++i)
            power += std::pow (10.0, responseDb (kProfiles[p], 80.0 * std::pow (75.0, i / 47.0)) / 10.0);

        makeupDb[p] = static_cast<float> (-10.0 * std::log10 (std::max (1.0e-9, power / 48.0)));
    }

    prepared = true;
    reset();
}

void MediaSpectrum::reset() noexcept
{
    std::fill (ringLeft.begin(), ringLeft.end(), 0.0f);
    std::fill (ringRight.begin(), ringRight.end(), 0.0f);
    writeIndex = 0;

    for (auto& section : sections)
        section.clear();

    wowPhase = flutterPhase = 0.0;

    for (auto* r : { &slowRandom, &driftRandom, &filterDriftValue })
    {
        r->value = r->target = 0.0f;
        r->counter = 0;
    }

    noise = 0.0f;
    glitchOffsetMs = glitchRamp = glitchRampStep = glitchDepth = 0.0f;
    sag = sagTarget = 0.0f;
    sagRemaining = 0;
    dropoutRemaining = 0;
    powerCutPhase = powerCutCounter = powerCutLength = 0;
    droop = 0.0f;

    dropoutLevel = dropoutTarget = 1.0f;
    dropoutCountdown = static_cast<int32_t> (2.0 * sampleRate);
    glitchCountdown = static_cast<int32_t> (3.0 * sampleRate);
    sagCountdown = static_cast<int32_t> (4.0 * sampleRate);
    powerCutCountdown = static_cast<int32_t> (6.0 * sampleRate);

    noiseState = 0x2545F491u;

    currentIndex = targetIndex;
    fadeSteps = 0;
    controlCounter = 0;
    currentProfile = kProfiles[targetIndex];
    takePassShapesOfProfile();
    wet = wetTarget = targetIndex > 0 ? 1.0f : 0.0f;
    makeupGain = std::pow (10.0f, makeupDb[targetIndex] / 20.0f);
    updateFilters();
}

void MediaSpectrum::setTarget (int index) noexcept
{
    index = std::clamp (index, 0, numProfiles - 1);

    if (index == targetIndex)
        return;

    targetIndex = index;
    wetTarget = index > 0 ? 1.0f : 0.0f;
    fadeSteps = static_cast<int32_t> (std::ceil (0.5 * sampleRate / 64.0));
}

double MediaSpectrum::responseDb (const MediaProfile& profile, double frequencyHz) const noexcept
{
    Design designs[7];
    designSections (designs, profile, sampleRate, profile.bellHz, profile.highPassHz,
                    std::min (static_cast<double> (profile.lowPassHz), 0.45 * sampleRate),
                    PassShape::of (profile.highPassOrder), PassShape::of (profile.lowPassOrder));

    const double w = twoPi * frequencyHz / sampleRate;
    double db = 0.0;

    for (const auto& d : designs)
        db += 20.0 * std::log10 (std::max (magnitude (d, w), 1.0e-9));

    return db;
}

void MediaSpectrum::updateFilters() noexcept
{
    const MediaProfile& p = currentProfile;
    const double drift = static_cast<double> (filterDriftValue.value) * p.filterDrift;

    const double bellHz = p.bellHz * std::pow (2.0, 0.5 * drift);
    const double highPassHz = std::max (static_cast<double> (p.highPassHz), 10.0);
    const double lowPassHz = std::max (std::min (p.lowPassHz * std::pow (2.0, 1.5 * drift), 0.45 * sampleRate), 200.0);

    Design designs[7];
    designSections (designs, p, sampleRate, bellHz, highPassHz, lowPassHz, highPassShape, lowPassShape);

    for (int i = 0; i < 7; ++i)
    {
        sections[i].b0 = static_cast<float> (designs[i].b0);
        sections[i].b1 = static_cast<float> (designs[i].b1);
        sections[i].b2 = static_cast<float> (designs[i].b2);
        sections[i].a1 = static_cast<float> (designs[i].a1);
        sections[i].a2 = static_cast<float> (designs[i].a2);
    }

    aimPassPresence();
}

void MediaSpectrum::aimPassPresence() noexcept
{
    const std::pair<Biquad*, float> passes[] = { { &sections[0], highPassShape.firstPresence },
                                                 { &sections[1], highPassShape.secondPresence },
                                                 { &sections[5], lowPassShape.firstPresence },
                                                 { &sections[6], lowPassShape.secondPresence } };
    passesMoving = false;

    for (const auto& [section, presence] : passes)
    {
        if (fadeSteps > 0)
        {
            section->presenceStep = (presence - section->presence) / 64.0f;
        }
        else
        {
            // Outside a fade a section is wholly in or out; one just switched out forgets its state,
            // which a pass-through would otherwise let out.
            section->presence = presence;
            section->presenceStep = 0.0f;

            if (presence <= 0.0f)
                section->clear();
        }

        passesMoving = passesMoving || section->presenceStep != 0.0f || (section->presence > 0.0f && section->presence < 1.0f);
    }
}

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

    for (int i = 0; i < numSamples; ++i)
    {
        if (controlCounter == 0)
            controlStep();

        controlCounter = (controlCounter + 1) & 63;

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

        double delay = std::sin (wowPhase) * wowSwing * (0.6 + 0.4 * slowRandom.value)
                       + std::sin (flutterPhase) * flutterSwing
                       + static_cast<double> (driftRandom.value) * driftSwing
                       + msUnit * (glitchOffsetMs + 6.0 * sag + 0.06 * jitterAmount * noise)
                       + baseDelayMs * msUnit
                       + droop;

        wowPhase += wowIncrement;
        if (wowPhase > twoPi)
            wowPhase -= twoPi;

        flutterPhase += flutterIncrement;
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

        yl = fastTanh (yl * driveGain) * driveNorm;
        yr = fastTanh (yr * driveGain) * driveNorm;

        if (passesMoving)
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

        const float level = makeupGain * dropoutLevel * (1.0f - 0.5f * sag)
                            * (1.0f - 0.15f * jitterAmount * std::abs (noise)) * envelope;

        left[i] = inLeft + wet * (yl * level - inLeft);
        right[i] = inRight + wet * (yr * level - inRight);
    }
}
} // namespace plinkton
