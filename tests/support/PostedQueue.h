#pragma once

// A stand-in for the message queue: pool threads post functions into it, and the test's thread
// runs them when it chooses, so a test decides exactly when each continuation arrives.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace plinkton::test
{
class PostedQueue
{
public:
    // Adds to this queue; the queue must outlive every thread that posts.
    std::function<void (std::function<void()>)> poster()
    {
        return [this] (std::function<void()> f)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            queue.push_back (std::move (f));
            arrived.notify_all();
        };
    }

    size_t size()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return queue.size();
    }

    // Runs what has been posted so far, in order, on the calling thread; answers how many ran.
    int runPending()
    {
        std::deque<std::function<void()>> taken;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            taken.swap (queue);
        }

        for (auto& f : taken)
            f();

        return static_cast<int> (taken.size());
    }

    // Waits until at least `count` functions are queued, or the time-out passes; answers whether
    // they are there.
    bool waitFor (size_t count, int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return arrived.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return queue.size() >= count; });
    }

    // Drops what is queued without running it.
    void discard()
    {
        std::deque<std::function<void()>> taken;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            taken.swap (queue);
        }
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> queue;
};
} // namespace plinkton::test
