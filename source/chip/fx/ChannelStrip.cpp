#include "chip/fx/ChannelStrip.h"

#include "chip/AudioFormat.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Trapezoidal coefficients for a cutoff; below 10 Hz the filter sits at 10 Hz, and it never
    // goes above 0.45 times the rate, where the prewarping would run away.
    void setCutoff (StateVariableSection& left, StateVariableSection& right, float cutoff, double sampleRate) noexcept
    {
        const double fc = cutoff < 10.0f ? 10.0 : std::min (static_cast<double> (cutoff), 0.45 * sampleRate);
        const double g = std::tan (pi * fc / sampleRate);

        for (auto* section : { &left, &right })
        {
            section->a1 = 1.0 / (1.0 + g * (g + section->k));
            section->a2 = g * section->a1;
            section->a3 = g * section->a2;
        }
    }
} // namespace

void ChannelStrip::prepare (double newSampleRate) noexcept
{
    sampleRate = AudioFormat::validRate (newSampleRate);
    gainCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    peakDecay = static_cast<float> (std::exp (-1.0 / (0.25 * sampleRate)));
    reset();
    recompute();
}

void ChannelStrip::reset() noexcept
{
    for (auto* section : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight })
        section->clear();

    heldLeft = heldRight = 0.0f;
    holdPhaseLeft = holdPhaseRight = 0.0;
    peak = 0.0f;
    gainCurrent = gainTarget;
}

void ChannelStrip::recompute() noexcept
{
    highPassOn = mix.highPass > 0.005f;
    lowPassOn = mix.lowPass < 0.995f;
    crushOn = mix.crush > 0.005f;

    if (highPassOn)
        setCutoff (highPassLeft, highPassRight, 20.0f * std::pow (100.0f, std::min (1.0f, mix.highPass)), sampleRate);

    if (lowPassOn)
        setCutoff (lowPassLeft, lowPassRight,
                   300.0f * std::pow (66.666664f, std::clamp (mix.lowPass, 0.0f, 1.0f)), sampleRate);

    // 16 bits at no crush down to 3 bits at full crush; the hold grows with the square of the amount.
    // A crush that is not a number counts as none.
    const float crush = std::isnan (mix.crush) ? 0.0f : mix.crush;
    const long bits = std::lround (16.0f - 13.0f * std::clamp (crush, 0.0f, 1.0f));
    crushScale = std::ldexp (1.0f, static_cast<int> (bits) - 1);
    holdSamples = 1.0f + 31.0f * crush * crush;
    holdStep = 1.0 / std::max (static_cast<double> (holdSamples), 1.0);

    if (! enabled)
    {
        gainTarget = 0.0f;
        return;
    }

    // 0.8 is unity and the law is linear below it; above it rises to +10 dB at 1. A gain that is
    // not a number counts as 0.
    const float x = mix.gain > 0.0f ? std::min (mix.gain, 1.0f) : 0.0f;

    if (x <= 0.8f)
        gainTarget = x / 0.8f;
    else
        gainTarget = std::pow (10.0f, (x - 0.8f) / (1.0f - 0.8f) * 10.0f / 20.0f);
}

void applyChannelMixes (std::span<ChannelStrip> strips, std::span<const ChannelMix> mixes) noexcept
{
    const bool anySolo = std::any_of (mixes.begin(), mixes.end(), [] (const ChannelMix& m) { return m.solo; });

    for (size_t c = 0; c < std::min (strips.size(), mixes.size()); ++c)
    {
        const bool enabled = anySolo ? (! mixes[c].mute && mixes[c].solo) : ! mixes[c].mute;
        auto& strip = strips[c];

        if (strip.mix == mixes[c] && strip.enabled == enabled)
            continue;

        strip.mix = mixes[c];
        strip.enabled = enabled;
        strip.recompute();
    }
}
} // namespace plinkton
