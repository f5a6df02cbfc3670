#include "FullSlot.h"

#include "chip/sequence/ChipSequenceExchange.h"
#include "chip/sequence/ChipSequencer.h"

#include <benchmark/benchmark.h>

using namespace plinkton;

// One sequencer block over a full slot (1024 notes in each of the four lanes, 8 bars) at 120 BPM,
// 44.1 kHz, the transport running on from block to block. rt_factor: seconds of audio sequenced
// per second of work.
static void BM_SequencerBlock (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    constexpr double rate = 44100.0, bpm = 120.0;

    ChipSequenceExchange exchange;
    exchange.publish (plinkton::bench::fullSlotArrangement());
    const ChipSlot* slot = exchange.acquire();

    ChipSequencer sequencer;
    sequencer.prepare (rate);
    ChipSequencer::EventList events;
    int64_t position = 0;
    int64_t produced = 0;

    for (auto _ : state)
    {
        events.count = 0;
        sequencer.renderBlock (slot, { true, static_cast<double> (position) / rate * bpm / 60.0, bpm }, blockSize, events);
        position += blockSize;
        produced += events.count;
        benchmark::DoNotOptimize (events.count);
    }

    state.counters["rt_factor"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
    state.counters["events_per_block"] = static_cast<double> (produced) / static_cast<double> (state.iterations());
}
BENCHMARK (BM_SequencerBlock)->Arg (64)->Arg (32);
