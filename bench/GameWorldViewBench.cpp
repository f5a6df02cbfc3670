#include "EditorCost.h"
#include "support/FakeGameModel.h"
#include "support/HandBuiltWorld.h"
#include "ui/GameWorldView.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace plinkton;

// One tick of the world view as its 16 ms timer runs it while the host plays: the world and the
// transport read, the scene evaluated and rendered, and the presented picture's CRT pass, on a
// prepared 8-bar world of the builder. Target: under 2.5 ms.
static void BM_WorldViewTick (benchmark::State& state)
{
    test::FakeGameModel model;
    model.currentWorld = test::builtWorld (*model.assets.getKit (6), 8);
    double nowMs = 0.0;
    GameWorldView view (model, [&nowMs] { return nowMs; });

    auto transport = bench::hostPlaying (48000.0);

    view.tick(); // prepares the world

    if (! view.worldPrepared)
        state.SkipWithError ("the world was not prepared");

    for (auto _ : state)
    {
        nowMs += 16.0;
        transport.positionQuarters = std::fmod (transport.positionQuarters + 0.032, 32.0);
        transport.publishTime = static_cast<uint64_t> (juce::Time::getHighResolutionTicks());
        model.transport = transport;
        view.tick();
        benchmark::ClobberMemory();
    }

    state.counters["frames"] = view.frameCounter;
}
BENCHMARK (BM_WorldViewTick)->Unit (benchmark::kMicrosecond);
