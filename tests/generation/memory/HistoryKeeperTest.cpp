// The print history on the file worker: prints handed over while the worker is busy (or waits for
// another process's lock) are counted, numbered in order and saved together; two instances never
// give one number twice and lose none; a keeper let go ends its wait for the lock at once; prints
// that cannot have the lock wait pending for it, and at the end go into journals, within one limit.

#include "generation/memory/HistoryKeeper.h"

#include "generation/memory/HistoryJournal.h"
#include "storage/SafeFile.h"
#include "support/HelperProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

using namespace plinkton::generation;
using plinkton::storage::FileWorker;
using plinkton::test::RunningHelper;
using plinkton::test::TempFolder;
using plinkton::test::waitUntil;

namespace
{
constexpr int beyondAnyTest = 3600 * 1000; // a time limit for the lock that never ends a test's wait

// What the worker told the prints, collected from its thread.
struct Numbers
{
    HistoryKeeper::Recorded collector (uint64_t exact)
    {
        return [this, exact] (uint64_t number, const HistoryStatus& status)
        {
            const std::lock_guard lock (mutex);
            byExact.push_back ({ exact, number });
            statuses.push_back (status.saving);
        };
    }

    std::vector<std::pair<uint64_t, uint64_t>> get()
    {
        const std::lock_guard lock (mutex);
        return byExact;
    }

    std::mutex mutex;
    std::vector<std::pair<uint64_t, uint64_t>> byExact; // exact hash, number
    std::vector<HistoryStatus::Saving> statuses;
};

// Another process holding the history's lock until the test kills it.
struct HeldLock
{
    HeldLock (const juce::File& history, const juce::File& marker)
        : holder ({ "hold-lock", history.getSiblingFile (history.getFileName() + ".lock").getFullPathName(), marker.getFullPathName() })
    {
        EXPECT_TRUE (waitUntil ([&] { return marker.exists(); }));
    }

    RunningHelper holder;
};
} // namespace

// Three prints handed over while the worker is still busy go into one save, numbered in the order
// they came, and the file holds all three.
TEST (HistoryKeeper, PrintsWaitingTogetherAreSavedOnce)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    FileWorker worker;
    juce::WaitableEvent entered, release;
    worker.submit ([&] { entered.signal(); release.wait (-1); });
    ASSERT_TRUE (entered.wait (60000));

    HistoryKeeper keeper (file, FingerprintStore::defaultLockTimeoutMs, worker);
    HistoryStatus opened;
    keeper.open ([&] (const HistoryStatus& status) { opened = status; });

    Numbers numbers;

    for (uint64_t exact : { 31, 32, 33 })
        keeper.record (exact, exact + 100, numbers.collector (exact));

    EXPECT_FALSE (file.exists()); // nothing written by the callers
    release.signal();
    worker.waitUntilIdle();

    ASSERT_TRUE (keeper.waitUntilReadable());
    EXPECT_EQ (opened.opening, HistoryStatus::Opening::fresh);
    EXPECT_EQ (numbers.get(), (std::vector<std::pair<uint64_t, uint64_t>> { { 31, 1 }, { 32, 2 }, { 33, 3 } }));
    EXPECT_EQ (numbers.statuses, std::vector<HistoryStatus::Saving> (3, HistoryStatus::Saving::saved));
    EXPECT_EQ (worker.tasksRun(), 3u); // the busy task, the load, one save for all three

    const FingerprintStore reread (file);
    EXPECT_EQ (reread.lifetimeCount, 3u);
    ASSERT_EQ (reread.entries.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (reread.entries[i].exact, 31 + i);

    EXPECT_EQ (reread.salt, keeper.store().salt);
}

// Two instances on one file, both handing prints over while another process holds the lock: once
// it is free, every print is in the file and no number is given twice.
TEST (HistoryKeeper, TwoInstancesBehindAHeldLockLoseNothing)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    HeldLock held (file, folder.child ("held"));
    ASSERT_TRUE (held.holder.started());

    HistoryKeeper first (file, beyondAnyTest), second (file, beyondAnyTest);
    first.open ({});
    second.open ({});
    Numbers numbers;

    for (uint64_t i = 0; i < 3; ++i)
    {
        first.record (10 + i, 110 + i, numbers.collector (10 + i));
        second.record (20 + i, 120 + i, numbers.collector (20 + i));
    }

    EXPECT_TRUE (numbers.get().empty());
    EXPECT_TRUE (held.holder.isRunning());
    held.holder.kill();

    FileWorker::shared().waitUntilIdle();
    const auto recorded = numbers.get();
    ASSERT_EQ (recorded.size(), 6u);
    std::set<uint64_t> given;

    for (const auto& [exact, number] : recorded)
        given.insert (number);

    EXPECT_EQ (given, (std::set<uint64_t> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ (numbers.statuses, std::vector<HistoryStatus::Saving> (6, HistoryStatus::Saving::saved));

    const FingerprintStore reread (file);
    EXPECT_EQ (reread.lifetimeCount, 6u);
    EXPECT_EQ (reread.entries.size(), 6u);

    for (const auto& [exact, number] : recorded)
        EXPECT_TRUE (reread.contains (exact, 0)) << exact;
}

// An instance that goes while its history waits for another process's lock: the wait ends at once
// (the worker is free again while the lock is still held), nothing is written and no print is told
// a number.
TEST (HistoryKeeper, LettingGoEndsTheWaitForTheLock)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    HeldLock held (file, folder.child ("held"));
    FileWorker worker;
    Numbers numbers;
    bool opened = false;

    {
        HistoryKeeper keeper (file, beyondAnyTest, worker);
        keeper.open ([&] (const HistoryStatus&) { opened = true; });
        keeper.record (1, 2, numbers.collector (1));
    }

    worker.waitUntilIdle();
    EXPECT_TRUE (held.holder.isRunning());
    EXPECT_FALSE (opened);
    EXPECT_TRUE (numbers.get().empty());
    EXPECT_FALSE (file.exists());
}

// While another process holds the lock, prints handed over wait the limit and are told 0 (pending),
// are tried again with every record and retry, and once the lock is free get their numbers in the
// order they came, each told once more; nothing is written meanwhile.
TEST (HistoryKeeper, PendingPrintsAreNumberedWhenTheLockIsFree)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    std::optional<HeldLock> held;
    held.emplace (file, folder.child ("held"));
    FileWorker worker;
    HistoryKeeper keeper (file, 100, worker);
    keeper.open ({});
    Numbers numbers;

    keeper.record (1, 11, numbers.collector (1));
    keeper.record (2, 12, numbers.collector (2));
    worker.waitUntilIdle();
    keeper.retry();
    worker.waitUntilIdle();
    EXPECT_EQ (numbers.get(), (std::vector<std::pair<uint64_t, uint64_t>> { { 1, 0 }, { 2, 0 } }));
    EXPECT_TRUE (keeper.hasPending());
    EXPECT_FALSE (file.exists());

    held.reset();
    keeper.record (3, 13, numbers.collector (3));
    worker.waitUntilIdle();
    keeper.retry(); // nothing left to try
    worker.waitUntilIdle();
    EXPECT_EQ (numbers.get(), (std::vector<std::pair<uint64_t, uint64_t>> { { 1, 0 }, { 2, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } }));
    using Saving = HistoryStatus::Saving;
    EXPECT_EQ (numbers.statuses,
               (std::vector<Saving> { Saving::notSavedYet, Saving::notSavedYet, Saving::saved, Saving::saved, Saving::saved }));
    EXPECT_FALSE (keeper.hasPending());
    EXPECT_EQ (FingerprintStore (file).lifetimeCount, 3u);
}

// The host unloads while another process holds the lock (for the whole test) and a long queue of
// syncs waits: the syncs are dropped (they would block for ever if they ran), the settings are
// written, and the pending prints of both instances get their last attempt, whose waits for the
// lock all end by one moment, the limit after the end began. The worker's clock counts a
// millisecond at every reading, so the waits are measured in readings, not in time. The prints go
// into journals beside the history, none told a number, and the next save takes both over.
TEST (HistoryKeeper, AnEndWaitsForTheLockOnceAndSetsThePendingPrintsAside)
{
    constexpr int limit = 300;
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    HeldLock held (file, folder.child ("held"));
    std::atomic<int64_t> readings { 0 };
    FileWorker worker ([&] { return std::chrono::steady_clock::time_point (std::chrono::milliseconds (readings++)); });
    Numbers numbers;

    auto first = std::make_unique<HistoryKeeper> (file, limit, worker);
    auto second = std::make_unique<HistoryKeeper> (file, limit, worker);
    first->open ({});
    second->open ({});
    first->record (1, 11, numbers.collector (1));
    second->record (2, 12, numbers.collector (2));
    worker.waitUntilIdle();
    ASSERT_TRUE (first->hasPending() && second->hasPending());

    // The worker busy until the syncs behind it are dropped (what they hold tells when), so that
    // none of them can run first.
    juce::WaitableEvent allDropped;
    worker.submit ([&] { allDropped.wait (-1); });

    {
        const auto witness = std::shared_ptr<void> (nullptr, [&] (void*) { allDropped.signal(); });

        for (int i = 0; i < 1000; ++i)
            worker.submit ([witness] { juce::WaitableEvent().wait (-1); }, {}, FileWorker::Work::droppable);
    }

    const auto settings = folder.child ("PLINKTON.settings");
    worker.submit ([&] { plinkton::storage::writeFile (settings, "width", 5); }, "settings");
    first.reset();
    second.reset();

    const auto before = readings.load();
    worker.end();
    EXPECT_LE (readings.load() - before, limit + 10);
    EXPECT_TRUE (settings.existsAsFile());
    EXPECT_EQ (numbers.get(), (std::vector<std::pair<uint64_t, uint64_t>> { { 1, 0 }, { 2, 0 } }));
    EXPECT_EQ (historyjournal::find (file).size(), 2);
    EXPECT_FALSE (file.exists());

    held.holder.kill();
    FingerprintStore store (file);
    EXPECT_TRUE (store.save());
    EXPECT_EQ (store.lifetimeCount, 2u);
    EXPECT_TRUE (store.contains (1, 0) && store.contains (2, 0));
    EXPECT_TRUE (historyjournal::find (file).isEmpty());
}
