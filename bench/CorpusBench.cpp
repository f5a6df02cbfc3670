#include "generation/GenerationEngine.h"

#include <PlinktonAssets.h>

#include <benchmark/benchmark.h>

// Start-up cost of generation: decompress and check the embedded corpus, then build the engine's
// 4-gram index and per-source tables. The target is under 100 ms (the reported time, in ms).
static void BM_CorpusLoad (benchmark::State& state)
{
    int size = 0;
    const char* image = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
    int64_t sources = 0;

    for (auto _ : state)
    {
        plinkton::generation::MidiCorpus corpus;
        juce::String line;
        auto engine = plinkton::generation::openGenerationEngine (corpus, image, static_cast<size_t> (size), line);

        if (engine == nullptr)
        {
            state.SkipWithError (line.toRawUTF8());
            break;
        }

        sources = static_cast<int64_t> (engine->sourceMoods.size());
        benchmark::DoNotOptimize (engine);
    }

    state.counters["sources"] = static_cast<double> (sources);
    state.counters["image_bytes"] = size;
}
BENCHMARK (BM_CorpusLoad)->Unit (benchmark::kMillisecond);
