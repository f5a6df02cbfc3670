#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace plinkton
{
// The console's one typeface: a 5 x 7 bitmap font of upper-case letters, digits and a few signs.
// Each lit cell is a solid square of `scale` pixels, so text stays crisp at any integer size. Lower
// case is drawn as upper case; every character without a glyph of its own is a hollow box, so the
// width of a line depends only on its number of characters.
//
// Drawing runs on the message thread only (the widgets' paint routines), as does the font's store
// of lines already drawn at a device scale; a Log belongs to the thread that made it.
struct PixelFont
{
    // Seven rows from the top, five cells each from the left: '#' lit, '.' empty.
    using Glyph = std::array<const char*, 7>;

    // The glyph a character is drawn with.
    static const Glyph& glyph (juce::juce_wchar ch) noexcept;

    // Draws `text` with its first character's cell box at (x, y). Each character advances 6 * scale
    // units: five cells of glyph and one empty column. Leaves the Graphics colour at `colour`. Where
    // the Graphics maps a unit to other than one device pixel (the console scaled with its window),
    // the cell edges are put on whole device pixels, each cell at least one pixel wide and high, so
    // that no font pixel vanishes or merges with its neighbours at any window size.
    static void draw (juce::Graphics& g, const juce::String& text, int x, int y, int scale, juce::Colour colour);

    // The width of `text` at `scale`: scale * (6n - 1) for n characters, 0 for an empty text. A
    // line is 7 * scale pixels high.
    static int width (const juce::String& text, int scale) noexcept;

    // `text` as it fits in `maxWidth` at `scale`: the text itself when it fits, else with each run of
    // spaces made one space, else that cut short with ".." at its end (empty when not even that fits).
    static juce::String fitted (const juce::String& text, int maxWidth, int scale);

    // A line that draw was asked for, in the Graphics' coordinates: its box, its colour and the
    // clip it went into.
    struct DrawnText
    {
        juce::String text;
        juce::Rectangle<int> box;
        juce::Colour colour;
        juce::Rectangle<int> clip;
    };

    // While one lives, each draw on its thread is also written into it, for checking where the
    // widgets put their texts; with `drawsText` false the lines are only written down, so that what
    // lies under and around them shows. Logs nest: the innermost one is written into.
    class Log
    {
    public:
        explicit Log (bool drawsText = true);
        ~Log();
        Log (const Log&) = delete;
        Log& operator= (const Log&) = delete;

        std::vector<DrawnText> texts;
        const bool drawsText;

    private:
        Log* const outer;
    };
};
} // namespace plinkton
