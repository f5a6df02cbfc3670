#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The console's colours, one named constant per use, and the channel tables every painter shares.
// Painters shade these with juce::Colour's own operations (brighter, darker, withAlpha,
// withMultipliedSaturation, withMultipliedBrightness, getPerceivedBrightness); the tests pin what
// each of them gives.
namespace plinkton::layout::colour
{
inline const juce::Colour body { 0xff15121fu };
inline const juce::Colour faceInsertCoin { 0xff5132a3u };
inline const juce::Colour facePlay { 0xff44278fu };
inline const juce::Colour faceDark { 0xff4a2f8eu };
inline const juce::Colour faceLight { 0xffb9b1d8u };
inline const juce::Colour purple { 0xff44278fu }; // the value of facePlay, named for its own uses
inline const juce::Colour purpleDeep { 0xff2f1c6bu };
inline const juce::Colour purpleEdge { 0xff8a6fe0u };
inline const juce::Colour ink { 0xff2c2160u };
inline const juce::Colour keyFace { 0xff1b1826u };
inline const juce::Colour screenBack { 0xff1a1436u };
inline const juce::Colour screenGrid { 0xff3a2e6au };
inline const juce::Colour screenBar { 0xff4d3d8cu };
inline const juce::Colour mountainFar { 0xff332863u };
inline const juce::Colour text { 0xffe6e0ffu };
inline const juce::Colour textDim { 0xff8d82bdu };
inline const juce::Colour green { 0xff38e06au };
inline const juce::Colour yellow { 0xfff5d23au };
inline const juce::Colour lead { 0xffffe23fu };
inline const juce::Colour harmony { 0xff5fe9ffu };
inline const juce::Colour bass { 0xffff7a3au };
inline const juce::Colour drums { 0xffb8b4c8u };
inline const juce::Colour label { 0xffcfc6f2u };
inline const juce::Colour cartBack { 0xff151029u };
inline const juce::Colour cartBar { 0xff3e2c86u };

// The colour of each channel, by channel index: LEAD, HARMONY, BASS, DRUMS.
inline const std::array<juce::Colour, 4> channelColours { lead, harmony, bass, drums };
} // namespace plinkton::layout::colour

namespace plinkton
{
// The name of a channel by its index, "LEAD", "HARMONY", "BASS" or "DRUMS"; "?" for any other index.
inline const char* channelNames (int channel) noexcept
{
    static constexpr const char* names[] { "LEAD", "HARMONY", "BASS", "DRUMS" };
    return channel >= 0 && channel < 4 ? names[channel] : "?";
}
} // namespace plinkton
