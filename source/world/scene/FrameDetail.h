#pragma once

// What the frame renderer's sources share: the values of one frame and the rule that draws a looping
// world's objects at each of their horizontal copies.

#include "world/scene/RendererDetail.h"
#include "world/scene/WorldRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plinkton::world::detail
{
// The values of one frame, worked out once by render.
struct FrameContext
{
    const PixelView& view;
    const PixelView& atlas;
    const SceneState& scene;
    const PreparedWorld& world;
    const WorldKit& kit;
    const RenderOptions& options;
    bool atlasOk = false;
    bool cachesValid = false;
    int worldPeriod = 16; // the horizontal period of the world in pixels
    int cameraLeft = 0;   // in [0, worldPeriod)
    float t = 0.0f;       // the frame time; 0 when still
    double time = 0.0;    // the same in double precision
    uint64_t seedA = 0;   // the seed words of the frame's generators
    uint64_t seedB = 0;
    WorldRenderer::DerivedColours colours;
};

// Calls draw (x) at each screen copy x0 + k x period of a world position already moved to the screen
// (x = position - camera shift), from x0 in [-period, 0) while below `limit`, skipping copies at or
// left of `skipAtOrBelow`.
template <typename Draw>
void forEachCopy (int64_t x, int period, int skipAtOrBelow, int limit, Draw&& draw)
{
    if (period <= 0)
        return;

    int64_t x0 = x % period;

    if (x0 >= 0)
        x0 -= period;

    for (int64_t c = x0; c < limit; c += period)
        if (c > skipAtOrBelow)
            draw (static_cast<int> (c));
}

// The same for a world x: its screen position relative to the frame's camera.
template <typename Draw>
void forEachWorldCopy (const FrameContext& f, float worldX, int skipAtOrBelow, int limit, Draw&& draw)
{
    forEachCopy (int64_t { pixelOf (worldX) } - f.cameraLeft, f.worldPeriod, skipAtOrBelow, limit, draw);
}

// The value, or 0 when it is not a finite number.
inline float finiteOr (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// The colour with all four channels multiplied by a / 256 (a in 0..256).
inline uint32_t scaled (uint32_t colour, int a) noexcept
{
    const auto k = static_cast<uint32_t> (std::clamp (a, 0, 256));
    return packArgb ((alphaOf (colour) * k) >> 8, (redOf (colour) * k) >> 8, (greenOf (colour) * k) >> 8,
                     (blueOf (colour) * k) >> 8);
}

// Draws the colour over the pixel when it lies inside the view and the colour is not transparent.
inline void plot (const PixelView& view, int x, int y, uint32_t colour) noexcept
{
    if (x >= 0 && y >= 0 && x < view.width && y < view.height && alphaOf (colour) != 0)
        view.at (x, y) = sourceOver (colour, view.at (x, y));
}

// Steps 14, 17 and 19 of a frame: the collectibles, the effects and the ambient particles.
void drawCollectibles (const FrameContext& f) noexcept;
void drawEffects (const FrameContext& f) noexcept;
void drawParticles (const FrameContext& f) noexcept;
} // namespace plinkton::world::detail
