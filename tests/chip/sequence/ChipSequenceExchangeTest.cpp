/*
 * Checks ChipSequenceExchange, a three-slot handoff in which publish copies a ChipArrangement into
 * a slot and acquire hands the reader the newest published slot, or nullptr before any
 * publication. The writer, middle and reader slot indexes must stay a permutation of 0, 1 and 2
 * after every call. The serial counts publications from 1, loopTicks is bars times 3840, and each
 * lane's count is capped at 1024 notes. A two-thread stress test stamps every publication with its
 * number, so a torn or overwritten slot fails the content check.
 */
#include "chip/sequence/ChipSequenceExchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using namespace plinkton;
using generation::Note;

namespace
{
// True when the three indexes are distinct and each lies in 0..2, so no two roles share a slot.
bool isPermutation (const ChipSequenceExchange& exchange)
{
    const std::set<int> indexes { exchange.writerSlot(), exchange.middleSlot(), exchange.readerSlot() };
    return indexes == std::set<int> { 0, 1, 2 };
}

ChipArrangement arrangementWithLeadPitch (int pitch, int bars)
{
    ChipArrangement a;
    a.bars = bars;
    // One lead note at tick 0, 480 ticks long, velocity 100; the other lanes stay empty.
    a.lanes[0] = { { 0, 480, static_cast<uint8_t> (pitch), 100 } };
    return a;
}
} // namespace

TEST (ChipSequenceExchange, NothingBeforeTheFirstPublication)
{
    ChipSequenceExchange exchange;
    EXPECT_EQ (exchange.acquire(), nullptr);
    EXPECT_EQ (exchange.acquire(), nullptr);
    EXPECT_TRUE (isPermutation (exchange));

    exchange.publish (ChipArrangement());
    const auto* slot = exchange.acquire();
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->serial, 1u);
    // A default arrangement is expected to give 30720 ticks, eight bars of 3840.
    EXPECT_EQ (slot->loopTicks, 30720);
    EXPECT_EQ (slot->counts, (std::array<int32_t, 4> { 0, 0, 0, 0 }));
}

TEST (ChipSequenceExchange, CopiesLanesUpToTheSlotSize)
{
    ChipArrangement a;
    a.bars = 4;

    // 1500 notes in lane 1 is more than the 1024 a slot keeps; pitch and velocity vary with i, so
    // a wrong copy order shows.
    for (int i = 0; i < 1500; ++i)
        a.lanes[1].push_back ({ i * 10, 5, static_cast<uint8_t> (i % 128), static_cast<uint8_t> (1 + i % 127) });

    a.lanes[3] = { { 0, 180, 36, 112 }, { 960, 180, 38, 110 } };

    ChipSequenceExchange exchange;
    exchange.publish (a);
    a.lanes[3][0].pitch = 42; // the slot holds a copy

    const auto* slot = exchange.acquire();
    ASSERT_NE (slot, nullptr);
    // Four bars: 4 × 3840 = 15360 ticks.
    EXPECT_EQ (slot->loopTicks, 15360);
    // Lane 1 is cut to its first 1024 notes; lanes 0 and 2 are empty.
    EXPECT_EQ (slot->counts, (std::array<int32_t, 4> { 0, 1024, 0, 2 }));
    EXPECT_TRUE (std::equal (a.lanes[1].begin(), a.lanes[1].begin() + 1024, slot->lanes[1].begin()));
    EXPECT_EQ (slot->lanes[3][0], (Note { 0, 180, 36, 112 }));
    EXPECT_EQ (slot->lanes[3][1], (Note { 960, 180, 38, 110 }));
}

TEST (ChipSequenceExchange, TheReaderGetsTheNewestPublication)
{
    ChipSequenceExchange exchange;

    // Three publications with no acquire between them; the last one, 3 bars and pitch 63, must
    // win.
    for (int i = 1; i <= 3; ++i)
    {
        exchange.publish (arrangementWithLeadPitch (60 + i, i));
        EXPECT_TRUE (isPermutation (exchange));
    }

    const auto* slot = exchange.acquire();
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->serial, 3u);
    EXPECT_EQ (slot->loopTicks, 3 * 3840);
    EXPECT_EQ (slot->lanes[0][0].pitch, 63);

    // Without a new publication the reader keeps its slot.
    EXPECT_EQ (exchange.acquire(), slot);
    EXPECT_EQ (slot->serial, 3u);

    // A publication after the reader took one: the next acquisition moves on.
    exchange.publish (arrangementWithLeadPitch (70, 2));
    EXPECT_EQ (slot->serial, 3u); // the reader's slot is untouched until it acquires again
    const auto* next = exchange.acquire();
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (next->serial, 4u);
    EXPECT_EQ (next->lanes[0][0].pitch, 70);
    EXPECT_TRUE (isPermutation (exchange));
}

namespace
{
// Publication k of the stress test: every note and count says k, so a slot mixed from two
// publications, or changed while the reader holds it, shows.
int laneSize (uint32_t k, size_t lane)
{
    // Sizes run 0..1100, so some pass the 1024 cap: k = 39 on lane 0 gives 39 × 3 × 37 = 4329, and
    // 4329 % 1101 = 1026, which the slot cuts to 1024.
    return static_cast<int> ((k * (lane + 3) * 37) % 1101);
}

void fillStamped (ChipArrangement& a, uint32_t k)
{
    // Bars cycle through 1..64, so loopTicks also depends on k.
    a.bars = 1 + static_cast<int> (k % 64);

    for (size_t lane = 0; lane < a.lanes.size(); ++lane)
    {
        a.lanes[lane].resize (static_cast<size_t> (laneSize (k, lane)));

        for (size_t j = 0; j < a.lanes[lane].size(); ++j)
            a.lanes[lane][j] = { static_cast<int32_t> (k), static_cast<int32_t> (lane + 1),
                                 static_cast<uint8_t> ((j + k) % 128), static_cast<uint8_t> (1 + k % 127) };
    }
}

// Rebuilds from the slot's own serial what publication k must hold (length, counts capped at 1024,
// every note) and reports any mismatch.
bool isWhole (const ChipSlot& slot)
{
    const uint32_t k = slot.serial;

    if (slot.loopTicks != (1 + static_cast<int> (k % 64)) * 3840)
        return false;

    for (size_t lane = 0; lane < slot.lanes.size(); ++lane)
    {
        if (slot.counts[lane] != std::min (laneSize (k, lane), 1024))
            return false;

        for (size_t j = 0; j < static_cast<size_t> (slot.counts[lane]); ++j)
        {
            const Note expected { static_cast<int32_t> (k), static_cast<int32_t> (lane + 1),
                                  static_cast<uint8_t> ((j + k) % 128), static_cast<uint8_t> (1 + k % 127) };

            if (slot.lanes[lane][j] != expected)
                return false;
        }
    }

    return true;
}
} // namespace

// Run under ThreadSanitizer too: it also reports any slot that both sides touch.
TEST (ChipSequenceExchange, ReaderSeesWholeNewestSlotsWhileTheWriterRuns)
{
    ChipSequenceExchange exchange;
    std::atomic<bool> writerDone { false };
    std::atomic<int> writerProblems { 0 };
    std::atomic<uint32_t> publications { 0 };
    std::atomic<size_t> distinctSeen { 0 };

    std::thread writer ([&]
    {
        ChipArrangement a;

        // At least 6000, and on until the reader has taken a good number of them, however the
        // threads are scheduled (and however many that takes).
        for (uint32_t k = 1; k <= 6000 || distinctSeen < 100; ++k)
        {
            fillStamped (a, k);
            exchange.publish (a);

            // Right after publishing, the writer's slot must never be the one waiting in the
            // middle.
            const int mine = exchange.writerSlot();

            if (mine < 0 || mine > 2 || mine == exchange.middleSlot())
                ++writerProblems;

            // Stored after publish, so once the writer is joined this is the serial of the last
            // publication.
            publications = k;
        }

        writerDone = true;
    });

    int acquisitions = 0, brokenSlots = 0, serialsBack = 0, sharedSlots = 0;
    std::set<uint32_t> seen;
    uint32_t last = 0;

    auto readOnce = [&]
    {
        const auto* slot = exchange.acquire();
        ++acquisitions;

        // Once the reader has had a slot, a nullptr means it lost what it had seen, so it counts
        // as going back.
        if (slot == nullptr)
        {
            serialsBack += last != 0 ? 1 : 0;
            return;
        }

        serialsBack += slot->serial < last ? 1 : 0;
        brokenSlots += isWhole (*slot) ? 0 : 1;
        // The slot just acquired must not also be the middle slot.
        sharedSlots += exchange.readerSlot() == exchange.middleSlot() ? 1 : 0;
        last = slot->serial;
        seen.insert (last);
        distinctSeen = seen.size();
    };

    while (! writerDone)
        readOnce();

    writer.join();
    // One more acquisition after the join must see the final publication, which the last-serial
    // check relies on.
    readOnce();

    EXPECT_EQ (writerProblems.load(), 0);
    EXPECT_EQ (brokenSlots, 0);
    EXPECT_EQ (serialsBack, 0);
    EXPECT_EQ (sharedSlots, 0);
    EXPECT_EQ (last, publications.load());
    EXPECT_TRUE (isPermutation (exchange));
    EXPECT_GE (seen.size(), 100u) << acquisitions << " acquisitions";
}
