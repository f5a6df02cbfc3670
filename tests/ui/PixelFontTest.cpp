// The pixel font: every glyph against a second transcription of the font, case folding, the box
// for everything else, and the advance and width rules.

#include "ui/PixelFont.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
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
* ..... ..#.. #.#.# .###. #.#.# ..#.. .....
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
    ASSERT_EQ (glyphs.size(), 55u);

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

TEST (PixelFont, FittedTextKeepsToItsRoom)
{
    const struct
    {
        const char* text;
        int room;
        const char* fitted;
    } cases[] {
        { "PULSE 50", 94, "PULSE 50" },        // exactly its width
        { "A MINOR  #000007", 189, "A MINOR #000007" }, // one space less is enough
        { "LEVEL 07 SKYLINE CARNIVAL", 190, "LEVEL 07 SKYLI.." },
        { "AB CD", 46, "AB.." },               // no space left before the dots
        { "ABCDEFG", 34, "A.." },
        { "ABCDEFG", 33, "" },                 // not even one character and the dots
        { "", 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.text) + " in " + std::to_string (c.room));
        EXPECT_EQ (PixelFont::fitted (c.text, c.room, 2), juce::String (c.fitted));
    }

    // Whatever the room, the text shown never needs more.
    for (int room = -5; room <= 320; ++room)
        for (const int scale : { 2, 3 })
            EXPECT_LE (PixelFont::width (PixelFont::fitted ("HARMONY: CHIP ORGAN  -  CLICK TO CHANGE", room, scale), scale), std::max (room, 0))
                << room << " at scale " << scale;
}

namespace
{
using Bits = std::vector<std::string>;

// '#' where the picture is lit at least half, '.' elsewhere.
Bits litAtLeastHalf (const juce::Image& image)
{
    Bits bits;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        std::string row;

        for (int x = 0; x < image.getWidth(); ++x)
            row += data.getPixelColour (x, y).getAlpha() >= 128 ? '#' : '.';

        bits.push_back (row);
    }

    return bits;
}

Bits transposed (const Bits& bits)
{
    Bits columns (bits.empty() ? 0 : bits.front().size());

    for (const auto& row : bits)
        for (size_t x = 0; x < row.size(); ++x)
            columns[x] += row[x];

    return columns;
}

// The rows without a lit pixel at both ends cut off, and each run of equal rows cut to one.
Bits trimmedAndSqueezed (const Bits& rows)
{
    const auto lit = [] (const std::string& row) { return row.find ('#') != std::string::npos; };
    const auto first = std::find_if (rows.begin(), rows.end(), lit);
    const auto last = std::find_if (rows.rbegin(), rows.rend(), lit).base();
    Bits kept;

    for (auto row = first; row < last; ++row)
        if (kept.empty() || kept.back() != *row)
            kept.push_back (*row);

    return kept;
}

// A glyph's shape as a reader sees it, whatever the size of its pixels: empty borders cut off and
// runs of equal rows and of equal columns cut to one. A font pixel that vanished, or a gap between
// two lit pixels that closed, changes it.
Bits shapeOf (const Bits& bits)
{
    return trimmedAndSqueezed (transposed (trimmedAndSqueezed (bits)));
}

Bits rowsOf (const PixelFont::Glyph& glyph)
{
    return { glyph.begin(), glyph.end() };
}
} // namespace

// The console is drawn at width / 1536 of its design size; text must stay legible at every width
// from 768 to 3072. Each glyph is drawn at the sizes the console uses, as a widget at each
// sub-pixel offset would place it, and read back: it keeps every stroke and gap of its 5 x 7 cells,
// and no two glyphs come out as the same picture.
TEST (PixelFont, EveryGlyphStaysLegibleAtEveryEditorWidth)
{
    std::vector<juce::juce_wchar> characters; // one for each glyph picture

    for (juce::juce_wchar ch = 32; ch <= 95; ++ch)
        if (std::none_of (characters.begin(), characters.end(), [ch] (auto other) { return &PixelFont::glyph (other) == &PixelFont::glyph (ch); }))
            characters.push_back (ch);

    for (const int editorWidth : { 768, 921, 1152, 1536, 3072 })
        for (const int scale : { 2, 3, 4, 5 })
        {
            const float deviceScale = static_cast<float> (editorWidth) / 1536.0f;
            const int margin = 6;
            const auto side = [&] (int cells) { return static_cast<int> (std::ceil (static_cast<float> (cells * scale + 2 * margin + 5) * deviceScale)); };

            // Five console pixels in each direction cover every sub-pixel offset the widgets can have.
            for (int dx = 0; dx < 5; ++dx)
                for (int dy = 0; dy < 5; ++dy)
                {
                    std::vector<Bits> pictures;

                    for (const auto ch : characters)
                    {
                        SCOPED_TRACE ("width " + std::to_string (editorWidth) + ", scale " + std::to_string (scale) + ", offset ("
                                      + std::to_string (dx) + ", " + std::to_string (dy) + "), character '" + juce::String::charToString (ch).toStdString() + "'");
                        juce::Image image (juce::Image::ARGB, side (5), side (7), true);
                        {
                            juce::Graphics g (image);
                            g.addTransform (juce::AffineTransform::scale (deviceScale));
                            g.setOrigin ({ dx, dy });
                            PixelFont::draw (g, juce::String::charToString (ch), margin, margin, scale, juce::Colours::white);
                        }

                        pictures.push_back (litAtLeastHalf (image));
                        EXPECT_EQ (shapeOf (pictures.back()), shapeOf (rowsOf (PixelFont::glyph (ch))));
                    }

                    for (size_t a = 0; a < pictures.size(); ++a)
                        for (size_t b = a + 1; b < pictures.size(); ++b)
                            EXPECT_NE (pictures[a], pictures[b])
                                << "width " << editorWidth << ", scale " << scale << ", offset (" << dx << ", " << dy << "): characters '"
                                << juce::String::charToString (characters[a]) << "' and '" << juce::String::charToString (characters[b]) << "'";
                }
        }
}
