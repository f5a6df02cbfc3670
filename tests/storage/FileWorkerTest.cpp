// The file worker: tasks in order on a thread of their own, a waiting task of a key replaced in its
// place by the next one of that key (a running one never), nothing handed over lost when the
// worker goes, and an end that drops only what can be dropped and bounds its lock waits together.

#include "storage/FileWorker.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using plinkton::storage::FileWorker;

namespace
{
// What the tasks did, in order, from the worker's thread.
struct Log
{
    void add (const std::string& entry)
    {
        const std::lock_guard lock (mutex);
        entries.push_back (entry);
    }

    std::vector<std::string> get()
    {
        const std::lock_guard lock (mutex);
        return entries;
    }

    std::mutex mutex;
    std::vector<std::string> entries;
};

// A task that keeps the worker busy until the test lets it go.
struct Gate
{
    std::function<void()> task (Log& log, const std::string& name)
    {
        return [this, &log, name]
        {
            log.add (name);
            entered.signal();
            release.wait (-1);
        };
    }

    juce::WaitableEvent entered, release;
};
} // namespace

TEST (FileWorker, RunsTasksInOrderOnAThreadOfItsOwn)
{
    FileWorker worker;
    Log log;
    std::thread::id worked;

    for (int i = 0; i < 50; ++i)
        worker.submit ([&, i] { log.add (std::to_string (i)); worked = std::this_thread::get_id(); });

    worker.waitUntilIdle();
    const auto entries = log.get();
    ASSERT_EQ (entries.size(), 50u);

    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ (entries[i], std::to_string (i));

    EXPECT_NE (worked, std::this_thread::get_id());
    EXPECT_EQ (worker.tasksRun(), 50u);
}

// While the worker is busy, saves of one file coalesce: the newest stands in the place of the first
// still waiting; other keys and tasks without a key each keep theirs. A task that already runs is
// not replaced: one of its key handed over meanwhile runs after it.
TEST (FileWorker, AWaitingTaskOfAKeyIsReplacedInItsPlace)
{
    FileWorker worker;
    Log log;
    Gate gate;

    worker.submit (gate.task (log, "busy"), "settings");
    ASSERT_TRUE (gate.entered.wait (60000));

    worker.submit ([&] { log.add ("settings 1"); }, "settings");
    worker.submit ([&] { log.add ("history 1"); }, "history");
    worker.submit ([&] { log.add ("sweep"); });
    worker.submit ([&] { log.add ("settings 2"); }, "settings");
    worker.submit ([&] { log.add ("sweep"); });
    worker.submit ([&] { log.add ("settings 3"); }, "settings");
    worker.submit ([&] { log.add ("history 2"); }, "history");

    gate.release.signal();
    worker.waitUntilIdle();

    EXPECT_EQ (log.get(), (std::vector<std::string> { "busy", "settings 3", "history 2", "sweep", "sweep" }));
    EXPECT_EQ (worker.tasksRun(), 5u);
}

TEST (FileWorker, GoingRunsEverythingStillWaiting)
{
    Log log;
    Gate gate;

    {
        FileWorker worker;
        worker.submit (gate.task (log, "busy"));
        ASSERT_TRUE (gate.entered.wait (60000));

        for (int i = 0; i < 3; ++i)
            worker.submit ([&, i] { log.add ("save " + std::to_string (i)); }, "file " + std::to_string (i));

        gate.release.signal();
    }

    EXPECT_EQ (log.get(), (std::vector<std::string> { "busy", "save 0", "save 1", "save 2" }));

    // A worker never handed anything ends without ever having had a thread.
    FileWorker idle;
    idle.waitUntilIdle();
    EXPECT_EQ (idle.tasksRun(), 0u);
}

// The end: the droppable tasks still waiting are dropped (they would block for ever if they ran),
// and one handed over while the end lasts at once; the data tasks run in their order; every lock
// wait asked for during the end ends by one moment, the limit after the end began, however long
// the tasks before it took (by a clock that the tasks move on); afterwards the worker takes every
// kind of work again and waits get their whole limit.
TEST (FileWorker, AnEndDropsWhatCanBeDroppedAndSharesOneLockDeadline)
{
    using namespace std::chrono;
    std::atomic<int64_t> ms { 1000 };
    const auto at = [] (int64_t t) { return steady_clock::time_point (milliseconds (t)); };
    const auto msOf = [] (const plinkton::storage::Deadline& d)
    { return duration_cast<milliseconds> (d.at.time_since_epoch()).count(); };
    FileWorker worker ([&] { return at (ms.load()); });
    Log log;

    // What the droppable tasks hold tells when the last of them is dropped; then another one is
    // handed over, while the end waits for the busy task.
    juce::WaitableEvent allDropped, lateHandedOver;
    bool lateRan = false;

    std::thread late (
        [&]
        {
            allDropped.wait (-1);
            worker.submit ([&] { lateRan = true; }, {}, FileWorker::Work::droppable);
            lateHandedOver.signal();
        });

    worker.submit (
        [&]
        {
            log.add ("busy");
            lateHandedOver.wait (-1);
        });

    {
        const auto witness = std::shared_ptr<void> (nullptr, [&] (void*) { allDropped.signal(); });

        for (int i = 0; i < 100; ++i)
            worker.submit ([witness] { juce::WaitableEvent().wait (-1); }, "sync " + std::to_string (i % 10),
                           FileWorker::Work::droppable);
    }

    std::vector<plinkton::storage::Deadline> deadlines;

    for (const auto* name : { "history", "settings" })
    {
        worker.submit (
            [&, name]
            {
                log.add (name);
                ms += 700; // a wait for a lock
                deadlines.push_back (worker.lockDeadline (1000));
            },
            name);
    }

    worker.end();
    late.join();
    EXPECT_FALSE (lateRan);
    EXPECT_EQ (log.get(), (std::vector<std::string> { "busy", "history", "settings" }));
    ASSERT_EQ (deadlines.size(), 2u);
    EXPECT_EQ (msOf (deadlines[0]), 2000);
    EXPECT_EQ (msOf (deadlines[1]), 2000);
    EXPECT_TRUE (deadlines[1].hasPassed());

    worker.submit ([&] { lateRan = true; }, {}, FileWorker::Work::droppable);
    worker.waitUntilIdle();
    EXPECT_TRUE (lateRan);
    EXPECT_EQ (msOf (worker.lockDeadline (1000)), 3400);
}
