#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace plinkton
{
// Carries a plain record from one writing thread to any number of readers under a sequence
// counter, as 64-bit words: a reader copies only a set of words that no write overlapped, so it gets
// one whole publication, never a mix of two.
//
// Threads: `publish` on one thread at a time (the writer); `read` and `sequence` on any thread.
// Nothing locks, allocates or waits: the writer never waits, and a reader that meets a write in
// progress tries again, at most maxReadAttempts times.
template <typename Record>
class Seqlock
{
public:
    static_assert (std::is_trivially_copyable_v<Record>, "a record travels as its bytes");

    static constexpr int maxReadAttempts = 64;
    static constexpr size_t numWords = (sizeof (Record) + sizeof (uint64_t) - 1) / sizeof (uint64_t);

    // Writer only: odd counter, the words, even counter.
    void publish (const Record& record) noexcept
    {
        std::array<uint64_t, numWords> values {};
        std::memcpy (values.data(), &record, sizeof (Record));

        // Every store is a release, so a reader that sees any word of this write also sees the odd
        // counter before it, and one that sees the final even counter sees all the words.
        const uint64_t c = counter.load (std::memory_order_relaxed);
        counter.store (c + 1, std::memory_order_release);

        for (size_t i = 0; i < numWords; ++i)
            words[i].store (values[i], std::memory_order_release);

        counter.store (c + 2, std::memory_order_release);
    }

    // Any thread: true with `out` filled with the newest whole record; false with `out` untouched
    // before the first publication or when every one of maxReadAttempts attempts met a write in
    // progress.
    bool read (Record& out) const noexcept
    {
        for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
        {
            const uint64_t before = counter.load (std::memory_order_acquire);

            if (before == 0)
                return false;

            if ((before & 1u) != 0)
                continue;

            std::array<uint64_t, numWords> copy {};

            for (size_t i = 0; i < numWords; ++i)
                copy[i] = words[i].load (std::memory_order_acquire);

            if (counter.load (std::memory_order_acquire) == before)
            {
                std::memcpy (static_cast<void*> (&out), copy.data(), sizeof (Record));
                return true;
            }
        }

        return false;
    }

    // The counter: 0 before the first publication, odd while a write runs.
    uint64_t sequence() const noexcept { return counter.load (std::memory_order_acquire); }

private:
    std::atomic<uint64_t> counter { 0 };
    std::array<std::atomic<uint64_t>, numWords> words {};

    template <typename>
    friend struct SeqlockProbe; // lets a test hold the counter odd
};
} // namespace plinkton
