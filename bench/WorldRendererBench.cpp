#include "support/HandBuiltWorld.h"
#include "world/kit/WorldCatalog.h"
#include "world/scene/WorldRenderer.h"

#include <benchmark/benchmark.h>

using namespace plinkton;

// Preparing a world for drawing when the world view takes it: colours, bands, water and the whole
// terrain strip with its ground props. An 8-bar world should take under 5 ms, a 64-bar world under
// 40 ms.
static void BM_PrepareWorld (benchmark::State& state)
{
    const auto kit = test::kitWithBandsAndWater (6, false);
    const auto atlas = world::makeSyntheticAtlas (kit);
    const auto built = test::handBuiltWorld (kit, static_cast<int> (state.range (0)));
    world::WorldRenderer renderer;

    for (auto _ : state)
    {
        renderer.prepare (built, kit, atlas);
        benchmark::DoNotOptimize (renderer.strip.getPixelData());
        benchmark::ClobberMemory();
    }

    state.counters["props"] = static_cast<double> (built.props.size());
    state.counters["segments"] = static_cast<double> (built.segments.size());
}
BENCHMARK (BM_PrepareWorld)->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);
