/*
 * Tests the level geometry helpers on small hand-built worlds. walkableRuns merges terrain
 * segments into runs and joins the first and last runs across the loop seam. exclusionZones lists
 * the spawn, jump, coin and attack zones. freeWindows and blockedStretches turn such zones into
 * free or blocked intervals for one clearance. worldOf and stepOf fill in only the fields each
 * helper reads. Every table case runs under SCOPED_TRACE, so a failure names its case and index.
 */
#include "world/level/WorldFixtures.h"

#include "world/level/terrain/LevelGeometry.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plinkton::world;
using namespace plinkton::world::detail;
using namespace plinkton::test::level;

namespace
{
constexpr auto ground = SegmentKind::ground;
constexpr auto platform = SegmentKind::platform;
constexpr auto bridge = SegmentKind::bridge;
constexpr auto gap = SegmentKind::gap;

// Only the route length and the segments are set, so walkableRuns sees nothing but the terrain and
// the loop length.
PreparedWorld worldOf (float routeLength, std::vector<TerrainSegment> segments)
{
    PreparedWorld world;
    world.routeLength = routeLength;
    world.segments = std::move (segments);
    return world;
}

// Only the kind and the pixel range are set; exclusionZones is checked here on x positions alone.
TraversalStep stepOf (TraversalKind kind, float x0, float x1)
{
    TraversalStep step;
    step.kind = kind;
    step.x0 = x0;
    step.x1 = x1;
    return step;
}

// The spawn half widths of a chip 28 px high, as single-precision arithmetic gives them.
constexpr float inner = 16.4000015f;
constexpr float outer = 32.8000031f;

// Every exclusionZones result in this file starts with these three zones, in this order. They
// straddle x = 0, so they lie across the seam. The last two numbers are the inclusive range of
// clearances a zone bars.
const std::vector<Zone> spawnZones { { -outer, outer, 1, 1 }, { -inner, inner, 2, 3 }, { -outer, outer, 4, 5 } };
} // namespace

TEST (LevelGeometry, WalkableRunsMergeAndJoinAcrossTheSeam)
{
    struct Case
    {
        const char* what;
        std::vector<TerrainSegment> segments;
        std::vector<detail::Run> runs;
    };

    // Rows give Run fields in the order the loop checks them: x0, x1, y, kind, closedLeft,
    // closedRight. When the first and last runs join across the seam, the first run has
    // closedRight set and the last has closedLeft set. A single run that covers the whole loop has
    // both flags clear.
    const Case cases[] = {
        { "one segment covering the loop", { segmentOf (ground, 0, 320, 184) }, { { 0, 320, 184, ground, false, false } } },
        { "touching ground at one top merges",
          { segmentOf (ground, 0, 100, 184), segmentOf (ground, 100, 220, 184) },
          { { 0, 320, 184, ground, false, false } } },
        { "seam join",
          { segmentOf (ground, 0, 100, 184), segmentOf (platform, 100, 100, 160), segmentOf (ground, 200, 120, 184) },
          { { 0, 100, 184, ground, false, true }, { 100, 200, 160, platform }, { 200, 320, 184, ground, true, false } } },
        { "a gap at the loop end breaks the seam",
          { segmentOf (ground, 0, 100, 184), segmentOf (platform, 100, 100, 160), segmentOf (ground, 200, 80, 184),
            segmentOf (gap, 280, 40, 0) },
          { { 0, 100, 184, ground }, { 100, 200, 160, platform }, { 200, 280, 184, ground } } },
        { "different tops at the ends break the seam",
          { segmentOf (ground, 0, 100, 184), segmentOf (ground, 100, 220, 176) },
          { { 0, 100, 184, ground }, { 100, 320, 176, ground } } },
        { "different kinds at the ends break the seam",
          { segmentOf (ground, 0, 100, 184), segmentOf (bridge, 100, 220, 184) },
          { { 0, 100, 184, ground }, { 100, 320, 184, bridge } } },
        { "a bridge between grounds at one top gives three runs",
          { segmentOf (ground, 0, 100, 184), segmentOf (bridge, 100, 60, 184), segmentOf (ground, 160, 160, 184) },
          { { 0, 100, 184, ground, false, true }, { 100, 160, 184, bridge }, { 160, 320, 184, ground, true, false } } },
        { "tops 0.01 apart join",
          { segmentOf (ground, 0, 100, 184), segmentOf (ground, 100, 220, 184.01f) },
          { { 0, 320, 184, ground, false, false } } },
        { "tops 0.02 apart do not",
          { segmentOf (ground, 0, 100, 184), segmentOf (ground, 100, 220, 184.02f) },
          { { 0, 100, 184, ground }, { 100, 320, 184.02f, ground } } },
        { "ends 0.02 apart do not join",
          { segmentOf (ground, 0, 100, 184), segmentOf (ground, 100.02f, 219.98f, 184) },
          { { 0, 100, 184, ground, false, true }, { 100.02f, 320, 184, ground, true, false } } },
        { "back terraces are never part of a run",
          { segmentOf (ground, 40, 120, 150, 10000), segmentOf (ground, 0, 160, 150), segmentOf (ground, 160, 160, 184),
            segmentOf (ground, 100, 60, 184, 10001) },
          { { 0, 160, 150, ground }, { 160, 320, 184, ground } } },
        { "a start below zero still joins the seam",
          { segmentOf (ground, -0.5f, 100.5f, 184), segmentOf (ground, 100, 120, 160), segmentOf (ground, 220, 100, 184) },
          { { -0.5f, 100, 184, ground, false, true }, { 100, 220, 160, ground }, { 220, 320, 184, ground, true, false } } },
        { "only gaps", { segmentOf (gap, 0, 320, 0) }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case uses a 320 px loop, so a run ending at 320 can join one starting at 0, or at
        // -0.5. Tops 0.01 apart merge, and the run keeps the first top of 184; 0.02 apart they
        // split, and so does a 0.02 px hole in x. The segments with ids 10000 and 10001 never
        // enter a run, which leaves 0..160 at 150 and 160..320 at 184.
        const std::vector<detail::Run> runs = walkableRuns (worldOf (320, c.segments));
        // An assert rather than an expect, so the loop below never indexes past the shorter
        // vector.
        ASSERT_EQ (runs.size(), c.runs.size());

        for (size_t i = 0; i < runs.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (runs[i].x0, c.runs[i].x0);
            EXPECT_EQ (runs[i].x1, c.runs[i].x1);
            EXPECT_EQ (runs[i].y, c.runs[i].y);
            EXPECT_EQ (runs[i].kind, c.runs[i].kind);
            EXPECT_EQ (runs[i].closedLeft, c.runs[i].closedLeft);
            EXPECT_EQ (runs[i].closedRight, c.runs[i].closedRight);
        }
    }
}

// A chip height of 0 or less counts as 28; the spawn half widths are then the single-precision
// results of the formulas.
TEST (LevelGeometry, WithoutJumpsCoinsOrAttacksOnlyTheSpawnZones)
{
    // A reach step and a collect cue add no zones, so only the spawn zones come back.
    PreparedWorld world = worldOf (320, { segmentOf (ground, 0, 320, 184) });
    world.steps = { stepOf (TraversalKind::run, 0, 100), stepOf (TraversalKind::reach, 100, 120),
                    stepOf (TraversalKind::idle, 120, 320) };
    ActionCue reach;
    reach.kind = VisualAction::collect;
    reach.x = 110;
    world.cues = { reach };

    // Heights of 28, 0 and -4 must give bit-identical zones. The comparison is exact, which is why
    // inner and outer hold the single-precision results.
    for (const int chipHeight : { 28, 0, -4 })
    {
        SCOPED_TRACE (chipHeight);
        WorldKit kit;
        kit.chipHeight = chipHeight;
        EXPECT_EQ (exclusionZones (world, kit), spawnZones);
    }

    WorldKit tall;
    tall.chipHeight = 40; // a = 12
    // With the taller chip, only the right edges of the first two zones are checked, with float
    // tolerance.
    const std::vector<Zone> zones = exclusionZones (world, tall);
    ASSERT_EQ (zones.size(), 3u);
    EXPECT_FLOAT_EQ (zones[0].x1, 40.0f);
    EXPECT_FLOAT_EQ (zones[1].x1, 20.0f);
}

TEST (LevelGeometry, ZonesOfJumpsCoinsAndAttacksInOrder)
{
    const float L = 320;
    PreparedWorld world = worldOf (L, { segmentOf (ground, 0, L, 184) });
    world.steps = { stepOf (TraversalKind::run, 0, 100), stepOf (TraversalKind::jump, 100, 160),
                    stepOf (TraversalKind::run, 160, 280), stepOf (TraversalKind::jump, 280, L) };
    Collectible coin;
    coin.x = 200;
    world.collectibles = { coin };
    ActionCue jump, attack;
    jump.kind = VisualAction::jump;
    jump.x = 100;
    attack.kind = VisualAction::attack;
    attack.x = 240;
    world.cues = { jump, attack };

    std::vector<Zone> expected = spawnZones;
    // Each jump step gives four zones. For 100..160 they are: the span widened by 8 and barring
    // clearance 5 (92..168), the landing ±24 barring 4–5, the landing ±24 barring 1, and the
    // landing ±inner barring 2–5. The jump ending at L keeps its edges unwrapped past the route
    // end (L + 8, L + 24). The coin at 200 gives ±24, ±12 and ±6; the attack at 240 gives ±10.
    // Only the two jump steps produce jump zones, and the jump cue adds none of its own.
    const std::vector<Zone> rest {
        { 92, 168, 5, 5 },    { 136, 184, 4, 5 }, { 136, 184, 1, 1 }, { 160 - inner, 160 + inner, 2, 5 },
        { 272, L + 8, 5, 5 }, { L - 24, L + 24, 4, 5 }, { L - 24, L + 24, 1, 1 }, { L - inner, L + inner, 2, 5 },
        { 176, 224, 5, 5 },   { 188, 212, 4, 5 }, { 194, 206, 2, 5 },
        { 230, 250, 5, 5 },
    };
    // Zones come in a fixed order: spawn zones first, then jumps, coins and attacks.
    expected.insert (expected.end(), rest.begin(), rest.end());

    WorldKit kit;
    kit.chipHeight = 28;
    EXPECT_EQ (exclusionZones (world, kit), expected);
}

TEST (LevelGeometry, FreeWindowsBetweenZones)
{
    struct Case
    {
        const char* what;
        std::vector<Zone> zones;
        float x0, x1;
        PropClearance clearance;
        std::vector<Window> windows;
    };

    const float L = 320;
    // A zone bars clearance c when c lies in its last two fields: 5..5 bars 5 but not 4, and 2..5
    // bars 3. Edges wrap by L = 320, so -20..20 and 300..340 each block both 0..20 and 300..320.
    // Zones may arrive unsorted; touching and nested zones merge and leave no zero-width windows.
    const Case cases[] = {
        { "no zones", {}, 10, 200, 5, { { 10, 200 } } },
        { "a zone covering all", { { 0, 320, 5, 5 } }, 10, 200, 5, {} },
        { "a zone that does not bar the clearance", { { 0, 320, 5, 5 } }, 10, 200, 4, { { 10, 200 } } },
        { "clearance inside the barred range", { { 50, 60, 2, 5 } }, 0, 100, 3, { { 0, 50 }, { 60, 100 } } },
        { "a zone straddling the seam blocks both ends", { { -20, 20, 1, 1 } }, 0, L, 1, { { 20, 300 } } },
        { "a zone past the route end wraps to its start", { { 300, 340, 4, 5 } }, 0, L, 4, { { 20, 300 } } },
        { "touching zones leave no window", { { 30, 40, 5, 5 }, { 10, 20, 5, 5 }, { 20, 30, 5, 5 } }, 0, 50, 5,
          { { 0, 10 }, { 40, 50 } } },
        { "overlapping and nested zones", { { 10, 50, 5, 5 }, { 20, 30, 5, 5 }, { 45, 60, 4, 5 } }, 0, 100, 5,
          { { 0, 10 }, { 60, 100 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (freeWindows (c.zones, c.x0, c.x1, c.clearance, L), c.windows);
    }
}

TEST (LevelGeometry, BlockedStretchesMergeOverlappingZonesPerClearance)
{
    const std::vector<Zone> zones { { 50.0f, 70.0f, 1, 3 }, { -10.0f, 20.0f, 2, 5 }, { 10.0f, 30.0f, 2, 2 },
                                    { 30.0f, 40.0f, 2, 2 }, { 60.0f, 60.0f, 2, 2 }, { 65.0f, 90.0f, 3, 3 } };
    // The result is indexed by clearance 0..5. Each entry holds the merged stretches of the zones
    // that bar that clearance, in x order.
    const auto blocked = blockedStretches (zones);

    // Entry 0 is empty because no zone bars 0. At clearance 3, 50..70 (bars 1..3) overlaps 65..90
    // (bars 3) and merges into 50..90. At 4 and 5 only -10..20 remains, and its negative start is
    // not wrapped.
    const std::vector<Window> expected[6] = {
        {},
        { { 50.0f, 70.0f } },
        // Overlapping zones merge, touching ones (30) do not; a point zone inside a stretch vanishes.
        { { -10.0f, 30.0f }, { 30.0f, 40.0f }, { 50.0f, 70.0f } },
        { { -10.0f, 20.0f }, { 50.0f, 90.0f } },
        { { -10.0f, 20.0f } },
        { { -10.0f, 20.0f } },
    };

    for (int c = 0; c < 6; ++c)
    {
        SCOPED_TRACE (c);
        EXPECT_EQ (blocked[static_cast<size_t> (c)], expected[c]);
    }
}
