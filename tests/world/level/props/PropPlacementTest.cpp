/*
 * Checks the set-up and the rules of PropPlacement. The tests cover the values derived from the
 * route length, the candidate lists and weights sorted from a kit, and weighted picks with their
 * damping. They also cover the spacing and cluster rules on placed ground props, the zone test,
 * the footing search, addProp and the final sort. Each test builds a kit and a route with
 * PlacementFixture and takes a fresh PropPlacement from placement(), writing placedGround or
 * usesGround into it directly where a rule needs earlier props. Random draws are checked by
 * replaying a copy of the same Rng and comparing states.
 */
#include "PropFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::world::detail;
using namespace plinkton::test::level;

namespace
{
using SK = SegmentKind;
using PL = Placement;
using PS = PropSize;
} // namespace

TEST (PropPlacement, SetUpValuesFollowTheRouteLength)
{
    struct Case
    {
        float length;
        int32_t slots;
        float farParallax;
        float farPeriod;
        int32_t capNatural;
        int32_t capManMade;
    };

    // A far layer appears from 1008 px: its period is half the route (1008 gives 504, 1024 gives
    // 512) and its parallax 0.5, while 1007.9 px has neither. The natural cap grows with length,
    // from 1 at 96 px to 8 at 1024 px; the man-made cap stays between 1 and 3.
    const Case cases[] = {
        { 96.0f, 1, 0.0f, 0.0f, 1, 1 },      { 97.0f, 2, 0.0f, 0.0f, 1, 1 },
        { 192.005f, 2, 0.0f, 0.0f, 2, 1 },   { 100.0f, 2, 0.0f, 0.0f, 1, 1 },
        { 896.0f, 10, 0.0f, 0.0f, 7, 3 },    { 1007.9f, 11, 0.0f, 0.0f, 8, 3 },
        { 1008.0f, 11, 0.5f, 504.0f, 8, 3 }, { 1024.0f, 11, 0.5f, 512.0f, 8, 3 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.length);
        PlacementFixture fixture;
        addKitProp (fixture.attempt.kit, "cloud bank", PL::background, PS::medium, 40, 20);
        fixture.setRoute (c.length, { { SK::ground, c.length, 184.0f } });
        const PropPlacement placement = fixture.placement();

        EXPECT_EQ (placement.slotCount, c.slots);
        EXPECT_EQ (placement.farParallax, c.farParallax);
        EXPECT_EQ (placement.farPeriod, c.farPeriod);
        EXPECT_EQ (placement.halfRoute, 0.5f * c.length);
        EXPECT_EQ (placement.capNatural, c.capNatural);
        EXPECT_EQ (placement.capManMade, c.capManMade);
        // spawnOuter is 32.8 for every route length listed.
        EXPECT_FLOAT_EQ (placement.spawnOuter, 32.8f);
        // A background prop is a far candidate exactly when there is a far layer it fits once.
        EXPECT_EQ (placement.farCandidates.size(), c.farPeriod > 0.0f ? 1u : 0u);
    }
}

TEST (PropPlacement, CandidateListsSortTheKitsProps)
{
    PlacementFixture fixture;
    WorldKit& kit = fixture.attempt.kit;
    const int stone = addKitProp (kit, "mossy rock", PL::ground, PS::small, 8, 8);
    const int tower = addKitProp (kit, "old tower", PL::ground, PS::landmark, 40, 120);
    const int castle = addKitProp (kit, "castle", PL::background, PS::landmark, 60, 100);
    const int ruin = addKitProp (kit, "ruin", PL::ground, PS::large, 48, 64, "town");
    const int palm = addKitProp (kit, "palm tree", PL::ground, PS::medium, 24, 80);
    const int bench = addKitProp (kit, "bench sign", PL::ground, PS::medium, 32, 16, "town");
    const int frameless = addKitProp (kit, "lamp", PL::ground, PS::medium, -1, 0);
    const int bird = addKitProp (kit, "bird", PL::floating, PS::small, 8, 8);
    const int vine = addKitProp (kit, "vine", PL::hanging, PS::medium, 8, 30);
    const int reed = addKitProp (kit, "reed", PL::water, PS::small, 8, 12);
    const int clouds = addKitProp (kit, "cloud bank", PL::background, PS::medium, 50, 20);
    const int obelisk = addKitProp (kit, "obelisk", PL::ground, PS::landmark, 30, 90);
    // "none" lists no frames and is left out of floatingAmbient, which holds only index 4. The
    // background ambient "smoke" lands in no list checked here.
    kit.ambient = { { "grass", { 0 }, 6.0f, PL::ground, "" }, { "smoke", { 0 }, 6.0f, PL::background, "" },
                    { "drip", { 0 }, 6.0f, PL::hanging, "" },  { "none", {}, 6.0f, PL::floating, "" },
                    { "moth", { 0 }, 6.0f, PL::floating, "" }, { "fish", { 0 }, 6.0f, PL::water, "" } };
    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
    const PropPlacement p = fixture.placement();

    struct List
    {
        const char* name;
        std::vector<int> members;
        std::vector<int> expected;
    };

    // landmarkGround orders by width, so the 30-px obelisk precedes the 40-px tower. Both cluster
    // lists are indexed in the order of clusterNames, where the empty name comes first.
    const List lists[] = {
        { "landmarkProps", p.landmarkProps, { tower, castle, obelisk } },
        { "landmarkGround (narrowest first)", p.landmarkGround, { obelisk, tower } },
        { "landmarkOther", p.landmarkOther, { castle } },
        { "structureCandidates", p.structureCandidates, { tower, castle, ruin, palm, clouds, obelisk } },
        { "farCandidates", p.farCandidates, { castle, palm, clouds } },
        { "groundProps", p.groundProps, { stone, ruin, palm, bench } },
        { "smallGround", p.smallGround, { stone } },
        { "structuralGround", p.structuralGround, { ruin, bench } },
        { "largeGround", p.largeGround, { ruin } },
        { "bigStructures", p.bigStructures, { ruin } },
        { "lowGround", p.lowGround, { stone, ruin, bench } },
        { "hangingProps", p.hangingProps, { vine } },
        { "floatingProps", p.floatingProps, { bird } },
        { "waterProps", p.waterProps, { reed } },
        { "backgroundProps", p.backgroundProps, { clouds } },
        { "groundAmbient", p.groundAmbient, { 0, 1 } },
        { "hangingAmbient", p.hangingAmbient, { 2 } },
        { "floatingAmbient", p.floatingAmbient, { 4 } },
        { "waterAmbient", p.waterAmbient, { 5 } },
        { "cluster of the empty name", p.clusterMembers.at (0), { stone, palm } },
        { "cluster town", p.clusterMembers.at (1), { ruin, bench } },
    };

    for (const List& list : lists)
    {
        SCOPED_TRACE (list.name);
        EXPECT_EQ (list.members, list.expected);
    }

    EXPECT_EQ (p.clusterNames, (std::vector<juce::String> { "", "town" }));
    // Each weight list lines up index by index with its candidate list: structure weights 0.5,
    // 1.0, 3.2, 3.2, 1.5, 0.5 go to tower, castle, ruin, palm, clouds and obelisk.
    EXPECT_EQ (p.structureWeights, (std::vector<float> { 0.5f, 1.0f, 3.2f, 3.2f, 1.5f, 0.5f }));
    EXPECT_EQ (p.farWeights, (std::vector<float> { 1.5f, 0.6f, 1.5f }));
    EXPECT_EQ (p.smallWeights, (std::vector<float> { 1.0f }));
    EXPECT_EQ (p.lowWeights, (std::vector<float> { 2.0f, 0.3f, 0.3f }));

    // Every kit prop has a clearance, the frameless one too (a man-made medium prop: 4).
    const std::vector<PropClearance> clearances { 0, 5, 5, 4, 4, 4, 4, 0, 4, 0, 4, 5 };
    // One fact per kit prop, twelve in all.
    ASSERT_EQ (p.facts.size(), clearances.size());

    for (size_t i = 0; i < clearances.size(); ++i)
        EXPECT_EQ (p.facts[i].clearance, clearances[i]) << kit.props[i].role;

    EXPECT_FALSE (p.factsOf (frameless).validFrame);
    // A prop without a frame still reports a half width, 8 px.
    EXPECT_EQ (p.factsOf (frameless).halfWidth(), 8.0f);
}

// With no large or landmark prop in the kit, the medium ground props become the structure
// candidates at weight 1 each, and the small rock is left out.
TEST (PropPlacement, WithoutStructuresTheMediumGroundPropsAreTheStructureCandidates)
{
    PlacementFixture fixture;
    WorldKit& kit = fixture.attempt.kit;
    addKitProp (kit, "mossy rock", PL::ground, PS::small, 8, 8);
    const int crate = addKitProp (kit, "crate", PL::ground, PS::medium, 16, 16);
    const int bush = addKitProp (kit, "bush", PL::ground, PS::medium, 20, 12);
    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
    const PropPlacement p = fixture.placement();

    EXPECT_EQ (p.structureCandidates, (std::vector<int> { crate, bush }));
    EXPECT_EQ (p.structureWeights, (std::vector<float> { 1.0f, 1.0f }));
}

TEST (PropPlacement, PickWeightedLooksAtTheFirst64CandidatesOnly)
{
    PlacementFixture fixture;
    WorldKit& kit = fixture.attempt.kit;
    std::vector<int> candidates;

    for (int i = 0; i < 70; ++i)
        candidates.push_back (addKitProp (kit, "rock", PL::ground, PS::small, 8, 8, "", i < 64 ? 1.0f : 1000.0f));

    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
    const PropPlacement p = fixture.placement();
    const AttemptBuilder& builder = p.builder;
    Rng rng = Rng::fromWord (7);

    for (int n = 0; n < 500; ++n)
        EXPECT_LT (pickWeighted (builder, rng, candidates), 64);

    // All weights 0 (here by the factors): the first candidate, and no draw.
    const std::vector<float> zeros (70, 0.0f);
    const Rng before = rng;
    // The span starts at the fourth candidate, kit index 3. With every weight 0 its first entry,
    // 3, comes back and no number is drawn.
    EXPECT_EQ (pickWeighted (builder, rng, std::span<const int> (candidates).subspan (3), zeros), 3);
    EXPECT_EQ (rng, before);
    // An empty list gives -1, again without a draw.
    EXPECT_EQ (pickWeighted (builder, rng, {}), -1);
    EXPECT_EQ (rng, before);
}

TEST (PropPlacement, PickCandidateDampsRepeats)
{
    PlacementFixture fixture;
    WorldKit& kit = fixture.attempt.kit;
    const int crate = addKitProp (kit, "crate", PL::ground, PS::medium, 16, 16);
    const int bush = addKitProp (kit, "bush", PL::ground, PS::medium, 20, 12);
    const int post = addKitProp (kit, "post", PL::ground, PS::medium, 20, 12);
    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
    PropPlacement p = fixture.placement();
    // Use counts by kit index: crate and bush twice each, post never.
    p.usesGround = { 2, 2, 0 };
    const std::vector<int> candidates { crate, bush, post };
    // Only two factors for three candidates: the third is taken as 1.
    const std::vector<float> factors { 1.0f, 2.0f };
    // A man-made prop used twice weighs a third, a natural one 1 / 1.7; the missing factor is 1.
    const std::vector<float> damped { 1.0f / 3.0f, 2.0f / 1.7f, 1.0f };

    for (uint64_t seed = 0; seed < 40; ++seed)
    {
        Rng a = Rng::fromWord (seed);
        Rng b = a;
        // The damped pick must equal pickWeighted on the precomputed weights from an identical Rng
        // and leave it in the same state: crate, man-made and used twice, weighs 1/3; bush,
        // natural, weighs 2 / 1.7.
        EXPECT_EQ (p.pickCandidate (a, candidates, p.usesGround, factors), pickWeighted (p.builder, b, candidates, damped));
        EXPECT_EQ (a, b);
    }

    // pickAllowed leaves out the excluded candidate and those the copy rule refuses.
    p.placedGround.push_back ({ 100.0f, 8.0f, post, PS::medium, false });
    Rng rng = Rng::fromWord (3);

    for (int n = 0; n < 50; ++n)
        EXPECT_EQ (p.pickAllowed (rng, candidates, {}, p.placedGround, p.usesGround, 1024.0f, 120.0f, crate), bush);

    // Without bush nothing remains, and -1 comes back.
    EXPECT_EQ (p.pickAllowed (rng, std::vector<int> { crate, post }, {}, p.placedGround, p.usesGround, 1024.0f, 120.0f, crate), -1);
}

TEST (PropPlacement, SpacingRulesAtTheirThresholds)
{
    PlacementFixture fixture;
    WorldKit& kit = fixture.attempt.kit;
    const int crate = addKitProp (kit, "crate", PL::ground, PS::medium, 20, 20);  // man-made, half width 10
    const int barrel = addKitProp (kit, "barrel", PL::ground, PS::medium, 20, 20);
    const int pebble = addKitProp (kit, "pebble", PL::ground, PS::small, 6, 6); // small and natural
    const int can = addKitProp (kit, "can", PL::ground, PS::small, 6, 6);       // small, man-made
    const int bush = addKitProp (kit, "bush", PL::ground, PS::medium, 20, 20);  // natural: no spacing, cap 8
    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });

    struct Case
    {
        const char* name;
        std::vector<PlacedProp> placed;
        int p;
        float x;
        bool refused;
    };

    // Builds a placed prop from x, kit index, size, landmark flag and half width; by default a
    // medium, non-landmark prop 10 px to either side.
    const auto at = [] (float x, int p, PropSize size = PS::medium, bool landmark = false, float hw = 10.0f) {
        return PlacedProp { x, hw, p, size, landmark };
    };

    // Copy distance: 356 - 100 = 256 passes, 355 fails, and across the seam 100 + 1024 - 868 =
    // 256. Overlap: a crate at 112 reaches 102 and a barrel at 100 reaches 110, 8 px. Natural
    // copies: 126 - 10 - 110 = 6 px at the edges. Landmark: 688 - 10 = 678, 48 px past its edge at
    // 630. Small man-made: 259 - 100 = 159 is under 160. Group: 100, 158, 216 and 272 span 90 to
    // 282, 192 px. Refusal comes with eight natural copies already placed.
    const Case cases[] = {
        { "a copy 256 px away", { at (100.0f, crate) }, crate, 356.0f, false },
        { "a copy 255 px away", { at (100.0f, crate) }, crate, 355.0f, true },
        { "a copy 256 px away across the seam", { at (100.0f, crate) }, crate, 868.0f, false },
        { "the seventh natural copy", { at (0.0f, bush), at (128.0f, bush), at (256.0f, bush), at (384.0f, bush),
                                         at (512.0f, bush), at (640.0f, bush), at (768.0f, bush) }, bush, 960.0f, false },
        { "the eighth natural copy (cap 8)", { at (0.0f, bush), at (128.0f, bush), at (256.0f, bush), at (384.0f, bush),
                                              at (512.0f, bush), at (640.0f, bush), at (768.0f, bush), at (896.0f, bush) },
          bush, 960.0f, true },
        { "neighbours overlapping by 8 px", { at (100.0f, barrel) }, crate, 112.0f, false },
        { "neighbours overlapping by more than 8 px", { at (100.0f, barrel) }, crate, 111.9f, true },
        { "copies 6 px apart at their edges", { at (100.0f, bush) }, bush, 126.0f, false },
        { "copies nearer than 6 px apart at their edges", { at (100.0f, bush) }, bush, 125.9f, true },
        { "48 px from a landmark's edge", { at (600.0f, barrel, PS::landmark, true, 30.0f) }, crate, 688.0f, false },
        { "under 48 px from a landmark's edge", { at (600.0f, barrel, PS::landmark, true, 30.0f) }, crate, 687.9f, true },
        { "a medium prop over a small one", { at (100.0f, pebble, PS::small, false, 3.0f) }, crate, 100.0f, false },
        { "a small copy 14 px away", { at (100.0f, pebble, PS::small, false, 3.0f) }, pebble, 114.0f, false },
        { "a small copy under 14 px away", { at (100.0f, pebble, PS::small, false, 3.0f) }, pebble, 113.9f, true },
        { "a small natural prop repeats without limit", { at (100.0f, pebble, PS::small), at (300.0f, pebble, PS::small) }, pebble, 200.0f, false },
        { "a small man-made prop keeps 160 px", { at (100.0f, can, PS::small, false, 3.0f) }, can, 259.0f, true },
        { "a group of 192 px", { at (100.0f, barrel), at (158.0f, barrel), at (216.0f, barrel) }, crate, 272.0f, false },
        { "a group wider than 192 px", { at (100.0f, barrel), at (158.0f, barrel), at (216.0f, barrel) }, crate, 272.5f, true },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh placement per case, so placed props never carry over between cases.
        PropPlacement p = fixture.placement();
        p.placedGround = c.placed;
        EXPECT_EQ (p.groundRulesRefuse (c.x, c.p), c.refused);
    }
}

TEST (PropPlacement, ClusterSpanJoinsPropsWithinReachOnEitherSideOfTheSeam)
{
    PlacementFixture fixture;
    const int crate = addKitProp (fixture.attempt.kit, "crate", PL::ground, PS::medium, 20, 20);
    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
    PropPlacement p = fixture.placement();

    // Listed out of order: the second pass picks up the prop the first one could not reach yet.
    p.placedGround = { { 200.0f, 10.0f, crate, PS::medium, false }, { 142.0f, 10.0f, crate, PS::medium, false },
                       { 30.0f, 10.0f, crate, PS::small, false } };
    // The probe covers 74 to 94. The prop at 142 (edge at 132) joins first, then the one at 200,
    // so the span is 74 to 210. The small prop at 30, with its edge only 34 px away, is not
    // joined.
    EXPECT_FLOAT_EQ (p.clusterSpan (84.0f, 10.0f), 210.0f - 74.0f);
    // Near the seam nothing but the small prop is in reach, so the span is the probe's own 20 px.
    EXPECT_FLOAT_EQ (p.clusterSpan (1010.0f, 10.0f), 20.0f);

    p.placedGround = { { 20.0f, 10.0f, crate, PS::medium, false } };
    // The prop at 20, wrapped to 1034-1054, lies 24 px past the probe's edge at 1010: the span is
    // 990 to 1054.
    EXPECT_FLOAT_EQ (p.clusterSpan (1000.0f, 10.0f), 1054.0f - 990.0f);

    // A gap of 48 px across the seam joins, however the float steps round it.
    p.placedGround = { { 41.52f, 14.0f, crate, PS::medium, false } };
    // Wrapped, the prop's left edge is 27.52 + 1024 = 1051.52, exactly 48 px past 1003.52.
    EXPECT_FLOAT_EQ (p.clusterSpan (993.52f, 10.0f), 1079.52f - 983.52f);
    // Here the gap is 48.1 px, so the prop is not joined.
    EXPECT_FLOAT_EQ (p.clusterSpan (41.52f + 48.0f + 24.1f, 10.0f), 20.0f);
}

TEST (PropPlacement, ZoneTestByStretchesAgreesWithEveryZone)
{
    // Zones of jumps and coins over the loop seam; the binary search over merged stretches must
    // answer every probe as the test against each zone, its copies one loop away included.
    PlacementFixture fixture;
    addKitProp (fixture.attempt.kit, "crate", PL::ground, PS::medium, 20, 20);
    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
    Rng layout = Rng::fromWord (11);

    for (int j = 0; j < 12; ++j)
    {
        TraversalStep jump;
        jump.kind = TraversalKind::jump;
        // Jumps start anywhere from -30 to 1069, so some of them cross the seam or lie before x 0.
        jump.x0 = static_cast<float> (layout.uniformInt (1100)) - 30.0f;
        jump.x1 = jump.x0 + 20.0f + static_cast<float> (layout.uniformInt (60));
        fixture.world.steps.push_back (jump);
        Collectible coin;
        coin.x = static_cast<float> (layout.uniformInt (1024)) + 0.5f;
        fixture.world.collectibles.push_back (coin);
    }

    const PropPlacement p = fixture.placement();
    // The merged stretches must have been built for zoneBars to use them.
    ASSERT_TRUE (p.stretchesReady);
    const float L = p.L;
    Rng probe = Rng::fromWord (12);

    for (int n = 0; n < 20000; ++n)
    {
        // Probe centres run from -40 to 1060, past both ends of the route.
        const float c = static_cast<float> (probe.nextDouble() * 1100.0 - 40.0);
        const float fw = static_cast<float> (probe.uniformInt (40)) * 0.5f;
        const auto clearance = static_cast<PropClearance> (probe.uniformInt (6));
        bool expected = false;

        for (const Zone& zone : p.zones)
            for (const float shift : { 0.0f, -L, L })
                expected = expected
                           || (zone.minClearance <= clearance && clearance <= zone.maxClearance
                               && zone.x1 > c + shift - fw && c + shift + fw > zone.x0);

        // zoneBars must agree with the brute test of every zone at shifts of -L, 0 and L, for
        // every clearance from 0 to 5.
        ASSERT_EQ (p.zoneBars (c, fw, clearance), expected) << c << " " << fw << " " << int (clearance);
    }
}

TEST (PropPlacement, FindFootingStandsOnGroundRunsNearTheWantedX)
{
    PlacementFixture fixture;
    WorldKit& kit = fixture.attempt.kit;
    const int stone = addKitProp (kit, "mossy rock", PL::ground, PS::small, 8, 8);
    const int crate = addKitProp (kit, "crate", PL::ground, PS::medium, 20, 20);
    const int tower = addKitProp (kit, "tower", PL::ground, PS::landmark, 20, 90);
    // Ground 0-300 at 184, a bridge 300-400, ground 400-600 at 176, a platform 600-700 at 160, and
    // ground 700-1024 at 192.
    fixture.setRoute (1024.0f, { { SK::ground, 300.0f, 184.0f },
                                 { SK::bridge, 100.0f, 184.0f },
                                 { SK::ground, 200.0f, 176.0f },
                                 { SK::platform, 100.0f, 160.0f },
                                 { SK::ground, 324.0f, 192.0f } });

    struct Case
    {
        const char* name;
        float x;
        int p;
        bool platforms;
        float footX;
        float footY;
    };

    const Case cases[] = {
        { "on the ground", 150.0f, stone, false, 150.0f, 184.0f },
        { "next to a bridge, never on it", 350.0f, stone, false, 295.0f, 184.0f },
        { "beside a platform", 650.0f, stone, false, 595.0f, 176.0f },
        { "on a platform when allowed", 650.0f, stone, true, 650.0f, 160.0f },
        { "the footprint stays on its run", 398.0f, crate, false, 411.0f, 176.0f },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const PropPlacement p = fixture.placement();
        Footing footing;
        ASSERT_TRUE (p.findFooting (c.x, c.p, c.platforms, footing));
        EXPECT_TRUE (footing.found);
        EXPECT_FLOAT_EQ (footing.x, c.footX);
        // The foot's y is the top of its run, exactly.
        EXPECT_EQ (footing.y, c.footY);
    }

    // Only runs under 40 px from a try count: 9 tries reach 48 px to either side, 13 tries (clearance
    // 5) 72 px.
    fixture.setRoute (1024.0f, { { SK::gap, 400.5f, 0.0f }, { SK::ground, 623.5f, 184.0f } });
    const PropPlacement p = fixture.placement();
    Footing footing;
    EXPECT_FALSE (p.findFooting (300.0f, crate, true, footing));
    EXPECT_FALSE (footing.found);
    ASSERT_TRUE (p.findFooting (300.0f, tower, true, footing));
    // The tower's greater reach finds the ground run starting at 400.5 and stands at 411.5.
    EXPECT_FLOAT_EQ (footing.x, 411.5f);
    // The same run is out of reach from 290.
    EXPECT_FALSE (p.findFooting (290.0f, tower, true, footing));
}

TEST (PropPlacement, AddPropWrapsIntoTheLayerAndTints)
{
    PlacementFixture fixture;
    WorldKit& kit = fixture.attempt.kit;
    const int ruin = addKitProp (kit, "ruin", PL::ground, PS::large, 40, 40);
    const int bird = addKitProp (kit, "bird", PL::floating, PS::small, 8, 8);
    kit.palette = { juce::Colour (200, 200, 200), juce::Colour (0, 0, 0), juce::Colour (0, 0, 0) };
    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
    const PropPlacement p = fixture.placement();

    struct Case
    {
        const char* name;
        int kitProp;
        bool ambient;
        PropLayer layer;
        float x;
        float expectedX;
        float parallax;
        bool silhouette;
    };

    // x wraps into each layer's period: ground -10 + 1024 = 1014, mid 600 - 512 = 88, far 520 -
    // 512 = 8, fore 1290 - 1280 = 10 (1.25 × 1024). Only the mid ruin is a silhouette; the
    // floating bird, the ambient entry and index 99 are not.
    const Case cases[] = {
        { "ground, wrapped", ruin, false, PropLayer::ground, -10.0f, 1014.0f, 1.0f, false },
        { "mid, wrapped into half the route", ruin, false, PropLayer::mid, 600.0f, 88.0f, 0.5f, true },
        { "far", ruin, false, PropLayer::far, 520.0f, 8.0f, 0.5f, false },
        { "fore", ruin, false, PropLayer::fore, 1290.0f, 10.0f, 1.25f, false },
        { "mid, floating", bird, false, PropLayer::mid, 10.0f, 10.0f, 0.5f, false },
        { "mid, ambient", ruin, true, PropLayer::mid, 10.0f, 10.0f, 0.5f, false },
        { "mid, no such prop", 99, false, PropLayer::mid, 10.0f, 10.0f, 0.5f, false },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (const bool tint : { false, true })
        {
            for (uint64_t seed = 0; seed < 20; ++seed)
            {
                PreparedWorld world = fixture.world;
                Rng rng = Rng::fromWord (seed);
                Rng expected = rng;
                addProp (p.builder, world, 77, c.kitProp, c.ambient, c.x, 150.0f, c.layer, rng, tint);
                ASSERT_EQ (world.props.size(), 1u);
                const PropInstance& prop = world.props[0];

                // Draws: mirror, phase and, when asked for a tint, the tint roll (made also where the
                // silhouette colour replaces it).
                const bool mirror = static_cast<float> (expected.nextDouble()) < 0.5f;
                const auto phase = static_cast<float> (expected.nextDouble());
                uint8_t tinted = 0;

                if (tint && static_cast<float> (expected.nextDouble()) < 0.3f)
                    tinted = static_cast<uint8_t> (1 + expected.uniformInt (3));

                // The Rng must have advanced by exactly the replayed draws.
                EXPECT_EQ (rng, expected);
                EXPECT_EQ (prop.origin, 77u);
                EXPECT_EQ (prop.kitProp, c.kitProp);
                EXPECT_EQ (prop.ambient, c.ambient);
                EXPECT_FLOAT_EQ (prop.x, c.expectedX);
                EXPECT_EQ (prop.y, 150.0f);
                EXPECT_EQ (prop.parallax, c.parallax);
                EXPECT_EQ (prop.mirror, mirror);
                EXPECT_EQ (prop.phase, phase);
                // The darkest colour is black; the first of the two wins.
                EXPECT_EQ (prop.tint, c.silhouette ? 2 : tinted);
            }
        }
    }

    // No far layer on a short route: far props stand at x 0.
    PreparedWorld shortWorld;
    shortWorld.routeLength = 896.0f;
    Rng rng = Rng::fromWord (1);
    // The 896-px route has no far layer, so the far prop gets x 0 and parallax 0.
    addProp (p.builder, shortWorld, 1, ruin, false, 300.0f, 100.0f, PropLayer::far, rng, false);
    EXPECT_EQ (shortWorld.props.at (0).x, 0.0f);
    EXPECT_EQ (shortWorld.props.at (0).parallax, 0.0f);
}

TEST (PropPlacement, SilhouetteTintReadsTheFirst254PaletteColours)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Colour> palette;
        uint8_t tint;
    };

    // Grey everywhere, black only at index 254; indices 10 and 11 are darker than the grey.
    std::vector<juce::Colour> long255 (255, juce::Colour (90, 90, 90));
    long255[254] = juce::Colour (0, 0, 0);
    long255[10] = juce::Colour (0, 0, 120); // blue weighs little: darker than a grey of 90
    long255[11] = juce::Colour (60, 0, 0);  // darker still: 0.241 x 60^2 is below 0.068 x 120^2

    // An empty palette yields tint 0. In the long palette the black at index 254 is ignored, and
    // the darkest examined index, 11, gives 12.
    const Case cases[] = {
        { "no palette", {}, 0 },
        { "the 255th colour is never examined", long255, 11 + 1 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlacementFixture fixture;
        const int ruin = addKitProp (fixture.attempt.kit, "ruin", PL::ground, PS::large, 40, 40);
        fixture.attempt.kit.palette = c.palette;
        fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
        const PropPlacement p = fixture.placement();
        PreparedWorld world = fixture.world;
        Rng rng = Rng::fromWord (1);
        addProp (p.builder, world, 1, ruin, false, 30.0f, 100.0f, PropLayer::mid, rng, true);
        EXPECT_EQ (world.props.at (0).tint, c.tint);
    }
}

TEST (PropPlacement, FinalOrderIsLayerThenYThenXThenOrigin)
{
    const auto prop = [] (PropLayer layer, float y, float x, uint32_t origin, int32_t kitProp) {
        PropInstance p;
        p.layer = layer;
        p.y = y;
        p.x = x;
        p.origin = origin;
        p.kitProp = kitProp;
        return p;
    };

    // Expected: far (4), then mid (6), then ground by y and x and origin: 3 at y 170, 7 at x 20,
    // then 2 and 5 (origin 3) before 1 (origin 7). The fore prop (0) comes last.
    std::vector<PropInstance> props {
        prop (PropLayer::fore, 0.0f, 0.0f, 1, 0),    prop (PropLayer::ground, 180.0f, 50.0f, 7, 1),
        prop (PropLayer::ground, 180.0f, 50.0f, 3, 2), prop (PropLayer::ground, 170.0f, 90.0f, 9, 3),
        prop (PropLayer::far, 200.0f, 10.0f, 2, 4),  prop (PropLayer::ground, 180.0f, 50.0f, 3, 5),
        prop (PropLayer::mid, 100.0f, 10.0f, 4, 6),  prop (PropLayer::ground, 180.0f, 20.0f, 8, 7),
    };

    sortProps (props);
    std::vector<int32_t> order;

    for (const PropInstance& p : props)
        order.push_back (p.kitProp);

    // Equal in all four keys (kit props 2 and 5): placement order.
    EXPECT_EQ (order, (std::vector<int32_t> { 4, 6, 3, 7, 2, 5, 1, 0 }));
}
