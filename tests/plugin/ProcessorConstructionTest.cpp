// What making a processor does to the user's folders and standard error.

#include "ProcessorFixture.h"

#include "generation/ShippedCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

using plinkton::test::FreshUserFolders;
using plinkton::test::StderrCapture;

namespace
{
std::string corpusLine()
{
    const auto& corpus = plinkton::test::shippedCorpus();
    return "PLINKTON corpus: " + std::to_string (corpus.sources.size()) + " sources, " + std::to_string (corpus.styles.size())
         + " stages (content v" + std::to_string (corpus.contentVersion) + ")\n";
}
} // namespace

// A first instance: the history file with a fresh salt and the lock files of the history and of
// its process's export folder (beside it, and its second name inside; empty but for that and the
// instance's empty folder), nothing else anywhere; the next instance keeps that salt.
TEST (ProcessorConstruction, FirstInstanceWritesOnlyTheHistoryFile)
{
    FreshUserFolders folders;
    std::string diagnostics;
    juce::String exportFolder;

    {
        StderrCapture capture;
        auto processor = std::make_unique<PlinktonAudioProcessor>();
        EXPECT_TRUE (processor->getSession().isEngineReady());
        ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return processor->getSession().isHistoryReady(); }));
        exportFolder = processor->getSession().getExportFolder().getParentDirectory().getFileName();
        processor.reset();
        diagnostics = capture.productLines();
    }

    EXPECT_EQ (diagnostics, corpusLine());
    auto files = folders.files();
    files.sort (false);
    EXPECT_EQ (files, juce::StringArray ("cache/Quorvane/PLINKTON Lite/exports/" + exportFolder + ".lock",
                                         "cache/Quorvane/PLINKTON Lite/exports/" + exportFolder + "/.lock",
                                         "data/Quorvane/PLINKTON Lite/print-history.bin",
                                         "data/Quorvane/PLINKTON Lite/print-history.bin.lock"));

    const plinkton::generation::FingerprintStore store (folders.historyFile());
    EXPECT_FALSE (store.unreadable);
    EXPECT_NE (store.salt, 0u);
    EXPECT_EQ (store.lifetimeCount, 0u);

    juce::MemoryBlock before;
    ASSERT_TRUE (folders.historyFile().loadFileAsData (before));
    PlinktonAudioProcessor again;
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return again.getSession().isHistoryReady(); }));
    juce::MemoryBlock after;
    ASSERT_TRUE (folders.historyFile().loadFileAsData (after));
    EXPECT_EQ (before, after);
}

TEST (ProcessorConstruction, AnUnreadableHistoryIsReportedAndReplaced)
{
    FreshUserFolders folders;
    ASSERT_TRUE (folders.historyFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (folders.historyFile().replaceWithText ("not a print history at all"));
    std::string diagnostics;

    {
        StderrCapture capture;
        PlinktonAudioProcessor processor;
        ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return processor.getSession().isHistoryReady(); }));
        diagnostics = capture.productLines();
    }

    // The file as found is kept beside the new one, and the next line says where.
    const auto kept = folders.historyFile().getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                                 "print-history.bin.damaged-*");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), "not a print history at all");
    EXPECT_EQ (diagnostics, corpusLine() + "PLINKTON: print history was unreadable and has been reset\n"
                                           "PLINKTON: the unreadable print history (shorter than its header) is kept as "
                                + kept[0].getFullPathName().toStdString() + "\n");

    const plinkton::generation::FingerprintStore store (folders.historyFile());
    EXPECT_FALSE (store.unreadable);
    EXPECT_NE (store.salt, 0u);
}
