// The session's worlds: a new loop's world from the bag, the remembered or derived world of a loop
// selected, restored or re-arranged, clearing without a loop, and a failed generation. The session
// runs with counted draws, a scripted generator, counted world builds and a queue the test runs
// as its message loop.

#include "ProcessorFixture.h"

#include "generation/ShippedCorpus.h"
#include "generation/Similarity.h"
#include "support/HeldBuilds.h"
#include "support/PostedQueue.h"
#include "world/level/WorldRng.h"

#include <gtest/gtest.h>

#include <optional>

using namespace plinkton;
using namespace plinkton::world;
using plinkton::test::FreshUserFolders;
using plinkton::test::HeldBuilds;
using plinkton::test::PostedQueue;
using plinkton::test::testPrint;

namespace
{
// One value the session took from its surroundings: a random draw or a clock reading.
struct Draw
{
    bool clock = false;
    uint64_t value = 0;
};

// A loop of sixteen notes that follows the seed, with the engine's fingerprints; or no loop.
generation::GenerationResult scriptedLoop (const generation::GenerationRequest& request, bool ok)
{
    generation::GenerationResult result;
    result.seed = request.seed;

    if (! ok)
        return result;

    std::vector<generation::Note> notes;

    for (int32_t i = 0; i < 16; ++i)
        notes.push_back ({ i * 480, 240, static_cast<uint8_t> (48 + (request.seed >> (i % 8)) % 36), 100 });

    std::copy (notes.begin(), notes.end(), result.sequence.notes.begin());
    result.sequence.count = static_cast<int32_t> (notes.size());
    result.exactHash = generation::similarity::exactHash (notes);
    result.shapeHash = generation::similarity::shapeHash (notes);
    result.ok = true;
    return result;
}

struct SessionWorlds : ::testing::Test
{
    SessionWorlds() { session = makeSession(); }

    ~SessionWorlds() override
    {
        builds.releaseAll();
        session.reset();
    }

    std::unique_ptr<PluginSession> makeSession()
    {
        GenerationService::Environment environment;
        environment.clockTicks = [this]
        {
            draws.push_back ({ true, 0x1234500 + draws.size() });
            return draws.back().value;
        };
        environment.random32 = [this]
        {
            draws.push_back ({ false, 0x9E3779B9u * static_cast<uint32_t> (draws.size() + 1) });
            return static_cast<uint32_t> (draws.back().value);
        };
        environment.postToMessageThread = queue.poster();
        return std::make_unique<PluginSession> (*player, environment, builds.steps());
    }

    // Runs continuations until no world is being built.
    void settle()
    {
        while (session->isWorldPreparing())
        {
            ASSERT_TRUE (queue.waitFor (1));
            queue.runPending();
        }
    }

    // Makes `print` current as a restored state does, and lets its world be built.
    void restore (const generation::StoredPrint& print)
    {
        session->restorePrint (print);
        settle();
    }

    // One START with the scripted generator; the outcome.
    std::optional<bool> start (bool ok)
    {
        session->getGenerationService().attachGenerator (plinkton::test::shippedCorpus(),
                                                         [ok] (const generation::GenerationRequest& r,
                                                               const generation::SimilarityContext*,
                                                               const generation::DuplicateLedger*)
                                                         { return scriptedLoop (r, ok); });

        std::optional<bool> outcome;
        session->generateAsync ([&] (bool done) { outcome = done; });

        while (! outcome.has_value() && queue.waitFor (1))
            queue.runPending();

        return outcome;
    }

    int builtCount() { return static_cast<int> (builds.builtDescriptors().size()); }
    WorldDescriptor lastBuilt() { return builds.builtDescriptors().back(); }

    std::vector<uint8_t> worldState() const
    {
        juce::MemoryOutputStream out;
        session->getWorldCoordinator().writeState (out);
        const auto* data = static_cast<const uint8_t*> (out.getData());
        return { data, data + out.getDataSize() };
    }

    FreshUserFolders folders;
    PostedQueue queue;
    HeldBuilds builds;
    std::vector<Draw> draws;
    std::unique_ptr<ChipPlayer> player = std::make_unique<ChipPlayer>();
    std::unique_ptr<PluginSession> session;
};

uint64_t splitMix (uint64_t x) { return mix64 (x + golden); }
} // namespace

TEST_F (SessionWorlds, StartGivesANewLoopAWorldFromTheBag)
{
    // Construction seeded the bag from two draws and the clock (after the shuffle seed's draw).
    ASSERT_EQ (draws.size(), 4u);
    ASSERT_FALSE (draws[1].clock || draws[2].clock);
    ASSERT_TRUE (draws[3].clock);
    const uint64_t bagSeed = ((draws[1].value << 32) | draws[2].value) ^ draws[3].value;
    EXPECT_EQ (session->getWorldCoordinator().getSelection().bagSeed, bagSeed);

    WorldAssetCache assets { WorldAssetCache::Loader {} };
    VisualWorldCoordinator reference (assets);
    reference.reseedBag (bagSeed);

    for (uint64_t number = 1; number <= 2; ++number)
    {
        SCOPED_TRACE (number);
        const int expectedWorld = reference.pickWorld();
        ASSERT_EQ (start (true), std::optional<bool> (true));

        const auto* print = session->getCurrentPrint();
        ASSERT_NE (print, nullptr);
        ASSERT_EQ (print->printNumber, number);
        EXPECT_TRUE (session->isWorldPreparing());
        EXPECT_EQ (session->getCurrentWorldId(), expectedWorld);

        // The fresh descriptor: the last draws were a (two), the clock, b (two).
        ASSERT_GE (draws.size(), 5u);
        const auto* d5 = &draws[draws.size() - 5];
        ASSERT_TRUE (! d5[0].clock && ! d5[1].clock && d5[2].clock && ! d5[3].clock && ! d5[4].clock);
        const uint64_t a = (d5[0].value << 32) | d5[1].value, t = d5[2].value, b = (d5[3].value << 32) | d5[4].value;

        const auto remembered = session->getWorldCoordinator().findDescriptor (number);
        ASSERT_TRUE (remembered.has_value());
        EXPECT_EQ (remembered->printHash, print->exactHash);
        EXPECT_EQ (remembered->pickCount, number);
        EXPECT_EQ (remembered->arrangementVariant, 0);
        EXPECT_EQ (remembered->worldId, expectedWorld);
        EXPECT_EQ (remembered->worldIdCheck, expectedWorld);
        EXPECT_EQ (remembered->seedA, splitMix (t ^ a));
        EXPECT_EQ (remembered->seedB, splitMix (b ^ (number * golden)));
        EXPECT_EQ (session->getWorldCoordinator().getCurrentArrangementHash(),
                   VisualWorldCoordinator::arrangementHash (*session->getCurrentArrangement()));

        // Built, published, remembered with its signature, and counted in its world's ring.
        settle();
        const auto world = session->getCurrentWorld();
        ASSERT_NE (world, nullptr);
        EXPECT_EQ (session->getWorldCoordinator().findDescriptor (number)->signature, world->signature);
        const auto& ring = session->getWorldCoordinator().getRing (expectedWorld);
        EXPECT_EQ (ring.slots[static_cast<size_t> ((ring.index + 15) % 16)], world->signature);
        EXPECT_TRUE (builds.buildOptions().back().recordSignature);
    }

    EXPECT_EQ (builtCount(), 2);
}

TEST_F (SessionWorlds, PreviousAndNextShowTheRememberedWorldAndRequestNothingWhenItIsShown)
{
    restore (testPrint (1));
    const auto first = *session->getWorldCoordinator().findDescriptor (1);
    EXPECT_NE (first.signature, 0u);
    restore (testPrint (2));
    ASSERT_EQ (builtCount(), 2);
    EXPECT_FALSE (builds.buildOptions().back().recordSignature);

    ASSERT_TRUE (session->selectPreviousPrint());
    EXPECT_TRUE (session->isWorldPreparing());
    settle();
    EXPECT_EQ (builtCount(), 3);
    EXPECT_EQ (lastBuilt(), first); // the remembered one, signature and all

    // The same print and arrangement again while its world is shown: nothing to build.
    session->rearrangeAndPublish (true);
    EXPECT_FALSE (session->isWorldPreparing());
    settle();
    EXPECT_EQ (builtCount(), 3);

    // And while it is being built: nothing more either. (A second request would start a second
    // build beside the held one.)
    builds.setHolding (true);
    ASSERT_TRUE (session->selectNextPrint());
    ASSERT_TRUE (builds.waitForStarted (4));
    session->rearrangeAndPublish (true);
    builds.releaseAll();
    settle();
    EXPECT_EQ (builtCount(), 4);
    EXPECT_EQ (lastBuilt().loopKey, 2u);
}

TEST_F (SessionWorlds, ADifferentArrangementOfTheSameLoopIsANewVariantOfItsWorld)
{
    restore (testPrint (3));
    const auto base = lastBuilt();
    EXPECT_EQ (base.arrangementVariant, 0);

    struct Step
    {
        const char* name;
        std::function<void (PluginSession&)> change;
    };

    const std::vector<Step> steps {
        { "drum lane on", [] (PluginSession& s) { s.setDrums (! s.getSettings().drums); } },
        { "drum lane off again", [] (PluginSession& s) { s.setDrums (! s.getSettings().drums); } },
        { "an octave up", [] (PluginSession& s) { ASSERT_TRUE (s.shiftOctave (1)); } },
    };

    int variant = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        const int before = builtCount();
        step.change (*session);
        settle();
        ASSERT_EQ (builtCount(), before + 1);

        const auto built = lastBuilt();
        EXPECT_EQ (built.arrangementVariant, ++variant);
        EXPECT_EQ (built.worldId, base.worldId);
        EXPECT_EQ (built.seedA, base.seedA);
        EXPECT_EQ (built.seedB, base.seedB);
        EXPECT_FALSE (builds.buildOptions().back().recordSignature);
        EXPECT_EQ (session->getWorldCoordinator().findDescriptor (3)->arrangementVariant, variant);
    }
}

TEST_F (SessionWorlds, WithoutALoopTheWorldIsCleared)
{
    auto& coordinator = session->getWorldCoordinator();
    coordinator.requestBuild (PluginSession::derivedDescriptor (testPrint (4)), ChipArrangement {}, 0.5f, false);
    EXPECT_TRUE (session->isWorldPreparing());

    session->setDrums (! session->getSettings().drums);
    EXPECT_FALSE (session->isWorldPreparing());
    EXPECT_EQ (session->getCurrentWorldId(), 0);

    queue.waitFor (1);
    queue.runPending(); // the build's result is stale
    EXPECT_EQ (session->getCurrentWorld(), nullptr);
    EXPECT_EQ (session->getCurrentWorldId(), 0);
}

TEST_F (SessionWorlds, ALoopWithoutARememberedWorldAlwaysDerivesTheSameOne)
{
    const auto print = testPrint (6);
    const auto d = PluginSession::derivedDescriptor (print);
    EXPECT_EQ (d.worldId, static_cast<int> (splitMix (print.exactHash ^ 0x5EED) % 20) + 1);
    EXPECT_EQ (d.worldIdCheck, d.worldId);
    EXPECT_EQ (d.seedA, splitMix (print.exactHash ^ 0xA5A5A5A5A5A5A5A5ull));
    EXPECT_EQ (d.seedB, splitMix (print.printNumber ^ print.seed ^ 0x3C3C3C3C3C3C3C3Cull));
    EXPECT_EQ (d.printHash, print.exactHash);
    EXPECT_EQ (d.loopKey, print.printNumber);
    EXPECT_EQ (d.pickCount, 0u);

    // Restored in two sessions, it gets the same world.
    restore (print);
    const auto shown = lastBuilt();
    EXPECT_EQ (shown, d);
    session.reset();
    session = makeSession();
    restore (print);
    EXPECT_EQ (lastBuilt(), shown);

    // Both seed states 0 would give two zero seeds; the second becomes 1.
    auto zero = testPrint (1);
    zero.exactHash = (0 - golden) ^ 0xA5A5A5A5A5A5A5A5ull;
    zero.seed = (0 - golden) ^ 0x3C3C3C3C3C3C3C3Cull ^ zero.printNumber;
    const auto z = PluginSession::derivedDescriptor (zero);
    EXPECT_EQ (z.seedA, 0u);
    EXPECT_EQ (z.seedB, 1u);
}

TEST_F (SessionWorlds, AWorldRememberedForAnotherLoopOfTheSameNumberIsNotShown)
{
    // Two loops numbered 7, as on two machines or after the history file was reset.
    auto mine = testPrint (7), theirs = testPrint (8);
    theirs.printNumber = 7;

    restore (theirs);
    const auto theirWorld = *session->getWorldCoordinator().findDescriptor (7);
    EXPECT_EQ (theirWorld.printHash, theirs.exactHash);

    restore (mine);
    auto expected = PluginSession::derivedDescriptor (mine);
    EXPECT_EQ (lastBuilt(), expected);
    const auto remembered = *session->getWorldCoordinator().findDescriptor (7);
    EXPECT_EQ (remembered.printHash, mine.exactHash);
    EXPECT_EQ (session->getWorldCoordinator().getDescriptorOrder().size(), 1u); // replaced, not added

    // Back to the other loop: its own world again, derived afresh.
    ASSERT_TRUE (session->selectPreviousPrint());
    settle();
    auto back = lastBuilt();
    EXPECT_EQ (back.printHash, theirs.exactHash);
    EXPECT_EQ (back.seedA, theirWorld.seedA);
    EXPECT_EQ (back.seedB, theirWorld.seedB);
}

TEST_F (SessionWorlds, AFailedGenerationLeavesTheWorldAsItWas)
{
    restore (testPrint (9));
    const auto world = session->getCurrentWorld();
    const auto state = worldState();
    const auto descriptor = session->getWorldCoordinator().getCurrentDescriptor();
    const int built = builtCount();

    ASSERT_EQ (start (false), std::optional<bool> (false));

    EXPECT_EQ (session->getCurrentWorld(), world);
    EXPECT_EQ (session->getWorldCoordinator().getCurrentDescriptor(), descriptor);
    EXPECT_EQ (worldState(), state);
    EXPECT_EQ (builtCount(), built);
    EXPECT_FALSE (session->isWorldPreparing());
}

TEST_F (SessionWorlds, WithNoWorldShownNorBuildingTheSameLoopIsRequestedAgain)
{
    // A build that delivers no world: nothing is shown, nothing is being built.
    restore (testPrint (HeldBuilds::refusedKey));
    ASSERT_EQ (builtCount(), 1);
    ASSERT_EQ (session->getCurrentWorld(), nullptr);

    session->rearrangeAndPublish (true);
    EXPECT_TRUE (session->isWorldPreparing());
    settle();
    EXPECT_EQ (builtCount(), 2);
    EXPECT_EQ (lastBuilt(), builds.builtDescriptors().front());
}
