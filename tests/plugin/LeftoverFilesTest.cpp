// Writers killed mid-write (SIGKILL, helper processes) leave their hidden files behind; the next
// start of the plug-in removes them on its file worker, and leaves the file of a writer that still
// runs, and every other file, alone. The history a killed save leaves is whole.

#include "plugin/BounceCopies.h"
#include "plugin/ProcessorFixture.h"
#include "storage/FileWorker.h"
#include "support/HelperProcess.h"

#include <gtest/gtest.h>

#include <map>

using namespace plinkton;
using namespace plinkton::test;

TEST (LeftoverFiles, TheNextStartRemovesWhatKilledWritersLeft)
{
    FreshUserFolders folders;
    const auto history = folders.historyFile();
    const auto data = history.getParentDirectory();
    const auto bounce = bounceFolderPlaces()[0];
    ASSERT_TRUE (data.createDirectory().wasOk());
    ASSERT_TRUE (bounce.createDirectory().wasOk());
    const auto source = copySource (folders.root.child ("source.wav"));
    ASSERT_EQ (runHelper ({ "save-history", history.getFullPathName(), "1" }).exitCode, 0); // a history to save over

    struct Writer
    {
        const char* what;
        juce::StringArray args;
        juce::File folder;
    };

    const Writer writers[] = {
        { "a copy into the bounce folder", { "copy-forever", source.getFullPathName(), bounce.getChildFile ("loop.wav").getFullPathName() }, bounce },
        { "a save of the print history", { "save-forever", history.getFullPathName() }, data },
    };

    juce::Array<juce::File> left;

    for (const auto& writer : writers)
    {
        SCOPED_TRACE (writer.what);
        const auto files = killMidWrite (writer.args, writer.folder);
        ASSERT_FALSE (files.isEmpty());
        left.addArray (files);
    }

    // The history as the killed save left it: whole, as its last finished save wrote it.
    {
        const generation::FingerprintStore store (history);
        EXPECT_EQ (store.getStatus().opening, generation::HistoryStatus::Opening::loaded);
        EXPECT_GE (store.lifetimeCount, 1u);
        EXPECT_EQ (store.entries.size(), store.lifetimeCount);
    }

    // A copier that still runs (stopped, so that its hidden file stays where it is).
    RunningHelper running ({ "copy-forever", source.getFullPathName(), bounce.getChildFile ("running.wav").getFullPathName() });
    const auto runningFiles = stopMidWrite (running, bounce);
    ASSERT_FALSE (runningFiles.isEmpty());

    // Every other file in those folders, as it is now.
    std::map<juce::String, juce::int64> others;

    for (const auto* folder : { &bounce, &data })
        for (const auto& file : folder->findChildFiles (juce::File::findFilesAndDirectories, false))
            if (! left.contains (file) && ! runningFiles.contains (file))
                others[file.getFullPathName()] = file.getSize();

    ASSERT_FALSE (others.empty());

    // The next start.
    {
        PlinktonAudioProcessor processor;
        storage::FileWorker::shared().waitUntilIdle();
    }

    for (const auto& file : left)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();

    for (const auto& file : runningFiles)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    for (const auto& [path, size] : others)
        EXPECT_EQ (juce::File (path).getSize(), size) << path;

    running.kill();
}
