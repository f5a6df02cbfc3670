#include "support/GoldenPicture.h"
#include "support/HandBuiltWorld.h"
#include "world/kit/WorldCatalog.h"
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
