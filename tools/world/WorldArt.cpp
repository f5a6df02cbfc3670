/*
 * Builds a world's kit and atlas. Every painter's frames are gathered, with their ramps, into one
 * list whose order is the packing order. The list is shelf-packed into kit.frames and stamped into
 * a transparent atlas at the packed rectangles. The kit starts from the world's synthetic kit with
 * its frame list replaced. Its animation, terrain, prop, ambient and band tables are then rebuilt
 * by looking up frame names, so they point at indices in the final frame list.
 */
#include "WorldArt.h"

#include "AmbientArt.h"
#include "BandArt.h"
#include "ChipArt.h"
#include "PropArt.h"
#include "TerrainArt.h"

#include "world/kit/WorldCatalog.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    // Shelf packing in list order, two pixels apart and two from the top-left corner. Answers false
    // when a frame would reach past the bottom or the right edge.
    bool layOut (std::vector<world::FrameRect>& frames)
    {
        // Frames go left to right with 2-pixel gaps. When the next one would pass atlasSize - 2, a
        // new shelf starts below the tallest frame so far. With 512, a 100-wide frame at x = 450
        // needs 550 > 510, so it moves to x = 2 on the next shelf.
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

            // Checked after placing, so on failure the earlier frames keep their positions. A
            // frame wider than atlasSize - 4 fails even at the start of a shelf.
            if (frame.w > atlasSize - 4 || y + frame.h > atlasSize - 2)
                return false;
        }

        return true;
    }

    // A painted frame and the ramps it is stamped in.
    struct Piece
    {
        // Both point into paintWorldKit's local vectors. Those are not changed after the list is
        // built, so the pointers stay valid while it is used.
        const ArtFrame* frame;
        const std::vector<Ramp>* ramps;
    };

    std::vector<int32_t> frameIndices (const world::WorldKit& kit, const std::vector<juce::String>& names)
    {
        std::vector<int32_t> indices;

        for (const auto& name : names)
            indices.push_back (kit.findFrame (name));

        return indices;
    }
} // namespace

bool paintWorldKit (int worldId, world::WorldKit& kit, juce::Image& atlas, juce::String& error)
{
    const auto chipFrames = paintChipFrames (worldId);
    const auto tiles = paintTerrainTiles (worldId);
    const auto props = paintProps (worldId);
    const auto loops = paintAmbientLoops (worldId);
    const auto bands = paintBands (worldId);
    const auto chipColours = chipRamps (worldId), terrainColours = terrainRamps (worldId), propColours = propRamps (worldId),
               loopColours = ambientRamps (worldId), bandColours = bandRamps (worldId);

    // Everything painted, in packing order.
    std::vector<Piece> pieces;

    for (const auto& f : chipFrames)
        pieces.push_back ({ &f, &chipColours });

    for (const auto& tile : tiles)
        pieces.push_back ({ &tile.frame, &terrainColours });

    for (const auto& prop : props)
        pieces.push_back ({ &prop.frame, &propColours });

    for (const auto& loop : loops)
        for (const auto& f : loop.frames)
            pieces.push_back ({ &f, &loopColours });

    for (const auto& band : bands)
        pieces.push_back ({ &band.frame, &bandColours });

    kit = world::makeSyntheticKit (worldId);
    // Keeps the synthetic kit's other fields and replaces only its frames. kit.frames[i] is built
    // from pieces[i], and the stamping loop relies on that same index.
    kit.frames.clear();
    kit.chipHeight = chipHeight;

    for (const auto& piece : pieces)
        kit.frames.push_back ({ piece.frame->name, 0, 0, piece.frame->sprite.w, piece.frame->sprite.h, piece.frame->px, piece.frame->py });

    if (! layOut (kit.frames))
    {
        error = "the frames do not fit into the atlas";
        return false;
    }

    atlas = juce::Image (juce::Image::ARGB, atlasSize, atlasSize, true);
    {
        juce::Image::BitmapData pixels (atlas, juce::Image::BitmapData::readWrite);

        // The BitmapData is scoped to this block, so the atlas's pixel access ends before the
        // tables are rebuilt.
        for (size_t i = 0; i < pieces.size(); ++i)
            stampSprite (world::Painter (pixels, kit.frames[i]), pieces[i].frame->sprite, *pieces[i].ramps);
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

    for (const auto& band : bands)
        kit.*band.layer = { kit.findFrame (band.frame.name), true, band.parallax };

    kit.weaponFrame = kit.findFrame ("weapon");
    kit.projectileFrame = kit.findFrame ("projectile");
    // Resolved from the finished kit, after the animation list has been rebuilt.
    kit.chipAnimations = world::resolveChipAnimations (kit);
    return true;
}
} // namespace plinkton::worldauthor
