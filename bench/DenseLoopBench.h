#pragma once

#include "chip/ChipEngine.h"
#include "support/LoopPlayer.h"
#include "support/GeneratedPrints.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace plinkton::bench
{
// Plays the densest of the generated loops, arranged, through an engine, prepared at `rate` and
// given its settings, as the processor drives it: sequencer events through renderChipEvents,
// 512-sample blocks at 120 BPM, one block per iteration. Reports rt_factor, the seconds of audio
// rendered per second of processing time.
inline void renderDenseLoop (benchmark::State& state, ChipEngine& engine, double rate)
{
    constexpr int blockSize = 512;

    if (test::generatedPrints().empty())
    {
        state.SkipWithError ("the generator wrote no loop");
        return;
    }

    test::LoopPlayer player (engine, test::arrangeWithDrums (test::densestGeneratedPrint()), rate);
    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        player.render (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.counters["rt_factor"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
}
} // namespace plinkton::bench
