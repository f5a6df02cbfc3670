/*
 * Paints the root note as white 5x pixel text centred on the key face, under a faint top strip,
 * and calls onClick for a release that ends inside the display.
 */
#include "ui/KeyDisplay.h"

#include "ui/Palette.h"
#include "ui/PixelFont.h"

namespace plinkton
{
KeyDisplay::KeyDisplay() = default;

KeyDisplay::~KeyDisplay() = default;

void KeyDisplay::mouseUp (const juce::MouseEvent& e)
{
    // A press dragged off the display and released outside it reports nothing.
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void KeyDisplay::paint (juce::Graphics& g)
{
    const int w = getWidth();

    g.fillAll (layout::colour::keyFace);
    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (15)));
    g.fillRect (0, 0, w, 2);
    PixelFont::draw (g, text, w / 2 - PixelFont::width (text, 5) / 2, getHeight() / 2 - 17, 5, juce::Colours::white);
}
} // namespace plinkton
