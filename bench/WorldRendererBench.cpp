#include "support/HandBuiltWorld.h"
#include "world/kit/WorldCatalog.h"
#include "world/scene/WorldRenderer.h"

#include <benchmark/benchmark.h>

using namespace plinkton;

// Preparing a world for drawing when the world view takes it: colours, bands, water and the whole
// terrain strip with its ground props. An 8-bar world should take under 5 ms, a 64-bar world under
// 40 ms.
static void BM_PrepareWorld (benchmark::State& state)
{
    const auto kit = test::kitWithBandsAndWater (6, false);
    const auto atlas = world::makeSyntheticAtlas (kit);
    const auto built = test::handBuiltWorld (kit, static_cast<int> (state.range (0)));
    world::WorldRenderer renderer;

    for (auto _ : state)
    {
        renderer.prepare (built, kit, atlas);
        benchmark::DoNotOptimize (renderer.strip.getPixelData());
        benchmark::ClobberMemory();
    }

    state.counters["props"] = static_cast<double> (built.props.size());
    state.counters["segments"] = static_cast<double> (built.segments.size());
}
BENCHMARK (BM_PrepareWorld)->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);

// One frame as the world view draws it: the scene evaluated, then drawn with the CRT at level 2, on
// an 8-bar world with water, three bands and its props, the playhead advancing in 16 ms frames.
// Target: a mean under 2 ms.
static void BM_RenderFrame (benchmark::State& state)
{
    const auto kit = test::kitWithBandsAndWater (6, false);
    const auto atlas = world::makeSyntheticAtlas (kit);
    auto built = test::handBuiltWorld (kit, 8);

    for (int k = 0; k < 6; ++k) // enough emitters for the full particle budget
        built.emitters.push_back ({ k + 1, static_cast<uint8_t> (k % 5), 0.0f, 40.0f, 440.0f, 120.0f, 8.0f, 0.0f });

    world::WorldRenderer renderer;
    renderer.prepare (built, kit, atlas);
    juce::Image frame (juce::Image::ARGB, 440, 240, true);
    world::SceneState scene;
    world::RenderOptions options;
    options.applyCrt = true;
    double beat = 0.0, seconds = 0.0;

    for (auto _ : state)
    {
        world::SceneEvaluator::evaluate (built, kit, beat, true, seconds, scene);
        renderer.render (frame, scene, built, kit, atlas, seconds, options);
        benchmark::ClobberMemory();
        beat += 0.032, seconds += 0.016;
    }
}
BENCHMARK (BM_RenderFrame)->Unit (benchmark::kMicrosecond);
