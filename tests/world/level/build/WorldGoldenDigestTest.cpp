// World building frozen: ten fixed requests of 1 to 64 bars on synthetic and shipped kits, and one
// world from each template, each with its digest. Saved projects recall their worlds by signature,
// so a change that alters one of these digests changes what those projects show: make it on purpose
// and say so.

#include "WorldSweep.h"
#include "support/TestArrangements.h"
#include "support/WorldDigest.h"
#include "world/level/build/WorldBuildDriver.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/plan/MusicalVisualPlanner.h"

#include <gtest/gtest.h>

#include <map>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// Selects how a golden world is produced: through the public WorldBuilder::build, or straight
// through detail::runAttempt with the flat flag off (fallback) or on (flat).
enum class Made
{
    build,    // the public build
    fallback, // the fallback template alone
    flat      // the flat safety template alone
};

// One frozen request. The shape and bar count shape the seeded arrangement. worldId and shipped
// pick the kit. seedA seeds both the arrangement and the descriptor, while seedB reaches only the
// descriptor. digest is the value the finished world must hash to.
struct GoldenWorld
{
    const char* name;
    test::ArrangementShape shape;
    int32_t bars;
    int worldId;
    bool shipped;
    uint64_t seedA;
    uint64_t seedB;
    Made made;
    uint64_t digest;
};

// Caches one kit per (worldId, shipped) pair in a function-local static map, so kits for a world
// are looked up once and reused by later cases and later runs of the test.
const WorldKit& kitOf (int worldId, bool shipped)
{
    static std::map<std::pair<int, bool>, WorldKit> kits;
    const auto key = std::make_pair (worldId, shipped);

    if (! kits.contains (key))
    {
        std::vector<juce::String> notes;
        auto found = worldsweep::kitsOfWorld (worldId, notes);
        // shipped takes the first kit that worldsweep::kitsOfWorld reports and synthetic takes the
        // last. When the list holds one kit, both choices give the same kit. The notes are
        // gathered but not used.
        kits[key] = shipped ? found.front().kit : found.back().kit;
    }

    // The reference points into the std::map, and std::map keeps element references valid across
    // later insertions, so a kit held by the loop survives the next kitOf call.
    return kits[key];
}
} // namespace

TEST (WorldGoldenDigest, FixedRequestsGiveTheirFrozenWorlds)
{
    using AS = test::ArrangementShape;
    const GoldenWorld worlds[] = {
        { "1 bar, sparse, world 1 synthetic", AS::sparse, 1, 1, false, 11, 12, Made::build, 0x5AE13100FF02A1AAull },
        { "8 bars, dense, world 1 shipped", AS::denseSixteenths, 8, 1, true, 21, 22, Made::build, 0xAB3B98C3FB2EB4F9ull },
        { "8 bars, drums only, world 8 shipped", AS::drumsOnly, 8, 8, true, 31, 32, Made::build, 0x5372BFA71A04C3A5ull },
        { "16 bars, long held, world 13 shipped", AS::longHeld, 16, 13, true, 41, 42, Made::build, 0x6A055A900530FEBAull },
        { "16 bars, bass only, world 6 synthetic", AS::bassOnly, 16, 6, false, 51, 52, Made::build, 0x5FD511A9EF5D0D94ull },
        { "64 bars, dense, world 20 shipped", AS::denseSixteenths, 64, 20, true, 61, 62, Made::build, 0xB25AEFF409D8D402ull },
        { "64 bars, sparse, world 17 synthetic", AS::sparse, 64, 17, false, 71, 72, Made::build, 0x22BC3A1E720753A4ull },
        { "4 bars, empty lead, world 11 synthetic", AS::emptyLead, 4, 11, false, 81, 82, Made::build, 0x5C4C9BABBDD3F489ull },
        { "8 bars, the fallback template, world 3 shipped", AS::sparse, 8, 3, true, 91, 92, Made::fallback, 0xDAF15B6F9D9073B0ull },
        { "16 bars, the flat safety template, world 19 synthetic", AS::denseSixteenths, 16, 19, false, 101, 102, Made::flat, 0x48A8DA5CA1C64FB6ull },
    };

    // Every case shares this planner setting. Changing the energy changes every plan and so every
    // digest below.
    PlannerOptions planner;
    planner.energy = 0.5f;

    for (const GoldenWorld& golden : worlds)
    {
        SCOPED_TRACE (golden.name);
        // seedA is used twice: once for the arrangement that feeds the planner, and once in the
        // descriptor below.
        const MusicalVisualPlan plan = MusicalVisualPlanner::plan (test::seededArrangement (golden.seedA, golden.shape, golden.bars), planner);
        const WorldKit& kit = kitOf (golden.worldId, golden.shipped);
        WorldDescriptor descriptor;
        // worldIdCheck is set to the same id as worldId.
        descriptor.worldId = descriptor.worldIdCheck = golden.worldId;
        descriptor.seedA = golden.seedA;
        descriptor.seedB = golden.seedB;
        uint64_t digest = 0;

        if (golden.made == Made::build)
        {
            const BuildResult result = WorldBuilder::build (descriptor, plan, kit, {});
            ASSERT_NE (result.world, nullptr);
            // The public build must reach the world without falling back; a fallback world would
            // give a different digest even if it were valid.
            EXPECT_FALSE (result.fallback);
            digest = test::digestOf (*result.world);
        }
        else
        {
            // The templates are reached without the builder's own attempts: the timeline is built
            // from the same plan and kit, then a single attempt is run with the flat flag set only
            // for Made::flat.
            const detail::Timeline timeline = detail::buildTimeline (plan, kit);
            juce::String log;
            const PreparedWorld world = detail::runAttempt ({ descriptor, plan, kit, timeline }, 0, true, golden.made == Made::flat, log);
            // The fallback template's world must pass validation; the flat safety template's world
            // is exempt from that check.
            EXPECT_TRUE (WorldBuilder::validate (world, kit).ok || golden.made == Made::flat);
            digest = test::digestOf (world);
        }

        // Prints the actual digest in hex, in the table's own form, so a deliberate change can be
        // copied into the table.
        EXPECT_EQ (digest, golden.digest) << std::hex << "0x" << digest;
    }
}
