#include "world/scene/FrameDetail.h"

#include "world/level/WorldRng.h"

#include <algorithm>
#include <cmath>

namespace plinkton::world
{
namespace
{
using detail::FrameContext;
using detail::pixelOf;

constexpr Tint identityTint {};

// A kit colour as an opaque word.
uint32_t opaqueOf (juce::Colour colour) noexcept { return makeOpaque (colour.getARGB()); }

// Each channel, alpha included, moved weight / 256 of the way from `from` to `to`.
uint32_t blend (uint32_t from, uint32_t to, int weight) noexcept
{
    const auto channel = [&] (int shift)
    {
        const int a = static_cast<int> ((from >> shift) & 0xFFu), b = static_cast<int> ((to >> shift) & 0xFFu);
        return static_cast<uint32_t> (a + (((b - a) * weight) >> 8)) << shift;
    };
    return channel (24) | channel (16) | channel (8) | channel (0);
}

// Rows [y0, y1) get a dithered gradient of `count` colours; v runs over the rows as `span` would.
template <size_t N>
void ditheredGradient (const PixelView& view, int y0, int y1, int origin, int span, const uint32_t (&colours)[N])
{
    const int last = static_cast<int> (N) - 1;

    for (int y = std::max (0, y0); y < std::min (view.height, y1); ++y)
    {
        const int v = static_cast<int> (static_cast<int64_t> (y - origin) * (last * 256) / span);
        const int step = std::min (v >> 8, last);
        const int frac = (v >> 4) & 15;
        uint32_t* row = view.row (y);

        for (int x = 0; x < view.width; ++x)
            row[x] = colours[frac > bayer4[static_cast<size_t> ((y & 3) * 4 + (x & 3))] ? std::min (step + 1, last) : step];
    }
}

int64_t positiveMod (int64_t v, int64_t m) noexcept
{
    const int64_t r = v % m;
    return r < 0 ? r + m : r;
}

void drawBand (const PixelView& dst, const PixelView& atlas, const FrameRect& frame, const WorldRenderer::BandLayer& band,
               int offset, int bottomY, const Tint& tint, int fadeRows) noexcept
{
    const int T = band.width;

    if (T <= 0)
        return;

    const int sx = frame.x + band.offsetX, sy = frame.y, top = bottomY - frame.h;
    int q = offset / T;

    for (int x = -(offset % T); x < dst.width; x += T, ++q)
    {
        const bool mirror = band.mirror && (q & 1) != 0;

        if (fadeRows <= 0)
        {
            blit (dst, atlas, sx, sy, T, frame.h, x, top, mirror, tint);
            continue;
        }

        const int F = std::min (fadeRows, frame.h);

        for (int r = 0; r < F; ++r)
        {
            const int y = top + r, srcY = sy + r;

            if (y < 0 || y >= dst.height || srcY < 0 || srcY >= atlas.height)
                continue;

            const int level = (16 * (r + 1)) / (F + 1);

            for (int c = 0; c < T; ++c)
            {
                const int dx = x + c, srcX = sx + (mirror ? T - 1 - c : c);

                if (dx < 0 || dx >= dst.width || srcX < 0 || srcX >= atlas.width
                    || bayer4[static_cast<size_t> ((y & 3) * 4 + (dx & 3))] >= level)
                    continue;

                const uint32_t pixel = atlas.at (srcX, srcY);

                if (alphaOf (pixel) != 0)
                    dst.at (dx, y) = sourceOver (tint.isIdentity() ? pixel : applyTint (pixel, tint), dst.at (dx, y));
            }
        }

        blit (dst, atlas, sx, sy + F, T, frame.h - F, x, top + F, mirror, tint);
    }
}

// Moves the picture by (dx, dy), repeating its edge rows and columns into the uncovered border.
void shakeView (const PixelView& view, int dx, int dy) noexcept
{
    const int W = view.width, H = view.height;
    dx = std::clamp (dx, -6, 6), dy = std::clamp (dy, -6, 6);
    dx = std::clamp (dx, -(W - 1), W - 1), dy = std::clamp (dy, -(H - 1), H - 1);
    const auto copyRow = [&] (int to, int from) { std::copy_n (view.row (from), W, view.row (to)); };

    if (dy > 0)
    {
        for (int y = H - 1; y >= dy; --y)
            copyRow (y, y - dy);

        for (int y = 0; y < dy; ++y)
            copyRow (y, dy);
    }
    else if (dy < 0)
    {
        for (int y = 0; y < H + dy; ++y)
            copyRow (y, y - dy);

        for (int y = H + dy; y < H; ++y)
            copyRow (y, H + dy - 1);
    }

    if (dx == 0)
        return;

    for (int y = 0; y < H; ++y)
    {
        uint32_t* row = view.row (y);

        if (dx > 0)
        {
            std::copy_backward (row, row + W - dx, row + W);
            std::fill (row, row + dx, row[dx]);
        }
        else
        {
            std::copy (row - dx, row + W, row);
            std::fill (row + W + dx, row + W, row[W + dx - 1]);
        }
    }
}

// The span [x, x + length) covered by tiles of the frame with their top at row y; every second tile
// takes its columns from the frame's right end, mirrored, so that neighbours join seamlessly.
void drawWaterSpan (const PixelView& view, const PixelView& atlas, const FrameRect& frame, int x, int length, int y,
                    const Tint& tint) noexcept
{
    for (int k = 0, start = x; start < x + length; ++k, start += frame.w)
    {
        const int w = std::min (frame.w, x + length - start);
        const bool odd = (k & 1) != 0;
        blit (view, atlas, odd ? frame.x + frame.w - w : frame.x, frame.y, w, frame.h, start, y, odd, tint);
    }
}

void drawFallbackHero (const PixelView& view, int x, int y, bool facingRight, uint32_t median) noexcept
{
    fillRect (view, x - 4, y - 20, 8, 3, median);
    fillRect (view, x - 5, y - 17, 10, 8, median);
    fillRect (view, x - 4, y - 9, 8, 6, median);
    fillRect (view, x - 3, y - 3, 2, 3, median);
    fillRect (view, x + 1, y - 3, 2, 3, median);
    fillRect (view, x - 3, y - 15, 6, 4, 0xff08080cu);
    const int eye = facingRight ? x : x - 4;
    fillRect (view, eye, y - 14, 1, 1, 0xffe8fff0u);
    fillRect (view, eye + 2, y - 14, 1, 1, 0xffe8fff0u);
}

// ---- The frame's sky and backdrop ----

// The sky of a frame: its top and horizon colours and the multipliers (1..256 each) that a sky
// variant's tint gives every layer tint; 256 without one.
struct Sky
{
    uint32_t top = 0xff1a1040u;
    uint32_t horizon = 0xff6a4fa8u;
    int redMultiplier = 256;
    int greenMultiplier = 256;
    int blueMultiplier = 256;
};

Sky skyOf (const WorldKit& kit, int skyVariant) noexcept
{
    Sky sky;

    if (kit.skyTop.getAlpha() != 0 || kit.skyHorizon.getAlpha() != 0)
        sky.top = opaqueOf (kit.skyTop), sky.horizon = opaqueOf (kit.skyHorizon);

    if (skyVariant >= 1 && skyVariant <= static_cast<int> (kit.skyVariants.size()))
    {
        const SkyVariant& variant = kit.skyVariants[static_cast<size_t> (skyVariant - 1)];

        if (variant.top.getAlpha() != 0)
            sky.top = opaqueOf (variant.top);

        if (variant.horizon.getAlpha() != 0)
            sky.horizon = opaqueOf (variant.horizon);

        if (variant.tint.getAlpha() != 0)
        {
            sky.redMultiplier = variant.tint.getRed() + 1;
            sky.greenMultiplier = variant.tint.getGreen() + 1;
            sky.blueMultiplier = variant.tint.getBlue() + 1;
        }
    }

    return sky;
}

// A layer's tint: the sky's multipliers scaled by factor / 256, mixing toward the horizon.
Tint layerTint (const Sky& sky, int factor, int mix) noexcept
{
    return { (sky.redMultiplier * factor) >> 8, (sky.greenMultiplier * factor) >> 8, (sky.blueMultiplier * factor) >> 8,
             mix, sky.horizon };
}

// The fore layer's props: darkened, not mixed.
constexpr Tint foreDim { 200, 200, 200, 0, 0 };

// What the stages of one frame share: the values the effects also read, the renderer's caches, the
// terrain strip's pixels, the rows of the ground and of the chasm floor's band line, and whether the
// frame is detailed (crtLevel above 0: stars, bands, far, mid and fore props and particles).
struct Frame
{
    const FrameContext& context;
    const WorldRenderer& renderer;
    const PixelView& strip;
    int groundRow = 0;
    int bandRow = 0; // within 0..240
    bool detailed = false;
};

// The backdrop of one frame: the sky, the layers' tints, the band pictures present (valid caches and
// a usable frame) with the rows they reach, and the colours that fill between them.
struct Backdrop
{
    Sky sky;
    Tint farTint, midTint, nearTint;
    Tint propHaze; // the mid layer's props
    const FrameRect* farPicture = nullptr;
    const FrameRect* midPicture = nullptr;
    const FrameRect* nearPicture = nullptr;
    int farBottom = 0; // 40 rows above the ground
    int skyBottom = 0; // the far band's top when it has a top colour, else farBottom
    int nearTop = 0;
    int midTop = 0;
    uint32_t farFill = 0;        // below the sky's gradient
    uint32_t gradientTop = 0;    // the gradient between the far and the mid band
    uint32_t gradientBottom = 0;
    uint32_t lowFill = 0;        // below the near band
};

Backdrop backdropOf (const Frame& frame)
{
    const FrameContext& context = frame.context;
    const WorldRenderer& renderer = frame.renderer;
    Backdrop backdrop;
    backdrop.sky = skyOf (context.kit, context.options.skyVariant);
    const uint32_t horizon = backdrop.sky.horizon;
    backdrop.farTint = layerTint (backdrop.sky, 240, 48);
    backdrop.midTint = layerTint (backdrop.sky, 244, 40);
    backdrop.nearTint = layerTint (backdrop.sky, 248, 24);
    backdrop.propHaze = layerTint (backdrop.sky, 216, 96);

    const auto bandPicture = [&] (const WorldRenderer::BandLayer& band) -> const FrameRect*
    { return context.cachesValid ? detail::validFrame (context.kit, band.frame) : nullptr; };
    const WorldRenderer::BandLayer& far = renderer.far;
    const WorldRenderer::BandLayer& mid = renderer.mid;
    const WorldRenderer::BandLayer& near = renderer.near;
    const FrameRect* farPicture = backdrop.farPicture = bandPicture (far);
    const FrameRect* midPicture = backdrop.midPicture = bandPicture (mid);
    const FrameRect* nearPicture = backdrop.nearPicture = bandPicture (near);

    backdrop.farBottom = frame.groundRow - 40;
    backdrop.skyBottom = farPicture != nullptr && far.topColour != 0 ? backdrop.farBottom - farPicture->h : backdrop.farBottom;
    backdrop.nearTop = frame.groundRow + 2 - (nearPicture != nullptr ? nearPicture->h : 0);
    backdrop.midTop = backdrop.nearTop - (midPicture != nullptr ? midPicture->h : 0);

    const auto tinted = [] (uint32_t colour, const Tint& tint) { return applyTint (colour, tint); };
    backdrop.farFill = farPicture != nullptr && far.topColour != 0 ? tinted (far.topColour, backdrop.farTint) : horizon;
    backdrop.gradientTop = farPicture != nullptr && far.bottomColour != 0 ? tinted (far.bottomColour, backdrop.farTint)
                                                                          : horizon;
    backdrop.lowFill = nearPicture != nullptr && near.bottomColour != 0 ? tinted (near.bottomColour, backdrop.nearTint)
                     : midPicture != nullptr && mid.bottomColour != 0   ? tinted (mid.bottomColour, backdrop.midTint)
                                                                        : blend (horizon, context.colours.darkest, 160);
    backdrop.gradientBottom = midPicture != nullptr && mid.topColour != 0   ? tinted (mid.topColour, backdrop.midTint)
                            : nearPicture != nullptr && near.topColour != 0 ? tinted (near.topColour, backdrop.nearTint)
                                                                            : backdrop.lowFill;
    return backdrop;
}

// ---- Props ----

// The frame a prop shows now: an ambient loop's frame of the moment, else its kit prop's frame.
const FrameRect* propFrame (const FrameContext& context, const PropInstance& prop)
{
    const WorldKit& kit = context.kit;
    const auto index = static_cast<size_t> (prop.kitProp);

    if (prop.kitProp < 0 || index >= (prop.ambient ? kit.ambient.size() : kit.props.size()))
        return nullptr;

    if (! prop.ambient)
        return detail::validFrame (kit, kit.props[index].frame);

    const KitAmbient& loop = kit.ambient[index];

    if (loop.frames.empty())
        return nullptr;

    const auto n = static_cast<double> (loop.frames.size());
    const double i = std::fmod (std::floor (context.time * std::max (static_cast<double> (loop.fps), 0.1)
                                            + static_cast<double> (prop.phase) * n),
                                n);
    return detail::validFrame (kit, loop.frames[context.options.still || ! (i >= 0.0) ? 0 : static_cast<size_t> (i)]);
}

// One prop at each of its copies, moved by its own parallax; a tinted prop mixes toward its palette
// colour instead of the given tint's.
void drawProp (const FrameContext& context, const PropInstance& prop, const Tint& given)
{
    if (! context.atlasOk)
        return;

    const FrameRect* frame = propFrame (context, prop);

    if (frame == nullptr)
        return;

    const WorldKit& kit = context.kit;
    Tint tint = given;

    if (prop.tint != 0 && ! kit.palette.empty())
        tint.mix = 52, tint.colour = opaqueOf (kit.palette[static_cast<size_t> (prop.tint - 1) % kit.palette.size()]);

    const float parallax = std::clamp (prop.parallax, 0.0f, 4.0f);
    const int period = std::max (16, pixelOf (static_cast<float> (context.worldPeriod) * parallax));
    const auto shift = static_cast<int64_t> (std::floor (static_cast<float> (context.cameraLeft) * parallax));
    const int pivot = prop.mirror ? frame->w - 1 - frame->px : frame->px;
    const int y = pixelOf (prop.y) - frame->py;
    detail::forEachCopy (pixelOf (prop.x) - shift, period, -(frame->w - pivot), context.view.width + pivot, [&] (int x)
                         {
                             blit (context.view, context.atlas, frame->x, frame->y, frame->w, frame->h, x - pivot, y,
                                   prop.mirror, tint);
                         });
}

// Every prop of the layer, in list order; only in a detailed frame.
void drawLayerProps (const FrameContext& context, PropLayer layer, const Tint& tint)
{
    if (context.options.crtLevel > 0)
        for (const PropInstance& prop : context.world.props)
            if (prop.layer == layer)
                drawProp (context, prop, tint);
}

// ---- The stages ----

// 40 stars on a dark sky, seeded by the world, twinkling with the frame time unless still.
void drawStars (const FrameContext& context, uint32_t skyTop, int skyBottom)
{
    const PixelView& view = context.view;
    Rng stars = Rng::fromWords (context.seedA ^ 0x41FC9FC74F5E6D64ull, context.seedB ^ 0xAE05A9DC0067F9D0ull);
    const auto towardWhite = [&] (float level)
    {
        const int k = std::clamp (static_cast<int> (roundHalfEven (level)), 0, 256);
        const auto channel = [&] (int shift)
        {
            const int c = static_cast<int> ((skyTop >> shift) & 0xFFu);
            return static_cast<uint32_t> (c + (((255 - c) * k) >> 8)) << shift;
        };
        return channel (24) | channel (16) | channel (8) | channel (0);
    };

    for (int s = 0; s < 40; ++s)
    {
        const int x = static_cast<int> (stars.uniformInt (view.width));
        const int y = static_cast<int> (stars.uniformInt (skyBottom - 6));
        const auto u = static_cast<float> (stars.nextDouble());
        const auto v = static_cast<float> (stars.nextDouble());
        const float twinkle = context.options.still ? 1.0f : 0.7f + 0.3f * std::sin (v * 6.2832f + context.t * 1.3f);
        const bool big = u < 0.15f;
        detail::plot (view, x, y, towardWhite ((big ? 232.0f : 168.0f) * twinkle));

        if (big)
        {
            const uint32_t halo = towardWhite (96.0f * twinkle);
            detail::plot (view, x - 1, y, halo), detail::plot (view, x + 1, y, halo);
            detail::plot (view, x, y - 1, halo), detail::plot (view, x, y + 1, halo);
        }
    }
}

// The sky: twelve dithered colours from the sky's top to the far fill down to the sky's bottom, the
// far fill below, and the stars of a dark sky in a detailed frame.
void drawSky (const Frame& frame, const Backdrop& backdrop)
{
    const PixelView& view = frame.context.view;
    const int skyRows = std::max (1, backdrop.skyBottom);
    uint32_t skyColours[12];

    for (int k = 0; k < 12; ++k)
        skyColours[k] = blend (backdrop.sky.top, backdrop.farFill, (256 * k) / 11);

    ditheredGradient (view, 0, std::min (view.height, skyRows), 0, skyRows, skyColours);
    fillRect (view, 0, skyRows, view.width, std::max (0, view.height - skyRows), backdrop.farFill);

    if (frame.detailed && backdrop.skyBottom >= 15 && perceivedBrightness (backdrop.sky.top) < 0.32f)
        drawStars (frame.context, backdrop.sky.top, backdrop.skyBottom);
}

// One band across the frame, moved by its share of the camera's travel; only in a detailed frame
// with a usable atlas and the band's picture present.
void drawLayerBand (const Frame& frame, const WorldRenderer::BandLayer& band, const FrameRect* picture, int bottom,
                    const Tint& tint, int fadeRows)
{
    const FrameContext& context = frame.context;

    if (! frame.detailed || ! context.atlasOk || picture == nullptr)
        return;

    const int64_t period = band.period;
    const int offset = period <= 0 ? 0
                                   : static_cast<int> (positiveMod (
                                       int64_t { band.count } * period * context.cameraLeft / context.worldPeriod + band.startX,
                                       period));
    drawBand (context.view, context.atlas, *picture, band, offset, bottom, tint, fadeRows);
}

// The bands and the props between them, back to front: the far band, the gradient down to the mid
// band, the far props, the mid and near bands, the ground fill below them and the mid props.
void drawBands (const Frame& frame, const Backdrop& backdrop)
{
    const FrameContext& context = frame.context;
    const PixelView& view = context.view;
    const WorldRenderer& renderer = frame.renderer;
    const int farFade = renderer.far.topColour != 0 && backdrop.farPicture != nullptr
                          ? std::min (6, backdrop.farPicture->h / 5) : 0;
    drawLayerBand (frame, renderer.far, backdrop.farPicture, backdrop.farBottom, backdrop.farTint, farFade);

    if (backdrop.midTop > backdrop.farBottom)
    {
        uint32_t gradient[6];

        for (int k = 0; k < 6; ++k)
            gradient[k] = blend (backdrop.gradientTop, backdrop.gradientBottom, k == 5 ? 256 : 51 * k);

        ditheredGradient (view, std::max (0, backdrop.farBottom), backdrop.midTop, backdrop.farBottom,
                          backdrop.midTop - backdrop.farBottom, gradient);
    }

    drawLayerProps (context, PropLayer::far, backdrop.farTint);
    drawLayerBand (frame, renderer.mid, backdrop.midPicture, backdrop.nearTop, backdrop.midTint,
                   renderer.mid.topColour != 0 ? 3 : 0);
    drawLayerBand (frame, renderer.near, backdrop.nearPicture, frame.groundRow + 2, backdrop.nearTint,
                   renderer.near.topColour != 0 ? 3 : 0);
    fillRect (view, 0, frame.groundRow + 2, view.width, std::max (0, view.height - (frame.groundRow + 2)), backdrop.lowFill);
    drawLayerProps (context, PropLayer::mid, backdrop.propHaze);
}

// The terrain: the strip painted once per world, repeated across the frame. Without valid caches, the
// flat fallback: each segment a darkest block with a median top edge, or one along the ground when
// the world has no segments.
void drawTerrain (const Frame& frame)
{
    const FrameContext& context = frame.context;
    const PixelView& view = context.view;
    const int width = view.width, height = view.height;
    const int ground = frame.groundRow;

    if (context.cachesValid)
    {
        const int stripWidth = frame.renderer.stripWidth;
        int x = -context.cameraLeft;

        while (x + stripWidth <= 0)
            x += stripWidth;

        for (; stripWidth > 0 && x < width; x += stripWidth)
            blit (view, frame.strip, 0, 0, frame.strip.width, frame.strip.height, x, 0, false, identityTint);
    }
    else if (context.world.segments.empty())
    {
        fillRect (view, 0, ground, width, height - ground, context.colours.darkest);
        fillRect (view, 0, ground, width, 2, context.colours.median);
    }
    else
    {
        for (const TerrainSegment& segment : context.world.segments)
        {
            if (segment.kind == SegmentKind::gap || ! (segment.width > 0.0f))
                continue;

            const int top = pixelOf (segment.top);
            const int w = std::max (1, pixelOf (segment.width));
            const int h = segment.kind == SegmentKind::ground ? height - top : std::max (4, pixelOf (segment.depth));
            detail::forEachWorldCopy (context, segment.x, -w, width, [&] (int x)
                                      {
                                          fillRect (view, x, top, w, h, context.colours.darkest);
                                          fillRect (view, x, top, w, 2, context.colours.median);
                                      });
        }
    }
}

// The frame of a ground ambient prop drawn as a water surface, or null when it is drawn as a sprite:
// valid caches, a solid water loop, a usable atlas, a water colour and a band line inside the frame.
const FrameRect* waterSurfaceFrame (const Frame& frame, const PropInstance& prop)
{
    const FrameContext& context = frame.context;
    const WorldRenderer& renderer = frame.renderer;
    const auto index = static_cast<size_t> (prop.kitProp);

    if (context.cachesValid && prop.kitProp >= 0 && prop.kitProp < 64 && ((renderer.solidWaterAmbients >> index) & 1u) != 0
        && context.atlasOk && renderer.waterColour != 0 && pixelOf (context.world.chasmFloor) <= 239)
        return propFrame (context, prop);

    return nullptr;
}

// The first gap or bridge segment under the prop's x (wrapped into the route); null for none.
const TerrainSegment* waterSpanUnder (const PreparedWorld& world, const PropInstance& prop)
{
    float px = world.routeLength > 0.0f ? std::fmod (prop.x, world.routeLength) : 0.0f;

    if (px < 0.0f)
        px += world.routeLength;

    for (const TerrainSegment& segment : world.segments)
        if ((segment.kind == SegmentKind::gap || segment.kind == SegmentKind::bridge) && segment.x <= px
            && px < segment.x + segment.width)
            return &segment;

    return nullptr;
}

// The ground layer's ambient props: a water loop over a gap or a bridge fills the span at the band
// line with tiles of its frame; every other one is a sprite.
void drawGroundAmbient (const Frame& frame)
{
    const FrameContext& context = frame.context;
    const int width = context.view.width;

    for (const PropInstance& prop : context.world.props)
    {
        if (prop.layer != PropLayer::ground || ! prop.ambient)
            continue;

        const FrameRect* waterFrame = waterSurfaceFrame (frame, prop);
        const TerrainSegment* span = waterFrame != nullptr ? waterSpanUnder (context.world, prop) : nullptr;
        const int spanStart = span != nullptr ? pixelOf (span->x) + 1 : 0;
        const int spanLength = span != nullptr ? pixelOf (span->x + span->width) - 1 - spanStart : 0;

        if (spanLength <= 0)
        {
            drawProp (context, prop, identityTint);
            continue;
        }

        const uint32_t waterColour = frame.renderer.waterColour;
        const uint32_t a = alphaOf (waterColour);
        const auto darker = [&] (uint32_t channel) { return std::min ((channel * 150u) >> 8, a); };
        const uint32_t deepWater =
            packArgb (a, darker (redOf (waterColour)), darker (greenOf (waterColour)), darker (blueOf (waterColour)));
        const Tint waterTint { 208, 208, 208, 56, deepWater };
        detail::forEachWorldCopy (context, static_cast<float> (spanStart), -spanLength, width, [&] (int x)
                                  {
                                      drawWaterSpan (context.view, context.atlas, *waterFrame, x, spanLength,
                                                     frame.bandRow + 2, waterTint);
                                  });
    }
}

// The hero's animation frame of the moment; null without a usable atlas, animation or frame.
const FrameRect* heroFrameOf (const FrameContext& context)
{
    const SceneState& scene = context.scene;
    const WorldKit& kit = context.kit;

    if (! context.atlasOk || scene.animation < 0 || scene.animation >= static_cast<int> (kit.animations.size()))
        return nullptr;

    const auto& frames = kit.animations[static_cast<size_t> (scene.animation)].frames;

    if (frames.empty())
        return nullptr;

    const auto index = positiveMod (scene.frame, static_cast<int64_t> (frames.size()));
    return detail::validFrame (kit, frames[static_cast<size_t> (index)]);
}

// The hero's shadow on the ground under it, narrower the higher the hero is in the air, then the
// hero: its animation frame, or the fallback figure.
void drawHero (const Frame& frame)
{
    const FrameContext& context = frame.context;
    const PixelView& view = context.view;
    const SceneState& scene = context.scene;
    const int width = view.width;
    const int heroX = pixelOf (detail::finiteOr (scene.heroX));
    const int heroY = pixelOf (detail::finiteOr (scene.heroY));
    const int64_t heroScreenX = int64_t { heroX } - context.cameraLeft;
    const int air = pixelOf (detail::finiteOr (scene.airHeight) / 5.0f);
    int shadowHalfWidth = std::min (12, 12 - air) / 2;

    if (shadowHalfWidth < 3 || air >= 9)
        shadowHalfWidth = 2;

    const int shadowRow = pixelOf (detail::finiteOr (scene.groundY));
    const auto shadeRow = [&] (int y, int x0, int x1)
    {
        for (int x = x0; x <= x1; ++x)
            detail::plot (view, x, y, 0x60000000u);
    };

    detail::forEachCopy (heroScreenX, context.worldPeriod, -7, width + 7, [&] (int x)
                         {
                             shadeRow (shadowRow - 1, x - shadowHalfWidth + 2, x + shadowHalfWidth - 3);
                             shadeRow (shadowRow, x - shadowHalfWidth, x + shadowHalfWidth - 1);
                             shadeRow (shadowRow + 1, x - shadowHalfWidth + 2, x + shadowHalfWidth - 3);
                         });

    if (const FrameRect* hero = heroFrameOf (context))
    {
        const int pivot = scene.facingRight ? hero->px : hero->w - 1 - hero->px;
        detail::forEachCopy (heroScreenX, context.worldPeriod, -(hero->w - pivot), width + pivot, [&] (int x)
                             {
                                 blit (view, context.atlas, hero->x, hero->y, hero->w, hero->h, x - pivot,
                                       heroY - hero->py, ! scene.facingRight, identityTint);
                             });
    }
    else
    {
        detail::forEachCopy (heroScreenX, context.worldPeriod, -6, width + 6, [&] (int x)
                             { drawFallbackHero (view, x, heroY, scene.facingRight, context.colours.median); });
    }
}

// After everything is drawn: the camera shake unless still, and the CRT pass when asked for in a
// detailed frame.
void applyPost (const Frame& frame)
{
    const FrameContext& context = frame.context;
    const SceneState& scene = context.scene;

    if (! context.options.still)
        shakeView (context.view, pixelOf (detail::finiteOr (scene.shakeX)), pixelOf (detail::finiteOr (scene.shakeY)));

    if (context.options.applyCrt && frame.detailed)
        applyCrtToView (context.view, context.options.crtLevel >= 2 ? 1.0f : 0.6f);
}

// The camera's left edge in [0, worldPeriod): its x reduced into the route (or the period when the
// route has no length) in single precision, rounded down, reduced again.
int cameraLeftOf (const SceneState& scene, const PreparedWorld& world, int worldPeriod) noexcept
{
    const float routePeriod = world.routeLength > 0.0f ? world.routeLength : static_cast<float> (worldPeriod);
    float cameraRest = std::fmod (detail::finiteOr (scene.cameraX), routePeriod);

    if (cameraRest < 0.0f)
        cameraRest += routePeriod;

    return static_cast<int> (positiveMod (static_cast<int64_t> (std::floor (cameraRest)), worldPeriod));
}
} // namespace

void WorldRenderer::render (juce::Image& image, const SceneState& scene, const PreparedWorld& world, const WorldKit& kit,
                            const juce::Image& atlas, double time, const RenderOptions& options) const
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;

    const detail::ImagePixels framePixels (image, juce::Image::BitmapData::readWrite);
    const PixelView view = framePixels.view();

    if (! view.usable())
        return;

    const bool useOwnAtlas = prepared && atlasArgb.isValid() && atlas == atlasSource;
    const juce::Image& spriteImage = useOwnAtlas ? atlasArgb : atlas;
    const detail::ImagePixels atlasPixels (spriteImage.isValid() && spriteImage.getFormat() == juce::Image::ARGB
                                               ? spriteImage : juce::Image(),
                                           juce::Image::BitmapData::readOnly);
    const PixelView atlasView = atlasPixels.view();
    const detail::ImagePixels stripPixels (strip, juce::Image::BitmapData::readOnly);
    const PixelView stripView = stripPixels.view();

    const bool cachesValid = prepared && strip.isValid() && worldId == world.worldId && signature == world.signature
                          && worldWidth == world.routeLength;
    const int worldPeriod = std::max (16, pixelOf (world.routeLength));
    const double frameTime = options.still || ! std::isfinite (time) ? 0.0 : time;
    uint64_t seedA = world.descriptor.seedA, seedB = world.descriptor.seedB;

    if (seedA == 0 && seedB == 0)
        seedA = static_cast<uint64_t> (static_cast<int64_t> (world.worldId)), seedB = world.signature;

    const FrameContext context { view, atlasView, scene, world, kit, options,
                                 atlasView.usable(), cachesValid, worldPeriod, cameraLeftOf (scene, world, worldPeriod),
                                 static_cast<float> (frameTime), frameTime,
                                 seedA, seedB, prepared ? colours : detail::derivedColoursOf (kit) };
    const Frame frame { context, *this, stripView, pixelOf (world.baseLine), std::clamp (pixelOf (world.chasmFloor), 0, 240),
                        options.crtLevel > 0 };
    const Backdrop backdrop = backdropOf (frame);

    drawSky (frame, backdrop);
    drawBands (frame, backdrop);
    drawTerrain (frame);
    drawGroundAmbient (frame);
    detail::drawCollectibles (context);
    drawHero (frame);
    detail::drawEffects (context);
    drawLayerProps (context, PropLayer::fore, foreDim);

    if (frame.detailed)
        detail::drawParticles (context);

    applyPost (frame);
}
} // namespace plinkton::world
