/*
 * Measures how many seconds of audio per second of work three effect stages can process: the media
 * colouring on whole stereo blocks, and the channel strip and the echo one sample at a time. Each
 * benchmark makes its noise blocks once from fixed seeds, feeds them every iteration and reports
 * rt_factor through the shared helper, so results are comparable between runs.
 */
#include "chip/fx/ChannelStrip.h"
#include "chip/fx/MediaSpectrum.h"
#include "chip/fx/SnesEcho.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Both the size of every noise block and the sample count behind rt_factor, so the two must stay
// in step.
constexpr int blockSize = 512;

// A seeded mt19937 gives the same block on every run; the samples lie in [-0.5, 0.5).
std::vector<float> noiseBlock (uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    std::vector<float> v (blockSize);
    for (auto& x : v)
        x = sample (random);
    return v;
}

// Seconds of audio processed per second of processing time.
void reportRealtimeFactor (benchmark::State& state, double sampleRate)
{
    // kIsRate divides by elapsed time: for example, 1000 iterations of 512 samples at 48 kHz are
    // 10.67 s of audio.
    state.counters["rt_factor"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / sampleRate,
                                                      benchmark::Counter::kIsRate);
}
} // namespace

// The media colouring of the master output at 48 kHz, one profile per argument.
static void BM_MediaSpectrum (benchmark::State& state)
{
    const double rate = 48000.0;
    plinkton::MediaSpectrum media;
    media.prepare (rate);
    media.setTarget (static_cast<int> (state.range (0)));
    media.reset();

    const std::vector<float> sourceLeft = noiseBlock (1), sourceRight = noiseBlock (2);
    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        // Media processes in place, so the source is copied back each time; without it every pass
        // would colour the previous output.
        std::copy (sourceLeft.begin(), sourceLeft.end(), left.begin());
        std::copy (sourceRight.begin(), sourceRight.end(), right.begin());
        media.process (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    // The argument indexes the profile names, so each run is labelled by its profile.
    state.SetLabel (plinkton::MediaSpectrum::names[state.range (0)]);
    reportRealtimeFactor (state, rate);
}
// One run for every profile, from 0 to numProfiles - 1.
BENCHMARK (BM_MediaSpectrum)->DenseRange (0, plinkton::MediaSpectrum::numProfiles - 1);

// One channel strip at 48 kHz with both filters and the crusher on.
static void BM_ChannelStrip (benchmark::State& state)
{
    const double rate = 48000.0;
    plinkton::ChannelStrip strip;
    strip.mix.highPass = 0.3f;
    strip.mix.lowPass = 0.7f;
    strip.mix.crush = 0.4f;
    strip.mix.gain = 0.9f;
    strip.prepare (rate);

    const std::vector<float> sourceLeft = noiseBlock (3), sourceRight = noiseBlock (4);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The samples are copied into locals because the strip handles one stereo pair per
            // call.
            float left = sourceLeft[static_cast<size_t> (i)], right = sourceRight[static_cast<size_t> (i)];
            strip.process (left, right);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
    }

    reportRealtimeFactor (state, rate);
}
BENCHMARK (BM_ChannelStrip);

// The echo at the 16-bit engine's 32 kHz core rate, fully on.
static void BM_Echo (benchmark::State& state)
{
    const double rate = 32000.0;
    plinkton::SnesEcho echo;
    echo.prepare (rate);
    echo.setEcho (1.0f, 120.0, plinkton::snesEchoLaw);

    const std::vector<float> sourceLeft = noiseBlock (5), sourceRight = noiseBlock (6);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // The outputs start at zero for every sample, and the noise goes in as the separate
            // input pair.
            float left = 0.0f, right = 0.0f;
            echo.process (left, right, sourceLeft[static_cast<size_t> (i)], sourceRight[static_cast<size_t> (i)]);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
    }

    // Counted at 32 kHz, so rt_factor is in core-rate samples.
    reportRealtimeFactor (state, rate);
}
BENCHMARK (BM_Echo);
