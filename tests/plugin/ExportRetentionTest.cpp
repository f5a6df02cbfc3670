// The export folder stays bounded: files of prints the history can reach, the ready export, files
// handed to a host and the newest few stay; the rest go as newer ones are written.

#include "plugin/AudioExportScheduler.h"
#include "plugin/ExportRetention.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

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

juce::String nameOf (int print) { return "loop " + juce::String (print) + ".wav"; }
} // namespace

TEST (ExportRetention, KeepsWhatSomebodyMayStillWant)
{
    TempFolder folder;
    ExportRetention retention;
    const auto reachable = [] (uint64_t number) { return number == 2; };

    for (int print = 1; print <= 10; ++print)
    {
        const auto file = folder.child (nameOf (print));
        ASSERT_TRUE (file.replaceWithText ("loop"));
        retention.recordWritten (file, static_cast<uint64_t> (print));

        if (print == 3)
            retention.protect (file); // handed to a host as it is

        // The ready export is print 1's until print 10 is written.
        retention.prune ({ folder.child (nameOf (print < 10 ? 1 : 10)) }, reachable);
    }

    // 1 went once it was no longer ready; 2 is reachable, 3 handed over, 7 to 10 the newest four.
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ({ "loop 10.wav", "loop 2.wav", "loop 3.wav", "loop 7.wav",
                                                              "loop 8.wav", "loop 9.wav" }));

    // A file written again counts as new; files it was not told about are never touched.
    ASSERT_TRUE (folder.child ("somebody else's.wav").replaceWithText ("x"));
    retention.recordWritten (folder.child (nameOf (7)), 7);
    retention.prune ({}, {});
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ({ "loop 10.wav", "loop 3.wav", "loop 7.wav", "loop 8.wav",
                                                              "loop 9.wav", "somebody else's.wav" }));
}

// Through the scheduler: forty renders of forty prints leave the newest four, the reachable ones
// and the file handed over, never the ready one.
TEST (ExportRetention, TheSchedulersFolderStaysBounded)
{
    TempFolder folder;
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
            plan.targets = { folder.child (nameOf (static_cast<int> (print))) };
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

    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ({ "loop 37.wav", "loop 38.wav", "loop 39.wav", "loop 40.wav",
                                                              "loop 5.wav" }));
}
