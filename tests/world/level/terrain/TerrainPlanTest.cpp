// The layout plan of an attempt's terrain: templates, stretch kinds, transitions, the flat-layout
// retry, chasms, jump arcs, regions and the terrain part of the layout key.

#include "TerrainFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::world::detail;
using namespace plinkton::test::level;

namespace
{
// The terrain of one attempt: the builder's lists and the world's terrain.
struct BuiltTerrain
{
    // Per-stretch lists copied from the builder. Stretch i is entered through jump i:
    // ChasmsAndArcs checks that jump i runs from tops[i - 1] (the base line for i = 0) up or down
    // to tops[i].
    std::vector<TransitionType> transitions;
    std::vector<StretchKind> kinds;
    // Chasm edges for each jump. When a jump has no chasm, its left and right edges are equal.
    std::vector<float> tops, gapLeft, gapRight;
    float baseLine = 0.0f;
    std::string key;
    // The world after buildTerrain has filled in its segments, surfaces and base line.
    PreparedWorld world;
};

// A fresh builder per call means attempts share no state. It gets the same world composition would
// hand it (route length and steps only). The lists are copied out before the builder is destroyed
// on return.
BuiltTerrain buildTerrainOf (const AttemptFixture& fixture)
{
    const AttemptContext context = fixture.context();
    AttemptBuilder builder (context);
    BuiltTerrain built;
    built.world = fixture.worldToBuild();
    buildTerrain (builder, built.world);
    built.transitions = builder.transitions;
    built.kinds = builder.stretchKinds;
    built.tops = builder.stretchTops;
    built.gapLeft = builder.gapLeft;
    built.gapRight = builder.gapRight;
    built.baseLine = builder.baseLine;
    built.key = builder.layoutKey;
    return built;
}

// Sweeps seed words over a fixture and hands each built terrain to the check.
template <typename Check>
void forSeeds (AttemptFixture fixture, int count, Check&& check)
{
    // The fixture is taken by value, so overwriting its seed words leaves the caller's copy alone.
    // Attempt k always uses wordsFor(k), so every sweep repeats the same seeds.
    for (int k = 0; k < count; ++k)
    {
        SCOPED_TRACE (k);
        std::tie (fixture.wordA, fixture.wordB) = wordsFor (static_cast<uint64_t> (k));
        check (buildTerrainOf (fixture));
    }
}

// The base line is truncated to an int, so 184.0f gives "|b184", which is the suffix the key's
// terrain part ends with.
std::string baseSuffix (float baseLine)
{
    return "|b" + std::to_string (static_cast<int> (baseLine));
}
} // namespace

// Three jumps under the flat template all spell hold plus ground. The base line stays at 184 even
// at full energy, for every seed.
TEST (TerrainPlan, TheFlatTemplateHoldsEveryStretchOnTheBaseLine)
{
    AttemptFixture fixture;
    fixture.flatTemplate = true;
    fixture.plan.energy = 1.0f;
    fixture.setEvenJumps (8.0, 3, 1.5);

    forSeeds (fixture, 20, [] (const BuiltTerrain& t) {
        EXPECT_EQ (t.baseLine, 184.0f);
        EXPECT_EQ (t.world.baseLine, 184.0f);
        EXPECT_EQ (terrainPart (t.key), "m:Hg.Hg.Hg|b184");

        for (const float top : t.tops)
            EXPECT_EQ (top, 184.0f);

        for (const TerrainSegment& s : t.world.segments)
        {
            EXPECT_EQ (s.kind, SegmentKind::ground);
            // Only segments with ids below firstTerraceId must sit at 184. Terraces at or above it
            // are let through by the conditional.
            EXPECT_EQ (s.id < firstTerraceId ? s.top : 184.0f, 184.0f);
        }
    });
}

TEST (TerrainPlan, ASingleStretchHoldsOrGapsBackOntoTheBaseLine)
{
    struct Case
    {
        const char* name;
        double width; // quarters
        bool gapsSeen;
    };

    // Widths are in quarters at 32 px each: 1.0 is a 32 px jump and 31/32 is a 31 px one. Only the
    // wider jump may open a chasm.
    const Case cases[] = { { "a 32-px jump", 1.0, true }, { "a 31-px jump", 31.0 / 32.0, false } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        AttemptFixture fixture;
        fixture.plan.energy = 1.0f; // gap probability 0.7
        fixture.setJumps (8.0, { { 3.0, 3.0 + c.width } });
        std::set<std::string> tokens;
        std::set<float> bases;

        // Over 60 seeds, the key's two letters show hold every time and a gap ("Gg") only for the
        // 32 px jump. The base line takes each of 176, 184 and 192, and the lone stretch stays on
        // it.
        forSeeds (fixture, 60, [&] (const BuiltTerrain& t) {
            const std::string key = terrainPart (t.key);
            ASSERT_EQ (key.substr (0, 2), "m:");
            tokens.insert (key.substr (2, 2));
            bases.insert (t.baseLine);
            EXPECT_EQ (key.substr (4), baseSuffix (t.baseLine));
            EXPECT_EQ (t.tops[0], t.baseLine);
        });

        EXPECT_EQ (tokens.count ("Gg") == 1, c.gapsSeen);
        EXPECT_EQ (tokens.count ("Hg"), 1u);
        EXPECT_EQ (tokens.size(), c.gapsSeen ? 2u : 1u);
        EXPECT_EQ (bases, (std::set<float> { 176.0f, 184.0f, 192.0f }));
    }
}

TEST (TerrainPlan, WithoutJumpsOneGroundRegion)
{
    AttemptFixture fixture;
    fixture.setJumps (8.0, {});
    const BuiltTerrain t = buildTerrainOf (fixture);

    // With no jumps there are no stretch tokens. Surfaces cover 0..256 (8 quarters × 32 px), all
    // at the base line.
    EXPECT_EQ (terrainPart (t.key), "m:" + baseSuffix (t.baseLine));
    ASSERT_FALSE (t.world.surfaces.empty());
    EXPECT_EQ (t.world.surfaces.front().x0, 0.0f);
    EXPECT_EQ (t.world.surfaces.back().x1, 256.0f);

    for (const Surface& s : t.world.surfaces)
        EXPECT_EQ (s.y, t.baseLine);
}

TEST (TerrainPlan, StretchesFollowTheirRules)
{
    // Jumps a quarter long every 1.5 quarters: platforms and islands are both possible.
    AttemptFixture fixture;
    fixture.plan.energy = 0.9f;
    fixture.plan.density = 1.0f;
    // Sixteen one-quarter jumps every 1.75 quarters over 32 quarters. Both the normal and the
    // fallback template are swept; the fallback only for 2 seeds.
    fixture.setEvenJumps (32.0, 16, 1.0, 1.0, 1.75);
    std::set<char> kindsSeen, typesSeen;

    for (const bool fallback : { false, true })
    {
        SCOPED_TRACE (fallback);
        fixture.fallbackTemplate = fallback;

        forSeeds (fixture, fallback ? 2 : 150, [&] (const BuiltTerrain& t) {
            const size_t n = t.kinds.size();
            // One stretch per jump, and the last stretch is always ground at the base line.
            ASSERT_EQ (n, 16u);
            EXPECT_EQ (t.kinds.back(), StretchKind::ground);
            EXPECT_EQ (t.tops.back(), t.baseLine);

            for (size_t i = 0; i < n; ++i)
            {
                SCOPED_TRACE (i);
                kindsSeen.insert (keyLetter (t.kinds[i]));
                typesSeen.insert (keyLetter (t.transitions[i]));
                const float top = t.tops[i];
                // A top may stray from the base line by at most 24 px per stretch still to come,
                // since the route must come back to it. With n = 16, stretch 14 may be up to 24.01
                // off and stretch 15 must sit on it.
                const float budget = 24.0f * static_cast<float> (n - 1 - i) + 0.01f;
                EXPECT_GE (top, 136.0f);
                EXPECT_LE (top, 210.0f);
                EXPECT_LE (std::abs (top - t.baseLine), budget);

                // Before the first stretch and after the last, a ground neighbour is assumed,
                // because the route starts and ends on base-line ground.
                const StretchKind previous = i == 0 ? StretchKind::ground : t.kinds[i - 1];
                const StretchKind next = i + 1 < n ? t.kinds[i + 1] : StretchKind::ground;

                // A platform never follows another platform and is always entered through a
                // platform transition.
                if (t.kinds[i] == StretchKind::platform)
                {
                    EXPECT_NE (previous, StretchKind::platform);
                    EXPECT_EQ (t.transitions[i], TransitionType::platform);
                }

                // An island is entered and left through chasms, unless the neighbour is a platform
                // (stepping down from one, or climbing onto one).
                if (t.kinds[i] == StretchKind::island && previous != StretchKind::platform)
                {
                    EXPECT_LE (std::abs (top - t.baseLine), 8.01f);
                    EXPECT_EQ (t.transitions[i], TransitionType::gap);

                    if (next != StretchKind::platform)
                    {
                        EXPECT_EQ (t.transitions[i + 1], TransitionType::gap);
                    }
                }
            }
        });
    }

    // These sets collect across both templates and all seeds, so every kind and six transition
    // letters must each show up at least once.
    EXPECT_EQ (kindsSeen, (std::set<char> { 'g', 'p', 'i' }));
    EXPECT_EQ (typesSeen, (std::set<char> { 'H', 'S', 'R', 'D', 'G', 'P' }));
}

TEST (TerrainPlan, TheRetryForcesAChangeIntoTheFirstStretch)
{
    // Two narrow jumps, no platform or pillar in the kit, calm music: about half of the first passes
    // hold everything, and the retry then makes stretch 0 rise (always admissible with two stretches).
    AttemptFixture fixture;
    // The kit has ground pieces only and the energy is zero. The first stretch must therefore
    // change through the retry, and must rise in more than 40 of 80 seeds.
    fixture.plan.energy = 0.0f;
    fixture.kit = kitWithTerrain ({ TerrainRole::ground_top, TerrainRole::ground_fill });
    fixture.setEvenJumps (8.0, 2, 0.75, 1.0, 3.0);
    int rises = 0;

    forSeeds (fixture, 80, [&] (const BuiltTerrain& t) {
        EXPECT_NE (t.transitions[0], TransitionType::hold);
        EXPECT_NE (t.transitions[0], TransitionType::gap);
        rises += t.transitions[0] == TransitionType::rise ? 1 : 0;
    });

    EXPECT_GT (rises, 40);
}

TEST (TerrainPlan, ChasmsAndArcs)
{
    AttemptFixture fixture;
    fixture.plan.energy = 1.0f;
    // Jump widths of 0.5, 1, 0.75, 1.5 and 2 quarters give 16, 32, 24, 48 and 64 px. Pitch and
    // velocity vary so that arc heights span their range.
    fixture.setJumps (16.0, { { 1.0, 1.5, 84, 127 }, { 3.0, 4.0, 0, 1 }, { 6.0, 6.75, 48, 0 }, { 8.0, 9.5, 66, 64 },
                              { 11.0, 13.0, 60, 100 } });
    int chasms = 0;

    forSeeds (fixture, 150, [&] (const BuiltTerrain& t) {
        for (size_t i = 0; i < t.transitions.size(); ++i)
        {
            SCOPED_TRACE (i);
            const TraversalStep& jump = t.world.steps[static_cast<size_t> (fixture.timeline.jumpSteps[i])];
            const float width = jump.x1 - jump.x0;
            const float chasm = t.gapRight[i] - t.gapLeft[i];

            // A chasm appears only under a jump at least 32 px wide. It is 24 to 28 px across and
            // centred on the jump's midpoint.
            if (t.transitions[i] == TransitionType::gap)
            {
                ++chasms;
                EXPECT_GE (width, 32.0f);
                EXPECT_GE (chasm, 24.0f);
                EXPECT_LE (chasm, 28.0f);
                EXPECT_FLOAT_EQ ((t.gapLeft[i] + t.gapRight[i]) / 2.0f, (jump.x0 + jump.x1) / 2.0f);
            }
            else
            {
                EXPECT_EQ (chasm, 0.0f);
            }

            // Every arc lies in 16..40 px, and each jump starts on the previous top and lands on
            // its own stretch's top.
            EXPECT_GE (jump.jumpHeight, 16.0f);
            EXPECT_LE (jump.jumpHeight, 40.0f);
            EXPECT_EQ (jump.y0, i == 0 ? t.baseLine : t.tops[i - 1]);
            EXPECT_EQ (jump.y1, t.tops[i]);
        }
    });

    // Over 150 seeds × 5 jumps, more than 100 chasms must appear, so gaps are common at full
    // energy.
    EXPECT_GT (chasms, 100);
}

TEST (TerrainPlan, ArcHeightsFromPitchVelocityAndClimb)
{
    // A flat template keeps every top, so the arc is the event's own: 16 + 24 (0.6 p + 0.4 v).
    struct Case
    {
        uint8_t pitch, velocity;
        float height;
    };

    // The cases show how pitch counts. It scales from 0 at 48 to 1 at 84 and is clamped outside
    // that range, so 30 counts as 0, 66 as 0.5 and 127 as 1. Velocity counts as velocity / 127.
    const Case cases[] = { { 48, 0, 16.0f }, { 30, 1, 16.0f + 24.0f * 0.4f / 127.0f }, { 84, 127, 40.0f }, { 66, 127, 16.0f + 24.0f * (0.3f + 0.4f) },
                           { 127, 64, 16.0f + 24.0f * (0.6f + 0.4f * 64.0f / 127.0f) } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << int (c.pitch) << " " << int (c.velocity));
        AttemptFixture fixture;
        fixture.flatTemplate = true;
        fixture.setJumps (8.0, { { 2.0, 3.0, c.pitch, c.velocity } });
        const BuiltTerrain t = buildTerrainOf (fixture);
        // Steps are run 0..2, jump 2..3 and run 3..8, so index 1 is the jump.
        EXPECT_NEAR (t.world.steps[1].jumpHeight, c.height, 1e-4f);
    }

    // A climb needs more than a soft note gives, up to 40.
    AttemptFixture fixture;
    // Soft low notes on 16 px jumps give the smallest arc. Any sizable climb must then raise the
    // arc to the 40 px cap.
    fixture.setJumps (16.0, { { 2.0, 2.5, 48, 1 }, { 6.0, 6.5, 48, 1 }, { 10.0, 10.5, 48, 1 } });
    bool climbSeen = false;

    forSeeds (fixture, 60, [&] (const BuiltTerrain& t) {
        for (size_t i = 0; i < t.tops.size(); ++i)
        {
            const TraversalStep& jump = t.world.steps[static_cast<size_t> (fixture.timeline.jumpSteps[i])];

            // Y grows downward, so landing more than 11.5 px above the start is a climb of about
            // 12 px.
            if (jump.y1 < jump.y0 - 11.5f)
            {
                climbSeen = true;
                EXPECT_EQ (jump.jumpHeight, 40.0f); // a 16-px jump climbing 12 px needs the most
            }
        }
    });

    EXPECT_TRUE (climbSeen);
}

TEST (TerrainPlan, RegionsTileTheRouteInOrder)
{
    AttemptFixture fixture;
    fixture.plan.energy = 0.8f;
    fixture.plan.density = 0.7f;
    fixture.setEvenJumps (32.0, 12, 1.25, 1.0, 2.5);

    for (uint64_t k = 0; k < 60; ++k)
    {
        SCOPED_TRACE (k);
        std::tie (fixture.wordA, fixture.wordB) = wordsFor (k);
        const AttemptContext context = fixture.context();
        AttemptBuilder builder (context);
        PreparedWorld world = fixture.worldToBuild();
        // planTerrain alone yields regions that tile 0..route length with no holes or overlaps,
        // each wider than 0.01 px. The last region is ground at the base line.
        const std::vector<Region> regions = planTerrain (builder, world);
        ASSERT_FALSE (regions.empty());
        EXPECT_EQ (regions.front().x0, 0.0f);
        EXPECT_EQ (regions.back().x1, fixture.timeline.routeLength);
        EXPECT_EQ (regions.back().kind, SegmentKind::ground);
        EXPECT_EQ (regions.back().top, builder.baseLine);

        for (size_t i = 0; i < regions.size(); ++i)
        {
            EXPECT_GT (regions[i].x1, regions[i].x0 + 0.01f);

            if (i > 0)
            {
                EXPECT_EQ (regions[i].x0, regions[i - 1].x1);
            }

            EXPECT_NE (regions[i].kind, SegmentKind::bridge);
            // No region is a bridge. A region is a gap exactly when its top is 0.
            EXPECT_EQ (regions[i].kind == SegmentKind::gap, regions[i].top == 0.0f);
        }
    }
}

TEST (TerrainPlan, TheLayoutKeySpellsEveryStretch)
{
    AttemptFixture fixture;
    fixture.plan.energy = 0.7f;
    fixture.plan.density = 1.0f;
    fixture.setEvenJumps (16.0, 5, 1.0, 1.0, 2.0);

    forSeeds (fixture, 20, [&] (const BuiltTerrain& t) {
        std::string expected = "m:";

        // Each stretch adds its transition letter and then its kind letter, with a '.' between
        // stretches. The last stretch is always spelled 'g'.
        for (size_t i = 0; i < t.kinds.size(); ++i)
        {
            expected += (i > 0 ? "." : "");
            expected += keyLetter (t.transitions[i]);
            expected += i + 1 == t.kinds.size() ? 'g' : keyLetter (t.kinds[i]);
        }

        EXPECT_EQ (terrainPart (t.key), expected + baseSuffix (t.baseLine));
    });
}

TEST (TerrainPlan, NaNEnergyAndDensityCountAsZero)
{
    AttemptFixture withNaN, withZero;
    withNaN.plan.energy = std::nanf ("");
    withNaN.plan.density = std::nanf ("");
    withZero.plan.energy = 0.0f;
    withZero.plan.density = 0.0f;

    for (AttemptFixture* f : { &withNaN, &withZero })
        f->setEvenJumps (32.0, 12, 1.0, 1.0, 2.5);

    for (uint64_t k = 0; k < 20; ++k)
    {
        SCOPED_TRACE (k);
        std::tie (withNaN.wordA, withNaN.wordB) = wordsFor (k);
        std::tie (withZero.wordA, withZero.wordB) = wordsFor (k);
        const BuiltTerrain a = buildTerrainOf (withNaN);
        const BuiltTerrain b = buildTerrainOf (withZero);
        // For all 20 seeds, NaN energy and NaN density must give the same key, segments and steps
        // as zero does.
        EXPECT_EQ (a.key, b.key);
        EXPECT_EQ (a.world.segments, b.world.segments);
        EXPECT_EQ (a.world.steps, b.world.steps);
    }
}
