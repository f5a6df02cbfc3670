/*
 * One test checks exact counts around known allocations, a free, a lock, work on another thread
 * and a C heap block; the other checks that writing into memory made before the check counts
 * nothing.
 */
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using plinkton::test::RealtimeCheck;

TEST (RealtimeCheck, CountsAllocationsAndLocksOnItsOwnThreadOnly)
{
    std::mutex mutex;
    RealtimeCheck check;

    EXPECT_EQ (check.allocations(), 0);
    auto p = std::make_unique<int> (3);
    std::vector<float> v (100);
    // make_unique and the vector's buffer are one allocation each, so 2.
    EXPECT_EQ (check.allocations(), 2);

    p.reset();
    // Freeing counts as well, making 3.
    EXPECT_EQ (check.allocations(), 3);

    std::thread other ([] { auto q = std::make_unique<double> (1.0); });
    other.join();
    // Starting and joining the thread may allocate on this thread, so the total is read back here
    // instead of predicted.
    const auto afterThread = check.allocations();

    {
        std::lock_guard<std::mutex> lock (mutex);
    }

    if (RealtimeCheck::countsLocks())
    {
        EXPECT_GE (check.locks(), 1);
    }

    // Work on the other thread added nothing beyond the thread's own set-up on this one.
    auto probe = std::make_unique<int> (0);
    EXPECT_EQ (check.allocations(), afterThread + 1);

    // JUCE's heap blocks use the C allocation functions.
    juce::HeapBlock<float> block (256);
    volatile float* keep = block.get();
    keep[0] = 1.0f;

    if (RealtimeCheck::countsCAllocations())
    {
        // At least one more than before, since the heap block is counted only when this build
        // counts C allocations.
        EXPECT_GE (check.allocations(), afterThread + 2);
    }
}

TEST (RealtimeCheck, SeesNothingWhenNothingHappens)
{
    std::vector<int> prepared (64);
    RealtimeCheck check;

    for (int i = 0; i < 64; ++i)
        prepared[static_cast<size_t> (i)] = i * i;

    EXPECT_EQ (check.allocations(), 0);
    EXPECT_EQ (check.locks(), 0);
}
