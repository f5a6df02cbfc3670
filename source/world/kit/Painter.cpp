/*
 * Implements the swatch lookup and assembly, the premultiplying of colours and Painter's drawing
 * operations. The constructor works out once the part of the frame that lies inside the image.
 * set, fill and disc clip against that region, outline and line build on fill and set, and every
 * write ends in put, which stores one premultiplied pixel in the image's own format. Positions and
 * sizes are widened to 64 bits before adding, and clampToInt brings results back, so extreme int
 * arguments never overflow.
 */
#include "world/kit/Painter.h"

#include "world/kit/WorldCatalog.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace plinkton::world
{
namespace
{
    // Saturates instead of wrapping: any value above the int maximum gives the int maximum.
    int clampToInt (int64_t value) noexcept
    {
        return static_cast<int> (std::clamp<int64_t> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
} // namespace

juce::Colour Swatch::operator[] (int index) const noexcept
{
    // An out-of-range index gives transparent black, and painting with it clears pixels, since
    // every write replaces.
    if (index < 0 || index >= static_cast<int> (colours.size()))
        return juce::Colours::transparentBlack;

    return colours[static_cast<size_t> (index)];
}

Swatch makeSwatch (const WorldKit& kit)
{
    const auto& row = catalogEntry (kit.worldId);
    Swatch swatch;

    // Only the first eight palette entries are used; a palette of three takes colours 3..7 from
    // the catalogue row.
    for (size_t i = 0; i < 8; ++i)
        swatch.colours[i] = i < kit.palette.size() ? kit.palette[i] : opaqueColour (row.colours[i]);

    // Written after the loop, so these two colours are the same for every kit whatever its palette
    // holds.
    swatch.colours[Swatch::light] = juce::Colour (0xfffff2a0u);
    swatch.colours[Swatch::ink] = juce::Colour (0xff08080au);
    return swatch;
}

juce::PixelARGB premultipliedPixel (juce::Colour colour) noexcept
{
    const uint32_t alpha = colour.getAlpha();

    // Fully transparent colours store all four bytes as zero, whatever their colour channels were.
    if (alpha == 0)
        return juce::PixelARGB (0, 0, 0, 0);

    const auto channel = [alpha] (uint32_t value)
    {
        // Example: red 200 at alpha 128 gives (25600 + 127) / 256 = 100; alpha 255 keeps each
        // channel unchanged.
        return static_cast<juce::uint8> (alpha == 255 ? value : (value * alpha + 127) / 256);
    };

    return juce::PixelARGB (static_cast<juce::uint8> (alpha), channel (colour.getRed()), channel (colour.getGreen()),
                            channel (colour.getBlue()));
}

Painter::Painter (juce::Image::BitmapData& pixelsToUse, const FrameRect& frameToUse) noexcept
    : pixels (pixelsToUse), frame (frameToUse)
{
    // The frame is clipped to the image as well, so that a frame reaching past the image (or lying
    // at a negative position) can never write outside the pixel memory.
    clipLeft = clampToInt (std::max<int64_t> (0, -int64_t (frame.x)));
    clipTop = clampToInt (std::max<int64_t> (0, -int64_t (frame.y)));
    // Example: frame.x -3 gives clipLeft 3; frame.x 60 with w 10 in a 64-pixel-wide image gives
    // clipRight 4. A negative width or a frame right of the image gives a clipRight at most 0, so
    // nothing is written.
    clipRight = clampToInt (std::min<int64_t> (frame.w, int64_t (pixels.width) - frame.x));
    clipBottom = clampToInt (std::min<int64_t> (frame.h, int64_t (pixels.height) - frame.y));
}

void Painter::put (int x, int y, juce::PixelARGB pixel) const noexcept
{
    // The caller has clipped, so frame.x + x and frame.y + y lie inside the image.
    auto* target = pixels.getPixelPointer (frame.x + x, frame.y + y);

    // Each pixel type's set converts the ARGB value to its own layout; an unknown format writes
    // nothing.
    switch (pixels.pixelFormat)
    {
        case juce::Image::ARGB:
            reinterpret_cast<juce::PixelARGB*> (target)->set (pixel);
            break;
        case juce::Image::RGB:
            reinterpret_cast<juce::PixelRGB*> (target)->set (pixel);
            break;
        case juce::Image::SingleChannel:
            reinterpret_cast<juce::PixelAlpha*> (target)->set (pixel);
            break;
        case juce::Image::UnknownFormat:
        default:
            break;
    }
}

void Painter::set (int x, int y, juce::Colour colour) const noexcept
{
    // A point outside the clip region is ignored.
    if (x >= clipLeft && x < clipRight && y >= clipTop && y < clipBottom)
        put (x, y, premultipliedPixel (colour));
}

void Painter::fill (int x, int y, int w, int h, juce::Colour colour) const noexcept
{
    if (w <= 0 || h <= 0)
        return;

    // Example: fill (-2, 0, 5, 1) with clipLeft 0 covers columns 0..2. x + w is summed in 64 bits,
    // so x near the int maximum cannot wrap.
    const auto left = clampToInt (std::max<int64_t> (x, clipLeft));
    const auto right = clampToInt (std::min<int64_t> (int64_t (x) + w, clipRight));
    const auto top = clampToInt (std::max<int64_t> (y, clipTop));
    const auto bottom = clampToInt (std::min<int64_t> (int64_t (y) + h, clipBottom));
    const auto pixel = premultipliedPixel (colour);

    // When the clipped range is empty the loops do not run.
    for (int row = top; row < bottom; ++row)
        for (int column = left; column < right; ++column)
            put (column, row, pixel);
}

void Painter::disc (int cx, int cy, int r, juce::Colour colour) const noexcept
{
    // Radius 0 draws just the centre pixel.
    if (r < 0)
        return;

    const auto pixel = premultipliedPixel (colour);
    // r * r is 64-bit because a large int radius squared overflows int.
    const int64_t r2 = int64_t (r) * r;
    const auto top = std::max<int64_t> (int64_t (cy) - r, clipTop);
    // The bound is inclusive, hence clipBottom - 1; the same holds for clipRight below.
    const auto bottom = std::min<int64_t> (int64_t (cy) + r, int64_t (clipBottom) - 1);

    for (auto y = top; y <= bottom; ++y)
    {
        const auto dy = y - cy;
        const auto left = std::max<int64_t> (int64_t (cx) - r, clipLeft);
        const auto right = std::min<int64_t> (int64_t (cx) + r, int64_t (clipRight) - 1);

        for (auto x = left; x <= right; ++x)
        {
            const auto dx = x - cx;

            // Example for r 2: (dx 1, dy 2) gives 5 > 4 and is skipped; (2, 0) gives 4 and is
            // drawn.
            if (dx * dx + dy * dy <= r2)
                put (static_cast<int> (x), static_cast<int> (y), pixel);
        }
    }
}

void Painter::outline (int x, int y, int w, int h, juce::Colour colour) const noexcept
{
    // Two rows and two columns; with h 1 both rows are the same row, which is harmless as writes
    // replace.
    if (w > 0)
    {
        fill (x, y, w, 1, colour);
        fill (x, clampToInt (int64_t (y) + h - 1), w, 1, colour);
    }

    if (h > 0)
    {
        fill (x, y, 1, h, colour);
        fill (clampToInt (int64_t (x) + w - 1), y, 1, h, colour);
    }
}

void Painter::line (int x0, int y0, int x1, int y1, juce::Colour colour) const noexcept
{
    // Wide integers, so that no step overflows whatever the end points.
    int64_t x = x0, y = y0;
    const int64_t dx = std::abs (int64_t (x1) - x0);
    // dy is kept negative so that err = dx + dy tracks the distance from the ideal line in both
    // directions at once.
    const int64_t dy = -std::abs (int64_t (y1) - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;

    // Example from (0, 0) to (3, 1): dx 3, dy -1, err 2, visiting (0, 0), (1, 0), (2, 1), (3, 1).
    for (;;)
    {
        // set clips each point, so a line may run outside the frame and only its inside part is
        // drawn; the loop still steps every point.
        set (static_cast<int> (x), static_cast<int> (y), colour);

        // The loop ends only on reaching the exact end point, which both steps move towards.
        if (x == x1 && y == y1)
            break;

        const auto e2 = 2 * err;

        if (e2 >= dy)
        {
            err += dy;
            x += sx;
        }

        if (e2 <= dx)
        {
            err += dx;
            y += sy;
        }
    }
}
} // namespace plinkton::world
