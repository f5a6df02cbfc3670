#include "plugin/InstanceFolders.h"

#include "support/ExportChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
juce::String own (int n)
{
    return juce::String (static_cast<int> (::getpid())) + "-" + juce::String (n);
}
} // namespace

// Only the instance folders of ended processes go, with everything in them; folders of running
// processes (this one's included, whose instances may be gone while a host still holds their
// files), other names and plain files stay.
TEST (InstanceFolders, RemovesOnlyFoldersOfEndedProcesses)
{
    TempFolder root;
    const auto gone = juce::String (static_cast<int> (endedProcessId()));

    const juce::String removed[] = { gone + "-1", gone + "-12" };
    const juce::String kept[] = { own (998), "1-1", gone + "-x", gone, "-1", "notes" };

    for (const auto& name : removed)
        ASSERT_TRUE (root.child (name).getChildFile ("loop.wav").create().wasOk());

    for (const auto& name : kept)
        ASSERT_TRUE (root.child (name).getChildFile ("loop.wav").create().wasOk());

    ASSERT_TRUE (root.child (gone + "-3").replaceWithText ("a file, not a folder"));

    removeOrphanedInstanceFolders (root.path());

    for (const auto& name : removed)
        EXPECT_FALSE (root.child (name).exists()) << name;

    for (const auto& name : kept)
        EXPECT_TRUE (root.child (name).getChildFile ("loop.wav").existsAsFile()) << name;

    EXPECT_TRUE (root.child (gone + "-3").existsAsFile());
}

// Every instance of a process gets a fresh, empty folder of its own; one left with its name by an
// earlier process of the same id is emptied.
TEST (InstanceFolders, EachInstanceHasItsOwnEmptyFolder)
{
    TempFolder root;
    const auto first = createInstanceFolder (root.path());
    const auto second = createInstanceFolder (root.path());

    EXPECT_TRUE (first.isDirectory());
    EXPECT_TRUE (second.isDirectory());
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.getFileName().startsWith (own (0).dropLastCharacters (1)));

    const int next = second.getFileName().fromFirstOccurrenceOf ("-", false, false).getIntValue() + 1;
    ASSERT_TRUE (root.child (own (next)).getChildFile ("stale.wav").create().wasOk());
    const auto third = createInstanceFolder (root.path());
    EXPECT_EQ (third, root.child (own (next)));
    EXPECT_TRUE (third.isDirectory());
    EXPECT_EQ (third.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // The export root is made on the way.
    EXPECT_TRUE (createInstanceFolder (root.child ("not/yet")).isDirectory());
}
