#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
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
// Threads: `submit` from any thread, never from a task. `waitUntilIdle` blocks its caller until
// every task handed over before it has run: for tests and command-line tools, never for the
// message thread of a plug-in. The destructor runs every task still waiting, then ends the thread.
class FileWorker
{
public:
    FileWorker() = default;
    ~FileWorker();

    FileWorker (const FileWorker&) = delete;
    FileWorker& operator= (const FileWorker&) = delete;

    // The process's worker, made at the first use; it ends with the process (or the library).
    static FileWorker& shared();

    // Queues `task`; with a key, in place of a task of that key still waiting.
    void submit (std::function<void()> task, const std::string& key = {});

    // Waits until nothing is waiting or running.
    void waitUntilIdle();

    // How many tasks have run so far (replaced ones never run).
    uint64_t tasksRun() const;

private:
    struct Task
    {
        std::string key;
        std::function<void()> run;
    };

    void loop();

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> waiting;
    bool running = false;
    bool stopping = false;
    uint64_t finished = 0;
    std::thread thread; // started with the first task
};
} // namespace plinkton::storage
