#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace plinkton
{
// The console's one typeface: a 5 x 7 bitmap font of upper-case letters, digits and a few signs.
// Each lit cell is a solid square of `scale` pixels, so text stays crisp at any integer size. Lower
// case is drawn as upper case; every character without a glyph of its own is a hollow box, so the
// width of a line depends only on its number of characters.
struct PixelFont
{
    // Seven rows from the top, five cells each from the left: '#' lit, '.' empty.
    using Glyph = std::array<const char*, 7>;

    // The glyph a character is drawn with.
    static const Glyph& glyph (juce::juce_wchar ch) noexcept;

    // Draws `text` with its first character's cell box at (x, y). Each character advances 6 * scale
    // pixels: five cells of glyph and one empty column. Leaves the Graphics colour at `colour`.
    static void draw (juce::Graphics& g, const juce::String& text, int x, int y, int scale, juce::Colour colour);

    // The width of `text` at `scale`: scale * (6n - 1) for n characters, 0 for an empty text. A
    // line is 7 * scale pixels high.
    static int width (const juce::String& text, int scale) noexcept;
};
} // namespace plinkton
