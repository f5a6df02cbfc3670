#include "generation/memory/FingerprintStore.h"

#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>

// One print's save of a full history (50,000 entries, 800 KB) while another instance saves in
// between, as instances sharing the file do: the store takes the lock, reads and checks the file,
// merges the other's print, writes the whole file to the disk and syncs it, then rebuilds its hash
// sets. Other instances wait for all but the last step, so this decides how long a busy history
// keeps them waiting. The target is under 50 ms (the reported time, in ms), most of it the disk's
// sync.
static void BM_SaveFullHistoryAfterAnotherInstance (benchmark::State& state)
{
    plinkton::test::TempFolder folder;
    const auto file = folder.child (plinkton::generation::FingerprintStore::fileName);
    plinkton::generation::FingerprintStore mine (file);
    plinkton::generation::FingerprintStore other (file);

    for (uint64_t i = 0; i < 50000; ++i)
        mine.add (i, i + 1000000);

    mine.save();
    uint64_t next = 2000000;

    for (auto _ : state)
    {
        state.PauseTiming();
        other.add (next, next + 1);
        ++other.lifetimeCount;
        other.save();
        ++next;
        mine.add (next, next + 1);
        ++mine.lifetimeCount;
        ++next;
        state.ResumeTiming();

        mine.save();
    }

    state.counters["entries"] = static_cast<double> (mine.entries.size());
}
BENCHMARK (BM_SaveFullHistoryAfterAnotherInstance)->Unit (benchmark::kMillisecond);
