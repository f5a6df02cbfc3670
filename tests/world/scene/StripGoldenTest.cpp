#include "support/GoldenPicture.h"
#include "support/HandBuiltWorld.h"
#include "support/TestArrangements.h"
#include "world/kit/WorldCatalog.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/plan/MusicalVisualPlanner.h"
#include "world/scene/WorldRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace plinkton;

// Strips of hand-laid worlds over synthetic kits and atlases: real tiles with lips, fill bodies,
// undersides with water, glowing water and the chasm fill, and baked props, as a whole picture.
TEST (TerrainStrip, HandLaidWorldsMatchTheirGoldens)
{
    const struct
    {
        int worldId;
        int bars;
        const char* water; // "none", "pond" or "lava"
    } cases[] = { { 1, 4, "none" }, { 6, 4, "pond" }, { 13, 4, "lava" } };

    for (const auto& c : cases)
    {
        const juce::String water (c.water);
        SCOPED_TRACE (juce::String (c.worldId) + " " + water);
        auto kit = water == "none" ? world::makeSyntheticKit (c.worldId) : test::kitWithBandsAndWater (c.worldId, water == "lava");

        if (water == "none")
            kit.props.erase (std::remove_if (kit.props.begin(), kit.props.end(),
                                             [] (const world::KitProp& p) { return p.placement == world::Placement::water; }),
                             kit.props.end());

        const auto atlas = world::makeSyntheticAtlas (kit);
        world::WorldRenderer renderer;
        renderer.prepare (test::handBuiltWorld (kit, c.bars), kit, atlas);

        EXPECT_TRUE (test::matchesGolden (renderer.strip, "world/goldens/strip_world" + juce::String (c.worldId) + "_" + water + ".png"));
    }
}

// Strips of worlds the builder delivers, from fixed descriptors and test arrangements on the
// synthetic kits, so that later art does not move them: the whole terrain loop with its bridges,
// terraces, chasm floor and ground props as the game screen scrolls it.
TEST (TerrainStrip, BuiltWorldsMatchTheirGoldens)
{
    const struct
    {
        int worldId;
        test::ArrangementShape shape;
        int bars;
    } cases[] = { { 1, test::ArrangementShape::sparse, 8 },       { 3, test::ArrangementShape::denseSixteenths, 8 },
                  { 6, test::ArrangementShape::longHeld, 4 },     { 8, test::ArrangementShape::sparse, 2 },
                  { 11, test::ArrangementShape::denseSixteenths, 4 }, { 13, test::ArrangementShape::longHeld, 8 },
                  { 17, test::ArrangementShape::sparse, 1 },      { 20, test::ArrangementShape::denseSixteenths, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.worldId);
        const auto kit = world::makeSyntheticKit (c.worldId);
        const auto atlas = world::makeSyntheticAtlas (kit);

        world::WorldDescriptor descriptor;
        descriptor.worldId = descriptor.worldIdCheck = c.worldId;
        descriptor.seedA = 0x57120000u + static_cast<uint64_t> (c.worldId), descriptor.seedB = 0xB0B0u;
        const auto arrangement = test::seededArrangement (static_cast<uint64_t> (c.worldId) * 131u, c.shape, c.bars);
        const auto built = world::WorldBuilder::build (descriptor, world::MusicalVisualPlanner::plan (arrangement, {}), kit, {});
        ASSERT_NE (built.world, nullptr);

        world::WorldRenderer renderer;
        renderer.prepare (*built.world, kit, atlas);
        EXPECT_TRUE (test::matchesGolden (renderer.strip, "world/goldens/strip_built_world" + juce::String (c.worldId) + ".png"));
    }
}
