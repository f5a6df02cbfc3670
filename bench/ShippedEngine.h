#pragma once

// The generation engine over the corpus compiled into the plug-in, for the generator's benchmarks.

#include "generation/GenerationEngine.h"

#include <PlinktonAssets.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace plinkton::bench
{
// Reads the embedded corpus into `corpus` and builds the engine over it; when that fails, marks the
// benchmark as skipped with the reader's line and answers null.
inline std::unique_ptr<generation::GenerationEngine> shippedEngine (generation::MidiCorpus& corpus, benchmark::State& state)
{
    int size = 0;
    const char* image = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
    juce::String line;
    auto engine = generation::openGenerationEngine (corpus, image, static_cast<size_t> (size), line);

    if (engine == nullptr)
        state.SkipWithError (line.toRawUTF8());

    return engine;
}
} // namespace plinkton::bench
