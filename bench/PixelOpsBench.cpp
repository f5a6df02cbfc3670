#include "world/scene/PixelOps.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace plinkton::world;

// The CRT pass over one presented frame of the game screen (440 x 240), as the world view runs it
// on the message thread every 16 ms: it should take well under a millisecond.
static void BM_CrtPass (benchmark::State& state)
{
    constexpr int width = 440, height = 240;
    std::vector<std::uint32_t> pixels (width * height);

    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<std::uint32_t> (i * 2654435761u >> 8);

    const PixelView view { reinterpret_cast<std::uint8_t*> (pixels.data()), width, height, width * 4, 4 };

    for (auto _ : state)
    {
        applyCrtToView (view, state.range (0) / 10.0f);
        benchmark::DoNotOptimize (pixels.data());
        benchmark::ClobberMemory();
    }

    state.counters["pixels"] = width * height;
}
BENCHMARK (BM_CrtPass)->Arg (10)->Arg (6)->Unit (benchmark::kMicrosecond);
