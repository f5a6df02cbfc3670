#include "plugin/PluginProcessor.h"
#include "plugin/StateContainer.h"

#include "support/TestStates.h"

#include <benchmark/benchmark.h>

// The plug-in state of the largest kind (a 64-bar print of 4096 notes with the longest style
// strings, 64 remembered worlds, 64 speed choices), saved as the host asks for it on the message
// thread: gathered from the processor (settings, world block, print) and written. Target: under
// 0.5 ms.
static void BM_StateWrite (benchmark::State& state)
{
    PlinktonAudioProcessor processor;
    juce::MemoryBlock bytes;
    plinkton::StateContainer::write (plinkton::test::largestState(), bytes);
    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));

    for (auto _ : state)
    {
        processor.getStateInformation (bytes);
        benchmark::DoNotOptimize (bytes.getData());
    }

    state.counters["bytes"] = static_cast<double> (bytes.getSize());
}
BENCHMARK (BM_StateWrite)->Unit (benchmark::kMicrosecond);

// The same state read and checked into a scratch record, nothing applied. Target: under 0.5 ms.
static void BM_StateRead (benchmark::State& state)
{
    juce::MemoryBlock bytes;
    plinkton::StateContainer::write (plinkton::test::largestState(), bytes);

    for (auto _ : state)
    {
        plinkton::StateRecord record;
        const bool ok = plinkton::StateContainer::read (bytes.getData(), static_cast<int> (bytes.getSize()), record);
        benchmark::DoNotOptimize (ok);
        benchmark::DoNotOptimize (record.worldBlock.getData());
    }

    state.counters["bytes"] = static_cast<double> (bytes.getSize());
}
BENCHMARK (BM_StateRead)->Unit (benchmark::kMicrosecond);
