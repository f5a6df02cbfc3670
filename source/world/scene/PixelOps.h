#pragma once

#include "world/scene/ColourMath.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>
#include <cstdint>

// The drawing primitives of the world picture. Everything is drawn by this integer code straight
// into the memory of ARGB images, never through a graphics context, so that a picture is the same
// on every machine. All colours are premultiplied 0xAARRGGBB words (see ColourMath.h).
namespace plinkton::world
{
// The pixels of one image, or of part of one. Pixel (x, y) is the 32-bit word at
// data + y * lineStride + x * pixelStride.
struct PixelView
{
    std::uint8_t* data = nullptr; // pixel (0, 0); null when there are no pixels
    int width = 0;
    int height = 0;
    int lineStride = 0;  // bytes from one row to the next
    int pixelStride = 0; // bytes from one pixel to the next; every operation requires 4

    // Operations on a view that is not usable leave it alone.
    bool usable() const noexcept { return data != nullptr && width > 0 && height > 0 && pixelStride == 4; }

    std::uint32_t* row (int y) const noexcept
    {
        return reinterpret_cast<std::uint32_t*> (data + static_cast<std::ptrdiff_t> (y) * lineStride);
    }

    std::uint32_t& at (int x, int y) const noexcept { return row (y)[x]; }
};

// A view of the pixels that `bitmap` gives access to. Only ARGB images have the 4-byte pixels the
// operations need; a view of any other format is not usable.
inline PixelView pixelViewOf (const juce::Image::BitmapData& bitmap) noexcept
{
    return { bitmap.data, bitmap.width, bitmap.height, bitmap.lineStride, bitmap.pixelStride };
}

// How sprite pixels change as they are copied: each channel is multiplied (256 = unchanged), then
// pulled `mix` / 256 of the way toward `colour` (whose alpha is ignored).
struct Tint
{
    int r = 256;
    int g = 256;
    int b = 256;
    int mix = 0; // 0..256
    std::uint32_t colour = 0;

    bool isIdentity() const noexcept { return r == 256 && g == 256 && b == 256 && mix == 0 && colour == 0; }
};

// The 4x4 ordered-dither matrix in row order; the threshold of pixel (x, y) is
// bayer4[(y & 3) * 4 + (x & 3)].
inline constexpr std::array<int, 16> bayer4 { 0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5 };

// The premultiplied colour `source` drawn over `destination`: alpha 0 keeps the destination, alpha
// 255 replaces it, anything else adds the destination scaled by (255 - alpha) / 255, rounded down,
// to each of the four channels.
inline std::uint32_t sourceOver (std::uint32_t source, std::uint32_t destination) noexcept
{
    const auto a = alphaOf (source);

    if (a == 0)
        return destination;

    if (a == 255)
        return source;

    const auto k = 255 - a;
    const auto channel = [&] (int shift)
    {
        const auto s = (source >> shift) & 0xFFu;
        const auto d = (destination >> shift) & 0xFFu;
        return ((s + divideBy255 (d * k)) & 0xFFu) << shift;
    };

    return channel (24) | channel (16) | channel (8) | channel (0);
}

// A premultiplied colour changed by a tint: its channels multiplied, pulled toward the tint's
// colour (taken at this colour's alpha), and kept within 0..alpha. The alpha is unchanged.
inline std::uint32_t applyTint (std::uint32_t colour, const Tint& tint) noexcept
{
    const auto a = static_cast<int> (alphaOf (colour));
    int r = (static_cast<int> (redOf (colour)) * tint.r) >> 8;
    int g = (static_cast<int> (greenOf (colour)) * tint.g) >> 8;
    int b = (static_cast<int> (blueOf (colour)) * tint.b) >> 8;

    if (tint.mix > 0)
    {
        const auto target = [a] (std::uint32_t channel) { return static_cast<int> (divideBy255 (channel * static_cast<std::uint32_t> (a))); };
        r += ((target (redOf (tint.colour)) - r) * tint.mix) >> 8;
        g += ((target (greenOf (tint.colour)) - g) * tint.mix) >> 8;
        b += ((target (blueOf (tint.colour)) - b) * tint.mix) >> 8;
    }

    const auto limit = [a] (int channel) { return static_cast<std::uint32_t> (std::clamp (channel, 0, a)); };
    return packArgb (static_cast<std::uint32_t> (a), limit (r), limit (g), limit (b));
}

// Copies the rectangle (sx, sy, sw, sh) of `source` to `destination` with its top-left corner at
// (dx, dy), clipped to both images, mirrored left to right when `flip` is set, each pixel tinted
// (unless the tint is the identity) and drawn over the destination; transparent source pixels are
// skipped. Clipping the source on its left or top edge moves an unflipped copy right or down by
// the clipped amount; a flipped copy keeps its place and mirrors the clipped width.
void blit (const PixelView& destination, const PixelView& source, int sx, int sy, int sw, int sh,
           int dx, int dy, bool flip, const Tint& tint) noexcept;

// Fills the rectangle, clipped to the view: an opaque colour is stored, any other drawn over.
void fillRect (const PixelView& view, int x, int y, int w, int h, std::uint32_t colour) noexcept;

// As fillRect, but only the pixels whose bayer4 threshold is below `level` receive the colour:
// level 0 draws nothing, 8 half of the pixels, 16 all of them.
void fillRectDithered (const PixelView& view, int x, int y, int w, int h, std::uint32_t colour, int level) noexcept;

// The look of a cathode-ray screen, in place: odd rows darker by up to 28/256, a vignette that
// darkens the corners by up to 18%, and a horizontal bloom that lifts the neighbours of very bright
// pixels. Strength is clamped to 0..1; a strength of 0 or less or one that is not a finite number,
// an unusable view and a view wider than 2048 pixels are left alone.
void applyCrtToView (const PixelView& view, float strength) noexcept;
} // namespace plinkton::world
