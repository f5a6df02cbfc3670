/*
 * Draws and drives the console button: the mouse handlers only set the hover and press flags and
 * repaint. `paint` works out the face shade, the edge strips, the ink and where the optional icon
 * and the pixel-font label go, from those flags and the fields the owner sets.
 */
#include "ui/PixelButton.h"

#include "ui/Palette.h"
#include "ui/PixelFont.h"

namespace plinkton
{
PixelButton::PixelButton (juce::String name, juce::String labelText, int labelScale, juce::Colour faceColour, bool isToggle)
    : juce::Component (name), label (std::move (labelText)), scale (labelScale), face (faceColour), toggle (isToggle)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PixelButton::~PixelButton() = default;

void PixelButton::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PixelButton::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void PixelButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void PixelButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    repaint();

    // `pressed` is cleared before the bounds test, so a press dragged off the button repaints
    // unpressed on release but fires no click.
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void PixelButton::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // Only a toggle that is not lit is dimmed; a plain button ignores `lit`.
    const bool dimmed = toggle && ! lit;

    auto shade = face;

    // The shade is built in order: dimming first, then press (which wins over hover), then glow on
    // top. For example, glow 1 brightens the result by a further 0.25.
    if (dimmed)
        shade = shade.darker (0.28f).withMultipliedSaturation (0.8f);

    if (pressed)
        shade = shade.darker (0.22f);
    else if (hovered)
        shade = shade.brighter (0.07f);

    if (glow > 0.0f)
        shade = shade.brighter (0.25f * glow);

    g.setGradientFill (juce::ColourGradient::vertical (shade.brighter (0.1f), 0.0f, shade.darker (0.1f), static_cast<float> (h)));
    g.fillAll();

    // Top strip alpha is 15 while pressed, 107 for a lit toggle and 56 otherwise, so a press
    // flattens the bevel.
    const auto topAlpha = pressed ? 15 : (toggle && lit) ? 107 : 56;
    g.setColour (juce::Colours::white.withAlpha (static_cast<juce::uint8> (topAlpha)));
    g.fillRect (0, 0, w, 3);
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (64)));
    g.fillRect (0, h - 3, w, 3);

    // Dark ink on faces perceived brighter than half, white on darker ones; the disabled alpha
    // takes precedence over the dimmed one.
    auto ink = face.getPerceivedBrightness() > 0.5f ? layout::colour::ink : juce::Colours::white;

    if (! enabled)
        ink = ink.withAlpha (static_cast<juce::uint8> (89));
    else if (dimmed)
        ink = ink.withAlpha (static_cast<juce::uint8> (115));

    const int labelWidth = PixelFont::width (label, scale);
    // 26 pixels hold the 16-pixel-wide icon plus a gap before the label; icon and label are
    // centred as one block.
    const int iconWidth = icon != 0 ? 26 : 0;
    const int x = w / 2 - (iconWidth + labelWidth) / 2;
    // A pressed button moves its contents 2 pixels down along with its darker shade.
    const int cy = pressed ? h / 2 + 2 : h / 2;

    g.setColour (ink);

    if (icon == 1)
    {
        juce::Path triangle;
        triangle.addTriangle (static_cast<float> (x), static_cast<float> (cy - 9), static_cast<float> (x), static_cast<float> (cy + 9),
                              static_cast<float> (x + 15), static_cast<float> (cy));
        g.fillPath (triangle);
    }
    else if (icon != 0)
    {
        g.fillRect (x, cy - 8, 16, 16);
    }

    // The 7-row glyphs are centred on cy: at scale 2 they are 14 pixels tall and start at cy - 7.
    PixelFont::draw (g, label, x + iconWidth, cy - (7 * scale) / 2, scale, ink);
}
} // namespace plinkton
