// The world-build coordinator with a real pool: builds held on their threads so that the test
// decides what finishes when, continuations that arrive when the test runs them, the memory of
// remembered descriptors and the per-world signature rings, and shut-down with builds in flight.

#include "support/HeldBuilds.h"
#include "support/PostedQueue.h"
#include "support/TestArrangements.h"
#include "support/TestEnvironment.h"
#include "world/level/WorldRng.h"
#include "world/service/VisualWorldCoordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>

using namespace plinkton;
using namespace plinkton::world;
using plinkton::test::HeldBuilds;
using plinkton::test::PostedQueue;

namespace
{
WorldDescriptor descriptorFor (uint64_t loopKey, int worldId = 3)
{
    WorldDescriptor d;
    d.printHash = loopKey * 0x1F3Dull;
    d.loopKey = loopKey;
    d.worldId = worldId;
    d.worldIdCheck = worldId;
    d.seedA = loopKey * golden;
    d.seedB = loopKey + 11;
    return d;
}

// A coordinator over synthetic kits whose continuations wait in the test's queue. Declared in
// this order so that the coordinator goes (and waits for its pool) before the builds and the queue.
struct CoordinatorFixture : ::testing::Test
{
    explicit CoordinatorFixture (bool hold = true) : builds (hold) {}

    // Runs continuations until `count` have come in all.
    void runContinuations (size_t count)
    {
        ASSERT_TRUE (queue.waitFor (count));
        queue.runPending();
    }

    // Requests a build of `d` and lets it finish and publish.
    void buildAndPublish (const WorldDescriptor& d, bool recordSignature)
    {
        coordinator.requestBuild (d, arrangement, 0.5f, recordSignature);
        builds.release (d.loopKey);
        runContinuations (1);
    }

    PostedQueue queue;
    HeldBuilds builds;
    WorldAssetCache assets { WorldAssetCache::Loader {}, queue.poster() };
    VisualWorldCoordinator coordinator { assets, queue.poster(), builds.steps() };
    ChipArrangement arrangement = plinkton::test::seededArrangement (5);

    ~CoordinatorFixture() override { builds.releaseAll(); }
};
} // namespace

TEST (VisualWorldCoordinatorHash, KnownAnswerAndWhatTheHashSees)
{
    EXPECT_EQ (VisualWorldCoordinator::arrangementHash (ChipArrangement {}), 0xCA94E16366D9ADE9ull);

    const auto base = plinkton::test::seededArrangement (3, plinkton::test::ArrangementShape::sparse, 8);
    const auto h = VisualWorldCoordinator::arrangementHash (base);
    EXPECT_EQ (VisualWorldCoordinator::arrangementHash (plinkton::test::seededArrangement (3, plinkton::test::ArrangementShape::sparse, 8)), h);

    struct Case
    {
        const char* name;
        std::function<void (ChipArrangement&)> change;
    };

    const std::vector<Case> cases {
        { "bars", [] (ChipArrangement& a) { a.bars = 16; } },
        { "start", [] (ChipArrangement& a) { a.lanes[0][0].start += 1; } },
        { "length", [] (ChipArrangement& a) { a.lanes[0][0].length += 1; } },
        { "pitch", [] (ChipArrangement& a) { a.lanes[0][0].pitch += 1; } },
        { "velocity", [] (ChipArrangement& a) { a.lanes[0][0].velocity ^= 1; } },
        { "note moved to another lane", [] (ChipArrangement& a) { a.lanes[1].insert (a.lanes[1].begin(), a.lanes[0].front()); a.lanes[0].erase (a.lanes[0].begin()); } },
        { "notes swapped", [] (ChipArrangement& a) { std::swap (a.lanes[0][0], a.lanes[0][1]); } },
        { "drum lane dropped", [] (ChipArrangement& a) { a.lanes[3].clear(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto changed = base;
        ASSERT_GE (changed.lanes[0].size(), 2u);
        ASSERT_FALSE (changed.lanes[3].empty());
        c.change (changed);
        EXPECT_NE (VisualWorldCoordinator::arrangementHash (changed), h);
    }
}

TEST_F (CoordinatorFixture, OfTwoQuickRequestsOnlyTheSecondIsPublished)
{
    const auto first = descriptorFor (1), second = descriptorFor (2);
    coordinator.requestBuild (first, arrangement, 0.5f, true);
    ASSERT_TRUE (builds.waitForStarted (1));
    coordinator.requestBuild (second, arrangement, 0.5f, true);
    EXPECT_TRUE (coordinator.isBusy());
    EXPECT_EQ (coordinator.getCurrentDescriptor(), second);

    // The first finishes first: dropped, and the coordinator still waits for the second.
    builds.release (1);
    runContinuations (1);
    EXPECT_TRUE (coordinator.isBusy());
    EXPECT_EQ (coordinator.getCurrentWorld(), nullptr);
    EXPECT_FALSE (coordinator.findDescriptor (1).has_value());

    builds.release (2);
    runContinuations (1);
    EXPECT_FALSE (coordinator.isBusy());
    ASSERT_NE (coordinator.getCurrentWorld(), nullptr);
    EXPECT_EQ (coordinator.getCurrentWorld()->descriptor.loopKey, 2u);
    EXPECT_EQ (coordinator.getCurrentWorldId(), 3);

    // The published world fills the descriptor, which is remembered; its signature enters the ring.
    const auto signature = HeldBuilds::signatureOf (second);
    EXPECT_EQ (coordinator.getCurrentDescriptor().signature, signature);
    EXPECT_EQ (coordinator.getCurrentDescriptor().skyVariant, HeldBuilds::skyOfEveryWorld);
    ASSERT_TRUE (coordinator.findDescriptor (2).has_value());
    EXPECT_EQ (*coordinator.findDescriptor (2), coordinator.getCurrentDescriptor());
    EXPECT_EQ (coordinator.getRing (3).count, 1);
    EXPECT_EQ (coordinator.getRing (3).slots[0], signature);
    EXPECT_EQ (builds.startedCount(), 2);
}

TEST_F (CoordinatorFixture, ClearWorldDropsAResultInFlight)
{
    buildAndPublish (descriptorFor (1), true);
    ASSERT_NE (coordinator.getCurrentWorld(), nullptr);

    coordinator.requestBuild (descriptorFor (2), arrangement, 0.5f, true);
    ASSERT_TRUE (builds.waitForStarted (2));
    coordinator.clearWorld();

    EXPECT_FALSE (coordinator.isBusy());
    EXPECT_EQ (coordinator.getCurrentWorld(), nullptr);
    EXPECT_EQ (coordinator.getCurrentDescriptor(), WorldDescriptor {});
    EXPECT_EQ (coordinator.getCurrentArrangementHash(), 0u);
    EXPECT_EQ (coordinator.getCurrentWorldId(), 0);

    builds.release (2);
    runContinuations (1);
    EXPECT_EQ (coordinator.getCurrentWorld(), nullptr);
    EXPECT_FALSE (coordinator.findDescriptor (2).has_value());
    EXPECT_EQ (coordinator.getRing (3).count, 1);
}

TEST_F (CoordinatorFixture, ARefusedBuildPublishesNoWorldAndLeavesTheMemoryAlone)
{
    buildAndPublish (descriptorFor (1), true);
    const auto ring = coordinator.getRing (3);
    const auto order = coordinator.getDescriptorOrder();

    const auto refused = descriptorFor (HeldBuilds::refusedKey);
    buildAndPublish (refused, true);

    EXPECT_FALSE (coordinator.isBusy());
    EXPECT_EQ (coordinator.getCurrentWorld(), nullptr);
    EXPECT_EQ (coordinator.getCurrentDescriptor(), refused); // as requested, nothing filled in
    EXPECT_EQ (coordinator.getRing (3), ring);
    EXPECT_EQ (coordinator.getDescriptorOrder(), order);
}

TEST_F (CoordinatorFixture, ARebuildWithoutRecordingRemembersButLeavesTheRing)
{
    auto d = descriptorFor (4, 20);
    buildAndPublish (d, false);

    ASSERT_NE (coordinator.getCurrentWorld(), nullptr);
    ASSERT_TRUE (coordinator.findDescriptor (4).has_value());
    EXPECT_EQ (coordinator.findDescriptor (4)->signature, HeldBuilds::signatureOf (d));
    EXPECT_EQ (coordinator.getRing (20), VisualWorldCoordinator::SignatureRing {});
    EXPECT_EQ (coordinator.getCurrentArrangementHash(), VisualWorldCoordinator::arrangementHash (arrangement));
}

TEST_F (CoordinatorFixture, RingsKeepTheSixteenNewestAndPassTheirFilledSlotsInSlotOrder)
{
    std::vector<uint64_t> signatures;

    for (uint64_t key = 1; key <= 17; ++key)
    {
        const auto d = descriptorFor (key, 9);
        buildAndPublish (d, true);
        signatures.push_back (HeldBuilds::signatureOf (d));

        const auto& ring = coordinator.getRing (9);
        EXPECT_EQ (ring.count, std::min<int> (static_cast<int> (key), 16));
        EXPECT_EQ (ring.index, key % 16);
    }

    // The 17th overwrote slot 0; the others hold builds 2..16 in their slots.
    const auto& ring = coordinator.getRing (9);
    EXPECT_EQ (ring.slots[0], signatures[16]);

    for (size_t slot = 1; slot < 16; ++slot)
        EXPECT_EQ (ring.slots[slot], signatures[slot]);

    // What each build was told to avoid: the filled slots of its world's ring, in slot order.
    const auto options = builds.buildOptions();
    ASSERT_EQ (options.size(), 17u);
    EXPECT_TRUE (options[0].recentSignatures.empty());
    EXPECT_EQ (options[3].recentSignatures, std::vector<uint64_t> (signatures.begin(), signatures.begin() + 3));
    EXPECT_EQ (options[16].recentSignatures, std::vector<uint64_t> (signatures.begin(), signatures.begin() + 16));

    for (const auto& o : options)
    {
        EXPECT_EQ (o.attempts, 8);
        EXPECT_TRUE (o.recordSignature);
    }

    // Another world's ring is its own.
    EXPECT_EQ (coordinator.getRing (8).count, 0);
}

TEST_F (CoordinatorFixture, TheMemoryKeepsSixtyFourKeysInTheOrderOfTheirFirstInsertion)
{
    struct Case
    {
        const char* name;
        std::vector<uint64_t> keys;       // remembered in this order, each with worldId 1 + key % 20
        std::vector<uint64_t> order;      // the order afterwards (first and last few are checked)
        uint64_t droppedKey;              // a key that is gone afterwards (0: none)
    };

    std::vector<uint64_t> sixtyFive;

    for (uint64_t k = 1; k <= 65; ++k)
        sixtyFive.push_back (k);

    const std::vector<Case> cases {
        { "same key twice keeps its first place", { 5, 6, 5 }, { 5, 6 }, 0 },
        { "sixty-four distinct keys", std::vector<uint64_t> (sixtyFive.begin(), sixtyFive.end() - 1), {}, 0 },
        { "the 65th drops the oldest", sixtyFive, {}, 1 },
        { "a key renewed before the 65th still goes first", [&] { auto k = sixtyFive; k.insert (k.begin() + 10, 1); return k; }(), {}, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VisualWorldCoordinator fresh (assets, queue.poster(), builds.steps());
        std::map<uint64_t, uint64_t> latest; // the signature each key was last remembered with
        uint64_t serial = 0;

        for (const auto key : c.keys)
        {
            auto d = descriptorFor (key, static_cast<int> (1 + key % 20));
            d.signature = ++serial;
            latest[key] = serial;
            fresh.rememberDescriptor (d);
        }

        const auto& order = fresh.getDescriptorOrder();
        EXPECT_EQ (order.size(), std::min<size_t> (latest.size(), 64));

        if (! c.order.empty())
        {
            EXPECT_EQ (std::vector<uint64_t> (order.begin(), order.end()), c.order);
        }

        if (c.droppedKey != 0)
        {
            EXPECT_FALSE (fresh.findDescriptor (c.droppedKey).has_value());
            EXPECT_EQ (order.front(), c.droppedKey + 1);
            EXPECT_EQ (order.back(), 65u);
        }

        for (const auto key : order)
        {
            const auto found = fresh.findDescriptor (key);
            ASSERT_TRUE (found.has_value());
            EXPECT_EQ (found->loopKey, key);
            EXPECT_EQ (found->signature, latest[key]);
        }
    }
}

// The real planner and builder on a synthetic kit, through the real pool and a real message loop.
TEST (VisualWorldCoordinator, BuildsARealWorldInTheBackground)
{
    WorldAssetCache assets { WorldAssetCache::Loader {} };
    VisualWorldCoordinator coordinator (assets);
    const auto arrangement = plinkton::test::seededArrangement (8);

    coordinator.requestBuild (descriptorFor (12, 6), arrangement, 0.7f, true);
    EXPECT_TRUE (coordinator.isBusy());
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return ! coordinator.isBusy(); }, 60000));

    const auto world = coordinator.getCurrentWorld();
    ASSERT_NE (world, nullptr);
    EXPECT_EQ (world->worldId, 6);
    EXPECT_NE (world->signature, 0u);
    EXPECT_EQ (coordinator.findDescriptor (12)->signature, world->signature);
    EXPECT_EQ (coordinator.getRing (6).slots[0], world->signature);
    EXPECT_TRUE (assets.getAtlas (6).isValid()); // prefetched with the request
}

// A continuation that arrives after its coordinator has gone does nothing, and the coordinator
// waits for a running build as long as it takes.
TEST (VisualWorldCoordinator, GoesCleanlyWithBuildsRunningAndResultsOnTheirWay)
{
    PostedQueue queue;
    HeldBuilds builds (true);
    WorldAssetCache assets { WorldAssetCache::Loader {}, queue.poster() };
    const auto arrangement = plinkton::test::seededArrangement (2);
    std::optional<VisualWorldCoordinator> coordinator;
    coordinator.emplace (assets, queue.poster(), builds.steps());

    coordinator->requestBuild (descriptorFor (1), arrangement, 0.5f, true);
    ASSERT_TRUE (builds.waitForStarted (1));
    builds.release (1);
    ASSERT_TRUE (queue.waitFor (1)); // a result on its way

    coordinator->requestBuild (descriptorFor (2), arrangement, 0.5f, true);
    ASSERT_TRUE (builds.waitForStarted (2)); // one build running and held

    for (uint64_t key = 100; key < 120; ++key)
        coordinator->requestBuild (descriptorFor (key), arrangement, 0.5f, true);

    // The held build is let go from another thread a while later (however long that turns out to
    // be): the coordinator goes only after that.
    std::atomic<bool> released { false };
    std::thread release ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        released = true;
        builds.releaseAll();
    });

    coordinator.reset();
    EXPECT_TRUE (released); // it waited for the held build
    release.join();

    EXPECT_GE (queue.size(), 1u);
    queue.runPending();
}
