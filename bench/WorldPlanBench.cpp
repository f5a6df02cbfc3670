#include "support/GeneratedPrints.h"
#include "world/level/plan/MusicalVisualPlanner.h"
#include "world/level/timeline/TraversalTimeline.h"

#include <benchmark/benchmark.h>

using namespace plinkton;

// The musical visual plan and the traversal timeline of the densest generated 8-bar loop, arranged
// with drums, as one build request makes them. Target: a median under 1 ms.
static void BM_PlanAndTimeline (benchmark::State& state)
{
    if (test::generatedPrints().empty())
    {
        state.SkipWithError ("the generator wrote no loop");
        return;
    }

    const ChipArrangement arrangement = test::arrangeWithDrums (test::densestGeneratedPrint());
    const world::WorldKit kit;
    world::PlannerOptions options;
    options.energy = 0.5f;
    size_t events = 0, steps = 0;

    for (auto _ : state)
    {
        const world::MusicalVisualPlan plan = world::MusicalVisualPlanner::plan (arrangement, options);
        const world::detail::Timeline timeline = world::detail::buildTimeline (plan, kit);
        events = plan.events.size();
        steps = timeline.steps.size();
        benchmark::DoNotOptimize (timeline.steps.data());
    }

    state.counters["bars"] = static_cast<double> (arrangement.bars);
    state.counters["events"] = static_cast<double> (events);
    state.counters["steps"] = static_cast<double> (steps);
}
BENCHMARK (BM_PlanAndTimeline)->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true);
