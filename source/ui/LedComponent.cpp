/*
 * Paints the lamp as an ellipse filling the component, dimmed and greyed when unlit, then a
 * smaller white highlight set in from its edges.
 */
#include "ui/LedComponent.h"

#include <algorithm>

namespace plinkton
{
LedComponent::LedComponent (juce::Colour lampColour) : colour (lampColour)
{
}

LedComponent::~LedComponent() = default;

void LedComponent::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setColour (lit ? colour : colour.withMultipliedBrightness (0.3f).withMultipliedSaturation (0.6f));
    g.fillEllipse (0.0f, 0.0f, w, h);

    const auto r = 0.32f * w;
    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (lit ? 140 : 38)));
    // The highlight's size is held at zero once 2r exceeds a side, for example when the height is
    // under 0.64 of the width.
    g.fillEllipse (r - 1.0f, r - 1.5f, std::max (w - 2.0f * r, 0.0f), std::max (h - 2.0f * r, 0.0f));
}
} // namespace plinkton
