/*
 * Test checks over a loaded world kit and its atlas image, which share no state. The first walks
 * the kit's identity, atlas size, frames, animations, ambient loops, terrain, props, layers,
 * weapon, Chip's slots and colours in that order and returns a short label for the first rule
 * broken. The second counts visible atlas pixels that no frame covers. The third folds an image's
 * size and pixels into a 64-bit hash. The two pixel readers convert to ARGB first, so any source
 * format is read through the same PixelARGB layout.
 */
#include "support/KitChecks.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace plinkton::test
{
using namespace plinkton::world;

// Checks run in a fixed order and the first failure returns, so a kit broken several ways reports
// only the earliest; a duplicated frame name, for example, is reported before any bad animation.
juce::String brokenKitInvariant (const WorldKit& kit, const AtlasInfo& atlas)
{
    const auto frameCount = static_cast<int32_t> (kit.frames.size());
    const auto validFrame = [frameCount] (int32_t index) { return index >= 0 && index < frameCount; };
    // -1 is accepted where a frame reference is optional: layers, weapon and projectile.
    const auto validFrameOrNone = [&validFrame] (int32_t index) { return index == -1 || validFrame (index); };
    const auto validFrames = [&validFrame] (const std::vector<int32_t>& frames)
    {
        // An animation or ambient loop needs at least one frame, and every listed index must be
        // valid.
        return ! frames.empty() && std::all_of (frames.begin(), frames.end(), validFrame);
    };
    // Rates must be above zero and at most 120; NaN fails both comparisons and is rejected.
    const auto validFps = [] (float fps) { return fps > 0.0f && fps <= 120.0f; };
    const auto opaque = [] (juce::Colour c) { return c.getAlpha() == 255; };

    if (kit.worldId < 1 || kit.worldId > 20 || kit.boardScale < 1 || kit.boardScale > 8 || kit.chipHeight < 0)
        return "identity";

    if (atlas.width < 1 || atlas.width > 16384 || atlas.height < 1 || atlas.height > 16384 || kit.frames.empty())
        return "atlas";

    std::set<juce::String> names;

    for (const auto& f : kit.frames)
    {
        // insert's second is false for a name already seen, so duplicates fail as well as empty
        // names.
        if (f.name.isEmpty() || ! names.insert (f.name).second)
            return "frame name " + f.name;

        // The sums are widened to 64 bits so a huge x plus w cannot overflow int. A frame touching
        // the far edge (x + w == width) still passes.
        if (f.w < 1 || f.h < 1 || f.x < 0 || f.y < 0 || int64_t (f.x) + f.w > atlas.width || int64_t (f.y) + f.h > atlas.height)
            return "frame rect " + f.name;

        // Pivots may sit on the far edge: px == w or py == h passes.
        if (f.px < 0 || f.px > f.w || f.py < 0 || f.py > f.h)
            return "frame pivot " + f.name;
    }

    // Animation names are checked apart from frame names, so an animation may share its name with
    // a frame.
    names.clear();

    for (const auto& a : kit.animations)
    {
        if (a.name.isEmpty() || ! names.insert (a.name).second || ! validFrames (a.frames) || ! validFps (a.fps))
            return "animation " + a.name;

        // Contact frames index the animation's own frame list, not the kit's frames; with 6
        // frames, contact frame 6 fails.
        for (const auto& c : a.contacts)
            if (c.frame < 0 || c.frame >= static_cast<int32_t> (a.frames.size())
                || ! juce::StringArray { "footfall", "contact", "takeoff", "landing", "collect" }.contains (c.type))
                return "contact of " + a.name;
    }

    for (const auto& a : kit.ambient)
        if (! validFrames (a.frames) || ! validFps (a.fps))
            return "ambient " + a.name;

    for (const auto& t : kit.terrain)
        if (! validFrame (t.frame))
            return "terrain " + t.name;

    // The weight test is written as !(weight >= 0) so that NaN fails too; isfinite then rejects
    // infinity.
    for (const auto& p : kit.props)
        if (! validFrame (p.frame) || ! (p.weight >= 0.0f) || ! std::isfinite (p.weight))
            return "prop " + p.name;

    // Parallax must lie in [0, 1]; NaN fails the comparison.
    for (const auto* layer : { &kit.far, &kit.mid, &kit.near })
        if (! validFrameOrNone (layer->frame) || ! (layer->parallax >= 0.0f && layer->parallax <= 1.0f))
            return "layer";

    if (! validFrameOrNone (kit.weaponFrame) || ! validFrameOrNone (kit.projectileFrame))
        return "weapon";

    const auto& s = kit.chipAnimations;
    const auto animationCount = static_cast<int32_t> (kit.animations.size());

    // With no animations every slot must be -1; otherwise each must index an existing animation,
    // and -1 is then rejected.
    for (const int32_t slot : { s.idle, s.run, s.jumpPrep, s.jumpRise, s.jumpApex, s.jumpFall, s.land, s.attack, s.crouch, s.skid,
                                s.reach, s.victory, s.rest })
        if (animationCount == 0 ? slot != -1 : (slot < 0 || slot >= animationCount))
            return "chip slots";

    if (! std::all_of (kit.palette.begin(), kit.palette.end(), opaque) || ! opaque (kit.skyTop) || ! opaque (kit.skyHorizon))
        return "colours";

    for (const auto& v : kit.skyVariants)
        if (v.name.isEmpty() || ! opaque (v.top) || ! opaque (v.horizon) || ! opaque (v.tint))
            return "sky variant " + v.name;

    return {};
}

int64_t pixelsOutsideFrames (const juce::Image& atlas, const WorldKit& kit)
{
    const auto image = atlas.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // One flag per pixel, set for every pixel inside some frame. Frame bounds are clamped to the
    // image, so a frame reaching past it marks only its overlap.
    std::vector<bool> covered (static_cast<size_t> (pixels.width) * static_cast<size_t> (pixels.height), false);

    for (const auto& f : kit.frames)
        for (int y = std::max (0, f.y); y < std::min (pixels.height, f.y + f.h); ++y)
            for (int x = std::max (0, f.x); x < std::min (pixels.width, f.x + f.w); ++x)
                covered[static_cast<size_t> (y) * static_cast<size_t> (pixels.width) + static_cast<size_t> (x)] = true;

    int64_t count = 0;

    // A pixel counts only if no frame covers it and its native ARGB word is nonzero, that is,
    // anything but fully transparent black.
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (! covered[static_cast<size_t> (y) * static_cast<size_t> (pixels.width) + static_cast<size_t> (x)]
                && reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getNativeARGB() != 0)
                ++count;

    return count;
}

uint64_t imagePixelHash (const juce::Image& source)
{
    // Start value and multiplier of the hash; each byte is XORed in and then multiplied.
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto add = [&hash] (uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3ull; };
    const auto addInt = [&add] (int value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            add (static_cast<uint8_t> (static_cast<uint32_t> (value) >> shift));
    };

    // The size goes in first, so images with the same pixels but different shapes hash apart; an
    // invalid image hashes only its size.
    addInt (source.getWidth());
    addInt (source.getHeight());

    if (! source.isValid())
        return hash;

    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            // Channels are read through the accessors rather than as the raw word, so the byte
            // order fed to the hash does not depend on how the platform lays out the channels in
            // memory.
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            add (p->getAlpha());
            add (p->getRed());
            add (p->getGreen());
            add (p->getBlue());
        }

    return hash;
}
} // namespace plinkton::test
