#pragma once

// The pieces the world renderer's sources share: atlas analysis and the safe rounding of world
// coordinates to pixels. Nothing outside the renderer and its tests includes this header.

#include "world/kit/WorldTypes.h"
#include "world/scene/PixelOps.h"
#include "world/scene/WorldRenderer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace plinkton::world::detail
{
// round() of a world coordinate to a pixel, halves to even. Values far outside any picture are held
// at +-2^28 so that sums of a few of them stay in range; a value that is not a number gives 0.
inline int pixelOf (float value) noexcept
{
    constexpr float limit = 268435456.0f; // 2^28

    if (! (value == value))
        return 0;

    return static_cast<int> (std::clamp (roundHalfEven (value), -limit, limit));
}

// The kit frame of an index when it exists and has an area, else null.
inline const FrameRect* validFrame (const WorldKit& kit, int index) noexcept
{
    if (index < 0 || index >= static_cast<int> (kit.frames.size()))
        return nullptr;

    const auto& frame = kit.frames[static_cast<size_t> (index)];
    return frame.w > 0 && frame.h > 0 ? &frame : nullptr;
}

// The end of a run of n pixels from `start`, held to 0..limit (computed wide: kit numbers are
// trusted for nothing).
inline int endWithin (int start, int n, int limit) noexcept
{
    return static_cast<int> (std::clamp<std::int64_t> (std::int64_t { start } + n, 0, limit));
}

// The columns [x0, x1) and rows [y0, y1) of a frame that lie inside the view.
struct FrameArea
{
    int x0, x1, y0, y1;

    FrameArea (const PixelView& view, const FrameRect& frame)
        : x0 (std::max (frame.x, 0)), x1 (endWithin (frame.x, frame.w, view.width)),
          y0 (std::max (frame.y, 0)), y1 (endWithin (frame.y, frame.h, view.height))
    {
    }

    int pixels() const noexcept { return std::max (x1 - x0, 0) * std::max (y1 - y0, 0); }
};

// The pixels of an image opened for reading or writing, or an unusable view for a null image.
class ImagePixels
{
public:
    ImagePixels (const juce::Image& image, juce::Image::BitmapData::ReadWriteMode mode)
    {
        if (image.isValid())
            bitmap.emplace (image, mode);
    }

    PixelView view() const noexcept { return bitmap ? pixelViewOf (*bitmap) : PixelView {}; }

private:
    std::optional<juce::Image::BitmapData> bitmap;
};

// A pixel's perceived brightness paired with its colour; pairs order by brightness, then by the
// colour word, so that every selection among them has one answer.
using BrightColour = std::pair<float, uint32_t>;

// The colour of the pair at rank k (0-based, ascending) of a non-empty list; reorders the list.
uint32_t colourOfRank (std::vector<BrightColour>& pairs, size_t k);

// The middle colour by brightness (rank n / 2) of the frame's opaque pixels inside the view, or the
// fallback when it has none.
uint32_t medianOpaqueColour (const PixelView& view, const FrameRect& frame, uint32_t fallback);

// The four colours the kit's palette gives the picture.
WorldRenderer::DerivedColours derivedColoursOf (const WorldKit& kit);

// Whether an ambient loop is a glowing liquid: its role names fire, lava or magma, in any case.
bool isGlowingLiquid (const KitAmbient& ambient);
} // namespace plinkton::world::detail
