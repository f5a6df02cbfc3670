#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace plinkton::test
{
// A play head whose answers the test sets between blocks. `present` false answers no position;
// absent optionals leave the field out.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    bool present = true;
    bool playing = false;
    std::optional<double> ppq = 0.0;
    std::optional<double> bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);

        if (ppq.has_value())
            info.setPpqPosition (*ppq);

        if (bpm.has_value())
            info.setBpm (*bpm);

        return info;
    }

    // Moves the position on by one block of `numSamples` at the current tempo.
    void advance (int numSamples, double sampleRate)
    {
        if (playing && ppq.has_value() && bpm.has_value())
            *ppq += *bpm / 60.0 * numSamples / sampleRate;
    }
};
} // namespace plinkton::test
