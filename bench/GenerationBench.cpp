/*
 * Benchmarks the history store and the 4-gram set: opening a file of 50,000 prints, recording and
 * saving one print (optionally after a second instance has saved to the same file), and building
 * the set for a 300-note loop. The fill helper draws from a fixed seed, so every run writes the
 * same entries.
 */
#include "generation/memory/FingerprintStore.h"
#include "generation/Rng.h"
#include "generation/Similarity.h"

#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>

using namespace plinkton::generation;

namespace
{
constexpr uint64_t fullStore = 50000;

void fill (FingerprintStore& store, uint64_t count)
{
    // A fixed seed makes each fill add the same pairs, so the load and save benchmarks start from
    // matching files.
    Rng rng (42);

    for (uint64_t i = 0; i < count; ++i)
        store.add (rng.next(), rng.next());
}
} // namespace

// Opening a full history file. Target: under 10 ms.
static void BM_FingerprintStoreLoad (benchmark::State& state)
{
    plinkton::test::TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);

    {
        // Filled and saved in its own scope, so the timed loop only opens a file already on disk.
        FingerprintStore store (file);
        fill (store, fullStore);
        store.save();
    }

    size_t loaded = 0;

    for (auto _ : state)
    {
        FingerprintStore store (file);
        loaded = store.entries.size();
        benchmark::DoNotOptimize (store.salt);
    }

    state.counters["entries"] = static_cast<double> (loaded);
}
BENCHMARK (BM_FingerprintStoreLoad)->Unit (benchmark::kMillisecond);

// Recording one print in a full store and saving it (target: under 10 ms). With the argument 1 another instance has saved
// in between, so each save takes over that instance's file first.
static void BM_FingerprintStoreSave (benchmark::State& state)
{
    plinkton::test::TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    const bool shared = state.range (0) != 0;

    FingerprintStore store (file);
    fill (store, fullStore);
    store.save();
    FingerprintStore other (file);

    Rng rng (7);

    for (auto _ : state)
    {
        if (shared)
        {
            // The second instance's add and save run with the clock paused, so only the first
            // store's save is timed.
            state.PauseTiming();
            other.add (rng.next(), rng.next());
            ++other.lifetimeCount;
            other.save();
            state.ResumeTiming();
        }

        store.add (rng.next(), rng.next());
        ++store.lifetimeCount;
        benchmark::DoNotOptimize (store.save());
    }

    state.counters["entries"] = static_cast<double> (store.entries.size());
}
BENCHMARK (BM_FingerprintStoreSave)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The 4-gram set of a 300-note loop.
static void BM_NgramSet (benchmark::State& state)
{
    Rng rng (3);
    std::vector<Note> notes;
    int start = 0;

    for (int i = 0; i < 300; ++i)
    {
        // Starts and lengths are whole multiples of 240 ticks, and pitches are offset from 48.
        start += 240 * static_cast<int> (rng.below (3));
        notes.push_back ({ start, 240 * (1 + static_cast<int> (rng.below (4))),
                           static_cast<uint8_t> (48 + rng.below (36)), 100 });
    }

    size_t size = 0;

    for (auto _ : state)
    {
        const auto set = similarity::ngramSet (notes);
        size = set.size();
        benchmark::DoNotOptimize (size);
    }

    state.counters["ngrams"] = static_cast<double> (size);
    // The counter adds 300 notes per iteration and, as a rate, is divided by elapsed time: 1,000
    // iterations in 0.1 s report 3,000,000 notes per second.
    state.counters["notes_per_s"] = benchmark::Counter (static_cast<double> (state.iterations()) * 300.0,
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK (BM_NgramSet);
