// The painting kit of the world art: ramps, hashing and noise, dithering, and the sprite passes
// (light, orphans, outline) checked on small sprites drawn as text.

#include "PaintingKit.h"

#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plinkton;
using namespace plinkton::worldauthor;

namespace
{
// A sprite from rows of text: "." empty, else a letter for the ramp ('a' is ramp 1) and the shade
// given by case and position: lower case shade 2, upper case shade 3, digits 0..1 are shades 0..1
// of ramp 1 ('0', '1') or of ramp 2 ('5', '6').
Cell cellFor (char symbol)
{
    // The digit symbols are handled before the letter rule below, which would otherwise send them
    // to the upper-case branch with a negative ramp.
    switch (symbol)
    {
        case '.': return 0;
        case '0': return cell (1, 0);
        case '1': return cell (1, 1);
        case '5': return cell (2, 0);
        case '6': return cell (2, 1);
        default: break;
    }

    // For example 'b' becomes ramp 2 shade 2 and 'B' ramp 2 shade 3.
    return symbol >= 'a' && symbol <= 'z' ? cell (symbol - 'a' + 1, 2) : cell (symbol - 'A' + 1, 3);
}

char symbolFor (Cell c)
{
    if (c == 0)
        return '.';

    const int ramp = rampOf (c), shade = shadeOf (c);

    // Shades 0 and 1 of any ramp other than 1 print as '5' or '6', so ramp 3 shade 0 prints like
    // ramp 2 shade 0; the pass test rewrites it as '#' to tell them apart.
    if (shade < 2)
        return static_cast<char> ((ramp == 1 ? '0' : '5') + shade);

    // Shade 2 prints in lower case and every higher shade in upper case: ramp 2 shade 3 gives 'B'.
    return static_cast<char> ((shade == 2 ? 'a' : 'A') + ramp - 1);
}

Sprite spriteOf (const std::vector<std::string>& rows)
{
    // The width comes from the first row, so all rows must have its length or the indexing below
    // reads past a shorter row.
    Sprite sprite (static_cast<int> (rows.front().size()), static_cast<int> (rows.size()));

    for (int y = 0; y < sprite.h; ++y)
        for (int x = 0; x < sprite.w; ++x)
            sprite.set (x, y, cellFor (rows[static_cast<size_t> (y)][static_cast<size_t> (x)]));

    return sprite;
}

std::vector<std::string> rowsOf (const Sprite& sprite)
{
    std::vector<std::string> rows;

    for (int y = 0; y < sprite.h; ++y)
    {
        std::string row;

        for (int x = 0; x < sprite.w; ++x)
            row += symbolFor (sprite.at (x, y));

        rows.push_back (row);
    }

    return rows;
}

// A weighted sum with green counting most; only the order of two values is compared, never the
// number itself.
int brightness (juce::Colour c) { return c.getRed() * 3 + c.getGreen() * 6 + c.getBlue(); }
} // namespace

TEST (PaintingKit, RampsRunFromDarkToLightAroundTheBaseColour)
{
    // Every catalogue colour of all 20 worlds is turned into ramps of both three and four shades.
    for (int world = 1; world <= 20; ++world)
        for (const auto rgb : world::catalogEntry (world).colours)
            for (const int count : { 3, 4 })
            {
                SCOPED_TRACE (juce::String (world) + " " + juce::String::toHexString (static_cast<int> (rgb)) + " " + juce::String (count));
                const auto ramp = makeRamp (world::opaqueColour (rgb), count);
                EXPECT_EQ (ramp.count, count);
                // The base colour sits one below the lightest shade: index 2 of a four-shade ramp,
                // index 1 of a three-shade one.
                EXPECT_EQ (ramp[count - 2], world::opaqueColour (rgb));

                for (int i = 0; i < count; ++i)
                {
                    EXPECT_TRUE (ramp[i].isOpaque());

                    if (i > 0)
                    {
                        EXPECT_LE (brightness (ramp[i - 1]), brightness (ramp[i]));
                    }
                }

                // Shades past either end are the end shades.
                EXPECT_EQ (ramp[-1], ramp[0]);
                EXPECT_EQ (ramp[9], ramp[count - 1]);
            }
}

TEST (PaintingKit, SeedsAreFnv1aOfWorldAndAssetName)
{
    EXPECT_EQ (fnv1a ("", 0), 0x811c9dc5u);
    EXPECT_EQ (fnv1a ("a", 1), 0xe40c292cu);
    EXPECT_EQ (fnv1a ("foobar", 6), 0xbf9cf968u);
    // The seed hashes "world/name": "7/terrain_platform" is 1 + 1 + 16 = 18 bytes.
    EXPECT_EQ (assetSeed (7, "terrain_platform"), fnv1a ("7/terrain_platform", 18));
    EXPECT_NE (assetSeed (7, "run_0"), assetSeed (8, "run_0"));
    EXPECT_NE (assetSeed (7, "run_0"), assetSeed (7, "run_1"));
}

TEST (PaintingKit, ValueNoiseIsBoundedRepeatableAndWrapsWhenAsked)
{
    const auto seed = assetSeed (3, "terrain_ground_fill");
    int lowest = 255, highest = 0;

    // The range starts at -8 so negative coordinates are sampled as well.
    for (int y = -8; y < 40; ++y)
        for (int x = -8; x < 40; ++x)
        {
            const int value = valueNoise (seed, x, y, 8);
            EXPECT_EQ (value, valueNoise (seed, x, y, 8));
            lowest = std::min (lowest, value);
            highest = std::max (highest, value);

            // Four cells across, wrapped: a 32 pixel tile meets itself.
            EXPECT_EQ (valueNoise (seed, x, y, 8, 4), valueNoise (seed, x + 32, y, 8, 4)) << x << "," << y;
            // With a vertical wrap of two cells of 8 pixels, the noise repeats every 16 pixels
            // down.
            EXPECT_EQ (valueNoise (seed, x, y, 8, 0, 2), valueNoise (seed, x, y + 16, 8, 0, 2)) << x << "," << y;
        }

    EXPECT_GE (lowest, 0);
    EXPECT_LE (highest, 255);
    // Over the 0..255 range, a spread above 64 rules out noise that is nearly flat.
    EXPECT_GT (highest - lowest, 64) << "the noise should vary";

    int differences = 0;

    // Sixty-four samples along one row at cell size 4 compare neighbouring seeds; more than half
    // must differ.
    for (int x = 0; x < 64; ++x)
        differences += valueNoise (seed, x, 3, 4) != valueNoise (seed + 1, x, 3, 4) ? 1 : 0;

    EXPECT_GT (differences, 32) << "another seed, other noise";
}

TEST (PaintingKit, BayerLevelsLightThatManyPixelsOfEveryBlock)
{
    for (int level = 0; level <= 16; ++level)
    {
        SCOPED_TRACE (level);

        // All three blocks start at multiples of 4, so each must hold the full 4 by 4 pattern and
        // light exactly the level's count of pixels.
        for (const auto& [bx, by] : { std::pair { 0, 0 }, { 4, 8 }, { 12, 4 } })
        {
            int on = 0;

            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x)
                    on += bayerOn (x, y, level) ? 1 : 0;

            EXPECT_EQ (on, level);
        }
    }

    // Each level lights the pixels of the level below, and more.
    for (int level = 1; level <= 16; ++level)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_TRUE (! bayerOn (x, y, level - 1) || bayerOn (x, y, level));
}

TEST (PaintingKit, SpritePasses)
{
    struct Case
    {
        const char* name;
        void (*pass) (Sprite&);
        std::vector<std::string> before, after;
    };

    // In the first case the top row and left column rise to shade 3, the inside keeps shade 2, and
    // the right and bottom edges drop to shade 1. In the second, column 3 is lit as a left edge
    // although ramp 1 touches it. In the outline case only the four side neighbours are drawn: the
    // corners stay empty, the top and left take the cell's own shade 0 ('0' or '5'), and the right
    // and bottom take the ink.
    const std::vector<Case> cases {
        { "light comes from the top left", shadeFromTopLeft,
          { "......", ".aaaa.", ".aaaa.", ".aaaa.", "......" },
          { "......", ".AAAA.", ".Aaa1.", ".A111.", "......" } },
        { "each ramp is lit on its own", shadeFromTopLeft,
          { "aaabbb", "aaabbb", "aaabbb" },
          { "AAABBB", "Aa1Bb6", "A11B66" } },
        { "a lone pixel goes, a pixel among one colour takes it", removeOrphans,
          { "a.....", "......", "..bbb.", "..bab.", "..bbb." },
          { "......", "......", "..bbb.", "..bbb.", "..bbb." } },
        { "lines, diagonal lines and mixed neighbours stay", removeOrphans,
          { "aa...a", "....a.", "..aac.", "..bab.", "..cba." },
          { "aa...a", "....a.", "..aac.", "..bab.", "..cba." } },
        { "outline: ink on the shadow side, own dark shade on the lit side", [] (Sprite& s) { addSelectiveOutline (s, 3); },
          { ".....", ".....", "..ab.", "..bb.", "....." },
          { ".....", "..05.", ".0ab\x0c", ".5bb\x0c", "..\x0c\x0c." } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto sprite = spriteOf (c.before);
        c.pass (sprite);
        auto expected = c.after;

        // "\x0c" marks the ink: ramp 3, shade 0.
        for (auto& row : expected)
            for (auto& symbol : row)
                if (symbol == '\x0c')
                    symbol = '#';

        auto actual = rowsOf (sprite);

        // Ramp 3 shade 0 would print as '5', the same as ramp 2 shade 0, so it is marked here
        // exactly as in the expected rows.
        for (int y = 0; y < sprite.h; ++y)
            for (int x = 0; x < sprite.w; ++x)
                if (sprite.at (x, y) == cell (3, 0))
                    actual[static_cast<size_t> (y)][static_cast<size_t> (x)] = '#';

        EXPECT_EQ (actual, expected);
    }
}

TEST (PaintingKit, ShapesAndStampingAreHardEdged)
{
    Sprite sprite (12, 10);
    fillOval (sprite, 1, 1, 8, 6, cell (1, 2));
    drawLine (sprite, 0, 9, 11, 7, cell (2, 3));
    // The oval fills columns 1..8 and rows 1..6, and the line keeps one ramp-2 shade-3 cell per
    // pixel with no blending.
    fillBox (sprite, 10, 0, 5, 2, cell (2, 1)); // reaches past the edge: clipped

    EXPECT_EQ (rowsOf (sprite), (std::vector<std::string> {
                                    "..........66",
                                    "...aaaa...66",
                                    "..aaaaaa....",
                                    ".aaaaaaaa...",
                                    ".aaaaaaaa...",
                                    "..aaaaaa....",
                                    "...aaaa.....",
                                    ".........BBB",
                                    "...BBBBBB...",
                                    "BBB.........",
                                }));

    const auto ramps = std::vector<Ramp> { makeRamp (juce::Colour (0xff2f6b4eu)), makeRamp (juce::Colour (0xffd9b84au)) };
    // The image is one pixel larger than the sprite on each side, and the frame places the sprite
    // at (1, 1), leaving a border that must stay untouched.
    juce::Image image (juce::Image::ARGB, 14, 12, true);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        const world::FrameRect frame { "f", 1, 1, 12, 10, 0, 0 };
        // The BitmapData lives only inside this block, so its writes are released before
        // getPixelAt reads the image.
        stampSprite (world::Painter (pixels, frame), sprite, ramps);
    }

    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 14; ++x)
        {
            // The border pixels read cells outside the sprite, which the checks below expect to be
            // empty, so they must stay fully transparent.
            const auto c = sprite.at (x - 1, y - 1);
            const auto pixel = image.getPixelAt (x, y);

            if (c == 0)
                EXPECT_EQ (pixel.getARGB(), 0u) << x << "," << y;
            else
                EXPECT_EQ (pixel, ramps[static_cast<size_t> (rampOf (c) - 1)][shadeOf (c)]) << x << "," << y;
        }
}
