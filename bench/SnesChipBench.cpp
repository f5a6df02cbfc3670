#include "chip/SnesChip.h"
#include "support/LoopPlayer.h"
#include "support/TestPrints.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

// The 16-bit engine playing the dense arranged loop (every lane busy, a hi-hat on every sixteenth)
// as the processor drives it: sequencer events through renderChipEvents, 512-sample blocks at
// 120 BPM, the echo on. Whatever the host rate, the core runs 32000 ticks a second. The rate is the
// argument.
static void BM_SnesChipRender (benchmark::State& state)
{
    constexpr int blockSize = 512;
    const auto rate = static_cast<double> (state.range (0));

    auto chip = std::make_unique<plinkton::SnesChip>();
    chip->prepare (rate);
    chip->setEcho (0.5f, 120.0);

    // Flute (with vibrato), saw pad, saw bass, room kit.
    const int slots[4] = { 0, 5, 2, 1 };

    for (int role = 0; role < 4; ++role)
        chip->setSound (role, slots[role]);

    plinkton::test::LoopPlayer player (*chip, plinkton::test::denseTestArrangement(), rate);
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
BENCHMARK (BM_SnesChipRender)->Arg (44100)->Arg (48000);
