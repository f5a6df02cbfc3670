#include "chip/NesChip.h"
#include "support/LoopPlayer.h"
#include "support/TestPrints.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// The 8-bit engine playing a dense arranged loop as the processor drives it (sequencer events
// through renderChipEvents, 512-sample blocks), with the default sounds and mixes and the echo at
// its default amount. The rate is the argument.
static void BM_NesChipRender (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const auto rate = static_cast<double> (state.range (0));

    plinkton::NesChip chip;
    chip.prepare (rate);
    chip.setEcho (0.35f, 120.0);
    for (int role = 0; role < 4; ++role)
        chip.setSound (role, 0);
    for (int c = 0; c < 4; ++c)
        chip.setChannelMix (c, plinkton::ChannelMix());

    plinkton::test::LoopPlayer player (chip, plinkton::test::denseTestArrangement(), rate);
    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        player.render (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    // Seconds of audio rendered per second of processing time.
    state.counters["rt_factor"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (BM_NesChipRender)->Arg (44100)->Arg (48000);
