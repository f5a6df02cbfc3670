#pragma once

#include "world/kit/WorldTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace plinkton::world
{
// The ten colours that procedural art is drawn in: the world's eight colours, then a light and an
// ink colour that every world shares.
struct Swatch
{
    static constexpr int light = 8;
    static constexpr int ink = 9;

    std::array<juce::Colour, 10> colours;

    // Entry 0..9; an index outside that range gives transparent black.
    juce::Colour operator[] (int index) const noexcept;
};

// Colour i (0..7) is the kit's palette entry i where the palette has one, else colour i of the
// catalogue row of the kit's world (made opaque).
Swatch makeSwatch (const WorldKit& kit);

// Draws pixel by pixel into one frame of an image, straight into its pixel memory, so that the
// result is the same on every machine (no anti-aliasing, no platform renderer).
//
// Coordinates are frame-local: (0, 0) is the frame's top-left pixel. A pixel is written only when
// it lies inside the frame (and inside the image); every write replaces the pixel, storing the
// colour premultiplied exactly as `juce::Image::BitmapData::setPixelColour` does.
class Painter
{
public:
    // `pixels` must be read-write access to the whole image; both references must outlive the painter.
    Painter (juce::Image::BitmapData& pixels, const FrameRect& frame) noexcept;

    int width() const noexcept { return frame.w; }
    int height() const noexcept { return frame.h; }

    void set (int x, int y, juce::Colour colour) const noexcept;

    // Columns x .. x + w - 1 of rows y .. y + h - 1; nothing when w or h is not positive.
    void fill (int x, int y, int w, int h, juce::Colour colour) const noexcept;

    // Every pixel within distance r of (cx, cy): dx * dx + dy * dy <= r * r.
    void disc (int cx, int cy, int r, juce::Colour colour) const noexcept;

    // The border pixels of the w by h rectangle at (x, y).
    void outline (int x, int y, int w, int h, juce::Colour colour) const noexcept;

    // Integer Bresenham line, both end points drawn.
    void line (int x0, int y0, int x1, int y1, juce::Colour colour) const noexcept;

private:
    // Writes an already premultiplied pixel at frame-local (x, y), which the caller has clipped.
    void put (int x, int y, juce::PixelARGB pixel) const noexcept;

    juce::Image::BitmapData& pixels;
    const FrameRect& frame;

    // The frame-local region that lies in both the frame and the image: columns clipLeft ..
    // clipRight - 1, rows clipTop .. clipBottom - 1.
    int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
};

// The colour as the image stores it: alpha 255 unchanged, alpha 0 all four bytes zero, otherwise
// each colour channel (channel * alpha + 127) / 256.
juce::PixelARGB premultipliedPixel (juce::Colour colour) noexcept;
} // namespace plinkton::world
