#include "storage/FileWorker.h"

#include <algorithm>
#include <utility>

#include <pthread.h>

namespace plinkton::storage
{
FileWorker::FileWorker (Deadline::Clock clockToUse) : clock (std::move (clockToUse)) {}

FileWorker::~FileWorker()
{
    end();

    {
        const std::lock_guard lock (mutex);
        stopping = true;
    }

    changed.notify_all();

    if (thread.joinable())
        thread.join();
}

FileWorker& FileWorker::shared()
{
    static FileWorker worker;
    return worker;
}

void FileWorker::submit (std::function<void()> task, const std::string& key, Work work)
{
    std::function<void()> dropped; // goes after the lock is let go: it may hold anything

    {
        const std::lock_guard lock (mutex);

        if (endBegan.has_value() && work == Work::droppable)
        {
            dropped = std::move (task);
            return;
        }

        const auto same = key.empty() ? waiting.end()
                                      : std::find_if (waiting.begin(), waiting.end(), [&] (const Task& t) { return t.key == key; });

        if (same != waiting.end())
        {
            dropped = std::exchange (same->run, std::move (task));
            same->work = work;
        }
        else
        {
            waiting.push_back ({ key, std::move (task), work });
        }

        if (! thread.joinable())
            thread = std::thread ([this] { loop(); });
    }

    changed.notify_all();
}

void FileWorker::waitUntilIdle()
{
    std::unique_lock lock (mutex);
    changed.wait (lock, [this] { return waiting.empty() && ! running; });
}

void FileWorker::end()
{
    std::deque<Task> dropped;
    std::unique_lock lock (mutex);

    // One end at a time: a second caller waits for the first one's end and then has its own.
    changed.wait (lock, [this] { return ! endBegan.has_value(); });
    endBegan = Deadline::in (0, clock).at;

    for (auto task = waiting.begin(); task != waiting.end();)
    {
        if (task->work == Work::droppable)
        {
            dropped.push_back (std::move (*task));
            task = waiting.erase (task);
        }
        else
        {
            ++task;
        }
    }

    // What the dropped tasks hold goes before the wait, and not under the lock.
    lock.unlock();
    dropped.clear();
    lock.lock();

    changed.wait (lock, [this] { return waiting.empty() && ! running; });
    endBegan.reset();
    lock.unlock();
    changed.notify_all();
}

Deadline FileWorker::lockDeadline (int limitMs) const
{
    auto deadline = Deadline::in (limitMs, clock);
    const std::lock_guard lock (mutex);

    if (endBegan.has_value())
        deadline.at = std::min (deadline.at, *endBegan + std::chrono::milliseconds (std::max (limitMs, 0)));

    return deadline;
}

uint64_t FileWorker::tasksRun() const
{
    const std::lock_guard lock (mutex);
    return finished;
}

void FileWorker::loop()
{
    ::pthread_setname_np (::pthread_self(), "PLINKTON files");
    std::unique_lock lock (mutex);

    for (;;)
    {
        changed.wait (lock, [this] { return stopping || ! waiting.empty(); });

        // Stopping still runs what is waiting: a save handed over must not be lost.
        if (waiting.empty())
            return;

        auto task = std::move (waiting.front());
        waiting.pop_front();
        running = true;
        lock.unlock();

        task.run();
        task = {}; // what the task held goes here, not under the lock

        lock.lock();
        running = false;
        ++finished;
        changed.notify_all();
    }
}
} // namespace plinkton::storage
