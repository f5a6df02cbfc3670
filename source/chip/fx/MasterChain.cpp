#include "chip/fx/MasterChain.h"

#include "chip/AudioFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace plinkton
{
namespace
{
    // A control value kept to 0..1; one that is not a number counts as 0.
    float unit (float v) noexcept { return v > 0.0f ? std::min (v, 1.0f) : 0.0f; }
} // namespace

void MasterChain::prepare (double newSampleRate)
{
    sampleRate = AudioFormat::validRate (newSampleRate);
    gainCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.005 * sampleRate)));
    gainCurrent = gainTarget;
    media.prepare (sampleRate);
}

int MasterChain::profileIndexFor (float masterFilter) noexcept
{
    return std::clamp (static_cast<int> (std::lround (9.0f * unit (masterFilter))), 0, MediaSpectrum::numProfiles - 1);
}

float MasterChain::gainTargetFor (float masterGain) noexcept
{
    const float g = unit (masterGain);

    if (g <= 0.02f)
        return 0.0f;

    const float db = g < 0.75f ? (g - 0.75f) / 0.75f * 60.0f : (g - 0.75f) * 40.0f;
    return std::pow (10.0f, db / 20.0f);
}

void MasterChain::process (float* left, float* right, int numSamples, float masterFilter, float masterGain,
                           bool restart) noexcept
{
    const juce::ScopedNoDenormals noDenormals; // the gain glides towards 0 when silenced
    media.setTarget (profileIndexFor (masterFilter));
    gainTarget = gainTargetFor (masterGain);

    if (restart)
        media.reset();

    media.process (left, right, numSamples);

    // At rest the glide's next step leaves the gain where it stands, and so does every step after
    // it: the whole block takes that one factor, and a factor of 1 leaves it as it is.
    if (gainCurrent + (gainTarget - gainCurrent) * gainCoefficient == gainCurrent)
    {
        if (gainCurrent != 1.0f)
        {
            juce::FloatVectorOperations::multiply (left, gainCurrent, numSamples);
            juce::FloatVectorOperations::multiply (right, gainCurrent, numSamples);
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        gainCurrent += (gainTarget - gainCurrent) * gainCoefficient;
        left[i] *= gainCurrent;
        right[i] *= gainCurrent;
    }
}
} // namespace plinkton
