#pragma once

#include "storage/Deadline.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace plinkton::storage
{
// The one thread that does the product's slow file work: the print history's loads and saves
// (with their lock), the settings file, the syncs of copies made on the message thread and the
// start-up sweep of files left by ended processes. Whoever hands work over never waits for it.
//
// Tasks run one at a time, in the order they came. A task handed over under a key replaces a task
// of the same key that is still waiting, in that task's place (saves coalesce: only the newest of
// a run of saves of one file is written, and a save that reads what is to be saved when it runs
// loses nothing by standing in for those before it); a task that already runs is never replaced,
// so one of its key handed over meanwhile runs after it. A task must not wait for the thread that
// hands work over (the message thread), only for the disk and for other processes.
//
// Every task is of one kind of work: `data` holds what a user would lose (the history, the settings
// file), `droppable` only makes things tidier or safer against a crash of the machine (syncs of
// copies and caches, the sweep). The end (`end`, and the destructor) drops the droppable tasks
// still waiting, and those handed over while it lasts, and runs the data tasks; every wait for a
// lock that the tasks run during the end take from `lockDeadline` ends by one moment, so that
// together they wait no longer than one limit.
//
// Threads: `submit` and `lockDeadline` from any thread (`lockDeadline` typically from a task),
// `submit` never from a task. `waitUntilIdle` and `end` block their caller until the work is done:
// for tests, command-line tools and the unloading of the library, never from a task; the worker
// takes work again after an end. The destructor ends the worker, then its thread.
class FileWorker
{
public:
    enum class Work
    {
        data,
        droppable
    };

    // `clock` (empty: the steady clock) times the lock waits of the tasks; tests put their own.
    explicit FileWorker (Deadline::Clock clock = {});
    ~FileWorker();

    FileWorker (const FileWorker&) = delete;
    FileWorker& operator= (const FileWorker&) = delete;

    // The process's worker, made at the first use; it ends with the process (or the library).
    static FileWorker& shared();

    // Queues `task`; with a key, in place of a task of that key still waiting. A droppable task
    // handed over during an end is dropped at once.
    void submit (std::function<void()> task, const std::string& key = {}, Work work = Work::data);

    // Waits until nothing is waiting or running.
    void waitUntilIdle();

    // Drops the droppable tasks still waiting and waits until the data tasks have run (see above).
    void end();

    // When a task's wait for a lock must end, for a wait of `limitMs`: that long from now, and
    // during an end no later than `limitMs` after the end began.
    Deadline lockDeadline (int limitMs) const;

    // How many tasks have run so far (replaced and dropped ones never run).
    uint64_t tasksRun() const;

private:
    struct Task
    {
        std::string key;
        std::function<void()> run;
        Work work = Work::data;
    };

    void loop();

    const Deadline::Clock clock;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> waiting;
    bool running = false;
    bool stopping = false;
    std::optional<std::chrono::steady_clock::time_point> endBegan; // during an end
    uint64_t finished = 0;
    std::thread thread; // started with the first task
};
} // namespace plinkton::storage
