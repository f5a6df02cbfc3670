#include "support/AttemptComposition.h"
#include "support/TestArrangements.h"
#include "world/kit/WorldCatalog.h"
#include "world/level/plan/MusicalVisualPlanner.h"
#include "world/scene/SceneEvaluator.h"

#include <benchmark/benchmark.h>

using namespace plinkton;

// One frame's scene of a dense 64-bar world (a lead and drums on every sixteenth) on world 1's
// synthetic kit, the playhead advancing as at 120 bpm in 16 ms frames. Target: a mean under 1 ms.
static void BM_SceneEvaluate (benchmark::State& state)
{
    const world::WorldKit kit = world::makeSyntheticKit (1);
    const ChipArrangement arrangement = test::seededArrangement (7, test::ArrangementShape::denseSixteenths, 64);
    const world::MusicalVisualPlan plan = world::MusicalVisualPlanner::plan (arrangement, {});

    world::WorldDescriptor descriptor;
    descriptor.worldId = descriptor.worldIdCheck = 1;
    descriptor.seedA = 0x1234, descriptor.seedB = 0x5678;
    const world::PreparedWorld built = test::composeAttempt (descriptor, plan, kit);

    world::SceneState scene;
    double beat = 0.0, seconds = 0.0;

    for (auto _ : state)
    {
        world::SceneEvaluator::evaluate (built, kit, beat, true, seconds, scene);
        benchmark::DoNotOptimize (scene.shakeY);
        beat += 0.032, seconds += 0.016;
    }

    state.counters["events"] = static_cast<double> (built.plan.events.size());
    state.counters["cues"] = static_cast<double> (built.cues.size());
}
BENCHMARK (BM_SceneEvaluate)->Unit (benchmark::kMicrosecond);
