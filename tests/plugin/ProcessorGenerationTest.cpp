// START with the real processor and the shipped engine: the new print, its number, its sounds and
// its arrangement; refusals; shut-down while a generation runs. The message loop is pumped as a host
// would run it.

#include "ProcessorFixture.h"

#include "chip/sequence/ChipArranger.h"
#include "generation/ShippedCorpus.h"
#include "plugin/SoundShuffle.h"
#include "storage/FileLock.h"

#include <gtest/gtest.h>

#include <optional>

using namespace plinkton;
using plinkton::test::FreshUserFolders;
using plinkton::test::HostedProcessor;
using plinkton::test::publishedControls;

namespace
{
constexpr int generationTimeoutMs = 120000;

// Starts a generation and pumps the message loop until its callback ran; the outcome, or nothing
// when it never came.
std::optional<bool> generate (PluginSession& p)
{
    std::optional<bool> outcome;
    p.generateAsync ([&] (bool ok) { outcome = ok; });
    plinkton::test::pumpMessagesUntil ([&] { return outcome.has_value(); }, generationTimeoutMs);
    return outcome;
}

int styleIndexOf (const generation::StoredPrint& print)
{
    const auto& styles = plinkton::test::shippedCorpus().styles;

    for (size_t i = 0; i < styles.size(); ++i)
        if (styles[i].id == print.styleId)
            return static_cast<int> (i);

    return -1;
}
} // namespace

TEST (ProcessorGeneration, StartMakesTheNextNumberedPrintWithNewSoundsAndPublishesIt)
{
    FreshUserFolders folders;
    HostedProcessor hosted;
    auto& p = hosted.session();
    ASSERT_TRUE (p.isEngineReady());

    p.setKey (2, false);
    p.setDrums (true);

    for (uint64_t expectedNumber : { 1u, 2u })
    {
        // The sounds a new print is due to get.
        Settings due = p.getSettings();
        shuffleSounds (due);

        std::optional<bool> outcome, refused;
        p.generateAsync ([&] (bool ok) { outcome = ok; });
        EXPECT_TRUE (p.isGenerating());

        // A second START while one runs is answered at once, and the first goes on.
        p.generateAsync ([&] (bool ok) { refused = ok; });
        EXPECT_EQ (refused, std::optional<bool> (false));

        ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return outcome.has_value(); }, generationTimeoutMs));
        ASSERT_TRUE (*outcome);
        EXPECT_FALSE (p.isGenerating());

        const auto* print = p.getCurrentPrint();
        ASSERT_NE (print, nullptr);
        EXPECT_EQ (print->printNumber, expectedNumber);
        EXPECT_EQ (print->key, 2);
        EXPECT_FALSE (print->minor);
        EXPECT_EQ (print->bars, 8);
        EXPECT_FALSE (print->notes.empty());
        ASSERT_GE (styleIndexOf (*print), 0);

        const generation::FingerprintStore store (folders.historyFile());
        EXPECT_EQ (store.lifetimeCount, expectedNumber);
        EXPECT_TRUE (store.contains (print->exactHash, print->shapeHash));

        EXPECT_EQ (p.getSettings().sound, due.sound);
        EXPECT_EQ (p.getSettings().shuffleCounter, due.shuffleCounter);

        EXPECT_EQ (publishedControls (p).sound, due.sound);

        ASSERT_NE (p.getCurrentArrangement(), nullptr);
        EXPECT_EQ (p.getCurrentArrangement()->lanes, ChipArranger::arrange (*print, true, styleIndexOf (*print)).lanes);
        EXPECT_FALSE (p.getCurrentArrangement()->lanes[3].empty());
    }

    EXPECT_TRUE (p.canGoPrevious());

    // The published loop is what plays.
    p.startPreview();
    float peak = 0.0f;
    EXPECT_TRUE (hosted.run (400, 480, &peak));
    EXPECT_GT (peak, 0.05f);

    TransportSnapshot snapshot;
    ASSERT_TRUE (p.readTransport (snapshot));
    EXPECT_TRUE (snapshot.previewRuns());
    EXPECT_DOUBLE_EQ (snapshot.loopQuarters, 32.0);
}

// Closing the plug-in while a generation runs: the job stops, nothing is counted or saved, and the
// callback never comes. The history's lock is held meanwhile, so that the job cannot have recorded
// its print before the processor goes, however the threads are scheduled.
TEST (ProcessorGeneration, DeletingTheProcessorMidGenerationIsClean)
{
    FreshUserFolders folders;
    bool called = false;
    const auto history = folders.historyFile();
    ASSERT_TRUE (history.getParentDirectory().createDirectory().wasOk());

    {
        const storage::FileLock held (history.getSiblingFile (history.getFileName() + ".lock"), 0);
        ASSERT_TRUE (held.isLocked());
        HostedProcessor hosted;
        hosted.session().generateAsync ([&] (bool) { called = true; });
        ASSERT_TRUE (hosted.session().isGenerating());
    }

    plinkton::test::pumpMessagesFor (200);
    EXPECT_FALSE (called);

    // Counted only when the completion ran, which it did not.
    const generation::FingerprintStore store (folders.historyFile());
    EXPECT_EQ (store.lifetimeCount, 0u);
}

// The loop plays on, block after block, while the next one is generated.
TEST (ProcessorGeneration, PlaysOnWhileItGenerates)
{
    FreshUserFolders folders;
    HostedProcessor hosted;
    auto& p = hosted.session();
    ASSERT_EQ (generate (p), std::optional<bool> (true));

    p.startPreview();
    std::optional<bool> outcome;
    p.generateAsync ([&] (bool ok) { outcome = ok; });
    juce::AudioBuffer<float> buffer (2, 256);
    float peak = 0.0f;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + generationTimeoutMs;

    while (! outcome.has_value() && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        hosted.block (buffer, 256);
        peak = std::max (peak, buffer.getMagnitude (0, 256));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    ASSERT_EQ (outcome, std::optional<bool> (true));
    EXPECT_GT (peak, 0.0f);
    EXPECT_EQ (p.getCurrentPrint()->printNumber, 2u);
}
