// A print history that cannot be kept says so: the start-up lines, one line on standard error when
// saves start failing, and a status the plug-in can read on the message thread.

#include "plugin/GenerationService.h"

#include "generation/Rng.h"
#include "generation/Similarity.h"
#include "plugin/ProcessorFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using namespace plinkton::generation;
using namespace plinkton::test;
using plinkton::GenerationService;

namespace
{
// A generation service with a generator that always finds a loop, run on the test's thread.
struct Bench
{
    std::mutex mutex; // functions are posted from the file worker and the pool
    std::deque<std::function<void()>> posted;
    juce::StringArray lines;
    MidiCorpus corpus;
    std::unique_ptr<GenerationService> service;
    uint64_t nextSeed = 1;

    explicit Bench (const juce::File& history)
    {
        corpus.styles = { { "test", "Test" } };
        GenerationService::Environment environment;
        environment.clockTicks = [this] { return nextSeed++ * 0x9E3779B97F4A7C15ull; };
        environment.random32 = [] { return 7u; };
        environment.postToMessageThread = [this] (std::function<void()> f)
        {
            const std::lock_guard lock (mutex);
            posted.push_back (std::move (f));
        };
        environment.diagnostic = [this] (const juce::String& line) { lines.add (line); };
        service = std::make_unique<GenerationService> (history, std::function<void()>(), environment);

        // The file worker opens the history and posts that it has.
        while (! service->isHistoryReady())
            runNextPosted();
        service->attachGenerator (corpus, [] (const GenerationRequest& request, const SimilarityContext*, const DuplicateLedger*)
        {
            GenerationResult result;
            Rng rng (request.seed);

            for (int32_t i = 0; i < 8; ++i)
                result.sequence.notes[static_cast<size_t> (i)] = { i * 480, 240, static_cast<uint8_t> (40 + rng.below (40)), 100 };

            result.sequence.count = 8;
            const std::vector<Note> notes (result.sequence.notes.begin(), result.sequence.notes.begin() + 8);
            result.exactHash = similarity::exactHash (notes);
            result.shapeHash = similarity::shapeHash (notes);
            result.ok = true;
            return result;
        });
    }

    // One generation to its end; the print's number.
    uint64_t print()
    {
        bool done = false;
        service->generateAsync ({}, [&done] (bool) { done = true; });

        while (! done)
            runNextPosted();

        return service->getCurrentPrint()->printNumber;
    }

    // Runs the next function posted, once one is there.
    void runNextPosted()
    {
        std::function<void()> f;

        while (f == nullptr)
        {
            {
                const std::lock_guard lock (mutex);

                if (! posted.empty())
                {
                    f = std::move (posted.front());
                    posted.pop_front();
                    continue;
                }
            }

            juce::Thread::sleep (1);
        }

        f();
    }
};
} // namespace

TEST (HistoryStatus, FailingSavesAreSaidOnceAndReadable)
{
    TempFolder folder;
    const auto history = folder.child ("data/print-history.bin");
    Bench bench (history);
    EXPECT_TRUE (bench.service->historyStartupLines().isEmpty());
    EXPECT_EQ (bench.print(), 1u);
    EXPECT_TRUE (bench.lines.isEmpty());

    // A folder takes the file's place: the next save fails and says so, once.
    ASSERT_TRUE (history.deleteFile());
    ASSERT_TRUE (history.getChildFile ("x").create().wasOk());
    EXPECT_EQ (bench.print(), 2u);
    EXPECT_EQ (bench.print(), 3u);
    const auto line = "PLINKTON: print history could not be saved to " + history.getFullPathName()
                    + " (a folder is in the way); print numbers may repeat";
    EXPECT_EQ (bench.lines, juce::StringArray (line));

    const auto& status = bench.service->getHistoryStatus();
    EXPECT_EQ (status.saving, HistoryStatus::Saving::notSaved);
    EXPECT_EQ (status.problem, "a folder is in the way");
    EXPECT_TRUE (status.isTrouble());

    // Once it can be saved again, nothing was lost: the next save holds all four prints, and says
    // that it is saved again.
    ASSERT_TRUE (history.deleteRecursively());
    EXPECT_EQ (bench.print(), 4u);
    EXPECT_FALSE (bench.service->getHistoryStatus().isTrouble());
    EXPECT_EQ (bench.lines, juce::StringArray (line, "PLINKTON: print history " + history.getFullPathName() + " is saved again"));
    EXPECT_EQ (FingerprintStore (history).entries.size(), 4u);
}

// A history that cannot be saved from the start says so among the start-up lines, and not again
// at the first print.
TEST (HistoryStatus, StartUpLinesOfAHistoryThatCannotBeSaved)
{
    TempFolder folder;
    const auto history = folder.child ("data/print-history.bin");
    ASSERT_TRUE (history.getChildFile ("x").create().wasOk());

    Bench bench (history);
    const auto line = "PLINKTON: print history could not be saved to " + history.getFullPathName()
                    + " (a folder is in the way); print numbers may repeat";
    EXPECT_EQ (bench.service->historyStartupLines(), juce::StringArray (line));
    EXPECT_EQ (bench.print(), 1u);
    EXPECT_TRUE (bench.lines.isEmpty());
}

// The processor: the start-up lines on standard error after the corpus line, and its status.
TEST (HistoryStatus, TheProcessorReportsADamagedHistory)
{
    FreshUserFolders folders;
    ASSERT_TRUE (folders.historyFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (folders.historyFile().replaceWithText ("not a print history at all"));
    std::string diagnostics;
    HistoryStatus status;

    {
        StderrCapture capture;
        PlinktonAudioProcessor processor;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.getSession().isHistoryReady(); }));
        diagnostics = capture.productLines();
        status = processor.getSession().getPrintHistoryStatus();
    }

    EXPECT_EQ (status.opening, HistoryStatus::Opening::reset);
    ASSERT_TRUE (status.keptAs.existsAsFile());
    EXPECT_EQ (status.keptAs.loadFileAsString(), "not a print history at all");
    EXPECT_TRUE (juce::String (diagnostics).endsWith ("PLINKTON: print history was unreadable and has been reset\n"
                                                      "PLINKTON: the unreadable print history (shorter than its header) is kept as "
                                                      + status.keptAs.getFullPathName() + "\n"))
        << diagnostics;
}
