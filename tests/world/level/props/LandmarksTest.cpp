/*
 * Tests how landmark pieces are placed along a prepared route: ground landmarks in planned slots
 * with their fallbacks, the background landmark, planned-slot probing, the search for a
 * bridge-free window, and the re-composition once a window is reserved. Most tests set up a
 * PlacementFixture with kit props and a route, call placement() to build the AttemptBuilder, copy
 * the fixture's world, then run placeLandmarks and sometimes placeBackgroundLandmark on that copy.
 * Each test then checks the placed props, the builder's layout key, landmark slots and log, and
 * the PropPlacement bookkeeping. The copy leaves fixture.world unchanged, so a test can compare
 * against it.
 */
#include "PropFixtures.h"
#include "support/TestArrangements.h"
#include "world/kit/WorldCatalog.h"
#include "world/level/build/WorldBuildDriver.h"
#include "world/level/build/WorldValidator.h"
#include "world/level/plan/MusicalVisualPlanner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::world::detail;
using namespace plinkton::test::level;

namespace
{
using SK = SegmentKind;
using PL = Placement;
using PS = PropSize;

// Two closed ground runs of different heights over 1024 px.
void setTwoRuns (PlacementFixture& fixture)
{
    // Each tuple is kind, width and top. The widths add up to the 1024 px route, and the two runs
    // differ in top by 8 px.
    fixture.setRoute (1024.0f, { { SK::ground, 512.0f, 184.0f }, { SK::ground, 512.0f, 176.0f } });
}

// Coins at 40, 120, ..., 1000: the large air leaves 32 px between them, the medium air 56 px; the
// landings' air only the spawn point's 32.8 px to either side of x 0.
void addCoinsEvery80 (PreparedWorld& world)
{
    // Thirteen coins, j = 0..12, with ids 1..13. The last one sits at 40 + 80 * 12 = 1000.
    for (int j = 0; j < 13; ++j)
    {
        Collectible coin;
        coin.id = j + 1;
        coin.x = 40.0f + 80.0f * static_cast<float> (j);
        world.collectibles.push_back (coin);
    }
}

// Jumps landing every 60 px: the landings' air leaves no room for anything wider than 12 px.
void addJumpsEvery60 (PreparedWorld& world)
{
    // Sixteen jumps, j = 1..16, landing at x1 = 60, 120, ..., 960. Each one takes off 4 px before
    // it lands.
    for (int j = 1; j < 17; ++j)
    {
        TraversalStep jump;
        jump.kind = TraversalKind::jump;
        jump.x1 = 60.0f * static_cast<float> (j);
        jump.x0 = jump.x1 - 4.0f;
        world.steps.push_back (jump);
    }
}

// Shared tail of the expected log for both coin cases. It is compared exactly, trailing newline
// included.
const char* const coinWindows = "widest window 32 px at the large air, 56 px at the medium air, 478 px between landings\n";
} // namespace

TEST (Landmarks, FootingModesKeysAndLogLines)
{
    // One row per footing outcome. The row gives the expected prop origin, the key piece, the
    // landmark flags and the log.
    struct Case
    {
        const char* name;
        bool structure;                          // a big structure instead of a landmark piece
        std::function<void (PlacementFixture&)> route;
        // The expected prop.origin. Both "open ground" and "only a bridge" expect 5000, so only
        // the key piece tells them apart.
        uint32_t origin;
        // Text the layout key carries after "|L" and the slot number. It is empty for an open-air
        // landmark piece.
        std::string keyPiece;
        std::string log;                         // the log; a text ending in '*' is a prefix
    };

    const Case cases[] = {
        { "open ground", false, [] (PlacementFixture& f) { setTwoRuns (f); }, 5000, "", "" },
        { "open ground, a big structure", true, [] (PlacementFixture& f) { setTwoRuns (f); }, 5000, "s",
          "  slot 0 took large structure ruin (60 px)\n" },
        { "coins leave medium air", false, [] (PlacementFixture& f) { setTwoRuns (f); addCoinsEvery80 (f.world); }, 5100, "r",
          std::string ("  slot 0 (old tower, 40 px) stands with the medium air: ") + coinWindows },
        { "coins leave open air for the structure", true,
          [] (PlacementFixture& f) { setTwoRuns (f); addCoinsEvery80 (f.world); }, 5200, "so",
          std::string ("  slot 0 (ruin, 60 px, large structure) stands with the open air (landings only, coins in front): ")
              + coinWindows },
        { "landings everywhere", false, [] (PlacementFixture& f) { setTwoRuns (f); addJumpsEvery60 (f.world); }, 5300, "c",
          "  slot 0 (old tower, 40 px) stands with the least-conflicting footing (no air): widest window *" },
        { "only a bridge", false, [] (PlacementFixture& f) { f.setRoute (1024.0f, { { SK::bridge, 1024.0f, 184.0f } }); },
          5000, "m",
          "  slot 0 (old tower, 40 px) fell back to the mid layer: no run carries any piece; widest window 0 px at the "
          "large air, 0 px at the medium air, 0 px between landings\n" },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlacementFixture fixture;
        // 12 quarters here, against 32 in the two-slot tests below.
        fixture.attempt.plan.loopQuarters = 12.0; // one landmark slot
        fixture.attempt.kit.palette = { juce::Colour (40, 40, 40), juce::Colour (0, 0, 0) };

        // The structure rows offer only a large 60 px ruin, and the other rows only a 40 px
        // landmark tower. In both cases the kit has one piece, which is kit prop 0.
        if (c.structure)
            addKitProp (fixture.attempt.kit, "ruin", PL::ground, PS::large, 60, 60);
        else
            addKitProp (fixture.attempt.kit, "old tower", PL::ground, PS::landmark, 40, 120);

        c.route (fixture);
        // placement() sets up fixture.builder, which is read below. The world is then copied, so
        // placeLandmarks changes only the copy.
        PropPlacement placement = fixture.placement();
        PreparedWorld world = fixture.world;
        placeLandmarks (placement, world);
        const AttemptBuilder& builder = *fixture.builder;

        ASSERT_EQ (world.props.size(), 1u);
        const PropInstance& prop = world.props[0];
        ASSERT_EQ (builder.landmarkSlots.size(), 1u);
        const int32_t slot = builder.landmarkSlots[0];
        EXPECT_EQ (prop.origin, c.origin);
        // For example, slot 3 with the medium-air piece gives "|L3r".
        EXPECT_EQ (builder.layoutKey, "|L" + std::to_string (slot) + c.keyPiece);
        // Only a landmark-size piece sets landmarkWanted. A large structure alone leaves it false.
        EXPECT_EQ (builder.landmarkWanted, ! c.structure);
        // Only the plain open-ground row (origin 5000 with an empty key piece) counts as an
        // open-air landmark. The structure row and the bridge fallback both count zero.
        EXPECT_EQ (builder.openAirLandmarks, c.origin == 5000 && c.keyPiece.empty() ? 1 : 0);

        // A trailing '*' turns the expectation into a prefix check. This covers the footing row,
        // whose window figures vary with the seed.
        if (! c.log.empty() && c.log.back() == '*')
            EXPECT_TRUE (builder.log.startsWith (c.log.substr (0, c.log.size() - 1))) << builder.log;
        else
            EXPECT_EQ (builder.log, juce::String (c.log));

        if (c.keyPiece == "m")
        {
            // On the mid layer under the planned slot, at the chasm floor, in the darkest colour.
            EXPECT_EQ (prop.layer, PropLayer::mid);
            // Slot centre (slot + 0.5) * 96, halved, shifted by 220 - 77, then wrapped into 512.
            // For slot 0 that is 24 + 143 = 167.
            EXPECT_EQ (prop.x, wrapInto (0.5f * ((static_cast<float> (slot) + 0.5f) * 96.0f) + 220.0f - 77.0f, 512.0f));
            EXPECT_EQ (prop.y, world.chasmFloor + 2.0f);
            EXPECT_EQ (prop.tint, 2);
            // A mid-layer fallback records nothing in the ground lists. The ground checks after
            // the branch are skipped.
            EXPECT_TRUE (placement.placedGround.empty());
            EXPECT_TRUE (placement.groundLandmarkSlots.empty());
            continue;
        }

        // Footed on the ground in the slot it records, marked as a landmark, without a tint.
        EXPECT_EQ (prop.layer, PropLayer::ground);
        // The prop's x truncated to a 96 px slot must give back the recorded slot. For example, x
        // 100 gives slot 1.
        EXPECT_EQ (slot, static_cast<int32_t> (prop.x / 96.0f));
        EXPECT_EQ (prop.tint, 0);
        ASSERT_EQ (placement.placedGround.size(), 1u);
        EXPECT_TRUE (placement.placedGround[0].landmark);
        EXPECT_EQ (placement.groundLandmarkSlots, std::vector<int32_t> { slot });
        // Kit prop 0 is the only piece, and it was used once.
        EXPECT_EQ (placement.landmarkUses[0], 1);
    }
}

TEST (Landmarks, PlannedSlotsFollowTheAttempt)
{
    // Eleven slots and two landmark slots: stride 5; slot k planned at a draw below 5, plus 5 k, plus
    // the attempt index, or half the slots (5) for a template. Only a bridge: both fall back to the
    // mid layer, which records the planned slot.
    struct Case
    {
        int32_t attempt;
        bool fallbackTemplate;
        int32_t phase;
    };

    // The phase equals the attempt index, except for a template, where it is 5. With attempt 12, k
    // = 1 and a draw of 2, the slot is (2 + 5 + 12) % 11 = 8.
    for (const Case& c : { Case { 0, false, 0 }, Case { 3, false, 3 }, Case { 0, true, 5 }, Case { 12, false, 12 } })
    {
        SCOPED_TRACE (testing::Message() << "attempt " << c.attempt << (c.fallbackTemplate ? " fallback" : ""));
        PlacementFixture fixture;
        // 32 quarters gives the two landmark slots.
        fixture.attempt.plan.loopQuarters = 32.0;
        fixture.attempt.fallbackTemplate = c.fallbackTemplate;
        addKitProp (fixture.attempt.kit, "old tower", PL::ground, PS::landmark, 40, 120);
        fixture.setRoute (1024.0f, { { SK::bridge, 1024.0f, 184.0f } });
        // The context is copied so its attempt index can be overridden. The builder and placement
        // are then built by hand, not through fixture.placement().
        AttemptContext context = fixture.attempt.context();
        context.attempt = c.attempt;
        AttemptBuilder builder (context);
        PropPlacement own (builder, fixture.world);
        PreparedWorld world = fixture.world;
        placeLandmarks (own, world);

        std::vector<int32_t> expected;

        for (int32_t k = 0; k < 2; ++k)
        {
            // The same stream name and slot index recreate the draw that placement made for slot
            // k. The expectation below relies on this.
            Rng rng = builder.rngFor ("layout.landmark", static_cast<uint64_t> (k));
            expected.push_back (static_cast<int32_t> ((rng.uniformInt (5) + 5 * k + c.phase) % 11));
        }

        EXPECT_EQ (builder.landmarkSlots, expected);
        // The second fallback would repeat the piece within its spacing: the slot stays empty.
        EXPECT_EQ (builder.layoutKey, "|L" + std::to_string (expected[0]) + "m," + std::to_string (expected[1]) + "m");
        // Only the first fallback was placed.
        EXPECT_EQ (world.props.size(), 1u);
        EXPECT_TRUE (builder.log.contains ("  slot 1 stays empty (its mid-layer fallback would repeat a piece): no run "
                                           "carries any piece; widest window 0 px"));
    }
}

TEST (Landmarks, PlannedSlotWalksTheTakenSlotsOnce)
{
    PlacementFixture fixture;
    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });

    // Seed words whose draw plans slot 3 for a single landmark slot (stride 11).
    for (fixture.attempt.wordA = 1; fixture.attempt.wordA < 1000; ++fixture.attempt.wordA)
    {
        // Each call rebuilds fixture.builder with the current wordA, so rngFor draws from the new
        // seed.
        fixture.placement();
        Rng rng = fixture.builder->rngFor ("layout.landmark", 0);

        if (rng.uniformInt (11) == 3)
            break;
    }

    // Fails if no seed word below 1000 plans slot 3.
    ASSERT_LT (fixture.attempt.wordA, 1000u);

    struct Case
    {
        std::vector<int32_t> taken;
        int32_t slot;
    };

    // A single pass in list order: past 3 to 4, but the 4 was already passed.
    for (const Case& c : { Case { {}, 3 }, Case { { 4, 3 }, 4 }, Case { { 3, 4 }, 5 }, Case { { 3, 3 }, 4 } })
    {
        SCOPED_TRACE (testing::Message() << c.taken.size() << " taken, planned " << c.slot);
        // A fresh placement for each case, with landmarkSlots then replaced by the taken list. The
        // fresh draw again plans slot 3.
        PropPlacement placement = fixture.placement();
        fixture.builder->landmarkSlots = c.taken;
        Rng rng = fixture.builder->rngFor ("layout.landmark", 0);
        // Traces: {4, 3} skips 4 (not yet 3), meets 3 and moves to 4, and never looks back, so 4.
        // {3, 4} moves 3 to 4, then 4 to 5. {3, 3} moves to 4 once, and the second 3 no longer
        // matches.
        EXPECT_EQ (plannedSlot (placement, rng, 0, 1), c.slot);
    }
}

TEST (Landmarks, PoolsTryUnusedPiecesFirstAndManMadeFirstInMixedKits)
{
    struct Case
    {
        const char* name;
        std::vector<std::tuple<const char*, PropSize, int>> props; // role, size, width
        std::string pieces;                                        // key pieces of the two slots
        std::vector<int32_t> kitProps;                             // the pieces, by slot
    };

    // Kit props are indexed in the order added, so in "mixed" the oak is 0 and the ruin is 1.
    const Case cases[] = {
        // The natural landmark is narrower, yet slot 0 of a mixed kit tries the man-made structure
        // first; slot 1 takes the piece not used yet.
        { "mixed", { { "great oak tree", PS::landmark, 30 }, { "ruin", PS::large, 50 } }, "s,", { 1, 0 } },
        // Two landmark pieces: whichever slot 0 takes, slot 1 takes the other.
        { "two pieces", { { "old tower", PS::landmark, 40 }, { "obelisk", PS::landmark, 30 } }, ",", {} },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlacementFixture fixture;
        // Two landmark slots.
        fixture.attempt.plan.loopQuarters = 32.0;

        for (const auto& [role, size, width] : c.props)
            addKitProp (fixture.attempt.kit, role, PL::ground, size, width, 100);

        fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
        PropPlacement placement = fixture.placement();
        PreparedWorld world = fixture.world;
        placeLandmarks (placement, world);
        const AttemptBuilder& builder = *fixture.builder;

        ASSERT_EQ (placement.placedGround.size(), 2u);
        const std::vector<int32_t> pieces { placement.placedGround[0].kitProp, placement.placedGround[1].kitProp };

        // The two-pieces row leaves kitProps empty because either order is accepted. It checks
        // only that the two pieces differ.
        if (! c.kitProps.empty())
        {
            EXPECT_EQ (pieces, c.kitProps);
        }

        EXPECT_NE (pieces[0], pieces[1]);
        // The comma in c.pieces separates the two slot entries. "s," gives "|L<a>s,<b>".
        EXPECT_EQ (builder.layoutKey, "|L" + std::to_string (builder.landmarkSlots[0]) + c.pieces
                                          + std::to_string (builder.landmarkSlots[1]));
        // Each of the two pieces was used exactly once.
        EXPECT_EQ (placement.landmarkUses, (std::vector<int32_t> { 1, 1 }));
    }
}

TEST (Landmarks, BackgroundLandmark)
{
    struct Case
    {
        Placement placement;
        bool floating;
    };

    // The castle is tried as floating, background and water. Only floating expects a raised,
    // untinted prop.
    for (const Case& c : { Case { PL::floating, true }, Case { PL::background, false }, Case { PL::water, false } })
    {
        SCOPED_TRACE (static_cast<int> (c.placement));

        // Five seed words per placement, so the drawn slots vary.
        for (uint64_t seed = 1; seed < 6; ++seed)
        {
            PlacementFixture fixture;
            fixture.attempt.wordA = seed;
            fixture.attempt.plan.loopQuarters = 32.0;
            fixture.attempt.kit.palette = { juce::Colour (40, 40, 40), juce::Colour (0, 0, 0) };
            addKitProp (fixture.attempt.kit, "old tower", PL::ground, PS::landmark, 40, 120);
            // The castle is kit prop 1. Prop 0, the old tower, fills the two ground landmark
            // slots.
            addKitProp (fixture.attempt.kit, "castle", c.placement, PS::landmark, 80, 100);
            setTwoRuns (fixture);
            PropPlacement placement = fixture.placement();
            PreparedWorld world = fixture.world;
            placeLandmarks (placement, world);
            placeBackgroundLandmark (placement, world);
            const AttemptBuilder& builder = *fixture.builder;

            // The two slot landmarks come first, so the background landmark is the third prop. Its
            // slot is appended as the third entry of landmarkSlots.
            ASSERT_EQ (world.props.size(), 3u);
            const PropInstance& prop = world.props[2];
            ASSERT_EQ (builder.landmarkSlots.size(), 3u);
            const int32_t s = builder.landmarkSlots[2];
            EXPECT_NE (s, builder.landmarkSlots[0]);
            EXPECT_NE (s, builder.landmarkSlots[1]);
            EXPECT_EQ (prop.origin, 5400u);
            EXPECT_EQ (prop.kitProp, 1);
            EXPECT_EQ (prop.layer, PropLayer::mid);
            // Same mid-layer x formula as the mid-layer fallback in the first test, here applied
            // to the background slot.
            EXPECT_EQ (prop.x, wrapInto (0.5f * ((static_cast<float> (s) + 0.5f) * 96.0f) + 220.0f - 77.0f, 512.0f));
            EXPECT_TRUE (builder.layoutKey.ends_with ("|B" + std::to_string (s))) << builder.layoutKey;
            // The castle's mid-layer use is counted under its kit index 1.
            EXPECT_EQ (placement.usesMid[1], 1);

            if (c.floating)
            {
                // A floating castle gets a whole-pixel y between 40 and 80 and no tint.
                EXPECT_GE (prop.y, 40.0f);
                EXPECT_LE (prop.y, 80.0f);
                EXPECT_EQ (prop.y, std::floor (prop.y));
                EXPECT_EQ (prop.tint, 0);
            }
            else
            {
                // Non-floating placements stand at the chasm floor + 2, in tint 2.
                EXPECT_EQ (prop.y, world.chasmFloor + 2.0f);
                EXPECT_EQ (prop.tint, 2);
            }
        }
    }
}

TEST (Landmarks, OneSlotForEverything)
{
    // A route of one slot: both landmark slots and the background landmark use slot 0; no run leaves
    // room beside the spawn point, so the first slot falls back to the mid layer and the second stays
    // empty.
    PlacementFixture fixture;
    fixture.attempt.plan.loopQuarters = 32.0;
    addKitProp (fixture.attempt.kit, "old tower", PL::ground, PS::landmark, 40, 120);
    addKitProp (fixture.attempt.kit, "castle", PL::background, PS::landmark, 80, 100);
    // A 96 px route holds a single 96 px slot.
    fixture.setRoute (96.0f, { { SK::ground, 96.0f, 184.0f } });
    PreparedWorld world = fixture.world;
    PropPlacement placement = fixture.placement();
    placeLandmarks (placement, world);
    placeBackgroundLandmark (placement, world);

    // The key still names both landmark slots with "m", although the second one placed nothing.
    EXPECT_EQ (fixture.builder->layoutKey, "|L0m,0m|B0");
    // Slot 0 is recorded three times. A one-slot route repeats the slot rather than failing.
    EXPECT_EQ (fixture.builder->landmarkSlots, (std::vector<int32_t> { 0, 0, 0 }));
    // The first fallback and the background landmark. The empty second slot adds no prop.
    EXPECT_EQ (world.props.size(), 2u);
}

TEST (Landmarks, NoLandmarkPiecesWriteTheEmptyKeyPiece)
{
    PlacementFixture fixture;
    // A small rock is no landmark piece, so nothing is wanted or placed and nothing is logged.
    addKitProp (fixture.attempt.kit, "mossy rock", PL::ground, PS::small, 8, 8);
    setTwoRuns (fixture);
    PreparedWorld world = fixture.world;
    PropPlacement placement = fixture.placement();
    placeLandmarks (placement, world);
    placeBackgroundLandmark (placement, world);

    EXPECT_EQ (fixture.builder->layoutKey, "|L");
    EXPECT_TRUE (world.props.empty());
    EXPECT_FALSE (fixture.builder->landmarkWanted);
    EXPECT_TRUE (fixture.builder->log.isEmpty());
}

TEST (Landmarks, FindLandmarkWindowOverBridgedGround)
{
    struct Case
    {
        const char* name;
        std::vector<std::tuple<SegmentKind, float, float>> segments;
        int landmarkWidth; // 0: no ground landmark in the kit
        bool found;
        float x0;
        float x1;
    };

    // In the first row, ground 0..200, bridge 200..300 and ground 300..1024 share top 184. The
    // window spans 32.8..991.2, which is 958.4 px, so a 959 px landmark does not fit in the second
    // row. In the seam row, the x values past 1024 show the window continuing across the route's
    // end.
    const Case cases[] = {
        { "a bridge in one run", { { SK::ground, 200.0f, 184.0f }, { SK::bridge, 100.0f, 184.0f }, { SK::ground, 724.0f, 184.0f } },
          40, true, 32.8f, 991.2f },
        { "too narrow for the landmark", { { SK::ground, 200.0f, 184.0f }, { SK::bridge, 100.0f, 184.0f }, { SK::ground, 724.0f, 184.0f } },
          959, false, 0.0f, 0.0f },
        { "no ground landmark", { { SK::ground, 200.0f, 184.0f }, { SK::bridge, 100.0f, 184.0f }, { SK::ground, 724.0f, 184.0f } },
          0, false, 0.0f, 0.0f },
        { "no bridge", { { SK::ground, 1024.0f, 184.0f } }, 40, false, 0.0f, 0.0f },
        { "the bridge joined across the seam",
          { { SK::bridge, 100.0f, 184.0f }, { SK::ground, 400.0f, 176.0f }, { SK::ground, 524.0f, 184.0f } },
          40, true, 1056.8f, 1123.0f },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlacementFixture fixture;
        addKitProp (fixture.attempt.kit, "castle", PL::background, PS::landmark, 20, 100);

        if (c.landmarkWidth > 0)
            addKitProp (fixture.attempt.kit, "old tower", PL::ground, PS::landmark, c.landmarkWidth, 120);

        // The route is rebuilt by hand. Each segment starts where the previous one ended.
        fixture.world.routeLength = 1024.0f;
        fixture.world.segments.clear();
        float x = 0.0f;

        for (const auto& [kind, width, top] : c.segments)
        {
            fixture.world.segments.push_back (segmentOf (kind, x, width, top));
            x += width;
        }

        // Only needed to set up fixture.builder for the call below.
        fixture.placement();
        // -1 marks values the call did not set. They are compared only when a window is found.
        float x0 = -1.0f, x1 = -1.0f;
        EXPECT_EQ (findLandmarkWindow (*fixture.builder, fixture.world, x0, x1), c.found);

        if (c.found)
        {
            EXPECT_FLOAT_EQ (x0, c.x0);
            EXPECT_FLOAT_EQ (x1, c.x1);
        }
    }
}

TEST (Landmarks, WindowRecheckComposesTheAttemptAgain)
{
    // Builds of the synthetic kit, whose one ground landmark often finds no open air: some attempt
    // reserves a window, and its delivered world is the second composition.
    const WorldKit kit = makeSyntheticKit (1);
    // Counts attempts whose log reports a reserved window. The outer loop stops after three.
    int rechecked = 0;

    for (uint64_t a = 0; a < 40 && rechecked < 3; ++a)
    {
        PlannerOptions options;
        options.energy = 0.8f;
        const MusicalVisualPlan plan = MusicalVisualPlanner::plan (test::seededArrangement (a), options);
        const Timeline timeline = buildTimeline (plan, kit);

        // Arrangements whose timeline has no steps are skipped.
        if (timeline.steps.empty())
            continue;

        WorldDescriptor descriptor;
        descriptor.worldId = descriptor.worldIdCheck = 1;
        // Seed words for each arrangement, derived by mix64 from the arrangement index.
        descriptor.seedA = mix64 (a + 77);
        descriptor.seedB = mix64 (a + 78);

        for (int32_t attempt = 0; attempt < 4; ++attempt)
        {
            juce::String log;
            const PreparedWorld world = runAttempt ({ descriptor, plan, kit, timeline }, attempt, false, false, log);
            const juce::String prefix = "  landmark window reserved at x ";

            // Only attempts whose log opens with the reservation line are checked.
            if (! log.startsWith (prefix))
                continue;

            SCOPED_TRACE (log);
            ++rechecked;
            // The text between the prefix and the first ':' is "x0..x1". It is split at ".."
            // below.
            const juce::String numbers = log.fromFirstOccurrenceOf (prefix, false, false).upToFirstOccurrenceOf (":", false, false);
            const float x0 = numbers.upToFirstOccurrenceOf ("..", false, false).getFloatValue();
            const float x1 = numbers.fromFirstOccurrenceOf ("..", false, false).getFloatValue();
            EXPECT_TRUE (log.contains (": no bridge there\n"));
            EXPECT_LT (x0, x1);
            const float L = world.routeLength;

            // No bridge in the window.
            for (const TerrainSegment& s : world.segments)
            {
                if (s.kind != SegmentKind::bridge)
                    continue;

                // The bridge is also tested shifted by one route length each way, with a 0.01 px
                // tolerance. This catches overlap across the seam.
                for (const float shift : { 0.0f, -L, L })
                    EXPECT_FALSE (s.x + shift < x1 - 0.01f && s.x + s.width + shift > x0 + 0.01f) << s.x;
            }

            // The same world as a builder with that window reserved composes at once.
            const SeedWords words = attemptSeedWords (descriptor, attempt, false, false);
            // Rebuilds the same attempt from the same descriptor, attempt index and flags as
            // runAttempt used.
            const AttemptContext context { descriptor, plan, kit, timeline, words.wordA, words.wordB, attempt, false, false };
            AttemptBuilder builder (context);
            float a0 = 0.0f, a1 = 0.0f;
            const PreparedWorld first = compose (builder);
            ASSERT_TRUE (findLandmarkWindow (builder, first, a0, a1));
            // The window found after the first composition must print exactly as logged.
            EXPECT_EQ (shortForm (a0) + ".." + shortForm (a1), numbers);
            // The first composition must not have placed a wanted open-air landmark.
            EXPECT_FALSE (builder.landmarkWanted && builder.openAirLandmarks > 0);
            // Reserving the window and clearing the log before composing again. The delivered
            // world must match this second composition.
            builder.windowReserved = true;
            builder.windowX0 = a0;
            builder.windowX1 = a1;
            builder.log = {};
            PreparedWorld second = compose (builder);
            EXPECT_EQ (second.props, world.props);
            EXPECT_EQ (second.segments, world.segments);
            // The delivered log is the reservation line followed by the second composition's log
            // only.
            EXPECT_EQ (log, prefix + numbers + ": no bridge there\n" + builder.log);
        }
    }

    EXPECT_GT (rechecked, 0);
}

TEST (Landmarks, LeastConflictingFootingKeepsFarthestFromTheLandings)
{
    // Landings every 60 px from 60 to 960 leave no air anywhere. The tower (40 px) has the most
    // landing room (10 px) halfway between two landings; with no coins, the slot centre decides among
    // those halfway points (the one at 510 lies on no run: the runs end at 512).
    for (uint64_t seed = 1; seed < 8; ++seed)
    {
        SCOPED_TRACE (seed);
        PlacementFixture fixture;
        fixture.attempt.wordA = seed;
        // One landmark slot.
        fixture.attempt.plan.loopQuarters = 12.0;
        addKitProp (fixture.attempt.kit, "old tower", PL::ground, PS::landmark, 40, 120);
        setTwoRuns (fixture);
        addJumpsEvery60 (fixture.world);
        PropPlacement placement = fixture.placement();
        PreparedWorld world = fixture.world;
        placeLandmarks (placement, world);

        Rng rng = fixture.builder->rngFor ("layout.landmark", 0);
        // Centre of the drawn slot, for example draw 5 gives 5.5 * 96 = 528.
        const float centre = (static_cast<float> (rng.uniformInt (11)) + 0.5f) * 96.0f;
        float expected = 0.0f;

        // Candidates are the midpoints 90, 150, ..., 930, skipping 510. The nearest to the centre
        // by wrapped distance wins, and ties keep the earlier. For centre 528, 570 (42 px away)
        // beats 450 (78 px away).
        for (float x = 90.0f; x < 960.0f; x += 60.0f)
            if (x != 510.0f && (expected == 0.0f || wrappedDistance (x, centre, 1024.0f) < wrappedDistance (expected, centre, 1024.0f)))
                expected = x;

        ASSERT_EQ (world.props.size(), 1u);
        // The same origin the first test expects for the least-conflicting footing.
        EXPECT_EQ (world.props[0].origin, 5300u);
        EXPECT_EQ (world.props[0].x, expected);
    }
}
