#include "ui/KnobValueBubble.h"

#include "ui/Palette.h"
#include "ui/PixelFont.h"

namespace plinkton
{
KnobValueBubble::KnobValueBubble()
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

KnobValueBubble::~KnobValueBubble() = default;

void KnobValueBubble::paint (juce::Graphics& g)
{
    namespace colour = layout::colour;

    const int w = getWidth();
    const int bottom = getHeight() >= 7 ? getHeight() : 6;
    const int boxHeight = bottom - 6;
    const int x0 = w / 2;

    g.setColour (colour::screenBack.withAlpha (static_cast<juce::uint8> (240)));
    g.fillRect (0, 0, w, boxHeight);
    g.setColour (colour::purpleEdge);
    g.drawRect (0, 0, w, boxHeight, 2);

    // The tail narrows by a pixel on each side per row, down to two pixels at the bottom.
    for (int row = 0; row < 6; ++row)
        g.fillRect (x0 - 6 + row, bottom - 6 + row, 12 - 2 * row, 1);

    PixelFont::draw (g, text, x0 - PixelFont::width (text, 2) / 2, boxHeight / 2 - 7, 2, juce::Colours::white);
}
} // namespace plinkton
