#include "storage/FileWorker.h"

#include <algorithm>

#include <pthread.h>

namespace plinkton::storage
{
FileWorker::~FileWorker()
{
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

void FileWorker::submit (std::function<void()> task, const std::string& key)
{
    {
        const std::lock_guard lock (mutex);

        const auto same = key.empty() ? waiting.end()
                                      : std::find_if (waiting.begin(), waiting.end(), [&] (const Task& t) { return t.key == key; });

        if (same != waiting.end())
            same->run = std::move (task);
        else
            waiting.push_back ({ key, std::move (task) });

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
