#include "chip/ChipArranger.h"
#include "chip/ChipEvent.h"
#include "chip/ChipSequenceExchange.h"
#include "chip/ChipSequencer.h"
#include "chip/SnesChip.h"
#include "chip/TestPrints.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

using namespace plinkton;

// The 16-bit engine playing the dense stand-in loop (every lane busy, hi-hats on every sixteenth)
// with echo, 512-sample blocks at 120 BPM, the events of each block from the sequencer.
// rt_factor: seconds of audio per second of work, the engine's share of one plug-in instance.
static void BM_SnesChipRender (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    constexpr int blockSize = 512;
    constexpr double bpm = 120.0;

    ChipSequenceExchange exchange;
    exchange.publish (ChipArranger::arrange (test::denseTestPrint(), true, 0));
    const ChipSlot* slot = exchange.acquire();

    ChipSequencer sequencer;
    sequencer.prepare (rate);
    auto list = std::make_unique<ChipSequencer::EventList>();
    auto events = std::make_unique<std::array<ChipEvent, ChipSequencer::EventList::capacity>>();

    auto engine = std::make_unique<SnesChip>();
    engine->prepare (rate);
    engine->setEcho (0.5f, bpm);
    const std::array<int, 4> slots { 0, 5, 2, 1 }; // flute, saw pad, saw bass, room kit

    for (int role = 0; role < 4; ++role)
        engine->setSound (role, slots[static_cast<size_t> (role)]);

    std::vector<float> left (blockSize), right (blockSize);
    int64_t position = 0;

    for (auto _ : state)
    {
        list->count = 0;
        sequencer.renderBlock (slot, { true, static_cast<double> (position) / rate * bpm / 60.0, bpm }, blockSize, *list);
        const int count = appendChipEvents (*list, events->data(), 0, static_cast<int> (events->size()));
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        renderChipEvents (*engine, events->data(), count, left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        position += blockSize;
    }

    state.counters["rt_factor"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SnesChipRender)->Arg (44100)->Arg (48000);
