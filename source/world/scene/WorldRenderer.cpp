/*
 * Builds the caches that WorldRenderer keeps between frames. prepare resets the object, keeps the
 * atlas and an ARGB version of it, picks four palette colours, and sizes the terrain strip from
 * the route length. It then sets up the far, mid and near bands. Through one read-only pixel view
 * it samples band edge colours, the water colour and which water loops are solid, and finally
 * allocates and paints the strip. Several colour helpers share one method: they gather
 * (brightness, colour) pairs and take the pair of a chosen rank with nth_element.
 */
#include "world/scene/WorldRenderer.h"

#include "world/level/WorldRng.h"
#include "world/scene/RendererDetail.h"

#include <algorithm>
#include <cmath>

namespace plinkton::world
{
namespace detail
{
    // k must be below pairs.size(). The vector is reordered in place, and only the element at k is
    // guaranteed to sit where a full sort would put it.
    uint32_t colourOfRank (std::vector<BrightColour>& pairs, size_t k)
    {
        const auto nth = pairs.begin() + static_cast<std::ptrdiff_t> (k);
        std::nth_element (pairs.begin(), nth, pairs.end());
        return nth->second;
    }

    // Only fully opaque pixels count. With 5 of them the pair at index 2 is the middle one; with 4
    // it is index 2, the upper of the two middle ones. An unusable view, or a frame with no opaque
    // pixel, gives the fallback.
    uint32_t medianOpaqueColour (const PixelView& view, const FrameRect& frame, uint32_t fallback)
    {
        if (! view.usable())
            return fallback;

        std::vector<BrightColour> pairs;
        const FrameArea area (view, frame);

        for (int y = area.y0; y < area.y1; ++y)
            for (int x = area.x0; x < area.x1; ++x)
                if (const auto pixel = view.at (x, y); alphaOf (pixel) == 255)
                    pairs.emplace_back (perceivedBrightness (pixel), pixel);

        return pairs.empty() ? fallback : colourOfRank (pairs, pairs.size() / 2);
    }

    // The match ignores case and looks for substrings, so a role such as "Lava Pool" counts.
    bool isGlowingLiquid (const KitAmbient& ambient)
    {
        const auto role = ambient.role.toLowerCase();
        return role.contains ("fire") || role.contains ("lava") || role.contains ("magma");
    }
} // namespace detail

namespace
{
    using detail::validFrame;

    // A layer's parallax held to 0..1; one that is not a number counts as 0.
    float parallaxOf (const KitLayer& layer) noexcept
    {
        // Negative values also become 0, and values above 1 are held to 1, so 1.5 gives 1.
        return layer.parallax > 0.0f ? std::min (layer.parallax, 1.0f) : 0.0f;
    }

    int roundToInt (float value) noexcept { return detail::pixelOf (value); }

    WorldRenderer::DerivedColours deriveColours (const WorldKit& kit)
    {
        // These fixed colours are returned unchanged for an empty palette, in the field order
        // accent, median, darkest, brightest.
        WorldRenderer::DerivedColours colours { 0xffffd040u, 0xff60a848u, 0xff483028u, 0xffded6c4u };

        if (kit.palette.empty())
            return colours;

        // All three comparisons below are strict, so when two entries tie the earlier palette
        // entry is kept.
        float bestAccent = -1.0f, lowest = 2.0f, highest = -1.0f;
        std::vector<float> brightness;

        for (const auto& entry : kit.palette)
        {
            const auto c = entry.getARGB();
            const float v = perceivedBrightness (c);
            // Saturation decides most of the accent score, and brightness adds weight. For
            // example, saturation 0.8 at brightness 0.2 scores 0.44, while saturation 0.5 at
            // brightness 0.9 scores 0.625.
            const float accent = saturation (c) * (v + 0.35f);
            brightness.push_back (v);

            if (accent > bestAccent)
            {
                bestAccent = accent;
                colours.accent = makeOpaque (c);
            }

            if (v < lowest)
            {
                lowest = v;
                colours.darkest = makeOpaque (c);
            }

            if (v > highest)
            {
                highest = v;
                colours.brightest = makeOpaque (c);
            }
        }

        auto sorted = brightness;
        std::sort (sorted.begin(), sorted.end());
        // With 4 entries this takes sorted index 2, the upper middle value.
        const float middle = sorted[sorted.size() / 2];
        // An exact float match always exists because the value came from this same vector.
        // Duplicate brightnesses resolve to the earliest palette entry.
        const auto first = std::find (brightness.begin(), brightness.end(), middle) - brightness.begin();
        colours.median = makeOpaque (kit.palette[static_cast<size_t> (first)].getARGB());
        return colours;
    }

    // The largest count of repetitions a band picture may be cropped to.
    constexpr int maxBandCrops = 8;

    WorldRenderer::BandLayer setupStripBand (const WorldKit& kit, const KitLayer& layer, int stripWidth)
    {
        WorldRenderer::BandLayer band;
        const auto* frame = validFrame (kit, layer.frame);

        if (frame == nullptr)
            return band;

        const int w = frame->w;
        band.frame = layer.frame;
        band.mirror = layer.mirror;
        const int m = layer.mirror ? 2 : 1;
        // Travel is how far the band moves during one loop. For example, a strip 2000 wide at
        // parallax 0.5 gives 1000.
        const float travel = static_cast<float> (stripWidth) * parallaxOf (layer);

        // Crop the picture so that a whole number of repetitions spans the travel, when the crop
        // keeps enough of it.
        const int smallestCrop = std::max (96, roundToInt (0.45f * static_cast<float> (w)));

        // The first k whose repetition fits inside the frame decides the result. For w 400,
        // unmirrored, travel 1000: k=1 gives h=1000 and k=2 gives h=500, both wider than the
        // frame. k=3 gives h=333, which is at least max(96, 180), so width 333, period 333 and
        // count 3.
        for (int k = 1; k <= maxBandCrops; ++k)
        {
            const int h = roundToInt (travel / static_cast<float> (k * m));

            if (h > w)
                continue;

            if (h >= smallestCrop)
            {
                band.width = h;
                band.period = h * m;
                band.count = k;
            }

            // A fitting crop that is narrower than smallestCrop also stops the search, so larger k
            // are never tried and the full-width fallback below applies.
            break;
        }

        // At parallax 0 the first h is 0, so this path is taken and the count rounds to 0, giving
        // a still band.
        if (band.width == 0)
        {
            band.width = w;
            band.period = w * m;
            band.count = roundToInt (travel / static_cast<float> (band.period));

            // Repetitions are dropped until their total length is shorter than the strip.
            while (band.count > 0 && band.count * band.period >= stripWidth)
                --band.count;
        }

        // Centres the crop, so the example above starts at column (400-333)/2 = 33.
        band.offsetX = (w - band.width) / 2;
        return band;
    }

    // The far band: the whole frame, never cropped; a still one wider than the screen shows a window
    // chosen once per world.
    WorldRenderer::BandLayer setupFarBand (const PreparedWorld& world, const WorldKit& kit, int stripWidth)
    {
        WorldRenderer::BandLayer band;
        const auto* frame = validFrame (kit, kit.far.frame);

        if (frame == nullptr)
            return band;

        const int w = frame->w;
        band.frame = kit.far.frame;
        band.mirror = kit.far.mirror;
        band.period = kit.far.mirror ? 2 * w : w;
        // For example, parallax 0.25 over a 2000 strip with a 500 period gives count 1.
        band.count = roundToInt (parallaxOf (kit.far) * static_cast<float> (stripWidth) / static_cast<float> (band.period));
        band.width = w;

        // Only a still band wider than the 440-pixel frame needs a window. It is drawn from an Rng
        // seeded from the world, so the same world picks the same startX each time.
        if (band.count == 0 && w >= 441)
        {
            const auto a = world.descriptor.seedA;
            const auto b = world.descriptor.seedB;
            // If seedA is nonzero it is used. If both seeds are zero, the world id stands in for
            // the first word and the signature for the second.
            const uint64_t first = a != 0 ? a : (b == 0 ? static_cast<uint64_t> (world.worldId) : 0);
            const uint64_t second = (a | b) != 0 ? b : world.signature;
            auto rng = Rng::fromWords (first ^ 0x1ac212f48a03d8f3ull, second ^ 0xe235f930cb582e75ull);
            band.startX = static_cast<int32_t> (rng.uniformInt (w - 439));
        }

        return band;
    }

    // The opaque average of one row of the band's used columns, or 0 when under nine tenths of
    // them are opaque.
    uint32_t averageRowColour (const PixelView& atlas, const FrameRect& frame, const WorldRenderer::BandLayer& band, int y)
    {
        // Rows outside the atlas count as having no colour.
        if (y < 0 || y >= atlas.height)
            return 0;

        // Columns are clipped to the atlas.
        const int x0 = std::max (frame.x + band.offsetX, 0);
        const int x1 = detail::endWithin (frame.x + band.offsetX, band.width, atlas.width);
        int count = 0;
        uint32_t r = 0, g = 0, b = 0;

        for (int x = x0; x < x1; ++x)
        {
            if (const auto pixel = atlas.at (x, y); alphaOf (pixel) == 255)
            {
                ++count;
                r += redOf (pixel);
                g += greenOf (pixel);
                b += blueOf (pixel);
            }
        }

        // The test divides by band.width, not by the clipped span, so clipped columns count as not
        // opaque. A band 100 wide needs at least 90 opaque pixels.
        if (count == 0 || 9 * band.width > 10 * count)
            return 0;

        const auto n = static_cast<uint32_t> (count);
        // Channel averages are truncated by integer division.
        return packArgb (255, r / n, g / n, b / n);
    }

    void sampleBandColours (WorldRenderer::BandLayer& band, const WorldKit& kit, const PixelView& atlas, bool atlasAvailable)
    {
        // These are cleared first so that every early return leaves "no colour".
        band.topColour = 0;
        band.bottomColour = 0;
        const auto* frame = validFrame (kit, band.frame);

        if (frame == nullptr || ! atlasAvailable || ! atlas.usable())
            return;

        // Samples the frame's first and last rows.
        band.topColour = averageRowColour (atlas, *frame, band, frame->y);
        band.bottomColour = averageRowColour (atlas, *frame, band, frame->y + frame->h - 1);
    }

    bool hasWater (const WorldKit& kit)
    {
        // The generic lambda serves both props and ambient entries.
        const auto onWater = [] (const auto& entry) { return entry.placement == Placement::water; };
        return std::any_of (kit.props.begin(), kit.props.end(), onWater)
            || std::any_of (kit.ambient.begin(), kit.ambient.end(), onWater);
    }

    // The first frame of an ambient loop placed on water, when it has one with an area.
    const FrameRect* waterLoopFrame (const WorldKit& kit, const KitAmbient& ambient)
    {
        if (ambient.placement != Placement::water || ambient.frames.empty())
            return nullptr;

        return validFrame (kit, ambient.frames.front());
    }

    // The colour of the first water loop whose picture has saturated opaque pixels: a bright one
    // (the 0.7 quantile by brightness) for a glowing liquid, else the median. 0 when none has.
    uint32_t sampledWaterColour (const WorldKit& kit, const PixelView& atlas)
    {
        std::vector<detail::BrightColour> pairs;

        for (const auto& ambient : kit.ambient)
        {
            const auto* frame = waterLoopFrame (kit, ambient);

            if (frame == nullptr)
                continue;

            const float q = detail::isGlowingLiquid (ambient) ? 0.7f : 0.5f;
            const detail::FrameArea area (atlas, *frame);
            // The vector is reused for each loop. Only the first loop with a qualifying pixel is
            // used, and later loops are never read.
            pairs.clear();

            for (int y = area.y0; y < area.y1; ++y)
                for (int x = area.x0; x < area.x1; ++x)
                    if (const auto pixel = atlas.at (x, y);
                        alphaOf (pixel) == 255 && (pixel & 0xFFFFFFu) != 0 && saturation (pixel) >= 0.25f)
                        pairs.emplace_back (perceivedBrightness (pixel), pixel);

            if (! pairs.empty())
            {
                const auto last = static_cast<int> (pairs.size()) - 1;
                // For example, 11 pairs give last = 10, so a glowing liquid takes rank 7 and any
                // other liquid takes rank 5.
                const int k = std::clamp (roundToInt (q * static_cast<float> (last)), 0, last);
                return detail::colourOfRank (pairs, static_cast<size_t> (k));
            }
        }

        return 0;
    }

    // The palette's most vivid bright blue-to-cyan colour, opaque, or 0.
    uint32_t paletteWaterColour (const WorldKit& kit)
    {
        uint32_t best = 0;
        float bestScore = 0.0f;

        for (const auto& entry : kit.palette)
        {
            const auto c = entry.getARGB();
            const auto r = static_cast<int> (redOf (c)), g = static_cast<int> (greenOf (c)), b = static_cast<int> (blueOf (c));
            const int high = std::max ({ r, g, b }), low = std::min ({ r, g, b });

            // Black and greys have no hue and are skipped.
            if (high == 0 || high == low)
                continue;

            const auto d = static_cast<float> (high - low);
            // This is the usual HSV hue in degrees; a negative red-sector value wraps below.
            float hue = 60.0f * (r == high   ? static_cast<float> (g - b) / d
                                 : g == high ? 2.0f + static_cast<float> (b - r) / d
                                             : 4.0f + static_cast<float> (r - g) / d);

            if (hue < 0.0f)
                hue += 360.0f;

            const float s = saturation (c);

            // Hues from 165 to 265 inclusive, with saturation at least 0.3, pass.
            if (hue < 165.0f || hue > 265.0f || s < 0.3f)
                continue;

            // bestScore starts at 0 and the test is strict, so a colour with score 0 is never
            // chosen, and ties keep the earlier entry.
            if (const float score = s * perceivedBrightness (c); score > bestScore)
            {
                bestScore = score;
                best = makeOpaque (c);
            }
        }

        return best;
    }

    // Bit i for each water loop i below 64 whose first frame is at least nine tenths opaque.
    uint64_t solidWaterLoops (const WorldKit& kit, const PixelView& atlas)
    {
        uint64_t mask = 0;

        // Only the first 64 ambient entries fit in the mask.
        for (size_t i = 0; i < std::min<size_t> (kit.ambient.size(), 64); ++i)
        {
            const auto* frame = waterLoopFrame (kit, kit.ambient[i]);

            if (frame == nullptr)
                continue;

            const detail::FrameArea area (atlas, *frame);
            int opaque = 0;

            for (int y = area.y0; y < area.y1; ++y)
                for (int x = area.x0; x < area.x1; ++x)
                    opaque += alphaOf (atlas.at (x, y)) == 255 ? 1 : 0;

            // A frame of 20 pixels needs at least 18 opaque. A frame whose area lies wholly
            // outside the atlas is never marked.
            if (const int inside = area.pixels(); inside > 0 && 10 * opaque >= 9 * inside)
                mask |= uint64_t { 1 } << i;
        }

        return mask;
    }

    // The longest route a valid plan gives (4096 quarters at 32 pixels each): a wider strip would
    // only come from a damaged world.
    constexpr int widestStrip = 4096 * 32;

    juce::Image argbCopyOf (const juce::Image& atlas)
    {
        // A juce::Image shares its pixel data, so in these cases the result is the given atlas
        // itself.
        if (! atlas.isValid() || atlas.getFormat() == juce::Image::ARGB)
            return atlas;

        // Drawing onto a cleared ARGB image converts the pixel format without changing the size.
        juce::Image copy (juce::Image::ARGB, atlas.getWidth(), atlas.getHeight(), true);
        juce::Graphics g (copy);
        g.drawImageAt (atlas, 0, 0);
        return copy;
    }
} // namespace

WorldRenderer::DerivedColours detail::derivedColoursOf (const WorldKit& kit) { return deriveColours (kit); }

void WorldRenderer::prepare (const PreparedWorld& world, const WorldKit& kit, const juce::Image& atlas)
{
    *this = WorldRenderer {};

    // The reset above clears the bands, mask, water colour and prepared flag, so nothing from a
    // previous world survives.
    atlasSource = atlas;
    atlasArgb = argbCopyOf (atlas);
    colours = deriveColours (kit);

    // A route length of 0.4 still gives a 16-pixel strip.
    stripWidth = std::clamp (roundToInt (world.routeLength), 16, widestStrip);
    worldWidth = world.routeLength;
    signature = world.signature;
    worldId = world.worldId;

    // The bands are set up after stripWidth because each one is sized from it.
    far = setupFarBand (world, kit, stripWidth);
    mid = setupStripBand (kit, kit.mid, stripWidth);
    near = setupStripBand (kit, kit.near, stripWidth);

    // The inner block ends the pixel view before the strip is created and painted.
    const bool atlasAvailable = atlasArgb.isValid();
    {
        const detail::ImagePixels pixels (atlasArgb, juce::Image::BitmapData::readOnly);
        const auto view = pixels.view();

        for (auto* band : { &far, &mid, &near })
            sampleBandColours (*band, kit, view, atlasAvailable);

        // The palette is tried whenever sampling gives nothing. waterColour stays 0 only if both
        // sources find no colour.
        if (hasWater (kit))
        {
            if (atlasAvailable)
                waterColour = sampledWaterColour (kit, view);

            if (waterColour == 0)
                waterColour = paletteWaterColour (kit);
        }

        if (atlasAvailable)
            solidWaterAmbients = solidWaterLoops (kit, view);
    }

    // The strip must exist, cleared and 240 tall, before buildStrip paints into it. prepared is
    // set only after painting ends.
    strip = juce::Image (juce::Image::ARGB, stripWidth, 240, true);
    buildStrip (world, kit);
    prepared = true;
}
} // namespace plinkton::world
