#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace plinkton::bench
{
// Drives an engine as a tracker drives a console: a new note every sixteenth at 150 BPM in every
// lane, written straight to the engine between 512-sample blocks (a block is cut at each
// sixteenth). `sixteenth (n)` plays the n-th sixteenth's notes; `sounding()` answers how many of
// the engine's voices sound, taken after every block and reported as the average `voices`.
// Reports rt_factor, the seconds of audio rendered per second of processing time.
template <typename Engine, typename Sixteenth, typename Sounding>
void renderBusy (benchmark::State& state, Engine& engine, double rate, Sixteenth&& sixteenth, Sounding&& sounding)
{
    constexpr int blockSize = 512;
    const double samplesPerSixteenth = rate * 60.0 / 150.0 / 4.0;

    std::vector<float> left (blockSize), right (blockSize);
    double untilNext = 0.0; // samples before the next sixteenth
    int step = 0;
    double soundingSum = 0.0;
    int64_t blocks = 0;

    for (auto _ : state)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);

        for (int done = 0; done < blockSize;)
        {
            if (untilNext < 1.0)
            {
                sixteenth (step++);
                untilNext += samplesPerSixteenth;
            }

            const int n = std::min (blockSize - done, static_cast<int> (untilNext));
            engine.render (left.data() + done, right.data() + done, n);
            done += n;
            untilNext -= n;
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        soundingSum += sounding();
        ++blocks;
    }

    state.counters["rt_factor"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / rate,
                                                      benchmark::Counter::kIsRate);
    state.counters["voices"] = blocks > 0 ? soundingSum / static_cast<double> (blocks) : 0.0;
}

// The n-th note of a melody that walks up and down two octaves from `low`, so that successive
// notes always differ.
inline int busyNote (int low, int n, int stride)
{
    const int position = (n * stride) % 48;
    return low + (position < 24 ? position : 48 - position);
}
} // namespace plinkton::bench
