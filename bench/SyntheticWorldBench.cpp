#include "world/kit/WorldCatalog.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The fallback art of one world: its synthetic kit and the painted 512 by 512 atlas, as the world
// asset cache builds them on the message thread. The target is below 3 ms for one kit and atlas
// ("ms"). World 11 has the extra projectile frame.
static void BM_SyntheticKitAndAtlas (benchmark::State& state)
{
    const int worldId = static_cast<int> (state.range (0));
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto kit = plinkton::world::makeSyntheticKit (worldId);
        auto atlas = plinkton::world::makeSyntheticAtlas (kit);
        benchmark::DoNotOptimize (atlas);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    state.counters["ms"] = benchmark::Counter (seconds * 1.0e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_SyntheticKitAndAtlas)->Arg (1)->Arg (11)->Unit (benchmark::kMillisecond);
