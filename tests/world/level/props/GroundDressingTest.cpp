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

bool inRange (uint32_t code, uint32_t first, uint32_t last) { return code >= first && code <= last; }

// The ground props of one attempt's dressing, after the landmarks.
std::vector<PropInstance> dressed (PlacementFixture& fixture, uint64_t word = 1,
                                   const std::vector<PlacedProp>& standing = {})
{
    fixture.attempt.wordA = word;
    fixture.attempt.wordB = word * 7 + 3;
    PropPlacement placement = fixture.placement();
    placement.placedGround = standing;
    PreparedWorld world = fixture.world;
    dressGround (placement, world);
    return world.props;
}

// A kit of two clusters: rocks (a large boulder, a medium bush, a small pebble) and a town (a
// medium crate and a medium lamp post), with a man-made decal.
struct TwoClusterKit
{
    int boulder, bush, pebble, crate, post, can;

    explicit TwoClusterKit (WorldKit& kit)
    {
        boulder = addKitProp (kit, "boulder", PL::ground, PS::large, 40, 36, "rocks");
        bush = addKitProp (kit, "bush", PL::ground, PS::medium, 20, 14, "rocks");
        pebble = addKitProp (kit, "pebble", PL::ground, PS::small, 8, 6, "rocks");
        crate = addKitProp (kit, "crate", PL::ground, PS::medium, 16, 16, "town");
        post = addKitProp (kit, "lamp post", PL::ground, PS::medium, 10, 40, "town");
        can = addKitProp (kit, "can", PL::ground, PS::small, 6, 8, "town");
    }
};
} // namespace

TEST (GroundDressing, LargeWindowsSpreadOverTheRoute)
{
    struct Case
    {
        const char* name;
        float length;
        int windows;
        int standingWindow; // a window already holding a landmark piece; -1 none
    };

    const Case cases[] = {
        { "1024 px: five windows of 204.8 px", 1024.0f, 5, -1 },
        { "250 px: one window", 250.0f, 1, -1 },
        { "a landmark piece keeps its window", 1024.0f, 5, 2 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlacementFixture fixture;
        const int boulder = addKitProp (fixture.attempt.kit, "boulder", PL::ground, PS::large, 40, 36, "rocks");
        fixture.setRoute (c.length, { { SK::ground, c.length, 184.0f } });
        const float w = c.length / static_cast<float> (c.windows);
        std::vector<PlacedProp> standing;

        if (c.standingWindow >= 0)
            standing.push_back ({ w * (static_cast<float> (c.standingWindow) + 0.5f), 20.0f, boulder, PS::large, true });

        for (uint64_t word = 1; word <= 4; ++word)
        {
            std::map<uint32_t, float> large;

            for (const PropInstance& prop : dressed (fixture, word, standing))
                if (inRange (prop.origin, 1002, 1999) && (prop.origin - 1002) % 16 == 0)
                    large[prop.origin] = prop.x;

            for (int i = 0; i < c.windows; ++i)
            {
                const uint32_t origin = 1002 + 16 * static_cast<uint32_t> (i);

                if (i == c.standingWindow)
                {
                    EXPECT_EQ (large.count (origin), 0u);
                    continue;
                }

                ASSERT_EQ (large.count (origin), 1u) << "window " << i;
                EXPECT_GE (large[origin], w * static_cast<float> (i));
                EXPECT_LT (large[origin], w * static_cast<float> (i + 1));
            }

            EXPECT_EQ (large.size(), static_cast<size_t> (c.windows - (c.standingWindow >= 0 ? 1 : 0)));
        }
    }
}

TEST (GroundDressing, ExhaustiveScanStandsTheLargePropFarthestFromTheLandings)
{
    // One 250-px window whose only ground run, 100..150 between chasms, is overlapped wherever a
    // boulder could stand by a bush: no footing search succeeds, the scan still stands it.
    struct Case
    {
        const char* name;
        float landing; // a jump landing; below 0 none
        float x;
    };

    const Case cases[] = {
        { "no jumps: the first admissible x", -1.0f, 108.0f },
        { "a landing on the left", 60.0f, 142.0f },
        { "a landing on the right", 190.0f, 108.0f },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlacementFixture fixture;
        const int boulder = addKitProp (fixture.attempt.kit, "boulder", PL::ground, PS::large, 40, 36, "rocks");
        const int bush = addKitProp (fixture.attempt.kit, "bush", PL::ground, PS::medium, 40, 14, "rocks");
        fixture.setRoute (250.0f, { { SK::gap, 100.0f, 240.0f }, { SK::ground, 50.0f, 184.0f }, { SK::gap, 100.0f, 240.0f } });

        if (c.landing >= 0.0f)
        {
            TraversalStep jump;
            jump.kind = TraversalKind::jump;
            jump.x0 = c.landing - 4.0f;
            jump.x1 = c.landing;
            fixture.world.steps.push_back (jump);
        }

        const auto props = dressed (fixture, 1, { { 125.0f, 20.0f, bush, PS::medium, false } });
        const auto large = std::find_if (props.begin(), props.end(), [] (const PropInstance& p) { return p.origin == 1002; });
        ASSERT_NE (large, props.end());
        EXPECT_EQ (large->kitProp, boulder);
        EXPECT_EQ (large->x, c.x);
        EXPECT_EQ (large->y, 184.0f);
    }
}

TEST (GroundDressing, SlotWalkKeepsItsBaysAndSetPiecesInBounds)
{
    // Over many attempts on two ground heights, every bay keeps the rules of its slot.
    for (const float density : { 0.3f, 0.8f })
    {
        SCOPED_TRACE (density);
        PlacementFixture fixture;
        fixture.attempt.plan.density = density;
        WorldKit& kit = fixture.attempt.kit;
        const TwoClusterKit props (kit);
        addKitProp (kit, "sign tower", PL::ground, PS::medium, 14, 48, "town");
        fixture.setRoute (1024.0f, { { SK::ground, 512.0f, 184.0f }, { SK::ground, 512.0f, 176.0f } });
        int anchoredBays = 0, backRows = 0;

        for (uint64_t word = 1; word <= 24; ++word)
        {
            const auto world = dressed (fixture, word);
            std::map<int, std::vector<const PropInstance*>> bays; // slot: core or anchor first, then members
            std::vector<int> setSlots;

            for (const PropInstance& prop : world)
            {
                const int s = static_cast<int> (prop.origin % 1000) / 8;

                // The last large prop standing in a slot anchors its bay.
                if (inRange (prop.origin, 1002, 1999) && (prop.origin - 1002) % 16 == 0)
                    bays[static_cast<int> (prop.x / 96.0f)] = { &prop };
                else if (inRange (prop.origin, 1000, 1999) && prop.origin % 8 == 0)
                    bays[s].insert (bays[s].begin(), &prop);
                else if (inRange (prop.origin, 1000, 1999) && prop.origin % 8 == 1)
                    setSlots.push_back (s);
            }

            for (const PropInstance& prop : world)
                if (inRange (prop.origin, 2000, 2499))
                {
                    const int s = static_cast<int> (prop.origin - 2000) / 8;
                    EXPECT_LE (prop.origin - 2000 - 8 * static_cast<uint32_t> (s), density > 0.5f ? 3u : 2u);
                    ASSERT_TRUE (bays.count (s)) << "a member without its core in slot " << s;
                    bays[s].push_back (&prop);
                }

            for (size_t i = 1; i < setSlots.size(); ++i)
                EXPECT_GE (setSlots[i] - setSlots[i - 1], 3);

            for (const auto& [slot, bay] : bays)
            {
                const PropInstance& centre = *bay.front();
                const juce::String& cluster = kit.props[static_cast<size_t> (centre.kitProp)].cluster;

                anchoredBays += centre.origin % 8 == 2 ? 1 : 0;

                std::map<int, int> picks;

                for (const PropInstance* member : bay)
                {
                    EXPECT_EQ (kit.props[static_cast<size_t> (member->kitProp)].cluster, cluster);
                    EXPECT_LE (++picks[member->kitProp], 2) << "slot " << slot;
                }

                // The back row: a filler 2 or 3 px above the bay's line near its centre.
                for (const PropInstance& prop : world)
                {
                    if (prop.origin != 2500 + 8 * static_cast<uint32_t> (slot))
                        continue;

                    ++backRows;
                    EXPECT_TRUE (centre.y - prop.y == 2.0f || centre.y - prop.y == 3.0f) << centre.y - prop.y;
                    EXPECT_LE (wrappedDistance (prop.x, centre.x, 1024.0f), 42.0f);
                    EXPECT_EQ (centre.y, prop.x < 512.0f ? 184.0f : 176.0f) << "on a run at the bay's height";
                }
            }
        }

        EXPECT_GT (anchoredBays, 10);
        EXPECT_GT (backRows, 10);
    }
}

TEST (GroundDressing, ALargePropsSlotAlwaysGetsABayOfItsCluster)
{
    // The town weighs far more than the rocks, yet the bay around a boulder is of rocks; its members
    // are pebbles (the boulder weighs next to nothing), which always find a footing on the flat
    // route, so every such bay shows.
    PlacementFixture fixture;
    WorldKit& kit = fixture.attempt.kit;
    const int boulder = addKitProp (kit, "boulder", PL::ground, PS::large, 40, 36, "rocks", 0.01f);
    const int pebble = addKitProp (kit, "pebble", PL::ground, PS::small, 8, 6, "rocks");
    addKitProp (kit, "crate", PL::ground, PS::medium, 16, 16, "town", 50.0f);
    fixture.setRoute (1024.0f, { { SK::ground, 1024.0f, 184.0f } });
    int bays = 0;

    for (uint64_t word = 1; word <= 16; ++word)
    {
        const auto props = dressed (fixture, word);

        for (const PropInstance& large : props)
        {
            if (! inRange (large.origin, 1002, 1999) || (large.origin - 1002) % 16 != 0)
                continue;

            const auto s = static_cast<uint32_t> (large.x / 96.0f);
            int members = 0;

            for (const PropInstance& prop : props)
            {
                if (prop.origin == 1000 + 8 * s)
                    ADD_FAILURE() << "a core beside the large prop of slot " << s;

                if (inRange (prop.origin, 2000 + 8 * s, 2003 + 8 * s))
                {
                    ++members;
                    EXPECT_TRUE (prop.kitProp == boulder || prop.kitProp == pebble) << "slot " << s;
                }
            }

            EXPECT_GT (members, 0) << "no bay around the large prop of slot " << s;
            ++bays;
        }
    }

    EXPECT_GT (bays, 40);
}

TEST (GroundDressing, BackRowsStayInTheirCodeRangeOnLongLoops)
{
    // 64 bars: 86 slots. Back rows of slots 63 and later would take decal codes and fail the
    // surface check; none is placed there.
    PlacementFixture fixture;
    fixture.attempt.plan.density = 0.9f;
    WorldKit& kit = fixture.attempt.kit;
    const int bush = addKitProp (kit, "bush", PL::ground, PS::medium, 20, 14, "rocks");
    const int fern = addKitProp (kit, "fern", PL::ground, PS::medium, 14, 18, "rocks");
    const int pebble = addKitProp (kit, "pebble", PL::ground, PS::small, 8, 6, "rocks");
    fixture.setRoute (8192.0f, { { SK::ground, 8192.0f, 184.0f } });
    int backRows = 0;

    for (uint64_t word = 1; word <= 3; ++word)
    {
        for (const PropInstance& prop : dressed (fixture, word))
        {
            const bool filler = prop.kitProp == bush || prop.kitProp == fern;

            // Bay members of slots 63 and later take codes of this range too, off the back row's step.
            if (inRange (prop.origin, 2500, 2999) && (prop.origin - 2500) % 8 == 0)
            {
                ++backRows;
                EXPECT_TRUE (filler);
                EXPECT_LT (prop.y, 184.0f);
            }

            // Codes 3000..3249 belong to decals alone.
            if (inRange (prop.origin, 3000, 3249))
            {
                EXPECT_EQ (prop.kitProp, pebble) << prop.origin;
                EXPECT_EQ (prop.y, 184.0f);
            }
        }
    }

    EXPECT_GT (backRows, 30);
}

TEST (GroundDressing, FillersAndDecals)
{
    struct Case
    {
        const char* name;
        int decalKinds;
        bool substitutes; // failed decal positions may take a filler
    };

    const Case cases[] = {
        { "one decal kind", 1, true },
        { "two decal kinds", 2, true },
        { "three decal kinds", 3, false },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlacementFixture fixture;
        WorldKit& kit = fixture.attempt.kit;
        // The bays take crates only (the other props weigh nothing, so their cluster is never
        // drawn), leaving the fillers' copies to the filler and decal passes.
        addKitProp (kit, "crate", PL::ground, PS::medium, 16, 16, "town");
        const int bush = addKitProp (kit, "bush", PL::ground, PS::medium, 20, 14, "", 0.0f);
        const int fern = addKitProp (kit, "fern", PL::ground, PS::medium, 14, 18, "", 0.0f);
        // Man-made decals: at most six copies 160 px apart, so most positions fail.
        for (int k = 0; k < c.decalKinds; ++k)
            addKitProp (kit, "can", PL::ground, PS::small, 6, 8, "", 0.0f);

        fixture.setRoute (2048.0f, { { SK::ground, 2048.0f, 184.0f } });
        int substituted = 0;

        for (uint64_t word = 1; word <= 6; ++word)
        {
            std::map<uint32_t, const PropInstance*> decals;
            const auto props = dressed (fixture, word);

            for (const PropInstance& prop : props)
            {
                if (inRange (prop.origin, 3500, 3999))
                {
                    EXPECT_TRUE (prop.kitProp == bush || prop.kitProp == fern);
                }

                if (inRange (prop.origin, 3000, 3249))
                    decals[prop.origin - 3000] = &prop;
            }

            for (const PropInstance& prop : props)
            {
                if (! inRange (prop.origin, 3250, 3499))
                    continue;

                ++substituted;
                EXPECT_TRUE (prop.kitProp == bush || prop.kitProp == fern);
                EXPECT_EQ (decals.count (prop.origin - 3250), 0u) << "a decal and its substitute";
            }
        }

        EXPECT_EQ (substituted > 0, c.substitutes);
    }
}
