/*
 * Looks up every named resource in both embedded asset namespaces on each iteration and counts the
 * lookups that answer a positive size.
 */
#include <PlinktonAssets.h>
#include <PlinktonWorldAssets.h>

#include <benchmark/benchmark.h>

// Looking up every embedded resource by its identifier.
static void BM_ResourceLookup (benchmark::State& state)
{
    int found = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < PlinktonWorldAssets::namedResourceListSize; ++i)
        {
            int size = 0;
            benchmark::DoNotOptimize (PlinktonWorldAssets::getNamedResource (PlinktonWorldAssets::namedResourceList[i], size));
            found += size > 0 ? 1 : 0;
        }

        for (int i = 0; i < PlinktonAssets::namedResourceListSize; ++i)
        {
            int size = 0;
            benchmark::DoNotOptimize (PlinktonAssets::getNamedResource (PlinktonAssets::namedResourceList[i], size));
            found += size > 0 ? 1 : 0;
        }
    }

    // kIsRate divides the hit count, summed over all iterations, by elapsed time, so the counter
    // reads as successful lookups per second.
    state.counters["lookups"] = benchmark::Counter (static_cast<double> (found), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ResourceLookup);
