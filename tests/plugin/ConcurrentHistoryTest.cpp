// Instances in separate processes on one print history: eight helper processes (the generation
// service and the fingerprint store with a fake generator) make five prints each at the same time
// on one temporary HOME, three times from an empty history and three times from one of 50,000
// prints; four plinkton-render processes at once; and an instance that stalls with the history's
// lock while another makes its prints. No print may be lost, no number given twice, and the
// lifetime count must grow by exactly the prints made.

#include "generation/memory/FingerprintStore.h"
#include "plugin/ProcessorFixture.h"
#include "support/HelperProcess.h"
#include "support/PostedQueue.h"
#include "support/TestPrints.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>

using namespace plinkton::test;
using plinkton::generation::FingerprintStore;

namespace
{
constexpr int processes = 8;
constexpr int printsEach = 5;

struct Outcome
{
    std::vector<uint64_t> numbers;
    std::set<uint64_t> exacts;
    int finished = 0;
    int savedUnderLock = 0;
    double milliseconds = 0;
};

// Starts every process, lets them go together and collects what each made.
Outcome runInstances (const FreshUserFolders& folders)
{
    const auto barrier = folders.root.child ("go");
    std::vector<std::unique_ptr<Child>> children;

    for (int p = 0; p < processes; ++p)
        children.push_back (std::make_unique<Child> (
            helperCommand ({ "prints", juce::String (printsEach), barrier.getFullPathName() })));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (barrier.create().wasOk());
    Outcome outcome;

    for (auto& child : children)
    {
        const auto run = child->finish();

        if (! run.finished || run.exitCode != 0)
        {
            ADD_FAILURE() << "a process failed: " << run.output;
            continue;
        }

        ++outcome.finished;

        for (const auto& line : juce::StringArray::fromLines (run.output))
        {
            if (line.startsWith ("print "))
            {
                const auto words = juce::StringArray::fromTokens (line, " ", "");
                outcome.numbers.push_back (static_cast<uint64_t> (words[1].getLargeIntValue()));
                outcome.exacts.insert (static_cast<uint64_t> (words[2].getHexValue64()));
            }
            else if (line == "saving saved")
            {
                ++outcome.savedUnderLock;
            }
        }
    }

    outcome.milliseconds = juce::Time::getMillisecondCounterHiRes() - start;
    return outcome;
}

// A history of `count` prints, all in it, with its salt.
void writeHistory (const juce::File& file, uint64_t count)
{
    FingerprintStore store (file);

    for (uint64_t i = 0; i < count; ++i)
        store.add (0xA000000000ull + i, 0xB000000000ull + i);

    store.lifetimeCount = count;
    ASSERT_TRUE (store.save());
}

void expectNothingLost (const FreshUserFolders& folders, const Outcome& outcome, uint64_t before, const char* start, int round)
{
    SCOPED_TRACE (std::string (start) + ", round " + std::to_string (round));
    constexpr int total = processes * printsEach;

    EXPECT_EQ (outcome.finished, processes);
    EXPECT_EQ (outcome.savedUnderLock, processes);
    ASSERT_EQ (outcome.numbers.size(), static_cast<size_t> (total));
    EXPECT_EQ (outcome.exacts.size(), static_cast<size_t> (total));

    // Every number once: exactly the next forty.
    const std::set<uint64_t> numbers (outcome.numbers.begin(), outcome.numbers.end());
    EXPECT_EQ (numbers.size(), static_cast<size_t> (total));
    EXPECT_EQ (*numbers.begin(), before + 1);
    EXPECT_EQ (*numbers.rbegin(), before + total);

    // Every print is in the file, and the lifetime count has grown by forty.
    const FingerprintStore reopened (folders.historyFile());
    EXPECT_EQ (reopened.lifetimeCount, before + total);
    EXPECT_EQ (reopened.entries.size(), std::min<size_t> (before + total, 50000));
    int recorded = 0;

    for (const auto exact : outcome.exacts)
        recorded += reopened.contains (exact, 0) ? 1 : 0;

    EXPECT_EQ (recorded, total);

    std::cout << "[ figures  ] " << start << ", round " << round << ": " << outcome.numbers.size() << " of " << total
              << " prints recorded, " << numbers.size() << " distinct numbers " << *numbers.begin() << ".."
              << *numbers.rbegin() << ", lifetime " << before << " -> " << reopened.lifetimeCount << ", "
              << juce::roundToInt (outcome.milliseconds) << " ms" << std::endl;
}
} // namespace

TEST (ConcurrentHistory, EightInstancesFromAnEmptyHistory)
{
    for (int round = 1; round <= 3; ++round)
    {
        FreshUserFolders folders;
        const auto outcome = runInstances (folders);
        expectNothingLost (folders, outcome, 0, "empty history", round);
    }
}

TEST (ConcurrentHistory, EightInstancesFromAFullHistory)
{
    for (int round = 1; round <= 3; ++round)
    {
        FreshUserFolders folders;
        writeHistory (folders.historyFile(), 50000);
        const auto outcome = runInstances (folders);
        expectNothingLost (folders, outcome, 50000, "50,000-print history", round);
    }
}

// The tool as users run it, four at once into one folder that none of them finds made, on a fresh
// user folder: four loops, numbers 1 to 4, each file whole, the count 4, and not one of them
// warned about the history. Standard error is kept with the output, so that a failure says why.
TEST (ConcurrentHistory, FourRenderToolsAtOnce)
{
    FreshUserFolders folders;
    const auto out = folders.root.child ("loops");
    std::vector<std::unique_ptr<Child>> children;

    for (int p = 0; p < 4; ++p)
        children.push_back (std::make_unique<Child> (juce::StringArray { PLINKTON_RENDER_TOOL, "--out", out.getFullPathName(),
                                                                         "--tempo", "200", "--speed", "1" },
                                                     true));

    std::set<juce::String> numbers;

    for (auto& child : children)
    {
        const auto run = child->finish (120000);
        ASSERT_TRUE (run.finished);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        juce::StringArray files, details;

        for (const auto& line : juce::StringArray::fromLines (run.output))
        {
            if (line.startsWith (out.getFullPathName()))
                files.add (line);
            else if (line.startsWith ("    print "))
                details.add (line);
            else
                EXPECT_FALSE (line.containsIgnoreCase ("history") || line.startsWith ("plinkton-render:")) << line;
        }

        ASSERT_EQ (files.size(), 1) << run.output;
        ASSERT_EQ (details.size(), 1) << run.output;
        EXPECT_TRUE (juce::File (files[0]).existsAsFile());
        numbers.insert (details[0].trim().upToFirstOccurrenceOf (",", false, false));
    }

    EXPECT_EQ (numbers, (std::set<juce::String> { "print 1", "print 2", "print 3", "print 4" }));
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
    EXPECT_EQ (FingerprintStore (folders.historyFile()).lifetimeCount, 4u);
}

namespace
{
// An instance in this process: the generation service with a fake generator, a lock limit of
// 100 ms, a queue the test runs as its message loop and a timer the test fires by hand.
struct Instance
{
    explicit Instance (const juce::File& history)
    {
        corpus.styles = { { "test", "Test" } };
        auto environment = plinkton::GenerationService::Environment::system();
        environment.postToMessageThread = queue.poster();
        environment.postToMessageThreadAfter = [this] (int, std::function<void()> f) { timers.push_back (std::move (f)); };
        environment.diagnostic = [this] (const juce::String& line) { lines.add (line); };
        environment.historyLockTimeoutMs = 100;
        service = std::make_unique<plinkton::GenerationService> (history, std::function<void()>(), environment);
        service->attachGenerator (corpus, instantLoop);

        while (! service->isHistoryReady() && queue.waitFor (1))
            queue.runPending();
    }

    // One generation to its end; the new print.
    plinkton::generation::StoredPrint print()
    {
        bool done = false;
        service->generateAsync ({}, [&done] (bool) { done = true; });

        while (! done && queue.waitFor (1))
            queue.runPending();

        return *service->getCurrentPrint();
    }

    // The timer fires, and what it hands the file worker is done and has come back.
    void fireTimer()
    {
        for (auto& timer : std::exchange (timers, {}))
            timer();

        plinkton::storage::FileWorker::shared().waitUntilIdle();
        queue.runPending();
    }

    plinkton::generation::MidiCorpus corpus;
    PostedQueue queue;
    std::vector<std::function<void()>> timers;
    juce::StringArray lines;
    std::unique_ptr<plinkton::GenerationService> service;
};
} // namespace

// Another instance stalls with the history's lock (a stopped process, a slow network disk): it has
// taken the lock and read the history (three prints), and renames its copy with a print of its own
// over the file only when the test lets it, after this instance's prints have come pending: one,
// each having waited past the limit, then two (past twice the limit). Nothing is written meanwhile;
// once the holder has renamed and let go, this instance's timer gets its prints saved. The file
// then holds every print of both, each numbered once: the holder's 4, these 5 on, and the next
// print goes on from there.
TEST (ConcurrentHistory, AnInstanceStallingWithTheLockLosesNobodysPrints)
{
    using Saving = plinkton::generation::HistoryStatus::Saving;

    for (int stalls = 1; stalls <= 2; ++stalls)
    {
        SCOPED_TRACE ("pending prints while it stalls: " + std::to_string (stalls));
        TempFolder folder;
        const auto history = folder.child ("data/print-history.bin");
        writeHistory (history, 3);
        const auto marker = folder.child ("holding"), go = folder.child ("go");
        RunningHelper holder ({ "stall-history", history.getFullPathName(), marker.getFullPathName(), go.getFullPathName() });
        ASSERT_TRUE (waitUntil ([&] { return marker.exists(); }));

        Instance other (history);
        std::vector<plinkton::generation::StoredPrint> made;

        for (int i = 0; i < stalls; ++i)
        {
            made.push_back (other.print());
            EXPECT_EQ (made.back().printNumber, 0u) << "not numbered while the history is not saved";
            EXPECT_EQ (other.service->getHistoryStatus().saving, Saving::notSavedYet);
        }

        other.fireTimer();
        EXPECT_TRUE (holder.isRunning());
        ASSERT_TRUE (go.create().wasOk());
        ASSERT_TRUE (waitUntil ([&] { return ! holder.isRunning(); }));
        other.fireTimer();

        std::set<uint64_t> numbers;

        for (const auto& print : other.service->getHistory().prints)
            numbers.insert (print.printNumber);

        std::set<uint64_t> expected;

        for (int i = 0; i < stalls; ++i)
            expected.insert (5 + static_cast<uint64_t> (i));

        EXPECT_EQ (numbers, expected);
        EXPECT_EQ (other.print().printNumber, 5u + static_cast<uint64_t> (stalls));
        EXPECT_EQ (other.service->getHistoryStatus().saving, Saving::saved);
        EXPECT_EQ (other.lines,
                   juce::StringArray ("PLINKTON: print history " + history.getFullPathName()
                                          + " is not saved yet (another process has held its lock longer than 0.1 s); "
                                            "new prints stay unnumbered until it is saved",
                                      "PLINKTON: print history " + history.getFullPathName() + " is saved again"));

        const FingerprintStore reread (history);
        EXPECT_EQ (reread.lifetimeCount, 3u + 1u + static_cast<uint64_t> (stalls) + 1u);
        EXPECT_EQ (reread.entries.size(), reread.lifetimeCount);
        EXPECT_TRUE (reread.contains (0x57A11ED, 0)) << "the holder's print";

        for (const auto& print : made)
            EXPECT_TRUE (reread.contains (print.exactHash, 0));
    }
}
