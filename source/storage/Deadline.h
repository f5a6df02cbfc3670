#pragma once

#include <chrono>
#include <functional>

namespace plinkton::storage
{
// The moment a wait must end, by a clock: the steady clock, or one that a test puts in its place
// (the file worker hands its own to the waits of its tasks).
struct Deadline
{
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    std::chrono::steady_clock::time_point at;
    Clock clock; // empty: std::chrono::steady_clock::now

    // `ms` (at least 0) from now by `clock`.
    static Deadline in (int ms, Clock clock = {})
    {
        Deadline deadline { {}, std::move (clock) };
        deadline.at = deadline.now() + std::chrono::milliseconds (ms > 0 ? ms : 0);
        return deadline;
    }

    std::chrono::steady_clock::time_point now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
    bool hasPassed() const { return now() >= at; }
};
} // namespace plinkton::storage
