/*
 * Times whole world builds on world 1's shipped kit, one build per benchmark iteration, cycling
 * through sweep descriptors seeded from 1 upward so successive builds differ. Each build's
 * wall-clock milliseconds are recorded, and percentiles are reported from them. A benchmark skips
 * when the kit lookup writes any note or when the wanted loop is absent. The 8-bar case reports
 * only aggregates of five repetitions, and the 64-bar case runs a fixed sixteen iterations.
 */
#include "WorldSweep.h"
#include "world/level/build/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace plinkton;

// One whole build as the coordinator asks for it (eight attempts, no recent signatures, a descriptor
// never built) of an 8-bar generated loop on world 1's shipped kit, cycling over 64 descriptors.
// Target: p50 under 20 ms, p99 under 100 ms.
static void BM_WorldBuild (benchmark::State& state)
{
    std::vector<juce::String> notes;
    const auto kits = worldsweep::kitsOfWorld (1, notes);
    const auto loops = worldsweep::sweepLoops (false);
    const auto loop = std::find_if (loops.begin(), loops.end(), [] (const worldsweep::SweepLoop& l) {
        return l.name.startsWith ("generated") && l.plan.bars == 8;
    });

    // Any note from the kit lookup counts as failure, as does a missing loop, and the run stops
    // before kits.front() is read.
    if (! notes.empty() || loop == loops.end())
    {
        state.SkipWithError ("no shipped kit or no generated 8-bar loop");
        return;
    }

    const world::WorldKit& kit = kits.front().kit;
    std::vector<world::WorldDescriptor> descriptors;

    for (int seed = 1; seed <= 64; ++seed)
        descriptors.push_back (worldsweep::sweepDescriptor (1, 0, seed));

    const world::BuildOptions options;
    std::vector<double> milliseconds;
    size_t next = 0;
    int32_t attempts = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const world::BuildResult result = world::WorldBuilder::build (descriptors[next], loop->plan, kit, options);
        // Only the build call sits between the two clock reads, so descriptor cycling and
        // bookkeeping stay out of the percentiles.
        milliseconds.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        // After the 64th descriptor this wraps to the first, so iterations beyond 64 rebuild
        // descriptors already timed.
        next = (next + 1) % descriptors.size();
        attempts += result.attempts;
        benchmark::DoNotOptimize (result.world.get());
    }

    state.counters["p50_ms"] = worldsweep::percentile (milliseconds, 0.5);
    state.counters["p99_ms"] = worldsweep::percentile (milliseconds, 0.99);
    // kAvgIterations divides the summed attempts by the iteration count, giving mean attempts per
    // build.
    state.counters["attempts"] = benchmark::Counter (attempts, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_WorldBuild)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

// Whole builds of a 64-bar loop (the dense texture) on world 1's shipped kit, cycling over 16
// descriptors. Target: every build under 2 s (counter max_ms).
static void BM_WorldBuild64 (benchmark::State& state)
{
    std::vector<juce::String> notes;
    const auto kits = worldsweep::kitsOfWorld (1, notes);
    const auto loops = worldsweep::sweepLoops (true);
    const auto loop = std::find_if (loops.begin(), loops.end(), [] (const worldsweep::SweepLoop& l) { return l.name.startsWith ("dense"); });

    if (! notes.empty() || loop == loops.end())
    {
        state.SkipWithError ("no shipped kit or no 64-bar loop");
        return;
    }

    const world::WorldKit& kit = kits.front().kit;
    std::vector<world::WorldDescriptor> descriptors;

    for (int seed = 1; seed <= 16; ++seed)
        descriptors.push_back (worldsweep::sweepDescriptor (1, 0, seed));

    const world::BuildOptions options;
    std::vector<double> milliseconds;
    size_t next = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const world::BuildResult result = world::WorldBuilder::build (descriptors[next], loop->plan, kit, options);
        milliseconds.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        next = (next + 1) % descriptors.size();
        benchmark::DoNotOptimize (result.world.get());
    }

    state.counters["p50_ms"] = worldsweep::percentile (milliseconds, 0.5);
    // The percentile at 1.0 is the slowest recorded build, which is what the 2 s target applies
    // to.
    state.counters["max_ms"] = worldsweep::percentile (milliseconds, 1.0);
}
// Sixteen fixed iterations over sixteen descriptors build each descriptor exactly once.
BENCHMARK (BM_WorldBuild64)->Unit (benchmark::kMillisecond)->Iterations (16);
