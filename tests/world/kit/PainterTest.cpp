// The pixel painter: clipping to its frame, the shapes' exact pixels, the stored colour form, and
// the swatch's colours.

#include "PixelGrid.h"

#include "world/kit/Painter.h"
#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// A swatch of ten easily told apart colours.
Swatch plainSwatch()
{
    Swatch swatch;

    // Colour i has all three channels equal to 0x10 * (i + 1), for example 0xff101010 for index 0
    // and 0xffa0a0a0 for index 9, all opaque.
    for (int i = 0; i < 10; ++i)
        swatch.colours[static_cast<size_t> (i)] = juce::Colour (0xff000000u | static_cast<uint32_t> (0x101010 * (i + 1)));

    return swatch;
}

// Paints into `frame` of a fresh transparent image of the given size and answers the whole image.
std::vector<std::string> paint (int imageW, int imageH, const FrameRect& frame, const std::function<void (const Painter&)>& draw)
{
    // The true argument clears the image to transparent black, which pixelGrid shows as '.'.
    juce::Image image (juce::Image::ARGB, imageW, imageH, true, juce::SoftwareImageType());
    {
        // The inner block ends the read-write access before pixelGrid opens its own read-only view
        // of the image.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        const Painter painter (pixels, frame);
        draw (painter);
    }

    // The grid frame spans the whole image, so pixels written outside the painter's frame would
    // show up.
    return test::pixelGrid (image, { "all", 0, 0, imageW, imageH, 0, 0 }, plainSwatch());
}
} // namespace

TEST (Painter, ClipsEveryShapeToItsFrame)
{
    const auto swatch = plainSwatch();
    // Painter coordinates are relative to the frame's corner at (2, 1), and only 4 by 3 pixels are
    // writable.
    const FrameRect frame { "f", 2, 1, 4, 3, 0, 0 };

    const auto grid = paint (8, 5, frame, [&] (const Painter& p)
    {
        // Each shape overwrites the earlier ones. The fill is wholly covered; the disc keeps frame
        // row 0; the line takes row 1; the outline's column 3 and row 2 go over both.
        p.fill (-3, -3, 20, 20, swatch[1]);
        p.disc (0, 0, 9, swatch[2]);
        p.line (-5, 1, 12, 1, swatch[3]);
        p.outline (-1, -1, 5, 4, swatch[4]);
        // Frame pixel (1, 0) is image pixel (3, 1), the '5'. The other three set calls fall
        // outside the frame and leave nothing.
        p.set (1, 0, swatch[5]);
        p.set (4, 0, swatch[5]);
        p.set (-1, 0, swatch[5]);
        p.set (0, 3, swatch[5]);
    });

    const std::vector<std::string> expected {
        "........",
        "..2524..",
        "..3334..",
        "..4444..",
        "........",
    };

    EXPECT_EQ (grid, expected);
}

TEST (Painter, FrameReachingPastTheImageIsClippedToTheImage)
{
    // Frames of a finished kit lie inside their atlas; a painter given one that does not still
    // writes nothing outside the pixel memory.
    const auto swatch = plainSwatch();

    // One frame runs past the right and bottom edges, the other past the left and top.
    for (const FrameRect& frame : { FrameRect { "f", 5, 3, 10, 10, 0, 0 }, FrameRect { "f", -4, -2, 7, 4, 0, 0 } })
    {
        const auto grid = paint (8, 5, frame, [&] (const Painter& p) { p.fill (0, 0, 100, 100, swatch[0]); });
        // Worked example for frame (5, 3, 10, 10) in an 8 by 5 image: visibleW = min (8, 15) - 5 =
        // 3 and visibleH = min (5, 13) - 3 = 2, so 6 pixels. The second frame also gives 3 * 2 =
        // 6.
        const int visibleW = std::min (8, frame.x + frame.w) - std::max (0, frame.x);
        const int visibleH = std::min (5, frame.y + frame.h) - std::max (0, frame.y);
        EXPECT_EQ (test::countSymbol (grid, '0'), visibleW * visibleH) << frame.x;
    }
}

TEST (Painter, DiscsAndLines)
{
    const auto swatch = plainSwatch();
    const FrameRect frame { "f", 0, 0, 20, 20, 0, 0 };

    // The counts match the lattice points with x² + y² ≤ r², for example 13 for r = 2. A negative
    // radius paints nothing. The r = r init-capture copies the structured binding into the lambda.
    for (const auto& [r, pixels] : std::vector<std::pair<int, int>> { { 0, 1 }, { 1, 5 }, { 2, 13 }, { 3, 29 }, { 4, 49 }, { -1, 0 } })
        EXPECT_EQ (test::countSymbol (paint (20, 20, frame, [&, r = r] (const Painter& p) { p.disc (9, 9, r, swatch[0]); }), '0'), pixels) << r;

    const auto r2 = paint (5, 5, { "f", 0, 0, 5, 5, 0, 0 }, [&] (const Painter& p) { p.disc (2, 2, 2, swatch[0]); });
    EXPECT_EQ (r2, (std::vector<std::string> { "..0..", ".000.", "00000", ".000.", "..0.." }));

    struct LineCase
    {
        int x0, y0, x1, y1;
        std::vector<std::string> pixels;
    };

    // The first two cases run the same line in opposite directions and expect identical pixels.
    // The last case is steep, stepping in y.
    const LineCase lines[] = {
        { 0, 0, 3, 1, { "00..", "..00", "....", "...." } },
        { 3, 1, 0, 0, { "00..", "..00", "....", "...." } },
        { 1, 3, 1, 0, { ".0..", ".0..", ".0..", ".0.." } },
        { 0, 3, 3, 0, { "...0", "..0.", ".0..", "0..." } },
        { 2, 2, 2, 2, { "....", "....", "..0.", "...." } },
        { 0, 0, 1, 3, { "0...", "0...", ".0..", ".0.." } },
    };

    for (const auto& c : lines)
        EXPECT_EQ (paint (4, 4, { "f", 0, 0, 4, 4, 0, 0 }, [&] (const Painter& p) { p.line (c.x0, c.y0, c.x1, c.y1, swatch[0]); }), c.pixels)
            << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;

    const auto box = paint (4, 4, { "f", 0, 0, 4, 4, 0, 0 }, [&] (const Painter& p)
    {
        p.outline (0, 0, 4, 3, swatch[1]);
        p.outline (1, 3, 0, 2, swatch[2]); // no width: only the columns x and x + w - 1
        p.fill (3, 3, 0, 5, swatch[3]);    // no width: nothing
    });
    // The bottom row "22" comes from the zero-width outline's columns 1 and 0. Its rows past y = 3
    // are clipped, and the zero-width fill adds nothing.
    EXPECT_EQ (box, (std::vector<std::string> { "1111", "1..1", "1111", "22.." }));
}

TEST (Painter, StoresColoursPremultipliedLikeTheImageDoes)
{
    const FrameRect frame { "f", 0, 0, 1, 1, 0, 0 };

    // The alphas cover 255, 0, 128, 1, 254 and 64.
    for (const uint32_t argb : { 0xff123456u, 0x00ffffffu, 0x80ff8001u, 0x01ffffffu, 0xfe7f7f7fu, 0x40204060u })
    {
        juce::Image painted (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
        juce::Image reference (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
        {
            juce::Image::BitmapData pixels (painted, juce::Image::BitmapData::readWrite);
            Painter (pixels, frame).set (0, 0, juce::Colour (argb));
            juce::Image::BitmapData expected (reference, juce::Image::BitmapData::readWrite);
            expected.setPixelColour (0, 0, juce::Colour (argb));
        }

        const auto stored = [] (const juce::Image& image)
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            // Reads the stored 32-bit word itself, not a colour converted back, so
            // premultiplication rounding is compared exactly.
            return reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (0, 0))->getNativeARGB();
        };

        EXPECT_EQ (stored (painted), stored (reference)) << std::hex << argb;
        // premultipliedPixel must produce the same word that JUCE stores for the reference image.
        EXPECT_EQ (premultipliedPixel (juce::Colour (argb)).getNativeARGB(), stored (reference)) << std::hex << argb;
    }

    // Alpha 0 is stored as four zero bytes; opaque colours unchanged; otherwise (c * a + 127) / 256.
    EXPECT_EQ (premultipliedPixel (juce::Colour (0x00ffffffu)).getNativeARGB(), 0u);
    EXPECT_EQ (premultipliedPixel (juce::Colour (0xff123456u)).getNativeARGB(), 0xff123456u);
    // Worked example for alpha 128: red (255 * 128 + 127) / 256 = 127 (0x7f), green (128 * 128 +
    // 127) / 256 = 64 (0x40), blue (1 * 128 + 127) / 256 = 0.
    EXPECT_EQ (premultipliedPixel (juce::Colour (0x80ff8001u)).getNativeARGB(), 0x807f4000u);
}

TEST (Swatch, PaletteEntriesWinOverTheCatalogue)
{
    auto kit = makeSyntheticKit (6);
    // These three palette entries take swatch indices 0 to 2.
    kit.palette = { juce::Colour (0xff010203u), juce::Colour (0xff040506u), juce::Colour (0xff070809u) };
    const auto swatch = makeSwatch (kit);
    const auto& row = catalogEntry (6);

    EXPECT_EQ (swatch[0], juce::Colour (0xff010203u));
    EXPECT_EQ (swatch[2], juce::Colour (0xff070809u));

    // Indices 3 to 7 come from catalogue row 6, with alpha forced to opaque.
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ (swatch[i], juce::Colour (0xff000000u | row.colours[i])) << i;

    EXPECT_EQ (swatch[Swatch::light], juce::Colour (0xfffff2a0u));
    EXPECT_EQ (swatch[Swatch::ink], juce::Colour (0xff08080au));
    // Index 10 lies past the ten colours and reads as transparent black.
    EXPECT_EQ (swatch[10], juce::Colours::transparentBlack);

    // A world id out of range takes the clamped row's colours.
    WorldKit bare;
    bare.worldId = 99;
    EXPECT_EQ (makeSwatch (bare)[0], opaqueColour (catalogEntry (20).colours[0]));
}
