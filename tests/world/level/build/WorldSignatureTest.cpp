/*
 * Pins worldSignature against a small hand-built world, checking a fixed value for it and, through
 * a chain of hashCombine calls, for the empty world. A table of single edits to that world then
 * states for each edit whether the signature must stay or change. Staying: decals, fore props,
 * fillers, bay members, small far-prop moves, small platform changes, ground split into pieces,
 * gap tops. Changing: far props moved by 64 px or removed, silhouettes, landmarks, prop layers,
 * sky, world id, layout key, larger height or width changes, ground broken into runs. Every case
 * starts from a fresh smallWorld, so edits never accumulate.
 */
#include "world/level/WorldFixtures.h"

#include "world/level/build/WorldSignature.h"

#include "world/level/WorldRng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace plinkton::world;
using namespace plinkton::world::detail;
using namespace plinkton::test::level;

namespace
{
// A small world: a back terrace, ground, a gap, a platform and ground in two pieces; one prop of
// each kind of pass.
PreparedWorld smallWorld()
{
    PreparedWorld world;
    world.layoutKey = "m:Hg.Gp|b184|L3a";
    world.skyVariant = 2;
    world.worldId = 5;
    world.routeLength = 320;
    // segmentOf takes kind, x, width, top and id, as the edits below show. Segments 1 to 5 tile x
    // 0 to 320, the routeLength: 0+160, 160+40, 200+60, 260+40, 300+20. Segment 0 stands apart as
    // the terrace behind them.
    world.segments = {
        segmentOf (SegmentKind::ground, 40, 100, 150, 10000),
        segmentOf (SegmentKind::ground, 0, 160, 184, 1),
        segmentOf (SegmentKind::gap, 160, 40, 240, 2),
        segmentOf (SegmentKind::platform, 200, 60, 164, 3),
        segmentOf (SegmentKind::ground, 260, 40, 184, 4),
        segmentOf (SegmentKind::ground, 300, 20, 184, 5),
    };
    // propOf takes origin, kit prop, layer and x. The cases find props by their origin, so each
    // origin here must stay unique for propWithOrigin to reach the intended prop.
    world.props = {
        propOf (6500, 1, PropLayer::far, 100),    // far prop
        propOf (6000, 7, PropLayer::mid, 33),     // silhouette
        propOf (5000, 4, PropLayer::ground, 250), // landmark slot
        propOf (1000, 2, PropLayer::ground, 60),  // bay core
        propOf (2000, 3, PropLayer::ground, 80),  // bay member
        propOf (3500, 0, PropLayer::ground, 120), // filler
        propOf (3000, 5, PropLayer::ground, 140), // decal
        propOf (7000, 6, PropLayer::fore, 30),    // fore prop
    };
    return world;
}

// The prop of the small world with the origin code.
PropInstance& propWithOrigin (PreparedWorld& world, uint32_t origin)
{
    // The prop must exist: the result of find_if is dereferenced without comparing it with end().
    return *std::find_if (world.props.begin(), world.props.end(), [origin] (const PropInstance& p) { return p.origin == origin; });
}

void removeProp (PreparedWorld& world, uint32_t origin)
{
    // Removes every prop with that origin. When no prop matches, the world is left unchanged.
    std::erase_if (world.props, [origin] (const PropInstance& p) { return p.origin == origin; });
}
} // namespace

TEST (WorldSignature, SmallWorldGivesTheFixedSignature)
{
    EXPECT_EQ (worldSignature (smallWorld()), 0xCC0867BFD76BE634ull);

    // An empty world: the empty key enters as the FNV offset basis, then sky 0 and world id 0.
    const uint64_t empty = hashCombine (hashCombine (hashCombine (0x7805828B2F5F79F2ull, 0xCBF29CE484222325ull), 0), 0);
    // A default PreparedWorld must hash to exactly that chain of three combines.
    EXPECT_EQ (worldSignature (PreparedWorld()), empty);
    // Pins the chain's own value as well, so a change inside hashCombine fails here even if
    // worldSignature changes along with it.
    EXPECT_EQ (empty, 0x8D6EF5FF692D0206ull);
}

TEST (WorldSignature, WhatEntersAndWhatDoesNot)
{
    // One edit to a fresh small world. same tells whether the edited world must keep the reference
    // signature.
    struct Case
    {
        const char* what;
        std::function<void (PreparedWorld&)> change;
        bool same;
    };

    // The platform's top enters the signature in coarse steps: 164 and 166 share a value while 172
    // does not. The terrace's width enters the same way: 116 changes it, while the platform's 61
    // keeps it. The last case leaves a half-pixel hole at x 300 between segments 4 and 5, which
    // splits one ground top into two runs and so changes the signature.
    const Case cases[] = {
        { "a decal moved", [] (PreparedWorld& w) { propWithOrigin (w, 3000).x += 50; }, true },
        { "no fore prop", [] (PreparedWorld& w) { removeProp (w, 7000); }, true },
        { "another bay member", [] (PreparedWorld& w) { propWithOrigin (w, 2000).kitProp = 9; }, true },
        { "no filler", [] (PreparedWorld& w) { removeProp (w, 3500); }, true },
        { "a far prop moved within its 64 px", [] (PreparedWorld& w) { propWithOrigin (w, 6500).x = 110; }, true },
        { "a platform 1 px wider", [] (PreparedWorld& w) { w.segments[3].width = 61; }, true },
        { "a platform top 2 px lower (164 and 166 both round to 21 x 8)", [] (PreparedWorld& w) { w.segments[3].top = 166; }, true },
        { "the last ground in one piece", [] (PreparedWorld& w)
          {
              // Widening segment 4 to 60 px covers 260 to 320 alone, so segment 5 can be dropped.
              // The ground then has the same runs and tops in fewer pieces, and the signature must
              // not move.
              w.segments[4].width = 60;
              w.segments.pop_back();
          },
          true },
        { "a gap's top", [] (PreparedWorld& w) { w.segments[2].top = 200; }, true },
        { "a far prop moved by 64 px", [] (PreparedWorld& w) { propWithOrigin (w, 6500).x += 64; }, false },
        { "no far prop", [] (PreparedWorld& w) { removeProp (w, 6500); }, false },
        { "a silhouette of another piece", [] (PreparedWorld& w) { propWithOrigin (w, 6000).kitProp = 8; }, false },
        { "a landmark of another kit index", [] (PreparedWorld& w) { propWithOrigin (w, 5000).kitProp = 5; }, false },
        { "a bay core on another layer", [] (PreparedWorld& w) { propWithOrigin (w, 1000).layer = PropLayer::mid; }, false },
        { "another sky", [] (PreparedWorld& w) { w.skyVariant = 3; }, false },
        { "another world id", [] (PreparedWorld& w) { w.worldId = 6; }, false },
        { "another layout key", [] (PreparedWorld& w) { w.layoutKey = "m:Hg.Gp|b184|L3"; }, false },
        { "a platform top 8 px lower", [] (PreparedWorld& w) { w.segments[3].top = 172; }, false },
        { "a back terrace 16 px wider", [] (PreparedWorld& w) { w.segments[0].width = 116; }, false },
        { "the last ground in two runs of one top", [] (PreparedWorld& w) { w.segments[5].x = 300.5f; }, false },
    };

    // The reference is taken once from an unedited world; every case compares against it.
    const uint64_t reference = worldSignature (smallWorld());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PreparedWorld world = smallWorld();
        c.change (world);
        const uint64_t signature = worldSignature (world);
        // Every variant must hash to something other than zero.
        EXPECT_NE (signature, 0u);
        // Comparing the equality with c.same checks both directions: a "same" edit that changes
        // the signature fails here, and so does a "differs" edit that keeps it.
        EXPECT_EQ (signature == reference, c.same);
    }
}
