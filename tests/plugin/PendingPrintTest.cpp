// Prints made while another process holds the print history's lock past its time limit (a helper
// that holds it until it is killed): they come at once, pending, with number 0. They play, their
// export is written with "------" for the number, the plug-in state keeps them with number 0, and
// each world is remembered by a key of its own; nothing is written to the history. Once the lock
// is free, the session's timer gets the history saved: each print gets its number once, in the
// order they were made, keeps its world, and its export follows the number; the next print goes on
// from there. The session runs with a queue the test runs as its message loop and a timer the test
// fires by hand.

#include "ProcessorFixture.h"

#include "generation/ShippedCorpus.h"
#include "support/ExportChecks.h"
#include "support/HeldBuilds.h"
#include "support/HelperProcess.h"
#include "support/PostedQueue.h"
#include "support/TestPrints.h"

#include <gtest/gtest.h>

#include <optional>

using namespace plinkton;
using namespace plinkton::test;
using Saving = generation::HistoryStatus::Saving;

namespace
{
struct PendingPrints : ::testing::Test
{
    PendingPrints()
    {
        const auto history = folders.historyFile();
        EXPECT_TRUE (history.getParentDirectory().createDirectory().wasOk());
        const auto marker = folders.root.child ("held");
        holder.emplace (juce::StringArray { "hold-lock", history.getFullPathName() + ".lock", marker.getFullPathName() });
        EXPECT_TRUE (waitUntil ([&] { return marker.exists(); }));

        player->prepare ({ 48000.0, 512 }, 0);
        auto environment = GenerationService::Environment::system();
        environment.postToMessageThread = queue.poster();
        environment.postToMessageThreadAfter = [this] (int, std::function<void()> f) { timers.push_back (std::move (f)); };
        environment.diagnostic = [this] (const juce::String& line) { lines.add (line); };
        environment.historyLockTimeoutMs = 100;
        session = std::make_unique<PluginSession> (*player, environment, builds.steps());
        session->getGenerationService().attachGenerator (shippedCorpus(), instantLoop);

        while (! session->isHistoryReady() && queue.waitFor (1))
            queue.runPending();
    }

    ~PendingPrints() override
    {
        builds.releaseAll();
        session.reset();
    }

    // One START; the new print.
    const generation::StoredPrint* start()
    {
        std::optional<bool> outcome;
        session->generateAsync ([&] (bool done) { outcome = done; });

        while (! outcome.has_value() && queue.waitFor (1))
            queue.runPending();

        EXPECT_EQ (outcome, std::optional<bool> (true));
        settle();
        return session->getCurrentPrint();
    }

    // Runs continuations until no world is being built.
    void settle()
    {
        while (session->isWorldPreparing() && queue.waitFor (1))
            queue.runPending();
    }

    // The session's timer fires, and what it hands the file worker is done and has come back.
    void fireTimer()
    {
        for (auto& timer : std::exchange (timers, {}))
            timer();

        queue.runPending();
        storage::FileWorker::shared().waitUntilIdle();
        queue.runPending();
    }

    const generation::StoredPrint& printOf (uint64_t exactHash) const
    {
        for (const auto& print : session->getGenerationService().getHistory().prints)
            if (print.exactHash == exactHash)
                return print;

        throw std::logic_error ("no such print");
    }

    const world::WorldDescriptor& shownWorld() const { return session->getWorldCoordinator().getCurrentDescriptor(); }

    FreshUserFolders folders;
    std::optional<RunningHelper> holder;
    PostedQueue queue;
    std::vector<std::function<void()>> timers;
    juce::StringArray lines;
    HeldBuilds builds;
    std::unique_ptr<ChipPlayer> player = std::make_unique<ChipPlayer>();
    std::unique_ptr<PluginSession> session;
};

bool sameWorld (const world::WorldDescriptor& a, const world::WorldDescriptor& b)
{
    return a.worldId == b.worldId && a.seedA == b.seedA && a.seedB == b.seedB && a.printHash == b.printHash;
}
} // namespace

TEST_F (PendingPrints, ArePlayedExportedAndShownAndNumberedOnceWhenTheHistoryIsSaved)
{
    const auto& coordinator = session->getWorldCoordinator();
    const auto first = *start();
    EXPECT_EQ (first.printNumber, 0u);
    EXPECT_EQ (session->getPrintHistoryStatus().saving, Saving::notSavedYet);
    ASSERT_NE (session->getCurrentArrangement(), nullptr);
    EXPECT_FALSE (session->getCurrentArrangement()->lanes[0].empty());

    const auto pendingFiles = session->ensureAudioExportReady();
    ASSERT_EQ (pendingFiles.size(), 1);
    EXPECT_TRUE (pendingFiles[0].getFileName().contains (" " + first.styleName + " ------ - ")) << pendingFiles[0].getFileName();
    EXPECT_TRUE (readWav (pendingFiles[0]).opened);

    juce::MemoryBlock state;
    session->getState (state);
    StateRecord record;
    ASSERT_TRUE (StateContainer::read (state.getData(), static_cast<int> (state.getSize()), record));
    ASSERT_TRUE (record.print.has_value());
    EXPECT_EQ (record.print->exactHash, first.exactHash);
    EXPECT_EQ (record.print->printNumber, 0u);

    // Each pending print's world has a key of its own, above every print number.
    const auto firstWorld = shownWorld();
    EXPECT_GE (firstWorld.loopKey, 1ull << 63);
    const auto second = *start();
    EXPECT_EQ (second.printNumber, 0u);
    const auto secondWorld = shownWorld();
    EXPECT_GE (secondWorld.loopKey, 1ull << 63);
    EXPECT_NE (secondWorld.loopKey, firstWorld.loopKey);

    // Back to the first: its own world again.
    ASSERT_TRUE (session->selectPreviousPrint());
    settle();
    EXPECT_TRUE (sameWorld (shownWorld(), firstWorld));

    // Tried again while the lock is still held: nothing changes, nothing is written.
    fireTimer();
    EXPECT_EQ (printOf (first.exactHash).printNumber, 0u);
    EXPECT_EQ (printOf (second.exactHash).printNumber, 0u);
    EXPECT_FALSE (folders.historyFile().exists());
    EXPECT_TRUE (lines.isEmpty());

    // The lock is free: the next try saves both, numbered in the order they were made.
    holder->kill();
    fireTimer();
    EXPECT_EQ (printOf (first.exactHash).printNumber, 1u);
    EXPECT_EQ (printOf (second.exactHash).printNumber, 2u);
    EXPECT_EQ (session->getPrintHistoryStatus().saving, Saving::saved);
    EXPECT_EQ (lines,
               juce::StringArray ("PLINKTON: print history " + folders.historyFile().getFullPathName() + " is saved again"));

    // Their worlds follow them to their numbers, the shown one too.
    EXPECT_EQ (shownWorld().loopKey, 1u);
    EXPECT_TRUE (sameWorld (shownWorld(), firstWorld));
    ASSERT_TRUE (coordinator.findDescriptor (1).has_value() && coordinator.findDescriptor (2).has_value());
    EXPECT_TRUE (sameWorld (*coordinator.findDescriptor (1), firstWorld));
    EXPECT_TRUE (sameWorld (*coordinator.findDescriptor (2), secondWorld));
    EXPECT_FALSE (coordinator.findDescriptor (firstWorld.loopKey).has_value());

    // The export follows the number.
    EXPECT_FALSE (session->isAudioExportReady());
    const auto files = session->ensureAudioExportReady();
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].getFileName().contains (" " + first.styleName + " 000001 - ")) << files[0].getFileName();

    // Saved once each; the next print goes on from there.
    EXPECT_EQ (start()->printNumber, 3u);
    fireTimer();
    EXPECT_EQ (printOf (first.exactHash).printNumber, 1u);
    EXPECT_EQ (printOf (second.exactHash).printNumber, 2u);

    const generation::FingerprintStore reread (folders.historyFile());
    EXPECT_EQ (reread.lifetimeCount, 3u);
    EXPECT_TRUE (reread.contains (first.exactHash, 0) && reread.contains (second.exactHash, 0));
}
