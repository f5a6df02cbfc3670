// The print history on the file worker: prints handed over while the worker is busy (or waits for
// another process's lock) are counted, numbered in order and saved together; two instances never
// give one number twice and lose none; a keeper let go ends its wait for the lock at once.

#include "generation/memory/HistoryKeeper.h"

#include "support/HelperProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>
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

    ASSERT_TRUE (keeper.waitUntilOpened());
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
