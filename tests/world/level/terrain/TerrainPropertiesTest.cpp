// Properties of composed attempts over the seeded test arrangements and the generated loops, two
// synthetic kits and a few descriptors, for seeded attempts and both templates: the terrain tiles the
// route, surfaces come in x order, every jump takes off and lands on a surface, the validator accepts
// every seeded attempt and the fallback template, and composition is the same on any thread.

#include "TerrainFixtures.h"
#include "support/AttemptComposition.h"
#include "support/TestArrangements.h"
#include "support/WorldDigest.h"
#include "world/kit/WorldCatalog.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/plan/MusicalVisualPlanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::world::detail;

namespace
{
constexpr int arrangementCount = 400;

// A sweep weapon (world 1) and a throwing one (world 11): the synthetic kits differ in nothing else
// that world building reads but their skies.
const WorldKit& kitNumber (int k)
{
    static const WorldKit kits[2] = { makeSyntheticKit (1), makeSyntheticKit (11) };
    return kits[k];
}

WorldDescriptor descriptorNumber (int worldId, uint64_t k)
{
    WorldDescriptor descriptor;
    descriptor.worldId = descriptor.worldIdCheck = worldId;
    descriptor.seedA = mix64 (k * 2 + 1000);
    descriptor.seedB = mix64 (k * 2 + 1001);
    return descriptor;
}

MusicalVisualPlan planOf (const ChipArrangement& arrangement, float energy)
{
    PlannerOptions options;
    options.energy = energy;
    return MusicalVisualPlanner::plan (arrangement, options);
}

// The plans of the first seeded arrangements at energies from calm to wild, and, when asked, of the
// generated loops at a calm and a lively energy.
std::vector<MusicalVisualPlan> plansOf (int seededArrangements, bool generatedLoops)
{
    constexpr float energies[] = { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f };
    std::vector<MusicalVisualPlan> plans;

    for (int a = 0; a < seededArrangements; ++a)
        plans.push_back (planOf (test::seededArrangement (static_cast<uint64_t> (a)), energies[a % 5]));

    if (generatedLoops)
        for (const ChipArrangement& arrangement : test::generatedArrangements())
            for (const float energy : { 0.2f, 0.8f })
                plans.push_back (planOf (arrangement, energy));

    return plans;
}

// The attempts of one build: three seeded ones and both templates.
constexpr test::AttemptChoice attemptChoices[] = { { 0, false, false }, { 1, false, false }, { 5, false, false },
                                                   { 0, true, false }, { 0, true, true } };

// Calls the check with every composition of the sweep whose timeline has steps.
template <typename Check>
void forEveryComposition (const std::vector<MusicalVisualPlan>& plans, Check&& check)
{
    for (size_t p = 0; p < plans.size(); ++p)
    {
        for (int k = 0; k < 2; ++k)
        {
            const WorldKit& kit = kitNumber (k);

            if (buildTimeline (plans[p], kit).steps.empty())
                continue;

            for (uint64_t d = 0; d < 2; ++d)
            {
                const WorldDescriptor descriptor = descriptorNumber (k == 0 ? 1 : 11, static_cast<uint64_t> (p) * 2 + d);

                for (const test::AttemptChoice& choice : attemptChoices)
                    check (composeAttempt (descriptor, plans[p], kit, choice), kit, choice);
            }
        }
    }
}

float wrapped (float x, float L)
{
    return x >= L ? x - L : x;
}

bool standsOnSurface (const PreparedWorld& world, float x0, float y)
{
    const float x = wrapped (x0, world.routeLength);
    return std::any_of (world.surfaces.begin(), world.surfaces.end(), [&] (const Surface& s) {
        return x >= s.x0 - 0.01f && x <= s.x1 + 0.01f && std::abs (s.y - y) <= 0.01f;
    });
}

void checkTerrain (const PreparedWorld& world)
{
    float x = 0.0f;
    bool terraces = true;

    for (const TerrainSegment& s : world.segments)
    {
        if (s.id >= firstTerraceId)
        {
            EXPECT_TRUE (terraces) << "a back terrace after the route's segments";
            continue;
        }

        terraces = false;
        EXPECT_EQ (s.x, x);
        EXPECT_GT (s.width, 0.0f);
        x = s.x + s.width;
    }

    EXPECT_NEAR (x, world.routeLength, 0.01f);

    for (size_t i = 1; i < world.surfaces.size(); ++i)
        EXPECT_LE (world.surfaces[i - 1].x1, world.surfaces[i].x0 + 0.01f);

    for (size_t i = 0; i < world.steps.size(); ++i)
    {
        const TraversalStep& step = world.steps[i];

        if (step.kind != TraversalKind::jump)
            continue;

        SCOPED_TRACE (testing::Message() << "jump step " << i);
        EXPECT_TRUE (standsOnSurface (world, step.x0, step.y0));
        EXPECT_TRUE (standsOnSurface (world, step.x1, step.y1));
    }
}

uint64_t digestOfSweep (int arrangements)
{
    test::Digest digest;
    forEveryComposition (plansOf (arrangements, false), [&] (const PreparedWorld& world, const WorldKit&, const test::AttemptChoice&) {
        test::add (digest, world);
    });
    return digest.value();
}
} // namespace

TEST (TerrainProperties, TerrainTilesTheRouteAndJumpsStandOnSurfaces)
{
    int compositions = 0;

    forEveryComposition (plansOf (arrangementCount, true), [&] (const PreparedWorld& world, const WorldKit&, const test::AttemptChoice& choice) {
        SCOPED_TRACE (testing::Message() << "attempt " << choice.attempt << (choice.flatTemplate ? " flat" : "")
                                         << (choice.fallbackTemplate ? " fallback" : "") << ", key " << world.layoutKey);
        ++compositions;
        checkTerrain (world);

        if (choice.flatTemplate)
        {
            EXPECT_EQ (test::level::terrainPart (world.layoutKey).find_first_not_of ("m:Hg.|b184"), std::string::npos);
        }
    });

    EXPECT_GT (compositions, arrangementCount * 10);
}

TEST (TerrainProperties, TheValidatorAcceptsSeededAttemptsAndTheFallback)
{
    int flatRejected = 0, flatAccepted = 0;

    forEveryComposition (plansOf (arrangementCount, true), [&] (const PreparedWorld& world, const WorldKit& kit, const test::AttemptChoice& choice) {
        const ValidationReport report = WorldBuilder::validate (world, kit);

        if (! choice.flatTemplate)
        {
            EXPECT_TRUE (report.ok) << world.layoutKey << ": " << (report.problems.empty() ? "" : report.problems.front());
            return;
        }

        // The flat template holds every stretch on one height, which the validator rejects as a flat
        // loop when there are two jumps or more; nothing else.
        const auto jumps = std::count_if (world.steps.begin(), world.steps.end(),
                                          [] (const TraversalStep& s) { return s.kind == TraversalKind::jump; });

        if (jumps < 2)
        {
            EXPECT_TRUE (report.ok) << (report.problems.empty() ? "" : report.problems.front());
            ++flatAccepted;
            return;
        }

        ++flatRejected;
        ASSERT_EQ (report.problems.size(), 1u);
        EXPECT_EQ (report.problems[0], "flat for the whole loop: " + juce::String (jumps)
                                           + " jumps over one height with no gap, platform, pillar or bridge");
    });

    EXPECT_GT (flatRejected, 0);
    EXPECT_GT (flatAccepted, 0);
}

TEST (TerrainProperties, SameDigestsFromOneAndFromEightThreads)
{
    constexpr int arrangements = 24;
    const uint64_t expected = digestOfSweep (arrangements);
    constexpr int threadCount = 8;
    std::vector<uint64_t> digests (threadCount, 0);
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&digests, t] { digests[static_cast<size_t> (t)] = digestOfSweep (arrangements); });

    for (auto& thread : threads)
        thread.join();

    for (const uint64_t digest : digests)
        EXPECT_EQ (digest, expected);
}
