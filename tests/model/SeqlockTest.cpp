// The sequence counter that carries the transport snapshot to the world view and the player's
// controls to the audio thread, over both records.

#include "model/PlayerControls.h"
#include "model/TransportSnapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plinkton;

namespace plinkton
{
template <typename Record>
struct SeqlockProbe
{
    static void holdOdd (Seqlock<Record>& lock) { lock.counter.store (lock.counter.load() | 1u); }
};
} // namespace plinkton

namespace
{
// Records whose every word derives from k, so that a torn copy shows, and the k a record was made
// from.
template <typename Record>
struct Patterns;

template <>
struct Patterns<TransportSnapshot>
{
    static TransportSnapshot make (uint64_t k)
    {
        TransportSnapshot s;
        s.serialWord = k;
        s.stateWord = k * 3;
        s.positionQuarters = static_cast<double> (k) * 0.5;
        s.loopQuarters = static_cast<double> (k) + 1.0;
        s.sampleRate = static_cast<double> (k) * 2.0;
        s.samplePosition = -static_cast<int64_t> (k);
        s.publishTime = ~k;
        s.blockCount = k;
        return s;
    }

    static uint64_t tag (const TransportSnapshot& s) { return s.blockCount; }
};

template <>
struct Patterns<PlayerControls>
{
    static PlayerControls make (uint64_t k)
    {
        const auto i = static_cast<int32_t> (k & 0x3fffffff);
        const auto f = static_cast<float> (k & 0xffffff);
        PlayerControls c;
        c.console = i;
        c.echo = f;

        for (auto& row : c.sound)
            row.fill (i + 1);

        for (auto& mix : c.mixes)
            mix = ChannelMix { f + 1.0f, (k & 1) != 0, (k & 2) != 0, f + 2.0f, f + 3.0f, f + 4.0f, i + 2 };

        c.masterFilter = f + 5.0f;
        c.masterGain = f + 6.0f;
        c.halfTime = (k & 1) != 0;
        return c;
    }

    static uint64_t tag (const PlayerControls& c) { return static_cast<uint64_t> (c.console); }
};

template <typename Record>
class SeqlockTest : public testing::Test
{
};

using Records = testing::Types<TransportSnapshot, PlayerControls>;
TYPED_TEST_SUITE (SeqlockTest, Records);
} // namespace

TYPED_TEST (SeqlockTest, ReadsNothingBeforeTheFirstPublicationOrWhileAWriteRuns)
{
    using P = Patterns<TypeParam>;
    Seqlock<TypeParam> lock;
    auto out = P::make (99);

    EXPECT_FALSE (lock.read (out));
    EXPECT_EQ (out, P::make (99));

    lock.publish (P::make (5));
    EXPECT_EQ (lock.sequence(), 2u);
    ASSERT_TRUE (lock.read (out));
    EXPECT_EQ (out, P::make (5));

    // A writer that never finishes: the reader gives up and leaves `out` alone.
    SeqlockProbe<TypeParam>::holdOdd (lock);
    out = P::make (99);
    EXPECT_FALSE (lock.read (out));
    EXPECT_EQ (out, P::make (99));
}

// One writer publishing as fast as it can, readers copying all the while: every copy a reader
// accepts is one whole record, and the copies only move forward.
TYPED_TEST (SeqlockTest, ReadersNeverSeeATornRecord)
{
    using P = Patterns<TypeParam>;
    Seqlock<TypeParam> lock;
    std::atomic<bool> stop { false };
    std::atomic<uint64_t> written { 0 };

    std::thread writer ([&]
    {
        for (uint64_t k = 1; ! stop.load (std::memory_order_relaxed); ++k)
        {
            lock.publish (P::make (k));
            written.store (k, std::memory_order_relaxed);

            if (k % 64 == 0)
                std::this_thread::yield();
        }
    });

    // Each reader goes on until it has accepted plenty of copies and the writer has published
    // plenty, however the threads are scheduled: a writer held up in the middle of a publication
    // only makes the readers wait.
    auto readAll = [&] (int& accepted, int& torn)
    {
        uint64_t last = 0;

        while (accepted < 20000 || written.load (std::memory_order_relaxed) < 100000)
        {
            TypeParam record;

            if (! lock.read (record))
            {
                std::this_thread::yield();
                continue;
            }

            ++accepted;
            const auto k = P::tag (record);
            torn += record == P::make (k) && k >= last ? 0 : 1;
            last = k;
        }
    };

    int accepted[2] {}, torn[2] {};
    std::thread otherReader ([&] { readAll (accepted[1], torn[1]); });
    readAll (accepted[0], torn[0]);
    otherReader.join();
    stop = true;
    writer.join();

    EXPECT_EQ (torn[0] + torn[1], 0);
}
