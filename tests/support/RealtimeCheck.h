#pragma once

#include <cstdint>

namespace plinkton::test
{
// Counts what the calling thread does that real-time code must not: heap allocations and frees
// (every form of operator new and delete, and the C allocation functions) and lock or wait calls
// (pthread mutexes, read-write locks, condition variables and semaphores). Counting covers only the
// thread that created the object, only while the object lives, and nests.
//
// Under the sanitizers, whose runtimes own the C allocation functions, only operator new and delete
// are counted; under ThreadSanitizer the lock calls are not counted either.
class RealtimeCheck
{
public:
    RealtimeCheck() noexcept;
    ~RealtimeCheck();

    RealtimeCheck (const RealtimeCheck&) = delete;
    RealtimeCheck& operator= (const RealtimeCheck&) = delete;

    int64_t allocations() const noexcept;
    int64_t locks() const noexcept;

    // Whether this build counts the C allocation functions and lock calls at all.
    static bool countsCAllocations() noexcept;
    static bool countsLocks() noexcept;

private:
    int64_t allocationsAtStart;
    int64_t locksAtStart;
};
} // namespace plinkton::test
