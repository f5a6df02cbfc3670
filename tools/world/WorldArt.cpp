#include "WorldArt.h"

#include "AmbientArt.h"
#include "ChipArt.h"
#include "PropArt.h"
#include "TerrainArt.h"

#include "world/WorldCatalog.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    // Shelf packing in list order, two pixels apart and two from the top-left corner. Answers false
    // when a frame would reach past the bottom or the right edge.
    bool layOut (std::vector<world::FrameRect>& frames)
    {
        int x = 2, y = 2, shelfHeight = 0;

        for (auto& frame : frames)
        {
            if (x + frame.w > atlasSize - 2)
            {
                x = 2;
                y += shelfHeight + 2;
                shelfHeight = 0;
            }

            frame.x = x;
            frame.y = y;
            x += frame.w + 2;
            shelfHeight = std::max (shelfHeight, frame.h);

            if (frame.w > atlasSize - 4 || y + frame.h > atlasSize - 2)
                return false;
        }

        return true;
    }

    bool keptFromSynthetic (const juce::String& name)
    {
        return name.endsWith ("_band");
    }

    // Copies a frame of the synthetic atlas, each pixel made fully opaque (alpha of half or more,
    // colour unpremultiplied) or fully transparent.
    void copyFrame (const juce::Image& from, const world::FrameRect& source, juce::Image::BitmapData& to, const world::FrameRect& target)
    {
        const world::Painter painter (to, target);

        for (int y = 0; y < source.h; ++y)
            for (int x = 0; x < source.w; ++x)
            {
                const auto colour = from.getPixelAt (source.x + x, source.y + y);

                if (colour.getAlpha() >= 128)
                    painter.set (x, y, colour.withAlpha (1.0f));
            }
    }

    std::vector<int32_t> frameIndices (const world::WorldKit& kit, const std::vector<juce::String>& names)
    {
        std::vector<int32_t> indices;

        for (const auto& name : names)
            indices.push_back (kit.findFrame (name));

        return indices;
    }

    int32_t renamedOne (const world::WorldKit& from, const world::WorldKit& to, int32_t index)
    {
        return index < 0 ? -1 : to.findFrame (from.frames[static_cast<size_t> (index)].name);
    }
} // namespace

bool paintWorldKit (int worldId, world::WorldKit& kit, juce::Image& atlas, juce::String& error)
{
    const auto synthetic = world::makeSyntheticKit (worldId);
    const auto syntheticAtlas = world::makeSyntheticAtlas (synthetic);
    const auto chipFrames = paintChipFrames (worldId);
    const auto tiles = paintTerrainTiles (worldId);
    const auto props = paintProps (worldId);
    const auto loops = paintAmbientLoops (worldId);

    kit = synthetic;
    kit.frames.clear();
    kit.chipHeight = chipHeight;

    for (const auto& f : chipFrames)
        kit.frames.push_back ({ f.name, 0, 0, f.sprite.w, f.sprite.h, f.px, f.py });

    for (const auto& tile : tiles)
        kit.frames.push_back ({ tile.frame.name, 0, 0, tile.frame.sprite.w, tile.frame.sprite.h, 0, 0 });

    for (const auto& prop : props)
        kit.frames.push_back ({ prop.frame.name, 0, 0, prop.frame.sprite.w, prop.frame.sprite.h, prop.frame.px, prop.frame.py });

    for (const auto& loop : loops)
        for (const auto& f : loop.frames)
            kit.frames.push_back ({ f.name, 0, 0, f.sprite.w, f.sprite.h, f.px, f.py });

    for (const auto& f : synthetic.frames)
        if (keptFromSynthetic (f.name))
            kit.frames.push_back ({ f.name, 0, 0, f.w, f.h, f.px, f.py });

    if (! layOut (kit.frames))
    {
        error = "the frames do not fit into the atlas";
        return false;
    }

    atlas = juce::Image (juce::Image::ARGB, atlasSize, atlasSize, true);
    {
        juce::Image::BitmapData pixels (atlas, juce::Image::BitmapData::readWrite);
        const auto chip = chipRamps (worldId);
        const auto terrain = terrainRamps (worldId);

        for (const auto& f : chipFrames)
            stampSprite (world::Painter (pixels, kit.frames[static_cast<size_t> (kit.findFrame (f.name))]), f.sprite, chip);

        for (const auto& tile : tiles)
            stampSprite (world::Painter (pixels, kit.frames[static_cast<size_t> (kit.findFrame (tile.frame.name))]), tile.frame.sprite, terrain);

        const auto propColours = propRamps (worldId);

        for (const auto& prop : props)
            stampSprite (world::Painter (pixels, kit.frames[static_cast<size_t> (kit.findFrame (prop.frame.name))]), prop.frame.sprite,
                         propColours);

        const auto loopColours = ambientRamps (worldId);

        for (const auto& loop : loops)
            for (const auto& f : loop.frames)
                stampSprite (world::Painter (pixels, kit.frames[static_cast<size_t> (kit.findFrame (f.name))]), f.sprite, loopColours);

        for (const auto& f : synthetic.frames)
            if (keptFromSynthetic (f.name))
                copyFrame (syntheticAtlas, f, pixels, kit.frames[static_cast<size_t> (kit.findFrame (f.name))]);
    }

    kit.animations.clear();

    for (const auto& spec : chipAnimationSpecs())
        kit.animations.push_back ({ spec.name, frameIndices (kit, spec.frames), spec.fps, spec.loop, spec.contacts });

    kit.terrain.clear();

    for (const auto& tile : tiles)
        kit.terrain.push_back ({ tile.frame.name, kit.findFrame (tile.frame.name), tile.role, tile.tileable, tile.capLeft, tile.capRight });

    kit.props.clear();

    for (const auto& prop : props)
        kit.props.push_back ({ prop.frame.name, kit.findFrame (prop.frame.name), prop.role, prop.placement, prop.size, prop.weight, prop.cluster });

    kit.ambient.clear();

    for (const auto& loop : loops)
    {
        std::vector<juce::String> names;

        for (const auto& f : loop.frames)
            names.push_back (f.name);

        kit.ambient.push_back ({ loop.name, frameIndices (kit, names), loop.fps, loop.placement, loop.role });
    }

    for (const auto& slot : world::layerSlots)
        (kit.*slot.layer).frame = renamedOne (synthetic, kit, (synthetic.*slot.layer).frame);

    kit.weaponFrame = kit.findFrame ("weapon");
    kit.projectileFrame = kit.findFrame ("projectile");
    kit.chipAnimations = world::resolveChipAnimations (kit);
    return true;
}
} // namespace plinkton::worldauthor
