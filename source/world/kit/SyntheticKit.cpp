/*
 * Builds a whole world kit without any files from a catalogue row. It lists every frame with its
 * size and pivot, shelf-packs them into atlas positions, then describes Chip's animations, terrain
 * pieces, props, ambient loops, the far, mid and near layers, palette and sky, referring to frames
 * by looked-up index. Frames must be in kit.frames before any lookup, and their names are what the
 * synthetic atlas painter dispatches on.
 */
#include "world/kit/WorldCatalog.h"

#include <algorithm>
#include <initializer_list>

namespace plinkton::world
{
namespace
{
    // One frame to be laid out: its size and its pivot inside it.
    struct FrameSpec
    {
        juce::String name;
        int w = 0;
        int h = 0;
        int px = 0;
        int py = 0;
    };

    // Chip's frames stand on their pivot: the bottom row, at column px.
    void addChipFrames (std::vector<FrameSpec>& specs, const juce::String& prefix, int count, int w, int h, int px)
    {
        // Names run prefix_0 to prefix_(count - 1), the names numberedFrames looks up later; for
        // "idle" each pivot is (14, 33).
        for (int i = 0; i < count; ++i)
            specs.push_back ({ prefix + "_" + juce::String (i), w, h, px, h - 1 });
    }

    // Shelf packing in list order, two pixels apart and two from the top-left corner. A frame stays
    // on the current shelf only while it ends at column 510 or before.
    void layOut (std::vector<FrameRect>& frames)
    {
        // rowHeight tracks the tallest frame on the current shelf, so the next shelf starts two
        // pixels below it.
        int x = 2, y = 2, rowHeight = 0;

        for (auto& frame : frames)
        {
            // At x 482 a 30-wide frame would reach 512, so it moves to x 2 on a new shelf
            // rowHeight + 2 further down.
            if (x + frame.w >= 511)
            {
                x = 2;
                y += rowHeight + 2;
                rowHeight = 0;
            }

            frame.x = x;
            frame.y = y;
            x += frame.w + 2;
            rowHeight = std::max (rowHeight, frame.h);
        }
    }

    std::vector<int32_t> numberedFrames (const WorldKit& kit, const juce::String& prefix, int count)
    {
        std::vector<int32_t> indices;

        // Frame i of the animation is prefix_i, so "jump" with count 1 takes only jump_0.
        for (int i = 0; i < count; ++i)
            indices.push_back (kit.findFrame (prefix + "_" + juce::String (i)));

        return indices;
    }

    void addAnimation (WorldKit& kit, const juce::String& name, const juce::String& prefix, int count, float fps, bool loop,
                       std::initializer_list<KitContact> contacts)
    {
        kit.animations.push_back ({ name, numberedFrames (kit, prefix, count), fps, loop, contacts });
    }

    void addTerrain (WorldKit& kit, const juce::String& frameName, TerrainRole role, bool tileable, bool capLeft, bool capRight)
    {
        kit.terrain.push_back ({ frameName, kit.findFrame (frameName), role, tileable, capLeft, capRight });
    }

    void addProp (WorldKit& kit, const juce::String& frameName, const juce::String& role, Placement placement, PropSize size,
                  float weight, const juce::String& cluster)
    {
        kit.props.push_back ({ frameName, kit.findFrame (frameName), role, placement, size, weight, cluster });
    }

    void addAmbient (WorldKit& kit, const juce::String& name, const juce::String& prefix, int count, float fps, Placement placement,
                     const juce::String& role)
    {
        kit.ambient.push_back ({ name, numberedFrames (kit, prefix, count), fps, placement, role });
    }
} // namespace

WorldKit makeSyntheticKit (int worldId)
{
    const auto& row = catalogEntry (worldId);
    WorldKit kit;

    kit.worldId = row.id;
    kit.name = row.name;
    kit.outfit = row.outfit;
    kit.weaponStyle = row.weaponStyle;
    // chipHeight equals the 34-pixel height of the idle and run frames.
    kit.boardScale = 4;
    kit.chipHeight = 34;

    std::vector<FrameSpec> specs;
    addChipFrames (specs, "idle", 6, 28, 34, 14);
    addChipFrames (specs, "run", 6, 30, 34, 15);
    addChipFrames (specs, "jump", 6, 30, 36, 15);
    addChipFrames (specs, "attack", 5, 44, 36, 14);

    // These pivots also sit on the bottom row (py = h - 1), except the weapon's (2, 4), which lies
    // inside its grip.
    specs.insert (specs.end(), {
        { "crouch_0", 30, 28, 15, 27 },
        { "skid_0", 34, 32, 17, 31 },
        { "reach_0", 28, 40, 14, 39 },
        { "victory_0", 34, 38, 17, 37 },
        { "rest_0", 30, 26, 15, 25 },
        { "weapon", 16, 8, 2, 4 },
    });

    // Only a thrown weapon needs a picture of its own in flight.
    if (row.weaponStyle == WeaponStyle::throw_return)
        specs.push_back ({ "projectile", 10, 10, 5, 5 });

    // Terrain pieces pivot at their top-left corner and most props on their bottom row; the vine's
    // pivot is on its top row, the cloud's at its centre and the buoy's at (6, 9).
    specs.insert (specs.end(), {
        { "terrain_ground_top", 32, 16, 0, 0 },
        { "terrain_ground_fill", 32, 32, 0, 0 },
        { "terrain_ledge_left", 16, 16, 0, 0 },
        { "terrain_ledge_right", 16, 16, 0, 0 },
        { "terrain_platform", 48, 12, 0, 0 },
        { "terrain_pillar", 16, 32, 0, 0 },
        { "terrain_bridge", 32, 8, 0, 0 },
        { "terrain_hanging", 32, 12, 0, 0 },
        { "prop_tree", 28, 44, 14, 43 },
        { "prop_bush", 20, 14, 10, 13 },
        { "prop_flower", 8, 10, 4, 9 },
        { "prop_rock", 14, 10, 7, 9 },
        { "prop_sign", 16, 22, 8, 21 },
        { "prop_post", 8, 28, 4, 27 },
        { "prop_landmark", 56, 64, 28, 63 },
        { "prop_lamp", 10, 30, 5, 29 },
        { "prop_vine", 12, 24, 6, 0 },
        { "prop_cloud", 32, 12, 16, 6 },
        { "prop_buoy", 12, 12, 6, 9 },
        { "prop_silhouette", 64, 32, 32, 31 },
    });

    for (int i = 0; i < 4; ++i)
        specs.push_back ({ "ambient_sway_" + juce::String (i), 16, 20, 8, 19 });

    for (int i = 0; i < 4; ++i)
        specs.push_back ({ "ambient_glow_" + juce::String (i), 12, 12, 6, 6 });

    // At 220 wide the far band still fits a shelf, since layOut only breaks a shelf for frames
    // reaching column 511.
    specs.push_back ({ "far_band", 220, 60, 0, 0 });

    // x and y start at 0 and are set by layOut on the next line.
    for (const auto& spec : specs)
        kit.frames.push_back ({ spec.name, 0, 0, spec.w, spec.h, spec.px, spec.py });

    // A frame added after this point would get no atlas position.
    layOut (kit.frames);

    // Chip's animations, in the order of his animation slots.
    const auto addSingleFrame = [&kit] (const juce::String& name, const juce::String& frameName,
                                        std::initializer_list<KitContact> contacts)
    {
        kit.animations.push_back ({ name, { kit.findFrame (frameName) }, 8.0f, false, contacts });
    };

    addAnimation (kit, "idle", "idle", 6, 4.0f, true, {});
    addAnimation (kit, "run", "run", 6, 10.0f, true, { { 0, "footfall" }, { 3, "footfall" } });
    // The six jump frames are split: jump_0 prepares, jump_1 and jump_2 rise, then jump_3 apex,
    // jump_4 fall and jump_5 landing.
    addAnimation (kit, "jump_prep", "jump", 1, 8.0f, false, { { 0, "takeoff" } });
    kit.animations.push_back ({ "jump_rise", { kit.findFrame ("jump_1"), kit.findFrame ("jump_2") }, 8.0f, false, {} });
    addSingleFrame ("jump_apex", "jump_3", {});
    addSingleFrame ("jump_fall", "jump_4", {});
    addSingleFrame ("land", "jump_5", { { 0, "landing" } });
    addAnimation (kit, "attack", "attack", 5, 12.0f, false, { { 2, "contact" } });
    addSingleFrame ("crouch", "crouch_0", {});
    addSingleFrame ("skid", "skid_0", {});
    addSingleFrame ("reach", "reach_0", { { 0, "collect" } });
    addSingleFrame ("victory", "victory_0", {});
    addAnimation (kit, "rest", "rest", 1, 2.0f, true, {});

    // Only the two ledges and the platform are not tileable; ledge_left caps the left end,
    // ledge_right the right, the platform both.
    addTerrain (kit, "terrain_ground_top", TerrainRole::ground_top, true, false, false);
    addTerrain (kit, "terrain_ground_fill", TerrainRole::ground_fill, true, false, false);
    addTerrain (kit, "terrain_ledge_left", TerrainRole::ledge_left, false, true, false);
    addTerrain (kit, "terrain_ledge_right", TerrainRole::ledge_right, false, false, true);
    addTerrain (kit, "terrain_platform", TerrainRole::platform, false, true, true);
    addTerrain (kit, "terrain_pillar", TerrainRole::pillar, true, false, false);
    addTerrain (kit, "terrain_bridge", TerrainRole::bridge, true, false, false);
    addTerrain (kit, "terrain_hanging", TerrainRole::hanging, true, false, false);

    addProp (kit, "prop_tree", "tree", Placement::ground, PropSize::large, 1.0f, "vegetation");
    addProp (kit, "prop_bush", "bush", Placement::ground, PropSize::medium, 1.25f, "vegetation");
    addProp (kit, "prop_flower", "flower", Placement::ground, PropSize::small, 1.5f, "vegetation");
    addProp (kit, "prop_rock", "rock", Placement::ground, PropSize::small, 1.0f, "rubble");
    addProp (kit, "prop_sign", "sign", Placement::ground, PropSize::medium, 0.5f, "structure");
    addProp (kit, "prop_post", "post", Placement::ground, PropSize::medium, 0.75f, "structure");
    addProp (kit, "prop_landmark", "structure", Placement::ground, PropSize::landmark, 0.25f, "landmark");
    addProp (kit, "prop_lamp", "lamp", Placement::ground, PropSize::medium, 0.5f, "structure");
    addProp (kit, "prop_vine", "vine", Placement::hanging, PropSize::medium, 0.75f, "vegetation");
    addProp (kit, "prop_cloud", "cloud", Placement::floating, PropSize::medium, 1.0f, "sky");
    addProp (kit, "prop_buoy", "buoy", Placement::water, PropSize::small, 0.5f, "water");
    addProp (kit, "prop_silhouette", "skyline", Placement::background, PropSize::large, 0.75f, "skyline");

    addAmbient (kit, "sway", "ambient_sway", 4, 6.0f, Placement::ground, "foliage");
    addAmbient (kit, "glow", "ambient_glow", 4, 4.0f, Placement::floating, "light");

    // Only the far layer has a frame; mid and near carry -1 as their frame index.
    kit.far = { kit.findFrame ("far_band"), true, 0.25f };
    kit.mid = { -1, true, 0.5f };
    kit.near = { -1, true, 0.75f };

    kit.weaponFrame = kit.findFrame ("weapon");
    // Unless the weapon is throw_return no "projectile" frame was added, so this looks up a name
    // the kit lacks.
    kit.projectileFrame = kit.findFrame ("projectile");

    for (const auto rgb : row.colours)
        kit.palette.push_back (opaqueColour (rgb));

    kit.skyTop = opaqueColour (row.skyTop);
    kit.skyHorizon = opaqueColour (row.skyHorizon);

    // At most three sky variants are taken, fewer when the row has fewer.
    for (int i = 0; i < std::min (row.variantCount, 3); ++i)
    {
        const auto& variant = row.variants[i];
        kit.skyVariants.push_back ({ variant.name, opaqueColour (variant.top), opaqueColour (variant.horizon),
                                     opaqueColour (variant.tint) });
    }

    // Done last, because it is given the finished kit, animations included.
    kit.chipAnimations = resolveChipAnimations (kit);
    return kit;
}
} // namespace plinkton::world
