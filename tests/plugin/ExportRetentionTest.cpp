// The export folder stays bounded: files of prints the history can reach, the ready export, files
// handed to a host and the newest few stay; the rest go as newer ones are written, and only loop
// files at that, in an instance folder of this process's own process folder: never a link, a
// folder or a file of another name that took a known name meanwhile, and nothing in a folder of
// the user's that a link the user re-pointed now leads to.

#include "plugin/AudioExportScheduler.h"
#include "plugin/ExportRetention.h"
#include "plugin/InstanceFolders.h"
#include "plugin/LoopRenderer.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (child.getFileName());

    names.sort (true);
    return names;
}

// The loop file of a print, as the export names them.
juce::String nameOf (int print) { return LoopRenderer::loopFileName ("Test", static_cast<uint64_t> (print), 120.0, 9, true); }

// The names of the prints' loop files and the other names, in the order namesIn gives them.
juce::StringArray namesOf (std::initializer_list<int> prints, const juce::StringArray& others = {})
{
    juce::StringArray names (others);

    for (const auto print : prints)
        names.add (nameOf (print));

    names.sort (true);
    return names;
}
} // namespace

TEST (ExportRetention, KeepsWhatSomebodyMayStillWant)
{
    TempFolder root;
    const auto folder = createInstanceFolder (root.path());
    ExportRetention retention;
    const auto reachable = [] (uint64_t number) { return number == 2; };

    for (int print = 1; print <= 10; ++print)
    {
        const auto file = folder.getChildFile (nameOf (print));
        ASSERT_TRUE (file.replaceWithText ("loop"));
        retention.recordWritten (file, static_cast<uint64_t> (print));

        if (print == 3)
            retention.protect (file); // handed to a host as it is

        // The ready export is print 1's until print 10 is written.
        retention.prune ({ folder.getChildFile (nameOf (print < 10 ? 1 : 10)) }, reachable);
    }

    // 1 went once it was no longer ready; 2 is reachable, 3 handed over, 7 to 10 the newest four.
    EXPECT_EQ (namesIn (folder), namesOf ({ 2, 3, 7, 8, 9, 10 }));

    // A file written again counts as new; files it was not told about are never touched.
    ASSERT_TRUE (folder.getChildFile ("somebody else's.wav").replaceWithText ("x"));
    retention.recordWritten (folder.getChildFile (nameOf (7)), 7);
    retention.prune ({}, {});
    EXPECT_EQ (namesIn (folder), namesOf ({ 3, 7, 8, 9, 10 }, { "somebody else's.wav" }));

    // What stands at a known name once it is no loop file of the product's own stays: a link (and
    // what it leads to), a folder, a file of another name.
    TempFolder elsewhere;
    const auto users = elsewhere.child ("take 1.wav");
    ASSERT_TRUE (users.replaceWithText ("the user's"));
    ASSERT_TRUE (users.createSymbolicLink (folder.getChildFile (nameOf (20)), false));
    ASSERT_TRUE (folder.getChildFile (nameOf (21)).createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("take 2.wav").replaceWithText ("the user's"));
    retention.recordWritten (folder.getChildFile (nameOf (20)), 20);
    retention.recordWritten (folder.getChildFile (nameOf (21)), 21);
    retention.recordWritten (folder.getChildFile ("take 2.wav"), 22);

    for (int print = 23; print <= 26; ++print)
    {
        ASSERT_TRUE (folder.getChildFile (nameOf (print)).replaceWithText ("loop"));
        retention.recordWritten (folder.getChildFile (nameOf (print)), static_cast<uint64_t> (print));
    }

    retention.prune ({}, {});
    EXPECT_EQ (namesIn (folder), namesOf ({ 3, 20, 21, 23, 24, 25, 26 }, { "somebody else's.wav", "take 2.wav" }));
    EXPECT_TRUE (folder.getChildFile (nameOf (20)).isSymbolicLink());
    EXPECT_EQ (users.loadFileAsString(), "the user's");
    EXPECT_EQ (retention.knownFiles().size(), 5);
}

// Through the scheduler: forty renders of forty prints leave the newest four, the reachable ones
// and the file handed over, never the ready one.
TEST (ExportRetention, TheSchedulersFolderStaysBounded)
{
    TempFolder root;
    const auto folder = createInstanceFolder (root.path());
    AudioExportScheduler scheduler ([] { return 0.0; });
    uint64_t newest = 0;
    scheduler.setReachablePrints ([&newest] (uint64_t number) { return number + 1 == newest; }); // the one before

    for (uint64_t print = 1; print <= 40; ++print)
    {
        newest = print;
        AudioExportKey key;
        key.valid = true;
        key.printNumber = print;
        key.printHash = print;

        const auto written = scheduler.ensureReady (key, [&folder, print] (const AudioExportKey&)
        {
            AudioExportScheduler::Plan plan;
            plan.targets = { folder.getChildFile (nameOf (static_cast<int> (print))) };
            plan.request.bars = 1;
            plan.request.controls.console = 0;
            plan.request.tempo = 960.0;
            plan.request.lanes[0] = { { 0, 960, 72, 100 } };
            return plan;
        });

        ASSERT_EQ (written.size(), 1);
        EXPECT_TRUE (scheduler.isReady (key));

        if (print == 5)
            scheduler.markHandedOver (written[0]);
    }

    EXPECT_EQ (namesIn (folder), namesOf ({ 5, 37, 38, 39, 40 }));
}

// Loops it was told of go only from an instance folder of this process's own process folder: in a
// folder of the user's shaped like the product's, and in the instance folder's place once the
// user re-points the link they made at the exports root, every loop stays.
TEST (ExportRetention, DeletesOnlyInThisProcesssOwnFolder)
{
    TempFolder user;
    const auto root = user.child ("exports"), disk = user.child ("disk"), otherDisk = user.child ("other disk");
    ASSERT_TRUE (disk.createDirectory().wasOk() && disk.createSymbolicLink (root, false));
    const auto instance = createInstanceFolder (root);
    ASSERT_TRUE (instance.isDirectory());
    const auto lookAlike = juce::String (static_cast<int> (::getpid())) + "-999";
    ASSERT_TRUE (disk.getChildFile (lookAlike + ".lock").create().wasOk());

    const struct
    {
        const char* what;
        juce::File folder;
        bool rePointed; // the link at the root leads to the other disk, with the same folders
    } cases[] = {
        { "a dated folder of the user's", disk.getChildFile ("1990-10/2"), false },
        { "a look-alike of a process folder beside an empty lock file", disk.getChildFile (lookAlike + "/1"), false },
        { "the instance folder's place behind a link re-pointed", instance, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.rePointed)
        {
            ASSERT_TRUE (root.deleteFile());
            ASSERT_TRUE (otherDisk.getChildFile (instance.getRelativePathFrom (root)).createDirectory().wasOk());
            ASSERT_TRUE (otherDisk.createSymbolicLink (root, false));
        }

        ExportRetention retention;

        for (int print = 1; print <= 6; ++print)
        {
            const auto file = c.folder.getChildFile (nameOf (print));
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText ("the user's"));
            retention.recordWritten (file, static_cast<uint64_t> (print));
        }

        retention.prune ({}, {});
        EXPECT_EQ (namesIn (c.folder), namesOf ({ 1, 2, 3, 4, 5, 6 }));
    }
}
