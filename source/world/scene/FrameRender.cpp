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

Tint layerTint (int mR, int mG, int mB, int factor, int mix, uint32_t colour) noexcept
{
    return { (mR * factor) >> 8, (mG * factor) >> 8, (mB * factor) >> 8, mix, colour };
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

    // ---- The frame's values and colours ----

    const bool useOwnAtlas = prepared && atlasArgb.isValid() && atlas == atlasSource;
    const juce::Image& spriteImage = useOwnAtlas ? atlasArgb : atlas;
    const detail::ImagePixels atlasPixels (spriteImage.isValid() && spriteImage.getFormat() == juce::Image::ARGB
                                               ? spriteImage : juce::Image(),
                                           juce::Image::BitmapData::readOnly);
    const PixelView atlasView = atlasPixels.view();
    const detail::ImagePixels stripPixels (strip, juce::Image::BitmapData::readOnly);

    const bool cachesValid = prepared && strip.isValid() && worldId == world.worldId && signature == world.signature
                          && worldWidth == world.routeLength;
    const int W = std::max (16, pixelOf (world.routeLength));
    const float routePeriod = world.routeLength > 0.0f ? world.routeLength : static_cast<float> (W);
    float cameraRest = std::fmod (detail::finiteOr (scene.cameraX), routePeriod);

    if (cameraRest < 0.0f)
        cameraRest += routePeriod;

    const int cameraLeft = static_cast<int> (positiveMod (static_cast<int64_t> (std::floor (cameraRest)), W));
    const double frameTime = options.still || ! std::isfinite (time) ? 0.0 : time;

    uint64_t seedA = world.descriptor.seedA, seedB = world.descriptor.seedB;

    if (seedA == 0 && seedB == 0)
        seedA = static_cast<uint64_t> (static_cast<int64_t> (world.worldId)), seedB = world.signature;

    const FrameContext f { view, atlasView, scene, world, kit, options,
                           atlasView.usable(), cachesValid, W, cameraLeft, static_cast<float> (frameTime), frameTime,
                           seedA, seedB, prepared ? colours : detail::derivedColoursOf (kit) };
    const int width = view.width, height = view.height;
    const int ground = pixelOf (world.baseLine);
    const int bandRow = std::clamp (pixelOf (world.chasmFloor), 0, 240);
    const bool detailed = options.crtLevel > 0;

    uint32_t skyTop = 0xff1a1040u, horizon = 0xff6a4fa8u;

    if (kit.skyTop.getAlpha() != 0 || kit.skyHorizon.getAlpha() != 0)
        skyTop = opaqueOf (kit.skyTop), horizon = opaqueOf (kit.skyHorizon);

    int mR = 256, mG = 256, mB = 256;

    if (options.skyVariant >= 1 && options.skyVariant <= static_cast<int> (kit.skyVariants.size()))
    {
        const SkyVariant& variant = kit.skyVariants[static_cast<size_t> (options.skyVariant - 1)];

        if (variant.top.getAlpha() != 0)
            skyTop = opaqueOf (variant.top);

        if (variant.horizon.getAlpha() != 0)
            horizon = opaqueOf (variant.horizon);

        if (variant.tint.getAlpha() != 0)
            mR = variant.tint.getRed() + 1, mG = variant.tint.getGreen() + 1, mB = variant.tint.getBlue() + 1;
    }

    const Tint farTint = layerTint (mR, mG, mB, 240, 48, horizon);
    const Tint midTint = layerTint (mR, mG, mB, 244, 40, horizon);
    const Tint nearTint = layerTint (mR, mG, mB, 248, 24, horizon);
    const Tint propHaze = layerTint (mR, mG, mB, 216, 96, horizon);
    const Tint foreDim { 200, 200, 200, 0, 0 };

    const auto bandFrame = [&] (const BandLayer& band) -> const FrameRect*
    { return cachesValid ? detail::validFrame (kit, band.frame) : nullptr; };
    const FrameRect* farFrame = bandFrame (far);
    const FrameRect* midFrame = bandFrame (mid);
    const FrameRect* nearFrame = bandFrame (near);

    const int farBottom = ground - 40;
    const int skyBottom = farFrame != nullptr && far.topColour != 0 ? farBottom - farFrame->h : farBottom;
    const int nearTop = ground + 2 - (nearFrame != nullptr ? nearFrame->h : 0);
    const int midTop = nearTop - (midFrame != nullptr ? midFrame->h : 0);
    const auto tinted = [] (uint32_t colour, const Tint& tint) { return applyTint (colour, tint); };
    const uint32_t farFill = farFrame != nullptr && far.topColour != 0 ? tinted (far.topColour, farTint) : horizon;
    const uint32_t gradTop = farFrame != nullptr && far.bottomColour != 0 ? tinted (far.bottomColour, farTint) : horizon;
    const uint32_t lowFill = nearFrame != nullptr && near.bottomColour != 0 ? tinted (near.bottomColour, nearTint)
                           : midFrame != nullptr && mid.bottomColour != 0   ? tinted (mid.bottomColour, midTint)
                                                                            : blend (horizon, f.colours.darkest, 160);
    const uint32_t gradBottom = midFrame != nullptr && mid.topColour != 0   ? tinted (mid.topColour, midTint)
                              : nearFrame != nullptr && near.topColour != 0 ? tinted (near.topColour, nearTint)
                                                                            : lowFill;

    // ---- Sky, backdrop and stars ----

    const int Hs = std::max (1, skyBottom);
    uint32_t skyColours[12];

    for (int k = 0; k < 12; ++k)
        skyColours[k] = blend (skyTop, farFill, (256 * k) / 11);

    ditheredGradient (view, 0, std::min (height, Hs), 0, Hs, skyColours);
    fillRect (view, 0, Hs, width, std::max (0, height - Hs), farFill);

    if (detailed && skyBottom >= 15 && perceivedBrightness (skyTop) < 0.32f)
    {
        Rng stars = Rng::fromWords (seedA ^ 0x41FC9FC74F5E6D64ull, seedB ^ 0xAE05A9DC0067F9D0ull);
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
            const int x = static_cast<int> (stars.uniformInt (width));
            const int y = static_cast<int> (stars.uniformInt (skyBottom - 6));
            const auto u = static_cast<float> (stars.nextDouble());
            const auto v = static_cast<float> (stars.nextDouble());
            const float twinkle = options.still ? 1.0f : 0.7f + 0.3f * std::sin (v * 6.2832f + f.t * 1.3f);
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

    // ---- Bands and props ----

    const auto drawLayerBand = [&] (const BandLayer& band, const FrameRect* frame, int bottom, const Tint& tint, int fade)
    {
        if (! detailed || ! f.atlasOk || frame == nullptr)
            return;

        const int64_t period = band.period;
        const int offset = period <= 0 ? 0
                                       : static_cast<int> (positiveMod (
                                           int64_t { band.count } * period * cameraLeft / W + band.startX, period));
        drawBand (view, atlasView, *frame, band, offset, bottom, tint, fade);
    };

    // The frame a prop shows now: an ambient loop's frame of the moment, else its kit prop's frame.
    const auto propFrame = [&] (const PropInstance& prop) -> const FrameRect*
    {
        const auto index = static_cast<size_t> (prop.kitProp);

        if (prop.kitProp < 0 || index >= (prop.ambient ? kit.ambient.size() : kit.props.size()))
            return nullptr;

        if (! prop.ambient)
            return detail::validFrame (kit, kit.props[index].frame);

        const KitAmbient& loop = kit.ambient[index];

        if (loop.frames.empty())
            return nullptr;

        const auto n = static_cast<double> (loop.frames.size());
        const double i = std::fmod (std::floor (frameTime * std::max (static_cast<double> (loop.fps), 0.1)
                                                + static_cast<double> (prop.phase) * n),
                                    n);
        return detail::validFrame (kit, loop.frames[options.still || ! (i >= 0.0) ? 0 : static_cast<size_t> (i)]);
    };

    const auto drawProp = [&] (const PropInstance& prop, const Tint& given)
    {
        if (! f.atlasOk)
            return;

        const FrameRect* frame = propFrame (prop);

        if (frame == nullptr)
            return;

        Tint tint = given;

        if (prop.tint != 0 && ! kit.palette.empty())
            tint.mix = 52, tint.colour = opaqueOf (kit.palette[static_cast<size_t> (prop.tint - 1) % kit.palette.size()]);

        const float pf = std::clamp (prop.parallax, 0.0f, 4.0f);
        const int P = std::max (16, pixelOf (static_cast<float> (W) * pf));
        const auto shift = static_cast<int64_t> (std::floor (static_cast<float> (cameraLeft) * pf));
        const int pivot = prop.mirror ? frame->w - 1 - frame->px : frame->px;
        const int y = pixelOf (prop.y) - frame->py;
        detail::forEachCopy (pixelOf (prop.x) - shift, P, -(frame->w - pivot), width + pivot, [&] (int x)
                             {
                                 blit (view, atlasView, frame->x, frame->y, frame->w, frame->h, x - pivot, y, prop.mirror,
                                       tint);
                             });
    };

    const auto drawLayerProps = [&] (PropLayer layer, const Tint& tint)
    {
        if (detailed)
            for (const PropInstance& prop : world.props)
                if (prop.layer == layer)
                    drawProp (prop, tint);
    };

    const int farFade = far.topColour != 0 && farFrame != nullptr ? std::min (6, farFrame->h / 5) : 0;
    drawLayerBand (far, farFrame, farBottom, farTint, farFade);

    if (midTop > farBottom)
    {
        uint32_t gradient[6];

        for (int k = 0; k < 6; ++k)
            gradient[k] = blend (gradTop, gradBottom, k == 5 ? 256 : 51 * k);

        ditheredGradient (view, std::max (0, farBottom), midTop, farBottom, midTop - farBottom, gradient);
    }

    drawLayerProps (PropLayer::far, farTint);
    drawLayerBand (mid, midFrame, nearTop, midTint, mid.topColour != 0 ? 3 : 0);
    drawLayerBand (near, nearFrame, ground + 2, nearTint, near.topColour != 0 ? 3 : 0);
    fillRect (view, 0, ground + 2, width, std::max (0, height - (ground + 2)), lowFill);
    drawLayerProps (PropLayer::mid, propHaze);

    // ---- Terrain ----

    if (cachesValid)
    {
        const PixelView stripView = stripPixels.view();
        int x = -cameraLeft;

        while (x + stripWidth <= 0)
            x += stripWidth;

        for (; stripWidth > 0 && x < width; x += stripWidth)
            blit (view, stripView, 0, 0, stripView.width, stripView.height, x, 0, false, identityTint);
    }
    else if (world.segments.empty())
    {
        fillRect (view, 0, ground, width, height - ground, f.colours.darkest);
        fillRect (view, 0, ground, width, 2, f.colours.median);
    }
    else
    {
        for (const TerrainSegment& segment : world.segments)
        {
            if (segment.kind == SegmentKind::gap || ! (segment.width > 0.0f))
                continue;

            const int top = pixelOf (segment.top);
            const int w = std::max (1, pixelOf (segment.width));
            const int h = segment.kind == SegmentKind::ground ? height - top : std::max (4, pixelOf (segment.depth));
            detail::forEachWorldCopy (f, segment.x, -w, width, [&] (int x)
                                      {
                                          fillRect (view, x, top, w, h, f.colours.darkest);
                                          fillRect (view, x, top, w, 2, f.colours.median);
                                      });
        }
    }

    // ---- Ground ambient props: water surfaces or sprites ----

    for (const PropInstance& prop : world.props)
    {
        if (prop.layer != PropLayer::ground || ! prop.ambient)
            continue;

        const auto index = static_cast<size_t> (prop.kitProp);
        const FrameRect* waterFrame = nullptr;

        if (cachesValid && prop.kitProp >= 0 && prop.kitProp < 64 && ((solidWaterAmbients >> index) & 1u) != 0 && f.atlasOk
            && waterColour != 0 && pixelOf (world.chasmFloor) <= 239)
            waterFrame = propFrame (prop);

        const TerrainSegment* span = nullptr;

        if (waterFrame != nullptr)
        {
            float px = world.routeLength > 0.0f ? std::fmod (prop.x, world.routeLength) : 0.0f;

            if (px < 0.0f)
                px += world.routeLength;

            for (const TerrainSegment& segment : world.segments)
                if ((segment.kind == SegmentKind::gap || segment.kind == SegmentKind::bridge) && segment.x <= px
                    && px < segment.x + segment.width)
                {
                    span = &segment;
                    break;
                }
        }

        const int xs = span != nullptr ? pixelOf (span->x) + 1 : 0;
        const int L = span != nullptr ? pixelOf (span->x + span->width) - 1 - xs : 0;

        if (L <= 0)
        {
            drawProp (prop, identityTint);
            continue;
        }

        const uint32_t a = alphaOf (waterColour);
        const auto darker = [&] (uint32_t channel) { return std::min ((channel * 150u) >> 8, a); };
        const uint32_t deepWater =
            packArgb (a, darker (redOf (waterColour)), darker (greenOf (waterColour)), darker (blueOf (waterColour)));
        const Tint waterTint { 208, 208, 208, 56, deepWater };
        detail::forEachWorldCopy (f, static_cast<float> (xs), -L, width, [&] (int x)
                                  { drawWaterSpan (view, atlasView, *waterFrame, x, L, bandRow + 2, waterTint); });
    }

    detail::drawCollectibles (f);

    // ---- The hero's shadow and the hero ----

    const int heroX = pixelOf (detail::finiteOr (scene.heroX));
    const int heroY = pixelOf (detail::finiteOr (scene.heroY));
    const int s = pixelOf (detail::finiteOr (scene.airHeight) / 5.0f);
    int hw = std::min (12, 12 - s) / 2;

    if (hw < 3 || s >= 9)
        hw = 2;

    const int gy = pixelOf (detail::finiteOr (scene.groundY));
    const auto shadeRow = [&] (int y, int x0, int x1)
    {
        for (int x = x0; x <= x1; ++x)
            detail::plot (view, x, y, 0x60000000u);
    };

    detail::forEachCopy (int64_t { heroX } - cameraLeft, W, -7, width + 7, [&] (int x)
                         {
                             shadeRow (gy - 1, x - hw + 2, x + hw - 3);
                             shadeRow (gy, x - hw, x + hw - 1);
                             shadeRow (gy + 1, x - hw + 2, x + hw - 3);
                         });

    const FrameRect* heroFrame = nullptr;

    if (f.atlasOk && scene.animation >= 0 && scene.animation < static_cast<int> (kit.animations.size()))
    {
        const auto& frames = kit.animations[static_cast<size_t> (scene.animation)].frames;

        if (! frames.empty())
        {
            const auto index = positiveMod (scene.frame, static_cast<int64_t> (frames.size()));
            heroFrame = detail::validFrame (kit, frames[static_cast<size_t> (index)]);
        }
    }

    if (heroFrame != nullptr)
    {
        const int pivot = scene.facingRight ? heroFrame->px : heroFrame->w - 1 - heroFrame->px;
        detail::forEachCopy (int64_t { heroX } - cameraLeft, W, -(heroFrame->w - pivot), width + pivot, [&] (int x)
                             {
                                 blit (view, atlasView, heroFrame->x, heroFrame->y, heroFrame->w, heroFrame->h, x - pivot,
                                       heroY - heroFrame->py, ! scene.facingRight, identityTint);
                             });
    }
    else
    {
        detail::forEachCopy (int64_t { heroX } - cameraLeft, W, -6, width + 6,
                             [&] (int x) { drawFallbackHero (view, x, heroY, scene.facingRight, f.colours.median); });
    }

    detail::drawEffects (f);
    drawLayerProps (PropLayer::fore, foreDim);

    if (detailed)
        detail::drawParticles (f);

    if (! options.still)
        shakeView (view, pixelOf (detail::finiteOr (scene.shakeX)), pixelOf (detail::finiteOr (scene.shakeY)));

    if (options.applyCrt && detailed)
        applyCrtToView (view, options.crtLevel >= 2 ? 1.0f : 0.6f);
}
} // namespace plinkton::world
