// Another process holds the print history's lock (a helper that keeps it until it is killed):
// nothing the host asks of the message thread waits for it, and the prints made meanwhile are
// recorded, each with a number of its own, once the lock is free.

#include "plugin/ProcessorFixture.h"
#include "support/HelperProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

using namespace plinkton;
using namespace plinkton::test;

// The sessions are the message-thread side of the plug-in, made as the processor makes its own, but
// with a time limit for the lock far beyond what the test takes: a call that waited for the lock
// could then only come back once the helper is gone or after that limit (and the history would be
// open then), and every check below runs while the helper still holds it.
TEST (HistoryLock, NothingOnTheMessageThreadWaitsForAnotherProcesssLock)
{
    FreshUserFolders folders;
    const auto history = folders.historyFile();
    ASSERT_TRUE (history.getParentDirectory().createDirectory().wasOk());
    const auto marker = folders.root.child ("held");
    RunningHelper holder ({ "hold-lock", history.getFullPathName() + ".lock", marker.getFullPathName() });
    ASSERT_TRUE (waitUntil ([&] { return marker.exists(); }));

    auto environment = GenerationService::Environment::system();
    environment.historyLockTimeoutMs = 100 * 1000;
    auto firstPlayer = std::make_unique<ChipPlayer>();
    auto secondPlayer = std::make_unique<ChipPlayer>();

    // Construction: the history is handed to the worker, which waits for the lock.
    auto first = std::make_unique<PluginSession> (*firstPlayer, environment);
    auto second = std::make_unique<PluginSession> (*secondPlayer, environment);
    ASSERT_TRUE (first->isEngineReady());
    EXPECT_FALSE (first->isHistoryReady());

    // The state calls, with a print restored into the second instance.
    juce::MemoryBlock state;
    first->getState (state);
    EXPECT_GT (state.getSize(), 0u);
    second->restorePrint (testPrint (7));
    juce::MemoryBlock withPrint;
    second->getState (withPrint);
    first->setState (withPrint.getData(), static_cast<int> (withPrint.getSize()));
    ASSERT_NE (first->getCurrentPrint(), nullptr);
    EXPECT_EQ (first->getCurrentPrint()->printNumber, 7u);

    // START on both: the jobs wait for the history on the worker.
    std::optional<bool> firstDone, secondDone;
    first->generateAsync ([&] (bool ok) { firstDone = ok; });
    second->generateAsync ([&] (bool ok) { secondDone = ok; });
    EXPECT_TRUE (first->isGenerating());
    EXPECT_TRUE (second->isGenerating());

    // The message thread goes on with its messages meanwhile.
    bool dispatched = false;
    juce::MessageManager::callAsync ([&] { dispatched = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return dispatched; }));

    EXPECT_FALSE (firstDone.has_value());
    EXPECT_FALSE (secondDone.has_value());
    EXPECT_FALSE (first->isHistoryReady());
    EXPECT_FALSE (second->isHistoryReady());
    EXPECT_TRUE (holder.isRunning()); // every call above came back with the lock still held

    // The lock is free: both prints come, numbered 1 and 2, and the file holds both.
    holder.kill();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return firstDone.has_value() && secondDone.has_value(); }, 300000));
    ASSERT_EQ (firstDone, true);
    ASSERT_EQ (secondDone, true);

    const auto* a = first->getCurrentPrint();
    const auto* b = second->getCurrentPrint();
    EXPECT_EQ ((std::set<uint64_t> { a->printNumber, b->printNumber }), (std::set<uint64_t> { 1, 2 }));
    EXPECT_EQ (first->getPrintHistoryStatus().saving, generation::HistoryStatus::Saving::saved);
    EXPECT_EQ (second->getPrintHistoryStatus().saving, generation::HistoryStatus::Saving::saved);

    const generation::FingerprintStore reread (history);
    EXPECT_EQ (reread.lifetimeCount, 2u);
    EXPECT_TRUE (reread.contains (a->exactHash, 0));
    EXPECT_TRUE (reread.contains (b->exactHash, 0));
}
