/*
 * Times one composition of a seeded terrain attempt. Before the timed loop, it loads world 1's kit
 * from the embedded manifest, picks a generated loop, and builds its plan and timeline once. Each
 * iteration then takes the next of 64 descriptors, derives the attempt's seed words, builds an
 * AttemptBuilder on a context over the shared plan, kit and timeline, and composes a
 * PreparedWorld. Only that composition falls inside the timing.
 */
#include "support/TestArrangements.h"
#include "world/kit/EmbeddedResource.h"
#include "world/kit/WorldManifest.h"
#include "world/level/attempt/AttemptBuilder.h"
#include "world/level/build/AttemptComposer.h"
#include "world/level/plan/MusicalVisualPlanner.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace plinkton;

namespace
{
// World 1's kit as it ships.
bool loadShippedKit (world::WorldKit& kit)
{
    const void* data = nullptr;
    size_t size = 0;

    // Returns false without parsing when the resource is not found.
    if (! world::embeddedResource ("01.json", data, size))
        return false;

    juce::String error;
    // The parse fills `kit`; its error text is dropped, since only success matters here.
    return world::parseManifest (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)), kit, error);
}

// The first generated loop of eight bars, else the first generated loop.
const ChipArrangement* eightBarLoop()
{
    const auto& arrangements = test::generatedArrangements();

    for (const ChipArrangement& arrangement : arrangements)
        if (arrangement.bars == 8)
            return &arrangement;

    // Null only when no loop was generated at all.
    return arrangements.empty() ? nullptr : &arrangements.front();
}
} // namespace

// One composition of a seeded attempt (terrain, heights, emitters) of an 8-bar generated loop on
// world 1's shipped kit, cycling over 64 descriptors. Target: a median under 0.5 ms.
static void BM_ComposeTerrain (benchmark::State& state)
{
    world::WorldKit kit;
    const ChipArrangement* arrangement = eightBarLoop();

    if (! loadShippedKit (kit) || arrangement == nullptr)
    {
        // Skips the benchmark when either input is missing, instead of timing nothing.
        state.SkipWithError ("no shipped kit or no generated loop");
        return;
    }

    world::PlannerOptions options;
    options.energy = 0.6f;
    // Built once, so their cost stays out of the measured time.
    const world::MusicalVisualPlan plan = world::MusicalVisualPlanner::plan (*arrangement, options);
    const world::detail::Timeline timeline = world::detail::buildTimeline (plan, kit);
    std::vector<world::WorldDescriptor> descriptors (64);

    for (size_t i = 0; i < descriptors.size(); ++i)
    {
        // Both id fields are set to 1, matching the world 1 kit that was loaded.
        descriptors[i].worldId = descriptors[i].worldIdCheck = 1;
        // The offset of 100 keeps the two seeds apart: for example, descriptor 0 uses mix64 (1)
        // and mix64 (101).
        descriptors[i].seedA = world::mix64 (i + 1);
        descriptors[i].seedB = world::mix64 (i + 101);
    }

    size_t next = 0, segments = 0;

    for (auto _ : state)
    {
        const world::WorldDescriptor& descriptor = descriptors[next];
        // Wraps after 64, so the descriptors repeat in order.
        next = (next + 1) % descriptors.size();
        const auto words = world::detail::attemptSeedWords (descriptor, 0, false, false);
        const world::detail::AttemptContext context { descriptor, plan, kit, timeline, words.wordA, words.wordB, 0, false, false };
        world::detail::AttemptBuilder builder (context);
        const world::PreparedWorld world = compose (builder);
        // Only the last iteration's segment count is kept for the counter.
        segments = world.segments.size();
        benchmark::DoNotOptimize (world.segments.data());
    }

    state.counters["bars"] = static_cast<double> (arrangement->bars);
    state.counters["steps"] = static_cast<double> (timeline.steps.size());
    state.counters["segments"] = static_cast<double> (segments);
}
// Nine repetitions, reporting only their aggregates, among them the median that the target refers
// to.
BENCHMARK (BM_ComposeTerrain)->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true);
