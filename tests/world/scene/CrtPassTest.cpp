/*
 * Checks applyCrtToView pixel by pixel on Canvas pictures: scanline and vignette factors, bloom
 * from bright neighbours, channels held within alpha, and the inputs that must leave a picture
 * untouched. Each case builds a fresh picture, runs the pass once and compares packed ARGB values
 * against expectations worked out by hand. The last test draws a card with fillRect,
 * fillRectDithered and blit, applies the pass and compares it with a golden PNG.
 */
#include "Canvas.h"

#include "support/GoldenPicture.h"
#include "world/scene/PixelOps.h"

#include <gtest/gtest.h>

#include <limits>

using namespace plinkton;
using namespace plinkton::world;
using plinkton::test::Canvas;

namespace
{
// The screen size used by the frame tests; its centre pixel is 220,120 and its corners are 0,0 and
// 439,239.
constexpr int screenWidth = 440;
constexpr int screenHeight = 240;

// A probe colour whose scaled channels tell every factor from 150 to 256 apart, and whose
// brightest channel (175) is just too dark to glow.
constexpr std::uint32_t probe = 0xFFA2AF00;

// Builds the expected probe colour after a factor out of 256, truncating like a shift; for
// example, factor 228 gives red (162 * 228) >> 8 = 144 and green (175 * 228) >> 8 = 155, with
// alpha 255 and blue 0.
std::uint32_t probeScaledBy (std::uint32_t factor)
{
    return packArgb (255, (162 * factor) >> 8, (175 * factor) >> 8, 0);
}
} // namespace

// Odd rows are darker by the scanline factor; the corners are darkened by the vignette on top.
TEST (CrtPass, ScanlinesAndVignetteScaleEachPixel)
{
    // Each case gives a strength, a pixel and the factor out of 256 that pixel is expected to be
    // scaled by.
    const struct
    {
        float strength;
        int x, y;
        std::uint32_t factor;
    } cases[] = {
        { 1.0f, 220, 120, 256 }, // the centre of an even row is unchanged
        { 1.0f, 220, 121, 228 }, // scan = 256 - 28
        { 1.0f, 0, 0, 210 },     // rint (0.82 * 256)
        { 1.0f, 439, 0, 210 },
        { 1.0f, 0, 239, 187 }, // rint (0.82 * 228)
        { 1.0f, 439, 239, 187 },
        { 5.0f, 0, 239, 187 },   // strength is limited to 1
        { 0.6f, 220, 120, 256 },
        { 0.6f, 220, 121, 239 }, // 256 - rint (16.8)
        { 0.6f, 0, 0, 228 },     // vignette 0.108: rint (0.892 * 256)
        { 0.6f, 439, 239, 213 }, // rint (0.892 * 239)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "strength " << c.strength << " at " << c.x << "," << c.y);
        // A fresh uniform picture for each case keeps one pass from feeding the next.
        Canvas picture (screenWidth, screenHeight, probe);
        applyCrtToView (picture.view(), c.strength);
        EXPECT_EQ (picture.at (c.x, c.y), probeScaledBy (c.factor));
    }
}

// A pixel beside very bright pixels is lifted before the row factor; its own brightness does not
// lift itself, and the glow is read from the row as it was before the pass.
TEST (CrtPass, BloomLiftsTheNeighboursOfBrightPixels)
{
    // Pixel 220 sits between the two whites at 219 and 221, so it gets twice the lift of 218 and
    // 222, which each touch one white.
    const struct
    {
        float strength;
        int y;
        std::uint32_t between, outside;
    } cases[] = {
        { 1.0f, 120, 0xFF030303, 0xFF010101 }, // (12 * (79 + 79)) >> 9 = 3; (12 * 79) >> 9 = 1
        { 1.0f, 121, 0xFF020202, 0xFF000000 }, // then scaled by 228 / 256
        { 0.6f, 120, 0xFF020202, 0xFF010101 }, // (7 * 158) >> 9 = 2; (7 * 79) >> 9 = 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "strength " << c.strength << ", row " << c.y);
        Canvas picture (screenWidth, screenHeight, 0xFF000000);
        picture.at (219, c.y) = 0xFFFFFFFF;
        picture.at (221, c.y) = 0xFFFFFFFF;
        // Pixel 222 also touches this pixel, so its value being the same as 218's shows that 176
        // lifts nothing.
        picture.at (223, c.y) = 0xFF000000 | 0xB0B0B0; // exactly 176: no glow
        applyCrtToView (picture.view(), c.strength);

        EXPECT_EQ (picture.at (220, c.y), c.between);
        EXPECT_EQ (picture.at (218, c.y), c.outside);
        EXPECT_EQ (picture.at (222, c.y), c.outside);
        EXPECT_EQ (picture.at (220, c.y + 2), 0xFF000000u) << "the bloom stays in its row";

        // Only even rows keep the white at full value; on odd rows the scanline factor darkens it
        // too.
        if (c.y % 2 == 0)
        {
            EXPECT_EQ (picture.at (219, c.y), 0xFFFFFFFFu);
            EXPECT_EQ (picture.at (224, c.y), 0xFF000000u);
        }
    }
}

// Pixel 101 is transparent and 103 has alpha 2, both between whites, so any lift must not raise a
// channel above that pixel's alpha.
TEST (CrtPass, ChannelsStayWithinTheAlpha)
{
    Canvas picture (screenWidth, screenHeight, 0xFF000000);

    for (const int x : { 100, 102, 104 })
        picture.at (x, 120) = 0xFFFFFFFF;

    picture.at (101, 120) = 0x00000000;
    picture.at (103, 120) = 0x02020202;
    applyCrtToView (picture.view(), 1.0f);

    EXPECT_EQ (picture.at (101, 120), 0x00000000u) << "transparent stays transparent";
    EXPECT_EQ (picture.at (103, 120), 0x02020202u) << "a lift past the alpha is limited to it";
}

// Zero, negative, NaN and infinite strengths, and pictures wider than 2048 pixels, must come back
// byte for byte as they were.
TEST (CrtPass, LeavesThePictureAloneWhenThereIsNothingToDo)
{
    const struct
    {
        const char* what;
        int width;
        float strength;
    } cases[] = {
        { "strength 0", screenWidth, 0.0f },
        { "negative strength", screenWidth, -0.5f },
        { "strength not a number", screenWidth, std::numeric_limits<float>::quiet_NaN() },
        { "infinite strength", screenWidth, std::numeric_limits<float>::infinity() },
        { "negative infinite strength", screenWidth, -std::numeric_limits<float>::infinity() },
        { "wider than 2048 pixels", 2049, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Canvas picture (c.width, 4, probe);
        picture.at (1, 1) = 0xFFFFFFFF;
        // A copy of the whole pixel vector, so any change anywhere fails the comparison.
        const auto before = picture.pixels;
        applyCrtToView (picture.view(), c.strength);
        EXPECT_EQ (picture.pixels, before);
    }

    // At exactly 2048 pixels the pass still runs: the even row stays white and the odd row gets
    // the lift before being scaled by 228.
    Canvas widest (2048, 2, 0xFFFFFFFF);
    applyCrtToView (widest.view(), 1.0f);
    EXPECT_EQ (widest.at (1024, 0), 0xFFFFFFFFu) << "2048 pixels is still within reach";
    EXPECT_EQ (widest.at (1024, 1), packArgb (255, 229, 229, 229)) << "(255 + 3) * 228 >> 8";
}

// A test card drawn with the pixel operations, then given the CRT look.
TEST (CrtPass, TestCardMatchesItsGolden)
{
    juce::Image card (juce::Image::ARGB, 160, 96, true);

    {
        // The block ends the bitmap access before the image is handed to matchesGolden.
        const juce::Image::BitmapData bitmap (card, juce::Image::BitmapData::readWrite);
        const auto view = pixelViewOf (bitmap);

        // A background gradient drawn one row at a time: green 24 + y / 2 and blue 64 + y, so at
        // row 95 it is 71 and 159.
        for (int y = 0; y < view.height; ++y)
            fillRect (view, 0, y, view.width, 1, packArgb (255, 16, 24 + y / 2, 64 + y));

        const std::uint32_t bars[] = { 0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                       0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000 };

        // Eight bars 20 pixels wide cover all 160 columns.
        for (int i = 0; i < 8; ++i)
            fillRect (view, i * 20, 0, 20, 28, bars[i]);

        // Seventeen dither levels, 0 to 16, each 9 pixels wide, span 153 columns.
        for (int level = 0; level <= 16; ++level)
            fillRectDithered (view, level * 9, 32, 9, 16, 0xFFF0E0C0, level);

        // One-pixel white columns with one dark column between them exercise the bloom.
        for (int x = 0; x < view.width; x += 2)
            fillRect (view, x, 52, 1, 8, 0xFFFFFFFF);

        // Two overlapping translucent rectangles, with alphas 0x80 and 0x60.
        fillRect (view, 12, 64, 40, 24, 0x80402010);
        fillRect (view, 30, 70, 40, 20, 0x60006060);

        Canvas sprite ({ "..ww..", ".wbbw.", "wbbbbw", "wbbbbw", ".wbbw.", "..w..." });
        blit (view, sprite.view(), 0, 0, 6, 6, 90, 70, false, Tint());
        // The same sprite is drawn again with the boolean set and a Tint, beside the plain copy.
        blit (view, sprite.view(), 0, 0, 6, 6, 100, 70, true, Tint { 256, 128, 64, 96, 0xFFFFD000 });

        for (int x = 120; x < 150; ++x)
            view.at (x, 80) = 0; // a transparent line

        applyCrtToView (view, 1.0f);
    }

    EXPECT_TRUE (plinkton::test::matchesGolden (card, "world/goldens/crt_test_card.png"));
}
