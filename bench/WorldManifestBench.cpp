#include "support/ManifestFixture.h"
#include "world/kit/EmbeddedResource.h"
#include "world/kit/WorldManifest.h"

#include <benchmark/benchmark.h>

namespace
{
// The largest of the twenty embedded manifests.
juce::String largestEmbeddedManifest()
{
    juce::String largest;

    for (int world = 1; world <= 20; ++world)
    {
        const void* data = nullptr;
        size_t size = 0;

        if (plinkton::world::embeddedResource (juce::String (world).paddedLeft ('0', 2) + ".json", data, size)
            && size > largest.getNumBytesAsUTF8())
            largest = juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size));
    }

    return largest;
}
} // namespace

// Reading a large valid manifest: with a scale of 0 the largest embedded manifest, else `scale`
// times the terrain tiles, props and ambient loops of an embedded manifest's size (scale 1 is
// about that size). The target is below 2 ms for the embedded one and for scale 4.
static void BM_ParseManifest (benchmark::State& state)
{
    const int scale = static_cast<int> (state.range (0));
    const auto text = scale == 0 ? largestEmbeddedManifest() : plinkton::test::manifestText (plinkton::test::makeManifest (7, scale));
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
BENCHMARK (BM_ParseManifest)->Arg (0)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond);
