/*
 * Draws text as blocky capitals from a fixed table of 5 x 7 glyphs. forEachBlock is the shared
 * walk: it looks each character up, upper-casing it first, and reports the top-left corner of
 * every lit block, moving 6 * scale pixels right per character. drawLettering fills those blocks
 * in one colour. drawOutlinedLettering makes three passes over the same walk, first the outline,
 * then the shadow, then the letters, each painting over the one before.
 */
#include "PixelLettering.h"

#include <array>

namespace plinkton::worldauthor
{
namespace
{
    // One table entry: a character and its seven rows of five cells, top row first.
    struct Glyph
    {
        juce::juce_wchar character;
        std::array<const char*, 7> rows; // '#' is a lit cell
    };

    // clang-format off
    const Glyph glyphs[] = {
        { 'A', { " ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #" } },
        { 'B', { "#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### " } },
        { 'C', { " ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### " } },
        { 'D', { "#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### " } },
        { 'E', { "#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####" } },
        { 'F', { "#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    " } },
        { 'G', { " ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####" } },
        { 'H', { "#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #" } },
        { 'I', { " ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### " } },
        { 'J', { "  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  " } },
        { 'K', { "#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #" } },
        { 'L', { "#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####" } },
        { 'M', { "#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #" } },
        { 'N', { "#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #" } },
        { 'O', { " ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### " } },
        { 'P', { "#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    " } },
        { 'Q', { " ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #" } },
        { 'R', { "#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #" } },
        { 'S', { " ####", "#    ", "#    ", " ### ", "    #", "    #", "#### " } },
        { 'T', { "#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  " } },
        { 'U', { "#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### " } },
        { 'V', { "#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  " } },
        { 'W', { "#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # " } },
        { 'X', { "#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #" } },
        { 'Y', { "#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  " } },
        { 'Z', { "#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####" } },
        { '0', { " ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### " } },
        { '1', { "  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### " } },
        { '2', { " ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####" } },
        { '3', { "#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### " } },
        { '4', { "   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # " } },
        { '5', { "#####", "#    ", "#### ", "    #", "    #", "#   #", " ### " } },
        { '6', { "  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### " } },
        { '7', { "#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   " } },
        { '8', { " ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### " } },
        { '9', { " ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  " } },
        { '-', { "     ", "     ", "     ", "#####", "     ", "     ", "     " } },
        { '+', { "     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     " } },
        { '.', { "     ", "     ", "     ", "     ", "     ", " ##  ", " ##  " } },
        { '!', { "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  " } },
        { '\'', { "  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     " } },
        { '/', { "    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    " } },
        { ':', { "     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     " } },
    };
    // clang-format on

    const Glyph* glyphFor (juce::juce_wchar character)
    {
        // Upper-casing before the search lets lower-case letters share the capital glyphs; a
        // character with no entry gives nullptr.
        const auto upper = juce::CharacterFunctions::toUpperCase (character);

        for (const auto& glyph : glyphs)
            if (glyph.character == upper)
                return &glyph;

        return nullptr;
    }

    // Calls `cell` (x, y) for the top-left corner of every lit block of the text.
    template <typename Cell>
    void forEachBlock (const juce::String& text, int x, int y, int scale, Cell cell)
    {
        int left = x;

        // The advance sits in the loop header, outside the glyph test, so a character without a
        // glyph still takes its full width.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); left += 6 * scale)
        {
            if (const auto* glyph = glyphFor (p.getAndAdvance()))
                for (int row = 0; row < 7; ++row)
                    for (int column = 0; column < 5; ++column)
                        if (glyph->rows[static_cast<size_t> (row)][column] == '#')
                            cell (left + column * scale, y + row * scale);
        }
    }
} // namespace

int letteringWidth (const juce::String& text, int scale)
{
    const int length = text.length();
    // No gap follows the last character, so "AB" at scale 2 is 2 * (12 - 1) = 22 pixels wide.
    // length counts characters, just as forEachBlock walks them.
    return length == 0 ? 0 : scale * (6 * length - 1);
}

void drawLettering (const world::Painter& painter, const juce::String& text, int x, int y, int scale, juce::Colour colour)
{
    // Each lit cell becomes one scale x scale fill at its block's corner.
    forEachBlock (text, x, y, scale, [&] (int left, int top) { painter.fill (left, top, scale, scale, colour); });
}

// Every lit block of both the raised letters and the shadow gets a 3 x 3 block square of outline
// centred on it, so the outline is one block wide all round; the later passes cover its middle.
void drawOutlinedLettering (const world::Painter& painter, const juce::String& text, int x, int y, int scale,
                            juce::Colour colour, juce::Colour outline, juce::Colour shadow)
{
    // The letters stand one block proud of their shadow, and the outline goes around both.
    for (const int drop : { 0, scale })
        forEachBlock (text, x, y + drop, scale, [&] (int left, int top)
                      { painter.fill (left - scale, top - scale, 3 * scale, 3 * scale, outline); });

    // The shadow is drawn after the outline and before the letters, so the letters stay on top
    // where the two overlap.
    forEachBlock (text, x, y + scale, scale, [&] (int left, int top) { painter.fill (left, top, scale, scale, shadow); });
    drawLettering (painter, text, x, y, scale, colour);
}

juce::Rectangle<int> outlinedLetteringBounds (const juce::String& text, int x, int y, int scale)
{
    // Ten blocks tall: one of outline above, seven of letters, one of shadow drop and one of
    // outline below. "AB" at scale 2 placed at (x, y) gives (x - 2, y - 2, 26, 20).
    return { x - scale, y - scale, letteringWidth (text, scale) + 2 * scale, 10 * scale };
}
} // namespace plinkton::worldauthor
