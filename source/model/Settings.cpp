#include "model/Settings.h"

#include <algorithm>

namespace plinkton
{
namespace
{
    constexpr auto relaxed = std::memory_order_relaxed;
} // namespace

const char* keyName (int32_t key) noexcept
{
    static constexpr const char* names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[((key % 12) + 12) % 12];
}

void AudioCopies::setFrom (const Settings& settings) noexcept
{
    setSounds (settings);

    for (int channel = 0; channel < Settings::numChannels; ++channel)
        setMix (channel, settings.mixer[static_cast<size_t> (channel)]);

    echo.store (settings.echo, relaxed);
    console.store (settings.console, relaxed);
    masterFilter.store (settings.masterFilter, relaxed);
    masterGain.store (settings.masterGain, relaxed);
}

void AudioCopies::setSounds (const Settings& settings) noexcept
{
    for (size_t row = 0; row < sound.size(); ++row)
        for (size_t channel = 0; channel < sound[row].size(); ++channel)
            sound[row][channel].store (std::clamp (settings.sound[row][channel], 0, Settings::numSoundSlots - 1), relaxed);
}

void AudioCopies::setMix (int channel, const ChannelMix& mix) noexcept
{
    if (channel < 0 || channel >= Settings::numChannels)
        return;

    const auto c = static_cast<size_t> (channel);
    gain[c].store (mix.gain, relaxed);
    highPass[c].store (mix.highPass, relaxed);
    lowPass[c].store (mix.lowPass, relaxed);
    crush[c].store (mix.crush, relaxed);
    mixFlags[c].store (packFlags (mix), relaxed);
}

ChannelMix AudioCopies::mixFor (int channel) const noexcept
{
    const auto c = static_cast<size_t> (std::clamp (channel, 0, Settings::numChannels - 1));
    const uint32_t flags = mixFlags[c].load (relaxed);

    ChannelMix mix;
    mix.gain = gain[c].load (relaxed);
    mix.mute = (flags & 1u) != 0;
    mix.solo = (flags & 2u) != 0;
    mix.highPass = highPass[c].load (relaxed);
    mix.lowPass = lowPass[c].load (relaxed);
    mix.crush = crush[c].load (relaxed);
    mix.octave = static_cast<int32_t> ((flags >> 2) & 3u) - 1;
    return mix;
}

PlayerControls AudioCopies::read() const noexcept
{
    PlayerControls controls;
    controls.console = console.load (relaxed);
    controls.echo = echo.load (relaxed);

    for (size_t row = 0; row < sound.size(); ++row)
        for (size_t channel = 0; channel < sound[row].size(); ++channel)
            controls.sound[row][channel] = sound[row][channel].load (relaxed);

    for (int channel = 0; channel < Settings::numChannels; ++channel)
        controls.mixes[static_cast<size_t> (channel)] = mixFor (channel);

    controls.masterFilter = masterFilter.load (relaxed);
    controls.masterGain = masterGain.load (relaxed);
    controls.halfTime = halfTime.load (relaxed);
    return controls;
}

uint32_t AudioCopies::packFlags (const ChannelMix& mix) noexcept
{
    const int32_t octave = std::clamp (mix.octave, -1, 1);
    return (mix.mute ? 1u : 0u) + (mix.solo ? 2u : 0u) + 4u * static_cast<uint32_t> (octave + 1);
}
} // namespace plinkton
