#include "support/TestArrangements.h"
#include "world/service/VisualWorldCoordinator.h"

#include <benchmark/benchmark.h>

using namespace plinkton;

// The message thread's share of one world request for a 64-bar arrangement: the arrangement's
// hash, the kit lookup (the shipped kit, held after the first request), the copies for the job and
// its queueing. The build steps do nothing and results are dropped, so only the request is timed.
// Target: under 0.2 ms.
static void BM_RequestBuild (benchmark::State& state)
{
    world::VisualWorldCoordinator::BuildSteps noBuild;
    noBuild.plan = [] (const ChipArrangement&, const world::PlannerOptions&) { return world::MusicalVisualPlan {}; };
    noBuild.build = [] (const world::WorldDescriptor&, const world::MusicalVisualPlan&, const world::WorldKit&,
                        const world::BuildOptions&) { return world::BuildResult {}; };

    const auto dropped = [] (std::function<void()>) {};
    world::WorldAssetCache assets (world::embeddedResource, dropped);
    world::VisualWorldCoordinator coordinator (assets, dropped, noBuild);
    const auto arrangement = test::seededArrangement (7, test::ArrangementShape::denseSixteenths, 64);

    world::WorldDescriptor descriptor;
    descriptor.loopKey = 1;
    descriptor.worldId = descriptor.worldIdCheck = 5;
    descriptor.seedA = 0x1234;

    size_t notes = 0;

    for (const auto& lane : arrangement.lanes)
        notes += lane.size();

    for (auto _ : state)
        coordinator.requestBuild (descriptor, arrangement, 0.5f, false);

    state.counters["notes"] = static_cast<double> (notes);
}
BENCHMARK (BM_RequestBuild)->Unit (benchmark::kMicrosecond);
