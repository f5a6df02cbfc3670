#include "chip/sixteenbit/SnesSampleBank.h"

#include <benchmark/benchmark.h>

#include <chrono>

// Building the whole sample bank: synthesis of the 65 instruments and the block search. It runs in
// the plug-in's constructor, which hosts call when they scan, so it must stay well under 150 ms.
static void BM_SampleBankBuild (benchmark::State& state)
{
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto started = std::chrono::steady_clock::now();
        const plinkton::SnesSampleBank bank;
        benchmark::DoNotOptimize (bank.memory.data());
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    }

    state.counters["build_ms"] = 1000.0 * seconds / static_cast<double> (state.iterations());
}
BENCHMARK (BM_SampleBankBuild)->Unit (benchmark::kMillisecond);
