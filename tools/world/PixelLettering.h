#pragma once

#include "world/kit/Painter.h"

namespace plinkton::worldauthor
{
// Blocky 5 x 7 capital lettering for the painted art, each lit cell a `scale` x `scale` block.
// Lower-case letters are drawn as capitals; characters without a glyph leave a blank cell.
// Letters advance by 6 cells, so a text of n characters is scale x (6n - 1) pixels wide.
int letteringWidth (const juce::String& text, int scale);

void drawLettering (const world::Painter& painter, const juce::String& text, int x, int y, int scale, juce::Colour colour);

// The lettering raised one block above a shadow of itself, with a one-block outline around both,
// for titles that stand on busy backgrounds. It reaches one block beyond the plain lettering on
// every side and two below.
void drawOutlinedLettering (const world::Painter& painter, const juce::String& text, int x, int y, int scale,
                            juce::Colour colour, juce::Colour outline, juce::Colour shadow);

// The area outlined lettering at (x, y) covers.
juce::Rectangle<int> outlinedLetteringBounds (const juce::String& text, int x, int y, int scale);
} // namespace plinkton::worldauthor
