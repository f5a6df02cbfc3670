// Composition of one attempt: the copies of the request, the heights of steps, cues and coins, the
// emitters, and a second composition on the same builder.

#include "world/level/terrain/TerrainFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::world::detail;
using namespace plinkton::test::level;

namespace
{
// The fourth field stays 0 in every surface here.
Surface surfaceOf (float x0, float x1, float y)
{
    return { x0, x1, y, 0 };
}

ActionCue cueOf (int32_t id, VisualAction kind, double time)
{
    ActionCue cue;
    cue.id = id;
    cue.kind = kind;
    cue.start = cue.time = cue.end = time;
    // Thirty-two pixels per unit of time, so a cue at 2.5 lies at x 80 and one at 5 lies at x 160.
    cue.x = static_cast<float> (32.0 * time);
    return cue;
}

// A flat-template attempt (every height on 184) with one jump of the pitch and velocity from 2 to 3
// and the cues given; a collect cue gets a coin.
AttemptFixture flatAttemptWithCues (std::vector<ActionCue> cues, uint8_t pitch = 84, uint8_t velocity = 127)
{
    AttemptFixture fixture;
    fixture.flatTemplate = true;
    fixture.setJumps (8.0, { { 2.0, 3.0, pitch, velocity } });
    fixture.timeline.cues = std::move (cues);

    for (const ActionCue& cue : fixture.timeline.cues)
    {
        if (cue.kind != VisualAction::collect)
            continue;

        Collectible coin;
        // Coins are numbered from 1 in cue order, and each points back to its cue by id.
        coin.id = static_cast<int32_t> (fixture.timeline.collectibles.size() + 1);
        coin.time = cue.time;
        coin.cueId = cue.id;
        fixture.timeline.collectibles.push_back (coin);
    }

    return fixture;
}
} // namespace

TEST (AttemptComposer, HeightsComeFromTheNearestSurface)
{
    struct Case
    {
        const char* name;
        std::vector<Surface> surfaces;
        float x;
        float height;
    };

    // "Lower" means the larger y. At x 50 the surfaces ending at 40 and starting at 60 are both 10
    // away, so the one at 200 wins. With a route of 256, x 256 wraps to 0 and lands on the surface
    // at 150, while x -10 wraps to 246, inside the surface from 236 to 256.
    const Case cases[] = {
        { "on a surface", { surfaceOf (0, 100, 176), surfaceOf (100, 200, 192) }, 50, 176 },
        { "far from any surface", { surfaceOf (500, 510, 150) }, 20, 150 },
        { "two surfaces at equal distance: the lower", { surfaceOf (0, 40, 176), surfaceOf (60, 100, 200) }, 50, 200 },
        { "a shared end: the lower", { surfaceOf (0, 50, 200), surfaceOf (50, 100, 168) }, 50, 200 },
        { "no surface: the base line", {}, 50, 190 },
        { "the route end wraps to the start", { surfaceOf (0, 10, 150), surfaceOf (246, 256, 200) }, 256, 150 },
        { "a negative x wraps", { surfaceOf (0, 10, 150), surfaceOf (236, 256, 200) }, -10, 200 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        PreparedWorld world;
        world.routeLength = 256.0f;
        world.baseLine = 190.0f;
        world.surfaces = c.surfaces;
        EXPECT_EQ (groundHeightAt (world, c.x), c.height);
    }

    // A surface a billion pixels away no longer counts.
    PreparedWorld world;
    world.routeLength = 4e9f;
    world.baseLine = 190.0f;
    world.surfaces = { surfaceOf (3e9f, 3.5e9f, 150) };
    EXPECT_EQ (groundHeightAt (world, 0.0f), 190.0f);
}

TEST (AttemptComposer, CueHeightsFollowTheArcAndTheChip)
{
    // The jump from 2 to 3 of pitch 84 and velocity 127 arcs 40 px above the line at 184.
    struct Case
    {
        const char* name;
        ActionCue cue;
        int chipHeight;
        float x, y;
    };

    // The expected values fit an arc of 4 * 40 * t * (1 - t) over the jump: 40 at t = 0.5, and 30
    // at t = 0.25 or 0.75. A collect cue in the air sits 0.6 chip heights higher still, which is
    // 16.8 for a chip height of 28 and 12 for one of 20.
    const Case cases[] = {
        { "a collect cue at the apex", cueOf (1, VisualAction::collect, 2.5), 28, 80.0f, 184.0f - 40.0f - 16.8f },
        { "chip height 0 counts as 28", cueOf (1, VisualAction::collect, 2.5), 0, 80.0f, 184.0f - 40.0f - 16.8f },
        { "a collect cue a quarter into the jump", cueOf (1, VisualAction::collect, 2.25), 20, 72.0f, 184.0f - 30.0f - 12.0f },
        { "a collect cue while running", cueOf (1, VisualAction::collect, 5.0), 40, 160.0f, 184.0f - 22.0f },
        { "an attack cue", cueOf (1, VisualAction::attack, 5.0), 28, 174.0f, 170.0f },
        { "a jump cue at the take-off", cueOf (1, VisualAction::jump, 2.0), 28, 64.0f, 184.0f },
        { "a bass accent on the way down", cueOf (1, VisualAction::bassAccent, 2.75), 28, 88.0f, 184.0f - 30.0f },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        AttemptFixture fixture = flatAttemptWithCues ({ c.cue });
        // The chip height comes from the kit and is set after the fixture is built.
        fixture.kit.chipHeight = c.chipHeight;
        const PreparedWorld world = composeWorldOf (fixture);
        ASSERT_EQ (world.cues.size(), 1u);
        EXPECT_EQ (world.steps[1].jumpHeight, 40.0f);
        EXPECT_FLOAT_EQ (world.cues[0].x, c.x);
        EXPECT_FLOAT_EQ (world.cues[0].y, c.y);

        if (c.cue.kind == VisualAction::collect)
        {
            ASSERT_EQ (world.collectibles.size(), 1u);
            // Each coin takes the exact position of its cue.
            EXPECT_EQ (world.collectibles[0].x, world.cues[0].x);
            EXPECT_EQ (world.collectibles[0].y, world.cues[0].y);
        }
    }
}

TEST (AttemptComposer, CopiesTheRequestAndKindsTheCoins)
{
    // Coin kind is (worldId + 2) % 3: worlds 1, 2 and 3 give 0, 1 and 2, world 12 gives 2 and
    // world 20 gives 1.
    for (const int32_t worldId : { 1, 2, 3, 12, 20 })
    {
        SCOPED_TRACE (worldId);
        AttemptFixture fixture = flatAttemptWithCues ({ cueOf (1, VisualAction::collect, 1.0), cueOf (2, VisualAction::collect, 6.0) });
        fixture.descriptor.worldId = fixture.descriptor.worldIdCheck = worldId;
        fixture.descriptor.printHash = 77;
        fixture.plan.tempo = 120.0;
        fixture.plan.bars = 2;
        const PreparedWorld world = composeWorldOf (fixture);

        EXPECT_EQ (world.descriptor, fixture.descriptor);
        EXPECT_EQ (world.worldId, worldId);
        // Eight quarters at 32 px each give the route of 256.
        EXPECT_EQ (world.routeLength, 256.0f);
        EXPECT_EQ (world.plan, fixture.plan);
        // Composition alone leaves the sky variant and the signature at 0. The build driver sets
        // both on a delivered world, as its tests check.
        EXPECT_EQ (world.skyVariant, 0);
        EXPECT_EQ (world.signature, 0u);
        ASSERT_EQ (world.collectibles.size(), 2u);

        for (const Collectible& coin : world.collectibles)
            EXPECT_EQ (coin.kind, (worldId + 2) % 3);
    }
}

TEST (AttemptComposer, TwoEmittersAndAThirdUnderTheFirstBridge)
{
    const float e = 0.6f;

    for (const int32_t worldId : { 1, 12 })
    {
        SCOPED_TRACE (worldId);
        // For world 1 the two colours are 0 and 3. For world 12 they are 3 and (15 + 3) % 8 = 2.
        const uint8_t c1 = static_cast<uint8_t> ((worldId - 1) % 8);

        // The flat template builds no bridge.
        AttemptFixture flat;
        flat.flatTemplate = true;
        flat.descriptor.worldId = worldId;
        flat.plan.energy = e;
        const PreparedWorld plain = composeWorldOf (flat);
        const AttemptContext context = flat.context();
        const AttemptBuilder builder (context);
        // Each phase is the first nextDouble of the "emitters" stream salted with the emitter's
        // index, taken from a new builder on the same context. Equal streams are what make these
        // phases match.
        const auto phase = [&] (uint64_t salt) { return static_cast<float> (builder.rngFor ("emitters", salt).nextDouble()); };

        // With e = 0.6 the strengths are 2 * 0.6 + 0.5 = 1.7 and 0.6 + 0.3 = 0.9.
        const std::vector<AmbientEmitter> expected {
            { 1, c1, 0.0f, 8.0f, 256.0f, 114.0f, 2.0f * e + 0.5f, phase (0) },
            { 2, static_cast<uint8_t> ((5 * c1 + 3) % 8), 0.0f, 164.0f, 256.0f, 20.0f, e + 0.3f, phase (1) },
        };
        EXPECT_EQ (plain.emitters, expected);

        // The fallback template bridges its odd long ground regions.
        AttemptFixture fallback = flat;
        fallback.flatTemplate = false;
        fallback.fallbackTemplate = true;
        fallback.setEvenJumps (32.0, 3, 0.75, 2.0, 9.0);
        const PreparedWorld bridged = composeWorldOf (fallback);
        const auto bridge = std::find_if (bridged.segments.begin(), bridged.segments.end(),
                                          [] (const TerrainSegment& s) { return s.kind == SegmentKind::bridge; });
        ASSERT_NE (bridge, bridged.segments.end());
        ASSERT_EQ (bridged.emitters.size(), 3u);
        const AttemptContext bridgedContext = fallback.context();
        const AttemptBuilder bridgedBuilder (bridgedContext);
        // The third emitter spans the bridge's width, starts 8 below its top and reaches to 4
        // above y 240. With e = 0.6 its strength is 1.08.
        const AmbientEmitter third { 3, 3, bridge->x, bridge->top + 8.0f, bridge->width, 240.0f - bridge->top - 8.0f - 4.0f,
                                     0.8f * e + 0.6f, static_cast<float> (bridgedBuilder.rngFor ("emitters", 2).nextDouble()) };
        EXPECT_EQ (bridged.emitters[2], third);
    }
}

TEST (AttemptComposer, StepsStandOnTheTerrainAndASecondCompositionRebuildsAll)
{
    AttemptFixture fixture;
    fixture.plan.energy = 0.9f;
    fixture.plan.density = 0.8f;
    fixture.setEvenJumps (32.0, 10, 1.25, 1.0, 3.0);

    for (uint64_t k = 0; k < 20; ++k)
    {
        SCOPED_TRACE (k);
        // Each round takes a new pair of seed words for the same fixture.
        std::tie (fixture.wordA, fixture.wordB) = wordsFor (k);
        const AttemptContext context = fixture.context();
        AttemptBuilder builder (context);
        const PreparedWorld first = compose (builder);
        const std::string firstKey = builder.layoutKey;

        for (const TraversalStep& step : first.steps)
        {
            if (step.kind == TraversalKind::jump)
                continue;

            // Every non-jump step starts and ends on the ground height found at its x.
            EXPECT_EQ (step.y0, groundHeightAt (first, step.x0));
            EXPECT_EQ (step.y1, groundHeightAt (first, step.x1));
        }

        // Again on the same builder: the same world from scratch.
        const PreparedWorld second = compose (builder);
        EXPECT_EQ (second, first);
        EXPECT_EQ (builder.layoutKey, firstKey);

        // With a window reserved in between: as a fresh builder with that window composes.
        builder.windowReserved = true;
        builder.windowX0 = 200.0f;
        builder.windowX1 = 600.0f;
        AttemptBuilder fresh (context);
        fresh.windowReserved = true;
        fresh.windowX0 = 200.0f;
        fresh.windowX1 = 600.0f;
        EXPECT_EQ (compose (builder), compose (fresh));
        EXPECT_EQ (builder.layoutKey, fresh.layoutKey);
        // Ten entries after three runs on the one builder show that transitions is rebuilt each
        // time; appending would give 30.
        EXPECT_EQ (builder.transitions.size(), 10u);
    }
}
