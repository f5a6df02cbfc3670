#include "ui/PictureScaler.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace plinkton;

// The world picture (440 x 240) scaled to the game screen with the full CRT look, as the screen's
// paint asks for it once per finished frame: to the default editor's screen (561 x 305) it should
// take under 1.5 ms, to the design size (936 x 509) under 4 ms.
static void BM_PictureFor (benchmark::State& state)
{
    const auto width = static_cast<int> (state.range (0));
    const auto height = static_cast<int> (state.range (1));
    juce::Image frame (juce::Image::ARGB, 440, 240, false);

    {
        const juce::Image::BitmapData bits (frame, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
                *reinterpret_cast<std::uint32_t*> (bits.getPixelPointer (x, y))
                    = 0xFF000000u | (static_cast<std::uint32_t> (x * 40503 + y * 2654435761u) >> 8);
    }

    const CanvasFit fit { false, static_cast<float> (width) / 440.0f, width, height };
    PictureScaler scaler;
    juce::Image cache;
    int cacheStamp = -1;
    int stamp = 0;

    for (auto _ : state)
    {
        // Every call is a new frame, so every call resamples.
        const auto& picture = scaler.pictureFor (fit, frame, frame, cache, cacheStamp, ++stamp, crtStrengthFor (true, 2));
        benchmark::DoNotOptimize (picture.getPixelData());
        benchmark::ClobberMemory();
    }

    state.counters["pixels"] = width * height;
}
BENCHMARK (BM_PictureFor)->Args ({ 561, 305 })->Args ({ 936, 509 })->Unit (benchmark::kMicrosecond);
