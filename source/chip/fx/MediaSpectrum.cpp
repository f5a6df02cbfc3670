// The media colouring's setup: the filter design of its seven sections, the make-up of every
// profile, reset and the choice of profile. The per-sample processing is in MediaSpectrumProcess.cpp.

#include "chip/fx/MediaSpectrum.h"

#include "chip/AudioFormat.h"
#include "chip/fx/MediaSpectrumDetail.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace plinkton
{
namespace
{
    using media_detail::twoPi;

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

    // A second-order high- or low-pass whose alpha is sin w / divisor (divisor = 2Q), for c = cos w
    // and s = sin w.
    Design pass (bool high, double c, double s, double divisor) noexcept
    {
        const double alpha = s / divisor;
        const double edge = high ? (1.0 + c) : (1.0 - c);
        return normalised (edge / 2.0, high ? -edge : edge, edge / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    // The seven sections of a profile in processing order (high-pass 1 and 2, low shelf, bell, high
    // shelf, low-pass 1 and 2), for the given bell, high-pass and low-pass corners and the shapes of
    // the two passes (a MediaSpectrum::PassShape each). Every corner is kept at or below 0.45 times
    // the rate: a cookbook section designed above the Nyquist frequency has its poles outside the
    // unit circle. The sections split in two groups: those the filter drift moves (the bell and
    // the low-pass, designed by designDrifting) and the others (designFixed).
    inline double cornerBelowNyquist (double f, double sampleRate) noexcept { return std::min (f, 0.45 * sampleRate); }

    template <typename Shape>
    void designPassPair (Design& first, Design& second, bool high, double f, const Shape& shape, double sampleRate) noexcept
    {
        first = second = Design {};

        if (shape.firstPresence <= 0.0f && shape.secondPresence <= 0.0f)
            return;

        // Both sections share their corner.
        const double w = twoPi * cornerBelowNyquist (f, sampleRate) / sampleRate;
        const double c = std::cos (w), s = std::sin (w);

        if (shape.firstPresence > 0.0f)
            first = pass (high, c, s, shape.firstDivisor);

        if (shape.secondPresence > 0.0f)
            second = pass (high, c, s, 2.6132);
    }

    template <typename Shape>
    void designFixed (Design (&out)[7], const MediaProfile& p, double sampleRate, double highPassHz,
                      const Shape& highPassShape) noexcept
    {
        designPassPair (out[0], out[1], true, highPassHz, highPassShape, sampleRate);
        out[2] = shelf (false, cornerBelowNyquist (p.lowShelfHz, sampleRate), p.lowShelfDb, sampleRate);
        out[4] = shelf (true, cornerBelowNyquist (p.highShelfHz, sampleRate), p.highShelfDb, sampleRate);
    }

    template <typename Shape>
    void designDrifting (Design (&out)[7], const MediaProfile& p, double sampleRate, double bellHz, double lowPassHz,
                         const Shape& lowPassShape) noexcept
    {
        out[3] = bell (cornerBelowNyquist (bellHz, sampleRate), p.bellDb, p.bellQ, sampleRate);
        designPassPair (out[5], out[6], false, lowPassHz, lowPassShape, sampleRate);
    }

    double magnitude (const Design& d, double w) noexcept
    {
        const std::complex<double> z1 = std::polar (1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        return std::abs ((d.b0 + d.b1 * z1 + d.b2 * z2) / (1.0 + d.a1 * z1 + d.a2 * z2));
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

    // A run's input goes into the line before the run reads from it: the line holds a run more
    // than the longest delay (0.79 s and the interpolation's frames) needs.
    size_t ringSize = 1;
    while (ringSize < static_cast<size_t> (0.8 * sampleRate) + 8 + maxRun)
        ringSize <<= 1;

    ring.assign (2 * (ringSize + 1), 0.0f);
    ringMask = static_cast<int32_t> (ringSize - 1);
    writeIndex = 0;

    blendKeep = static_cast<float> (std::exp (-64.0 / (0.06 * sampleRate)));
    motion.slowRandom.keep = keepFactor (0.6, sampleRate);
    motion.driftRandom.keep = keepFactor (0.35, sampleRate);
    motion.filterDriftValue.keep = keepFactor (0.5, sampleRate);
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
    // The line is left as it is: what it holds from before reads as silence (see unwrittenFrames).
    writeIndex = 0;
    unwrittenFrames = ringMask + 1;

    for (auto& section : sections)
        section.clear();

    wowPhase = flutterPhase = 0.0;
    wowSin = flutterSin = wowTurnSin = flutterTurnSin = 0.0;
    wowCos = flutterCos = wowTurnCos = flutterTurnCos = 1.0;
    wowTurned = flutterTurned = 0.0;
    turnsSinceSeed = 0;

    for (auto* r : { &motion.slowRandom, &motion.driftRandom, &motion.filterDriftValue })
    {
        r->value = r->target = 0.0f;
        r->counter = 0;
    }

    motion.noise = 0.0f;
    motion.glitchOffsetMs = motion.glitchRamp = glitchRampStep = glitchDepth = 0.0f;
    motion.sag = motion.sagTarget = 0.0f;
    motion.sagRemaining = 0;
    motion.dropoutRemaining = 0;
    motion.powerCutPhase = motion.powerCutCounter = powerCutLength = 0;
    motion.droop = 0.0f;

    motion.dropoutLevel = motion.dropoutTarget = 1.0f;
    dropoutCountdown = static_cast<int32_t> (2.0 * sampleRate);
    glitchCountdown = static_cast<int32_t> (3.0 * sampleRate);
    sagCountdown = static_cast<int32_t> (4.0 * sampleRate);
    powerCutCountdown = static_cast<int32_t> (6.0 * sampleRate);

    motion.noiseState = 0x2545F491u;

    currentIndex = targetIndex;
    fadeSteps = 0;
    controlCounter = 0;
    currentProfile = kProfiles[targetIndex];
    takePassShapesOfProfile();
    wet = wetTarget = targetIndex > 0 ? 1.0f : 0.0f;
    makeupGain = std::pow (10.0f, makeupDb[targetIndex] / 20.0f);
    designStale = true;
    updateFilters();
    listWorkingSections();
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
    designFixed (designs, profile, sampleRate, profile.highPassHz, PassShape::of (profile.highPassOrder));
    designDrifting (designs, profile, sampleRate, profile.bellHz,
                    std::min (static_cast<double> (profile.lowPassHz), 0.45 * sampleRate),
                    PassShape::of (profile.lowPassOrder));

    const double w = twoPi * frequencyHz / sampleRate;
    double db = 0.0;

    for (const auto& d : designs)
        db += 20.0 * std::log10 (std::max (magnitude (d, w), 1.0e-9));

    return db;
}

void MediaSpectrum::updateFilters() noexcept
{
    const MediaProfile& p = currentProfile;
    const double drift = static_cast<double> (motion.filterDriftValue.value) * p.filterDrift;

    if (! designStale && drift == designedDrift)
    {
        aimPassPresence();
        return;
    }

    // The drift alone moves only the bell and the low-pass; the other sections stay as designed.
    const bool all = designStale;
    designStale = false;
    designedDrift = drift;

    Design designs[7];

    if (all)
        designFixed (designs, p, sampleRate, std::max (static_cast<double> (p.highPassHz), 10.0), highPassShape);

    const double bellHz = p.bellHz * std::pow (2.0, 0.5 * drift);
    const double lowPassHz = std::max (std::min (p.lowPassHz * std::pow (2.0, 1.5 * drift), 0.45 * sampleRate), 200.0);
    designDrifting (designs, p, sampleRate, bellHz, lowPassHz, lowPassShape);

    for (int i : { 0, 1, 2, 3, 4, 5, 6 })
    {
        if (! all && i != 3 && i != 5 && i != 6)
            continue;

        sections[i].b0 = static_cast<float> (designs[i].b0);
        sections[i].b1 = static_cast<float> (designs[i].b1);
        sections[i].b2 = static_cast<float> (designs[i].b2);
        sections[i].a1 = static_cast<float> (designs[i].a1);
        sections[i].a2 = static_cast<float> (designs[i].a2);
    }

    aimPassPresence();
}

void MediaSpectrum::listWorkingSections() noexcept
{
    numWorkingSections = 0;

    for (int32_t i = 0; i < 7; ++i)
        if (! sections[i].passesThrough())
            workingSections[numWorkingSections++] = i;
}

void MediaSpectrum::turnOscillators() noexcept
{
    // The rotations are taken again only when an increment moves (during a fade).
    if (wowIncrement != wowTurned)
    {
        wowTurned = wowIncrement;
        wowTurnSin = std::sin (wowIncrement);
        wowTurnCos = std::cos (wowIncrement);
    }

    if (flutterIncrement != flutterTurned)
    {
        flutterTurned = flutterIncrement;
        flutterTurnSin = std::sin (flutterIncrement);
        flutterTurnCos = std::cos (flutterIncrement);
    }

    // The turned sines are taken anew from their phases every sixteenth step (1024 samples),
    // before the rounding of the rotations has grown past about 1e-13.
    if ((++turnsSinceSeed & 15) == 1)
    {
        wowSin = std::sin (wowPhase);
        wowCos = std::cos (wowPhase);
        flutterSin = std::sin (flutterPhase);
        flutterCos = std::cos (flutterPhase);
    }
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

} // namespace plinkton
