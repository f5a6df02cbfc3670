#include "plugin/ProcessorFixture.h"
#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>

// The whole audio callback of the real processor at 48 kHz: the host plays a generated loop with drums,
// both sequencers, the engine of the console in the first argument, the master chain colouring with
// the "DIRTY CART" medium (every effect of the media colouring at work), the snapshot. The block
// size is the second argument.
static void BM_ProcessBlock (benchmark::State& state)
{
    const auto console = static_cast<plinkton::Console> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    constexpr double rate = 48000.0;

    plinkton::test::HostedProcessor hosted (rate, blockSize);
    auto& session = hosted.session();
    session.setConsole (console);
    session.setDrums (true);
    session.setMasterFilter (1.0f);
    session.setSpeedMode (plinkton::Settings::normalSpeed);

    bool generated = false;
    session.generateAsync ([&] (bool ok) { generated = ok; });
    plinkton::test::pumpMessagesUntil ([&] { return ! session.isGenerating(); }, 120000);

    if (! generated)
    {
        state.SkipWithError ("no loop was generated");
        return;
    }

    hosted.playHead.playing = true;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Past the media fade and into the loop.
    for (int i = 0; i < 200; ++i)
        hosted.block (buffer, blockSize, midi);

    for (auto _ : state)
    {
        hosted.block (buffer, blockSize, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel (console == plinkton::Console::eightBit ? "8-bit" : "16-bit");

    // Seconds of audio rendered per second of processing time.
    state.counters["rt_factor"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlock)->ArgsProduct ({ { 0, 1 }, { 64, 512 } });
