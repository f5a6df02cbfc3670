#include "world/kit/EmbeddedResource.h"
#include "world/kit/PngReader.h"

#include <benchmark/benchmark.h>

namespace
{
// Decoding an embedded picture as the asset cache does: the atlas on its pool, the label on the
// message thread. The target for each is below 10 ms.
void decodeEmbedded (benchmark::State& state, const char* fileName)
{
    const void* data = nullptr;
    size_t size = 0;

    if (! plinkton::world::embeddedResource (fileName, data, size))
    {
        state.SkipWithError ("the picture is not embedded");
        return;
    }

    juce::Image image;

    for (auto _ : state)
    {
        image = plinkton::world::decodePng (data, size);
        benchmark::DoNotOptimize (image);
    }

    if (image.isNull())
        state.SkipWithError ("the picture does not decode");

    state.counters["kB"] = static_cast<double> (size) / 1024.0;
    state.counters["pixels"] = static_cast<double> (image.getWidth() * image.getHeight());
}
} // namespace

// The largest of the twenty embedded atlases.
static void BM_AtlasDecode (benchmark::State& state)
{
    juce::String largest;
    size_t largestSize = 0;

    for (int world = 1; world <= 20; ++world)
    {
        const auto name = juce::String (world).paddedLeft ('0', 2) + ".png";
        const void* data = nullptr;
        size_t size = 0;

        if (plinkton::world::embeddedResource (name, data, size) && size > largestSize)
        {
            largest = name;
            largestSize = size;
        }
    }

    state.SetLabel (largest.toStdString());
    decodeEmbedded (state, largest.toRawUTF8());
}
BENCHMARK (BM_AtlasDecode)->Unit (benchmark::kMillisecond);

static void BM_LabelDecode (benchmark::State& state)
{
    decodeEmbedded (state, "cart_07.png");
}
BENCHMARK (BM_LabelDecode)->Unit (benchmark::kMillisecond);
