/*
 * Checks layer dressing on hand-made kits and routes. Each case sets up a PlacementFixture and
 * calls dressedLayers, which runs dressLayers on a copy of the fixture's world. byCode then sorts
 * the resulting props into groups by their origin code. The checks cover how many mid, far and
 * fore props a route length yields and where each falls in its period, which floating positions
 * become ambient loops, and what hangs under bridges or stands in water. Several words are tried
 * per case, so counts and bounds must hold for every draw rather than for one.
 */
#include "PropFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::world::detail;
using namespace plinkton::test::level;

namespace
{
using SK = SegmentKind;
using PL = Placement;
using PS = PropSize;

// Both random words come from one seed, wordB as word * 5 + 1, so seed 1 gives 1 and 6. A fresh
// placement is built on each call, and a copy of the fixture's world is dressed, so one call never
// sees the props of another.
std::vector<PropInstance> dressedLayers (PlacementFixture& fixture, uint64_t word = 1)
{
    fixture.attempt.wordA = word;
    fixture.attempt.wordB = word * 5 + 1;
    PropPlacement placement = fixture.placement();
    PreparedWorld world = fixture.world;
    dressLayers (placement, world);
    return world.props;
}

// The props whose codes lie in [first, first + count), by code.
std::map<uint32_t, PropInstance> byCode (const std::vector<PropInstance>& props, uint32_t first, uint32_t count)
{
    // Map keys are unique, so a second prop with the same code replaces the first, and iteration
    // runs in ascending code order.
    std::map<uint32_t, PropInstance> found;

    // The range is half-open: with first 6000 and count 500, codes 6000 through 6499 are kept.
    for (const PropInstance& prop : props)
        if (prop.origin >= first && prop.origin < first + count)
            found[prop.origin] = prop;

    return found;
}
} // namespace

TEST (LayerDressing, SilhouetteFarAndForePositionsFollowTheRouteLength)
{
    struct Case
    {
        // Expected prop counts per layer for one route length; far is 0 where the route is too
        // short for a far layer.
        float length;
        int silhouettes;
        int far;
        int fore;
    };

    // 1024 px: a mid period of 512 (eight silhouettes of 64 px), a far period of 512 (two far
    // props), a fore period of 1280 (six fore props of 213.3 px). Below about 1008 px no far layer.
    const Case cases[] = { { 1024.0f, 8, 2, 6 }, { 896.0f, 7, 0, 5 }, { 256.0f, 2, 0, 1 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.length);
        PlacementFixture fixture;
        WorldKit& kit = fixture.attempt.kit;
        addKitProp (kit, "cloud bank", PL::background, PS::medium, 60, 20);
        addKitProp (kit, "mist bank", PL::background, PS::medium, 50, 24);
        const int grass = addKitProp (kit, "grass tuft", PL::ground, PS::small, 12, 10);
        const int fern = addKitProp (kit, "fern", PL::ground, PS::medium, 20, 60);
        // A single ground segment covers the whole route with its top at 184.
        fixture.setRoute (c.length, { { SK::ground, c.length, 184.0f } });

        for (uint64_t word = 1; word <= 4; ++word)
        {
            const auto props = dressedLayers (fixture, word);
            const auto silhouettes = byCode (props, 6000, 500);
            const auto far = byCode (props, 6500, 500);
            const auto fore = byCode (props, 7000, 1000);
            // Half the route is the mid period that the silhouettes divide between them.
            const float half = 0.5f * c.length;
            ASSERT_EQ (silhouettes.size(), static_cast<size_t> (c.silhouettes));
            ASSERT_EQ (far.size(), static_cast<size_t> (c.far));
            ASSERT_EQ (fore.size(), static_cast<size_t> (c.fore));

            for (const auto& [code, prop] : silhouettes)
            {
                // Each silhouette owns a slot of the mid period: at 1024 px with eight silhouettes
                // that is 512 / 8 = 64 px, so code 6003 must lie in [192, 230.4].
                const float w = half / static_cast<float> (c.silhouettes);
                const float start = w * static_cast<float> (code - 6000);
                EXPECT_EQ (prop.layer, PropLayer::mid);
                EXPECT_GE (prop.x, start);
                EXPECT_LE (prop.x, start + 0.6f * w);
            }

            // One kit prop stands on the far layer once at most.
            if (far.size() == 2)
            {
                // The two far props carry codes 6500 and 6501.
                EXPECT_NE (far.at (6500).kitProp, far.at (6501).kitProp);
            }

            for (const auto& [code, prop] : fore)
            {
                // The fore period is 1.25 times the route: at 1024 px with six props, 1280 / 6 =
                // 213.3 px, so code 7002 must sit 21.3 to 149.3 px into its slot at 426.7; the
                // 0.01 allows for float rounding.
                const float w = 1.25f * c.length / static_cast<float> (c.fore);
                const float offset = prop.x - w * static_cast<float> (code - 7000);
                EXPECT_GE (offset, 0.1f * w - 0.01f);
                EXPECT_LE (offset, 0.7f * w + 0.01f);
                // The top rises 4 px for a 10-px prop, at most 20 px for a taller one (the pivot is the foot).
                EXPECT_EQ (prop.y, prop.kitProp == grass ? 240.0f + 10.0f - 4.0f : 240.0f + 60.0f - 20.0f);
                // Only the two ground props serve as fore props; the background banks never appear
                // here.
                EXPECT_TRUE (prop.kitProp == grass || prop.kitProp == fern);
            }
        }
    }
}

TEST (LayerDressing, FloatingPositionsTakeLoopsOnOddPositions)
{
    struct Case
    {
        float energy;
        int positions;
    };

    // Energy sets the number of floating positions: 0 gives two, 0.5 and 0.99 three, 1.0 four.
    const Case cases[] = { { 0.0f, 2 }, { 0.5f, 3 }, { 0.99f, 3 }, { 1.0f, 4 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.energy);
        PlacementFixture fixture;
        fixture.attempt.plan.energy = c.energy;
        WorldKit& kit = fixture.attempt.kit;
        addKitProp (kit, "bird", PL::floating, PS::small, 8, 8);
        addKitProp (kit, "leaf", PL::floating, PS::small, 6, 6);
        // One floating ambient entry gives the odd positions a loop to take.
        kit.ambient = { { "moth", { 0 }, 6.0f, PL::floating, "" } };
        fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
        const auto props = dressedLayers (fixture);
        const auto floating = byCode (props, 8000, 100);
        const auto loops = byCode (props, 4600, 100);

        EXPECT_EQ (static_cast<int> (floating.size() + loops.size()), c.positions);

        // Position i appears as exactly one of the two: a loop with code 4600 + i when i is odd, a
        // kit prop with code 8000 + i when i is even. With three positions that is 8000, 4601 and
        // 8002.
        for (int i = 0; i < c.positions; ++i)
        {
            const uint32_t code = static_cast<uint32_t> (i);
            EXPECT_EQ (loops.count (4600 + code), i % 2 == 1 ? 1u : 0u) << i;
            EXPECT_EQ (floating.count (8000 + code), i % 2 == 0 ? 1u : 0u) << i;
        }

        for (const auto& [code, prop] : loops)
            EXPECT_TRUE (prop.ambient && prop.layer == PropLayer::mid);
    }
}

TEST (LayerDressing, BridgesHangPropsAndChasmsHoldWater)
{
    PlacementFixture fixture;
    WorldKit& kit = fixture.attempt.kit;
    const int vine = addKitProp (kit, "vine", PL::hanging, PS::medium, 8, 30);
    const int chain = addKitProp (kit, "chain", PL::hanging, PS::medium, 6, 24);
    const int reed = addKitProp (kit, "reed", PL::water, PS::small, 8, 12);   // top 12 px above the water
    const int buoy = addKitProp (kit, "buoy", PL::water, PS::small, 8, 80);   // too tall for a deck
    kit.ambient = { { "drip", { 0 }, 6.0f, PL::hanging, "" }, { "ripple", { 0 }, 6.0f, PL::water, "" } };
    // Each prop added here has its own frame at the same index, so frames[0] is the vine's.
    kit.frames[0].py = 0;
    // Segments: ground, a wide bridge, ground, a 16-px bridge, ground, a gap, ground.
    fixture.setRoute (1024.0f, { { SK::ground, 200.0f, 184.0f }, { SK::bridge, 120.0f, 184.0f }, { SK::ground, 200.0f, 184.0f },
                                 { SK::bridge, 16.0f, 184.0f }, { SK::ground, 200.0f, 184.0f }, { SK::gap, 88.0f, 240.0f },
                                 { SK::ground, 200.0f, 184.0f } });
    // Both bridges get a depth of 10, so a hung prop's base height is the deck top 184 plus 10,
    // which is 194.
    fixture.world.segments[1].depth = 10.0f;
    fixture.world.segments[3].depth = 10.0f;
    fixture.world.chasmFloor = 226.0f;
    std::vector<int> hangs; // kit props hung, in order

    // Twelve words, so both hanging props and both water props get a chance to be drawn.
    for (uint64_t word = 1; word <= 12; ++word)
    {
        const auto props = dressedLayers (fixture, word);

        for (const PropInstance& prop : props)
        {
            SCOPED_TRACE (prop.origin);
            // With only hanging and water props in the kit, every prop dressed here stands on the
            // ground layer.
            EXPECT_EQ (prop.layer, PropLayer::ground);

            if (prop.origin >= 8200 && prop.origin < 8400)
            {
                // Hang codes come in groups of four; only the group with index 1 (codes 8204 to
                // 8207) may appear.
                EXPECT_EQ ((prop.origin - 8200) / 4, 1u) << "only the wide bridge hangs props";
                // The wide bridge spans x 200 to 320.
                EXPECT_GE (prop.x, 206.0f);
                EXPECT_LT (prop.x, 320.0f);
                EXPECT_EQ (prop.y, 194.0f + static_cast<float> (kit.frames[static_cast<size_t> (prop.kitProp)].py));
                hangs.push_back (prop.kitProp);
            }
            else if (prop.origin >= 4800 && prop.origin < 4900)
            {
                // The hanging loop has the single code 4801 and sits at 260, the middle of the
                // wide bridge.
                EXPECT_EQ (prop.origin, 4801u);
                EXPECT_EQ (prop.x, 260.0f);
            }
            else if (prop.origin >= 8400 && prop.origin < 8500)
            {
                // Under a deck only a prop low enough; in the gap any.
                EXPECT_EQ (prop.y, 230.0f);
                // Code 8405 may hold any water prop; every other water code holds only the reed.
                // 8400 never appears.
                EXPECT_TRUE (prop.origin == 8405 || prop.kitProp == reed) << prop.kitProp;
                EXPECT_NE (prop.origin, 8400u);
            }
            else
            {
                // A water loop per bridge and gap.
                EXPECT_TRUE (prop.origin == 4401 || prop.origin == 4403 || prop.origin == 4405) << prop.origin;
            }
        }

        // The last prop hung is not hung again under the next bridge; here one bridge, so the
        // props of one bridge alternate.
        for (size_t i = 1; i < hangs.size(); ++i)
            if (hangs[i] == hangs[i - 1])
                ADD_FAILURE() << "the same prop hung twice in a row";

        // Cleared per word, so the alternation check looks inside one dressing only.
        hangs.clear();
    }

    // Marks the three indices that are never read, so they raise no unused-variable warning.
    juce::ignoreUnused (vine, chain, buoy);
}
