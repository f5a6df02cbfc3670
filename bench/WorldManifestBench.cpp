#include "support/ManifestFixture.h"
#include "world/kit/WorldManifest.h"

#include <benchmark/benchmark.h>

// Reading a large valid manifest: `scale` times the terrain tiles, props and ambient loops of an
// embedded manifest's size (scale 1 is about that size). The target is below 2 ms for scale 4.
static void BM_ParseManifest (benchmark::State& state)
{
    const auto text = plinkton::test::manifestText (plinkton::test::makeManifest (7, static_cast<int> (state.range (0))));
    plinkton::world::WorldKit kit;
    juce::String error;

    for (auto _ : state)
    {
        if (! plinkton::world::parseManifest (text, kit, error))
            state.SkipWithError (error.toRawUTF8());

        benchmark::DoNotOptimize (kit);
    }

    state.counters["kB"] = static_cast<double> (text.getNumBytesAsUTF8()) / 1024.0;
    state.counters["frames"] = static_cast<double> (kit.frames.size());
}
BENCHMARK (BM_ParseManifest)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond);
