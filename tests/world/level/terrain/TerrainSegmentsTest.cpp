// The segment stage of an attempt's terrain: the piece generators, bridges, tiles, pieces, the
// chasm floor, back terraces and surfaces.

#include "TerrainFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::world::detail;
using namespace plinkton::test::level;

namespace
{
using R = TerrainRole;

// The segments of hand-made regions, built by a builder of the fixture's attempt.
PreparedWorld segmentsOf (const AttemptFixture& fixture, const std::vector<Region>& regions)
{
    const AttemptContext context = fixture.context();
    const AttemptBuilder builder (context);
    PreparedWorld world = fixture.worldToBuild();
    buildSegments (builder, world, regions);
    return world;
}

// Keeps the route's segments in their original order and drops the back terraces, which carry ids
// at or above firstTerraceId and lead the segment list.
std::vector<TerrainSegment> routeSegments (const PreparedWorld& world)
{
    std::vector<TerrainSegment> route;

    for (const TerrainSegment& s : world.segments)
        if (s.id < firstTerraceId)
            route.push_back (s);

    return route;
}
} // namespace

// Checks the two ways of seeding a generator against each other: by tag, and by a precomputed
// hash, where the ground top pieces use a hash that has no tag.
TEST (TerrainSegments, GeneratorsFollowTheDecisionStreams)
{
    AttemptFixture fixture;
    fixture.wordA = 0x1234;
    fixture.wordB = 0x5678;
    const AttemptContext context = fixture.context();
    const AttemptBuilder builder (context);

    // Hashing the tag with fnv1a64 and passing the hash must give the same generator as passing
    // the tag, both for small salts and for large ones.
    for (const uint64_t salt : { 0ull, 1ull, 1000ull, 5003ull })
        EXPECT_EQ (rngForHash (builder, fnv1a64 ("terrain.fill"), salt), builder.rngFor ("terrain.fill", salt));

    // The ground top pieces' generator: the words its hash gives in place of a tag's.
    for (const uint64_t g : { 0ull, 7ull })
    {
        // u mixes the fixed hash word with the salt times golden, v is fixed, and w mixes the salt
        // with a fixed offset; the expected generator XORs u into wordA and v and w into wordB, so
        // the fixture's words reach every ground top draw.
        const uint64_t u = mix64 (0x88162C38592C1725ull + g * golden);
        const uint64_t v = 0x502185C493D91B9Bull;
        const uint64_t w = mix64 (g + 0xC37D6E4ACEB75932ull);
        EXPECT_EQ (rngForHash (builder, groundTopHash, g), Rng::fromWords (0x1234 ^ u, 0x5678 ^ v ^ w));
    }
}

// With nothing to choose from the picker returns -1, and with one entry it returns that entry even
// when told to avoid it.
TEST (TerrainSegments, PickPieceAvoidsTheLastChoice)
{
    AttemptFixture fixture;
    const AttemptContext context = fixture.context();
    const AttemptBuilder builder (context);

    EXPECT_EQ (pickPiece (builder, {}, "terrain.bridge", 0, -1), -1);
    const std::vector<int32_t> one { 6 };
    EXPECT_EQ (pickPiece (builder, one, "terrain.bridge", 0, 6), 6);

    struct Case
    {
        const char* name;
        std::vector<int32_t> pieces;
        int32_t avoid;
        int32_t instead; // what a draw of avoid gives
    };

    // A draw that lands on avoid moves to the entry after avoid's first occurrence, wrapping at
    // the end: in {3, 5, 9}, avoiding 5 (index 1) gives index 2, which is 9, and avoiding 9 (index
    // 2) wraps to index 0, which is 3; in {4, 4, 8}, the entry after the first 4 is another 4.
    const Case cases[] = {
        { "the entry after avoid", { 3, 5, 9 }, 5, 9 },
        { "wrapping to the first", { 3, 5, 9 }, 9, 3 },
        { "after the first occurrence", { 4, 4, 8 }, 4, 4 },
        { "nothing to avoid", { 3, 5, 9 }, -1, -1 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        int avoided = 0;

        // Replays the picker's own draw, the "terrain.pillar" generator with the same salt and a
        // uniform index over the entries, so the pick must equal the draw unless the draw hit
        // avoid.
        for (uint64_t salt = 0; salt < 40; ++salt)
        {
            Rng r = builder.rngFor ("terrain.pillar", salt);
            const int32_t drawn = c.pieces[r.uniformInt (static_cast<int> (c.pieces.size()))];
            const int32_t picked = pickPiece (builder, c.pieces, "terrain.pillar", salt, c.avoid);
            avoided += drawn == c.avoid ? 1 : 0;
            EXPECT_EQ (picked, drawn == c.avoid ? c.instead : drawn);
        }

        // Forty salts are enough for some draw to hit a real avoid entry, and with avoid at -1 no
        // draw can hit it.
        EXPECT_EQ (avoided > 0, c.avoid >= 0);
    }
}

TEST (TerrainSegments, BridgesCutIntoLongGround)
{
    AttemptFixture fixture;
    fixture.fallbackTemplate = true; // odd regions get a bridge without a draw
    fixture.setEvenJumps (32.0, 6, 1.0);
    // The last region ends at the route length, so the regions tile the whole loop.
    const float L = fixture.timeline.routeLength;
    const std::vector<Region> regions { { 0, 96, SegmentKind::ground, 184 },   { 96, 192, SegmentKind::ground, 176 },
                                        { 192, 220, SegmentKind::gap, 0 },     { 220, 315, SegmentKind::ground, 184 },
                                        { 315, 600, SegmentKind::platform, 168 }, { 600, L, SegmentKind::ground, 184 } };

    // Each case sets the template, whether the kit has a bridge entry and the reserved window, and
    // says which of the two long ground regions, 1 (96 px) and 5 (600 to L), must be bridged.
    struct Case
    {
        const char* name;
        bool flat;
        bool withBridgeEntry;
        bool windowReserved;
        float windowX0, windowX1;
        bool bridgeAtOne;
        bool bridgeAtFive;
    };

    // The window counts wherever it falls modulo the loop: shifted a loop later it still blocks
    // region 1, and shifted a loop earlier it lands in region 5; a window that starts at 192,
    // where region 1 ends, touches it without overlapping it, so both bridges stay.
    const Case cases[] = {
        { "the fallback template", false, true, false, 0, 0, true, true },
        { "a window over region 1", false, true, true, 150, 160, false, true },
        { "the window one loop later", false, true, true, 150 + L, 160 + L, false, true },
        { "the window one loop earlier, over region 5", false, true, true, 700 - L, 710 - L, true, false },
        { "a window touching region 1 only", false, true, true, 192, 200, true, true },
        { "the flat template", true, true, false, 0, 0, false, false },
        { "a kit without a bridge entry", false, false, false, 0, 0, false, false },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        AttemptFixture attempt = fixture;
        attempt.flatTemplate = c.flat;
        attempt.kit = c.withBridgeEntry ? kitWithTerrain ({ R::ground_top, R::bridge }, { R::bridge })
                                        : kitWithTerrain ({ R::ground_top, R::hanging });
        const AttemptContext context = attempt.context();
        AttemptBuilder builder (context);
        builder.windowReserved = c.windowReserved;
        builder.windowX0 = c.windowX0;
        builder.windowX1 = c.windowX1;
        const std::vector<Region> cut = cutBridges (builder, regions);

        const size_t bridges = static_cast<size_t> (c.bridgeAtOne) + static_cast<size_t> (c.bridgeAtFive);
        // Each bridge splits one region into three, ground before, deck and ground after, so the
        // count grows by two per bridge; region 3, odd-numbered ground of 95 px, stays whole in
        // every case.
        ASSERT_EQ (cut.size(), regions.size() + 2 * bridges);
        size_t at = 0;

        for (size_t i = 0; i < regions.size(); ++i)
        {
            const bool bridged = (i == 1 && c.bridgeAtOne) || (i == 5 && c.bridgeAtFive);

            if (! bridged)
            {
                EXPECT_EQ (cut[at++], regions[i]);
                continue;
            }

            const Region& before = cut[at];
            const Region& deck = cut[at + 1];
            const Region& after = cut[at + 2];
            at += 3;
            EXPECT_EQ (before.x0, regions[i].x0);
            EXPECT_EQ (after.x1, regions[i].x1);
            EXPECT_EQ (deck.kind, SegmentKind::bridge);
            EXPECT_EQ (deck.top, regions[i].top);
            EXPECT_EQ (before.x1, deck.x0);
            EXPECT_EQ (deck.x1, after.x0);
            // The deck keeps at least 24 px of ground on each side, so a 64 px deck needs 112 px
            // of ground, more than region 1's 96.
            EXPECT_GE (deck.x0 - before.x0, 24.0f);
            EXPECT_GE (after.x1 - deck.x1, 24.0f);
            const float span = deck.x1 - deck.x0;
            EXPECT_TRUE (span == 32.0f || span == 48.0f || span == 64.0f) << span;

            if (i == 1) // 96 px: 32 or 48, and with 48 no slack
            {
                EXPECT_NE (span, 64.0f);

                if (span == 48.0f)
                {
                    // 24 px of ground, a 48 px deck and 24 px of ground fill region 1's 96 px
                    // exactly, so the deck starts at 96 + 24 = 120.
                    EXPECT_EQ (deck.x0, 120.0f);
                }
            }
        }
    }
}

TEST (TerrainSegments, GroundIsCutIntoTiles)
{
    // 88 px is the widest ground kept as a single tile; 88.5 is just past that limit, and the
    // larger widths need several tiles.
    const float widths[] = { 24.0f, 88.0f, 88.5f, 100.0f, 113.0f, 250.0f, 999.0f };

    for (const float width : widths)
    {
        for (uint64_t k = 0; k < 12; ++k)
        {
            SCOPED_TRACE (testing::Message() << width << " px, seed " << k);
            AttemptFixture fixture;
            fixture.flatTemplate = true;
            std::tie (fixture.wordA, fixture.wordB) = wordsFor (k);
            const PreparedWorld world = segmentsOf (fixture, { { 10.0f, 10.0f + width, SegmentKind::ground, 184.0f } });
            const std::vector<TerrainSegment> tiles = routeSegments (world);

            if (width <= 88.0f)
            {
                ASSERT_EQ (tiles.size(), 1u);
            }

            ASSERT_FALSE (tiles.empty());
            EXPECT_EQ (tiles.front().x, 10.0f);
            EXPECT_FLOAT_EQ (tiles.back().x + tiles.back().width, 10.0f + width);

            // Every tile but the last is 32, 48, 64 or 80 px wide and ends where the next one
            // starts; the last one takes the remainder, at least 24 px, so the tiles reach 10 +
            // width exactly.
            for (size_t i = 0; i < tiles.size(); ++i)
            {
                if (i + 1 < tiles.size())
                {
                    const float w = tiles[i].width;
                    EXPECT_TRUE (w == 32.0f || w == 48.0f || w == 64.0f || w == 80.0f) << w;
                    EXPECT_EQ (tiles[i].x + w, tiles[i + 1].x);
                }
                else if (tiles.size() > 1)
                {
                    EXPECT_GE (tiles[i].width, 24.0f);
                }

                // Tile ids run from 1 upward in x order.
                EXPECT_EQ (tiles[i].id, i + 1);
            }
        }
    }
}

TEST (TerrainSegments, EveryKindGetsItsPiecesDepthAndLedges)
{
    AttemptFixture fixture;
    fixture.flatTemplate = true;
    // Pieces are indexes into this list: hanging 0, ground_top 1, ground_fill 2, ledge_left 3,
    // ledge_right 4, platform 5, pillar 6, bridge 7.
    fixture.kit = kitWithTerrain ({ R::hanging, R::ground_top, R::ground_fill, R::ledge_left, R::ledge_right, R::platform,
                                    R::pillar, R::bridge });
    const std::vector<Region> regions { { 0, 64, SegmentKind::ground, 184 },   { 64, 90, SegmentKind::gap, 0 },
                                        { 90, 150, SegmentKind::pillar, 180 }, { 150, 176, SegmentKind::gap, 0 },
                                        { 176, 230, SegmentKind::ground, 192 }, { 230, 262, SegmentKind::bridge, 192 },
                                        { 262, 300, SegmentKind::ground, 192 }, { 300, 360, SegmentKind::platform, 172 },
                                        { 360, 400, SegmentKind::ground, 200 } };
    const PreparedWorld world = segmentsOf (fixture, regions);
    const std::vector<TerrainSegment> route = routeSegments (world);
    ASSERT_EQ (route.size(), regions.size());
    EXPECT_EQ (world.chasmFloor, 212.0f); // the lowest top, 200, plus 12

    struct Expected
    {
        SegmentKind kind;
        float top, depth;
        int32_t piece, support, ledgeLeft, ledgeRight;
    };

    // Ground and pillars reach down to 240, so ground at 184 is 56 deep and a pillar at 180 is 60
    // deep; a platform reaches only to the chasm floor, 212 - 172 = 40; a bridge deck is 8 deep;
    // and a gap has top 240 and no pieces.
    const Expected expected[] = {
        { SegmentKind::ground, 184, 56, 1, 2, -1, 4 },      // the gap after it exposes its right edge
        { SegmentKind::gap, 240, 0, -1, -1, -1, -1 },
        { SegmentKind::pillar, 180, 60, 6, 6, -1, -1 },
        { SegmentKind::gap, 240, 0, -1, -1, -1, -1 },
        { SegmentKind::ground, 192, 48, 1, 2, 3, -1 },      // the bridge beside it lies level
        { SegmentKind::bridge, 192, 8, 7, 0, -1, -1 },      // the hanging piece below the deck
        { SegmentKind::ground, 192, 48, 1, 2, -1, -1 },     // the platform after it lies higher
        { SegmentKind::platform, 172, 40, 5, 6, -1, -1 },   // down to the chasm floor; the pillar holds it
        { SegmentKind::ground, 200, 40, 1, 2, -1, -1 },     // lower than the platform: not exposed on the left
    };

    for (size_t i = 0; i < route.size(); ++i)
    {
        SCOPED_TRACE (i);
        const TerrainSegment& s = route[i];
        EXPECT_EQ (s.kind, expected[i].kind);
        EXPECT_EQ (s.x, regions[i].x0);
        EXPECT_EQ (s.width, regions[i].x1 - regions[i].x0);
        EXPECT_EQ (s.top, expected[i].top);
        EXPECT_EQ (s.depth, expected[i].depth);
        EXPECT_EQ (s.piece, expected[i].piece);
        EXPECT_EQ (s.supportPiece, expected[i].support);
        EXPECT_EQ (s.ledgeLeft, expected[i].ledgeLeft);
        EXPECT_EQ (s.ledgeRight, expected[i].ledgeRight);
    }

    // One surface per route segment that is not a gap, in segment order.
    ASSERT_EQ (world.surfaces.size(), 7u);

    // A surface names its segment by index into world.segments and spans that segment's full width
    // at its top.
    for (const Surface& surface : world.surfaces)
    {
        const TerrainSegment& s = world.segments[static_cast<size_t> (surface.segment)];
        EXPECT_NE (s.kind, SegmentKind::gap);
        EXPECT_LT (s.id, firstTerraceId);
        EXPECT_EQ (surface.x0, s.x);
        EXPECT_EQ (surface.x1, s.x + s.width);
        EXPECT_EQ (surface.y, s.top);
    }
}

TEST (TerrainSegments, TheChasmFloorLiesBelowTheLowestGround)
{
    struct Case
    {
        const char* name;
        std::vector<Region> regions;
        float floor;
    };

    // Every case fits the lowest top among segments that are not gaps, plus 12, held between 196
    // and 232: 150 + 12 is raised to 196, 204 + 12 gives 216, 225 + 12 is held at 232, and a gap
    // alone gives 196.
    const Case cases[] = {
        { "ground above the base line", { { 0, 100, SegmentKind::ground, 150 }, { 100, 130, SegmentKind::gap, 0 } }, 196 },
        { "the lowest ground", { { 0, 100, SegmentKind::ground, 176 }, { 100, 200, SegmentKind::pillar, 204 } }, 216 },
        { "held at 232", { { 0, 100, SegmentKind::ground, 225 } }, 232 },
        { "only a gap", { { 0, 100, SegmentKind::gap, 0 } }, 196 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        AttemptFixture fixture;
        EXPECT_EQ (segmentsOf (fixture, c.regions).chasmFloor, c.floor);
    }
}

TEST (TerrainSegments, NeighbouringTilesNeverShareATopPiece)
{
    for (const int tops : { 1, 2, 3 })
    {
        SCOPED_TRACE (tops);
        AttemptFixture fixture;
        // The four named entries take indexes 0 to 3, so the top entries appended after them start
        // at 4.
        fixture.kit = kitWithTerrain ({ R::ground_fill, R::bridge, R::pillar, R::platform });

        for (int i = 0; i < tops; ++i)
            fixture.kit.terrain.push_back ({ "top", 0, R::ground_top });

        fixture.plan.energy = 0.8f;
        fixture.setEvenJumps (64.0, 20, 1.0, 1.0, 3.0);

        for (uint64_t k = 0; k < 10; ++k)
        {
            std::tie (fixture.wordA, fixture.wordB) = wordsFor (k);
            const PreparedWorld world = composeWorldOf (fixture);
            // previous is updated only on ground tiles, so two ground tiles with a gap or another
            // kind between them must also differ.
            int32_t previous = -2;
            int32_t first = -2;

            for (const TerrainSegment& s : routeSegments (world))
            {
                if (s.kind != SegmentKind::ground)
                    continue;

                first = first == -2 ? s.piece : first;
                EXPECT_GE (s.piece, 4);

                // With a single top entry there is nothing to move to, so every ground tile reuses
                // it.
                if (tops == 1)
                {
                    EXPECT_EQ (s.piece, first);
                }
                else
                {
                    EXPECT_NE (s.piece, previous);
                }

                previous = s.piece;
            }
        }
    }
}

TEST (TerrainSegments, BackTerracesStandBehindPlainLayoutsOnly)
{
    AttemptFixture fixture;
    fixture.plan.energy = 1.0f;
    fixture.setEvenJumps (64.0, 12, 1.5, 1.0, 5.0);
    int terraces = 0;

    for (const bool flat : { true, false })
    {
        fixture.flatTemplate = flat;

        for (uint64_t k = 0; k < 30; ++k)
        {
            SCOPED_TRACE (testing::Message() << (flat ? "flat" : "seeded") << " " << k);
            std::tie (fixture.wordA, fixture.wordB) = wordsFor (k);
            const PreparedWorld world = composeWorldOf (fixture);
            const bool hasGap = std::any_of (world.segments.begin(), world.segments.end(),
                                             [] (const TerrainSegment& s) { return s.kind == SegmentKind::gap; });
            size_t count = 0;

            // Back terraces come first in the segment list, with consecutive ids from
            // firstTerraceId.
            while (count < world.segments.size() && world.segments[count].id >= firstTerraceId)
            {
                const TerrainSegment& t = world.segments[count];
                EXPECT_EQ (t.id, firstTerraceId + count);
                EXPECT_EQ (t.kind, SegmentKind::ground);
                EXPECT_GE (t.top, 120.0f);
                EXPECT_GE (t.width, 48.0f);
                EXPECT_LE (t.width, 96.0f);
                // A terrace reaches down to 240 and stays between 48 and 96 px wide.
                EXPECT_EQ (t.depth, 240.0f - t.top);

                // 8, 12 or 16 px above the ground it stands on.
                const float ground = groundHeightAt (world, t.x + t.width / 2.0f);
                const float rise = ground - t.top;
                EXPECT_TRUE (rise == 8.0f || rise == 12.0f || rise == 16.0f) << rise;
                ++count;
            }

            terraces += static_cast<int> (count);

            // The flat template always gets terraces, and any gap in the layout rules them out.
            if (flat)
            {
                EXPECT_GT (count, 0u);
            }

            if (hasGap)
            {
                EXPECT_EQ (count, 0u); // twelve natural jumps and a chasm: not plain
            }

            for (size_t i = count; i < world.segments.size(); ++i)
                EXPECT_LT (world.segments[i].id, firstTerraceId);

            // Every surface indexes a segment past the terraces, so terraces give no surface to
            // land on.
            for (const Surface& s : world.surfaces)
                EXPECT_GE (s.segment, static_cast<int32_t> (count));
        }
    }

    // Over the 60 compositions, more than 30 terraces must appear in all.
    EXPECT_GT (terraces, 30);
}

TEST (TerrainSegments, AKitWithoutTerrainStillGetsACompleteTerrain)
{
    AttemptFixture fixture;
    // An empty kit has no terrain entries, so every piece, support and ledge must be -1.
    fixture.kit = WorldKit {};
    fixture.plan.energy = 1.0f;
    fixture.setEvenJumps (32.0, 8, 1.5, 1.0, 3.5);

    for (uint64_t k = 0; k < 10; ++k)
    {
        SCOPED_TRACE (k);
        std::tie (fixture.wordA, fixture.wordB) = wordsFor (k);
        const PreparedWorld world = composeWorldOf (fixture);
        float x = 0.0f;

        for (const TerrainSegment& s : routeSegments (world))
        {
            // Without platform, pillar or bridge entries, only ground and gaps appear, yet the
            // tiles still run without a break from 0 to the route length.
            EXPECT_TRUE (s.kind == SegmentKind::ground || s.kind == SegmentKind::gap); // no platform, pillar or bridge entry
            EXPECT_EQ (s.x, x);
            EXPECT_EQ (s.piece, -1);
            EXPECT_EQ (s.supportPiece, -1);
            EXPECT_EQ (s.ledgeLeft, -1);
            EXPECT_EQ (s.ledgeRight, -1);
            x = s.x + s.width;
        }

        EXPECT_EQ (x, fixture.timeline.routeLength);
    }
}
