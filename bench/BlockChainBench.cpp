#include "FullSlot.h"

#include "chip/fx/MasterChain.h"
#include "chip/eightbit/NesChip.h"
#include "chip/sixteenbit/SnesChip.h"
#include "support/BlockFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

using namespace plinkton;

namespace
{
constexpr double rate = 44100.0;
constexpr double bpm = 120.0;
constexpr int blockSize = 64;

// The chip part of the processor's block under the heaviest load it can carry: both sequencers
// playing a full slot at different places in it, so that the engine gets the events of both;
// every stage of every channel strip on and the echo up; the last medium, whose filters wander,
// and the master gain after the engine. The other console's engine waits silent, as it does
// between switches.
class FullChain
{
public:
    explicit FullChain (Console console)
        : sixteenBit (std::make_unique<SnesChip>()),
          fixture (std::make_unique<test::BlockFixture> (exchange, eightBit, *sixteenBit))
    {
        exchange.publish (bench::fullSlotArrangement());
        fixture->console = console;
        fixture->prepare (rate);
        master.prepare (rate);

        for (auto& mix : fixture->mixes)
        {
            mix.highPass = 0.1f;
            mix.lowPass = 0.9f;
            mix.crush = 0.1f;
        }

        fixture->afterEngine = [this] (float* left, float* right, int n)
        {
            master.process (left, right, n, 1.0f, masterGain, restart);
            restart = false;
        };

        setLoudness (0.8f, 0.75f, 0.6f);
    }

    // Channel gain, master gain and echo amount.
    void setLoudness (float channelGain, float newMasterGain, float echo)
    {
        for (auto& mix : fixture->mixes)
            mix.gain = channelGain;

        masterGain = newMasterGain;
        fixture->echo = echo;
    }

    // One block; while `playing`, the preview plays a little over three beats ahead of the host.
    void block (bool playing) noexcept
    {
        const double ppq = static_cast<double> (position) / rate * bpm / 60.0;
        fixture->processWithBothPlaying (blockSize, { playing, ppq, bpm }, { playing, ppq + 3.37, bpm });
        position += blockSize;
        benchmark::DoNotOptimize (fixture->left());
    }

    int64_t noteOns() const noexcept { return fixture->noteOnCount; }

private:
    NesChip eightBit;
    std::unique_ptr<SnesChip> sixteenBit;
    ChipSequenceExchange exchange;
    std::unique_ptr<test::BlockFixture> fixture;
    MasterChain master;
    float masterGain = 0.75f;
    bool restart = true;
    int64_t position = 0;
};

Console consoleOf (const benchmark::State& state) { return state.range (0) == 0 ? Console::eightBit : Console::sixteenBit; }

double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}
} // namespace

// One 64-sample block of the full chain per iteration, for each console (the argument: 0 the
// 8-bit, 1 the 16-bit). rt_factor: seconds of audio per second of work; note_ons_per_block: the
// notes the engine started per block.
static void BM_FullBlockChain (benchmark::State& state)
{
    FullChain chain (consoleOf (state));

    for (auto _ : state)
        chain.block (true);

    state.counters["rt_factor"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
    state.counters["note_ons_per_block"] = static_cast<double> (chain.noteOns()) / static_cast<double> (state.iterations());
}
BENCHMARK (BM_FullBlockChain)->Arg (0)->Arg (1);

// The thread CPU time of each of 100,000 blocks of 64 samples through the full chain (the first
// argument picks the console), as the audio thread would spend it: the 99.99th percentile and the
// largest, in microseconds and as a share of the block's real duration (1451 us at 44.1 kHz), whose
// quarter is the budget. The second argument picks the scenario: 0 the full load throughout; 1 the
// full load loud (every gain at +10 dB, the echo at its most) for the first half, then the
// transport stopped and the tails left to die away for 72 s, where any state decaying through
// denormal numbers would show as a slower mean and slower blocks (silent_mean_us against
// loud_mean_us).
static void BM_BlockCpuTime (benchmark::State& state)
{
    constexpr int blocks = 100000;
    const bool loudThenSilent = state.range (1) == 1;
    std::vector<double> micros (blocks);

    for (auto _ : state)
    {
        FullChain chain (consoleOf (state));

        if (loudThenSilent)
            chain.setLoudness (1.0f, 1.0f, 1.0f);

        for (int b = 0; b < blocks; ++b)
        {
            const bool playing = ! loudThenSilent || b < blocks / 2;
            const double start = threadSeconds();
            chain.block (playing);
            micros[static_cast<size_t> (b)] = 1.0e6 * (threadSeconds() - start);
        }
    }

    const auto mean = [&micros] (int from, int to)
    {
        return std::accumulate (micros.begin() + from, micros.begin() + to, 0.0) / static_cast<double> (to - from);
    };

    const double blockMicros = 1.0e6 * blockSize / rate;
    state.counters["mean_us"] = mean (0, blocks);

    if (loudThenSilent)
    {
        state.counters["loud_mean_us"] = mean (0, blocks / 2);
        state.counters["silent_mean_us"] = mean (blocks / 2, blocks);
    }

    std::vector<double> sorted = micros;
    std::sort (sorted.begin(), sorted.end());
    const double percentile = sorted[static_cast<size_t> (blocks - blocks / 10000 - 1)]; // 10 blocks lie above it
    state.counters["p9999_us"] = percentile;
    state.counters["max_us"] = sorted.back();
    state.counters["p9999_share"] = percentile / blockMicros;
    state.counters["max_share"] = sorted.back() / blockMicros;
    state.counters["budget_us"] = 0.25 * blockMicros;
}
BENCHMARK (BM_BlockCpuTime)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })->Iterations (1)->Unit (benchmark::kMillisecond);
