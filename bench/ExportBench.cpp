#include "plugin/LoopRenderer.h"
#include "support/TestEnvironment.h"
#include "support/TestPrints.h"

#include <benchmark/benchmark.h>

// One loop export as a drag that cannot wait renders it: the dense eight-bar loop at 120 BPM and
// 44.1 kHz, both passes, through the heaviest medium ("DIRTY CART"), written as a WAV file. The
// figure that matters is the seconds per export (target: under 0.3 s).
static void BM_ExportRender (benchmark::State& state)
{
    const auto console = static_cast<int> (state.range (0));
    plinkton::LoopRenderer::Request request;
    const auto arrangement = plinkton::test::denseTestArrangement();
    request.lanes = arrangement.lanes;
    request.bars = arrangement.bars;
    request.controls.console = console;
    request.controls.masterFilter = 1.0f;

    plinkton::test::TempFolder folder;
    const juce::Array<juce::File> targets { folder.child ("loop.wav") };

    for (auto _ : state)
    {
        const auto written = plinkton::LoopRenderer::renderTargets (request, targets, { "job", 1 });

        if (written.size() != 1)
            state.SkipWithError ("the export failed");
    }

    state.SetLabel (console == 1 ? "16-bit console" : "8-bit console");
    state.counters["seconds_per_export"] = benchmark::Counter (static_cast<double> (state.iterations()),
                                                               benchmark::Counter::kIsRate
                                                                   | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ExportRender)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
