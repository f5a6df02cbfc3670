// The pixel font: every glyph against a second transcription of the font, case folding, the box
// for everything else, and the advance and width rules.

#include "ui/PixelFont.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

using plinkton::PixelFont;

namespace
{
// The font once more, written out by hand: the character (or "space"), then its seven rows.
constexpr const char* fontByHand = R"(
space ..... ..... ..... ..... ..... ..... .....
! ..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..
# .#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.
% ##..# ##.#. ...#. ..#.. .#... .#.## #..##
' .##.. .##.. ..#.. ..... ..... ..... .....
( ..#.. .#... #.... #.... #.... .#... ..#..
) ..#.. ...#. ....# ....# ....# ...#. ..#..
+ ..... ..#.. ..#.. ##### ..#.. ..#.. .....
, ..... ..... ..... ..... .##.. ..#.. .#...
- ..... ..... ..... ##### ..... ..... .....
. ..... ..... ..... ..... ..... .##.. .##..
/ ....# ....# ...#. ..#.. .#... #.... #....
0 .###. #...# #..## #.#.# ##..# #...# .###.
1 ..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.
2 .###. #...# ....# ...#. ..#.. .#... #####
3 ##### ...#. ..#.. ...#. ....# #...# .###.
4 ...#. ..##. .#.#. #..#. ##### ...#. ...#.
5 ##### #.... ####. ....# ....# #...# .###.
6 ..### .#... #.... ####. #...# #...# .###.
7 ##### ....# ...#. ..#.. .#... .#... .#...
8 .###. #...# #...# .###. #...# #...# .###.
9 .###. #...# #...# .#### ....# ...#. ###..
: ..... .##.. .##.. ..... .##.. .##.. .....
< ...#. ..#.. .#... #.... .#... ..#.. ...#.
= ..... ..... ##### ..... ##### ..... .....
> .#... ..#.. ...#. ....# ...#. ..#.. .#...
? .###. #...# ....# ...#. ..#.. ..... ..#..
A .###. #...# #...# ##### #...# #...# #...#
B ####. #...# #...# ####. #...# #...# ####.
C .#### #.... #.... #.... #.... #.... .####
D ####. #...# #...# #...# #...# #...# ####.
E ##### #.... #.... ####. #.... #.... #####
F ##### #.... #.... ####. #.... #.... #....
G .#### #.... #.... #.### #...# #...# .####
H #...# #...# #...# ##### #...# #...# #...#
I ##### ..#.. ..#.. ..#.. ..#.. ..#.. #####
J ....# ....# ....# ....# #...# #...# .###.
K #...# #..#. #.#.. ##... #.#.. #..#. #...#
L #.... #.... #.... #.... #.... #.... #####
M #...# ##.## #.#.# #.#.# #...# #...# #...#
N #...# ##..# #.#.# #..## #...# #...# #...#
O .###. #...# #...# #...# #...# #...# .###.
P ####. #...# #...# ####. #.... #.... #....
Q .###. #...# #...# #...# #.#.# #..#. .##.#
R ####. #...# #...# ####. #.#.. #..#. #...#
S .#### #.... #.... .###. ....# ....# ####.
T ##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..
U #...# #...# #...# #...# #...# #...# .###.
V #...# #...# #...# #...# #...# .#.#. ..#..
W #...# #...# #...# #.#.# #.#.# ##.## #...#
X #...# #...# .#.#. ..#.. .#.#. #...# #...#
Y #...# #...# .#.#. ..#.. ..#.. ..#.. ..#..
Z ##### ....# ...#. ..#.. .#... #.... #####
_ ..... ..... ..... ..... ..... ..... #####
)";

const std::vector<std::string> boxRows { "#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####" };

struct HandGlyph
{
    juce::juce_wchar character;
    std::vector<std::string> rows;
};

std::vector<HandGlyph> handGlyphs()
{
    std::vector<HandGlyph> glyphs;
    auto lines = juce::StringArray::fromLines (fontByHand);
    lines.removeEmptyStrings();

    for (const auto& line : lines)
    {
        auto words = juce::StringArray::fromTokens (line, " ", "");
        HandGlyph glyph { words[0] == "space" ? juce::juce_wchar (' ') : words[0][0], {} };

        for (int i = 1; i < words.size(); ++i)
            glyph.rows.push_back (words[i].toStdString());

        glyphs.push_back (glyph);
    }

    return glyphs;
}

// The text drawn in opaque white on a transparent image; every pixel must come out fully lit or empty.
juce::Image drawn (const juce::String& text, int scale, int width, int height, int x = 0, int y = 0)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    PixelFont::draw (g, text, x, y, scale, juce::Colours::white);
    return image;
}

// The image as rows of '#' (lit) and '.' (empty); '?' marks a pixel that is neither.
std::vector<std::string> cells (const juce::Image& image)
{
    std::vector<std::string> rows;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        std::string row;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto argb = image.getPixelAt (x, y).getARGB();
            row += argb == 0xffffffffu ? '#' : argb == 0 ? '.' : '?';
        }

        rows.push_back (row);
    }

    return rows;
}

juce::Rectangle<int> litBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                bounds = any ? bounds.getUnion (pixel) : pixel;
                any = true;
            }

    return bounds;
}
} // namespace

TEST (PixelFont, EveryGlyphMatchesTheFontWrittenOutByHand)
{
    const auto glyphs = handGlyphs();
    ASSERT_EQ (glyphs.size(), 54u);

    for (juce::juce_wchar ch = 32; ch <= 95; ++ch)
    {
        SCOPED_TRACE ("character " + std::to_string (ch));
        auto expected = boxRows;

        for (const auto& glyph : glyphs)
            if (glyph.character == ch)
                expected = glyph.rows;

        EXPECT_EQ (cells (drawn (juce::String::charToString (ch), 1, 5, 7)), expected);
    }
}

TEST (PixelFont, LowerCaseIsUpperCaseAndEverythingElseIsOneBox)
{
    EXPECT_EQ (cells (drawn ("abcxyz", 1, 35, 7)), cells (drawn ("ABCXYZ", 1, 35, 7)));

    // One box per character, whatever its encoding or meaning, and one advance each.
    const struct
    {
        const char* name;
        juce::String text;
    } others[] {
        { "an accented letter (two UTF-8 bytes)", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")) },
        { "a character beyond the BMP", juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xae")) },
        { "a newline", "\n" },
        { "a tab", "\t" },
        { "a back quote", "`" },
        { "a brace", "{" },
    };

    for (const auto& other : others)
    {
        SCOPED_TRACE (other.name);
        const auto row = cells (drawn (other.text + "I", 1, 11, 7));
        const auto expected = cells (drawn ("$I", 1, 11, 7));
        EXPECT_EQ (row, expected);
    }
}

TEST (PixelFont, ScaleAdvanceAndWidth)
{
    // "A" at scale 2: 2 x 2 squares, its top-left lit cell at (x + 2, y); the next character
    // starts 12 pixels on.
    const auto a = drawn ("A.", 2, 40, 20, 3, 4);
    EXPECT_EQ (a.getPixelAt (5, 4).getARGB(), 0xffffffffu);
    EXPECT_EQ (a.getPixelAt (6, 5).getARGB(), 0xffffffffu);
    EXPECT_EQ (a.getPixelAt (4, 4).getARGB(), 0u);
    EXPECT_EQ (litBounds (a).getX(), 3);
    EXPECT_EQ (litBounds (a).getRight(), 3 + 12 + 3 * 2); // the dot's lit columns 1 and 2 end at 12 + 6

    // A line of boxes fills exactly the text's width and 7 * scale rows.
    for (const int scale : { 1, 2, 3, 5 })
        for (const int n : { 1, 2, 7 })
        {
            SCOPED_TRACE ("scale " + std::to_string (scale) + ", " + std::to_string (n) + " characters");
            const auto text = juce::String::repeatedString ("$", n);
            const auto bounds = litBounds (drawn (text, scale, 240, 40, 1, 2));
            EXPECT_EQ (PixelFont::width (text, scale), scale * (6 * n - 1));
            EXPECT_EQ (bounds, juce::Rectangle<int> (1, 2, PixelFont::width (text, scale), 7 * scale));
        }

    EXPECT_EQ (PixelFont::width ({}, 4), 0);
    EXPECT_EQ (PixelFont::width (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9")), 1), 11);

    // Nothing for an empty text or spaces, but a space advances.
    EXPECT_TRUE (litBounds (drawn ("", 3, 20, 20)).isEmpty());
    EXPECT_TRUE (litBounds (drawn ("   ", 3, 60, 30)).isEmpty());
    EXPECT_EQ (litBounds (drawn (" $", 3, 60, 30)).getX(), 18);
}
