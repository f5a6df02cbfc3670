#include "plugin/InstanceFolders.h"

#include "storage/NamedFileLock.h"
#include "support/ExportChecks.h"
#include "support/HelperProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
juce::String own (int n) { return juce::String (static_cast<int> (::getpid())) + "-" + juce::String (n); }

juce::File lockOf (const juce::File& folder) { return folder.getSiblingFile (folder.getFileName() + ".lock"); }

// Whether anything (a link included) stands at the path.
bool isThere (const juce::File& file)
{
    struct stat st;
    return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0;
}

// Whether somebody holds the lock (trying takes it for a moment when nobody does).
bool isLocked (const juce::File& lockFile)
{
    return storage::NamedFileLock (lockFile, storage::NamedFileLock::Open::existing).error() == EWOULDBLOCK;
}
} // namespace

// An instance folder goes, with everything in it and its lock file, once its lock can be taken,
// whatever its process id says: one whose lock another process holds (as a live instance of
// another machine or namespace does, under an id that has ended here) stays, and so does a folder
// of this very process id whose lock nobody holds. Folders of an older version (no lock file) go by
// their process id. Links, other names and plain files stay; a lock file without a folder goes.
TEST (InstanceFolders, RemovesTheFoldersWhoseLockIsFree)
{
    TempFolder root, markers;
    const auto gone = juce::String (static_cast<int> (endedProcessId()));

    enum Kind
    {
        unlockedFolder, // a lock file nobody holds
        heldFolder,     // a lock file held by another process
        olderFolder,    // no lock file
        linkToFolder,
        plainFile
    };

    struct Case
    {
        juce::String name;
        Kind kind;
        bool removed;
    };

    const Case cases[] = {
        { gone + "-1", unlockedFolder, true }, { gone + "-12", unlockedFolder, true }, { own (997), unlockedFolder, true },
        { gone + "-2", heldFolder, false },    { gone + "-3", olderFolder, true },     { own (998), olderFolder, false },
        { "1-1", olderFolder, false },         { gone + "-4", linkToFolder, false },   { gone + "-5", plainFile, false },
        { gone + "-x", olderFolder, false },   { gone, olderFolder, false },           { "-1", olderFolder, false },
        { "notes", unlockedFolder, false },
    };

    const auto linked = markers.child ("linked");
    ASSERT_TRUE (linked.getChildFile ("loop.wav").create().wasOk());
    std::vector<std::unique_ptr<LockHeldElsewhere>> holders;

    for (const auto& c : cases)
    {
        const auto entry = root.child (c.name);

        if (c.kind == linkToFolder)
            ASSERT_TRUE (linked.createSymbolicLink (entry, false));
        else if (c.kind == plainFile)
            ASSERT_TRUE (entry.replaceWithText ("a file, not a folder"));
        else
            ASSERT_TRUE (entry.getChildFile ("loop.wav").create().wasOk());

        if (c.kind == unlockedFolder || c.kind == linkToFolder)
        {
            ASSERT_TRUE (lockOf (entry).create().wasOk());
        }

        if (c.kind == heldFolder)
        {
            holders.push_back (std::make_unique<LockHeldElsewhere> (lockOf (entry), markers.child (c.name)));
            ASSERT_TRUE (holders.back()->holding);
        }
    }

    const auto lonelyLock = root.child (gone + "-6.lock");
    ASSERT_TRUE (lonelyLock.create().wasOk());

    removeOrphanedInstanceFolders (root.path());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto entry = root.child (c.name);
        EXPECT_EQ (! isThere (entry), c.removed);

        if (! c.removed && c.kind != plainFile)
        {
            EXPECT_TRUE (entry.getChildFile ("loop.wav").existsAsFile());
        }

        // A lock file goes with its folder; one is never made for a folder that stays.
        if (c.removed || c.kind == olderFolder)
        {
            EXPECT_FALSE (isThere (lockOf (entry)));
        }
    }

    EXPECT_TRUE (lockOf (root.child (gone + "-2")).existsAsFile());
    EXPECT_TRUE (linked.getChildFile ("loop.wav").existsAsFile());
    EXPECT_FALSE (isThere (lonelyLock));

    // Once its holder is gone, the held one goes too.
    holders.clear();
    removeOrphanedInstanceFolders (root.path());
    EXPECT_FALSE (isThere (root.child (gone + "-2")));
}

// Every instance gets a fresh, empty folder of its own, whose lock this process holds from before
// the folder is made until the process ends (a later sweep leaves it, also once the instance is
// gone). A name whose lock another process holds is passed over and its folder left as it is; an
// older version's folder of the name is left too; an ended instance's folder of the name is emptied.
TEST (InstanceFolders, EachInstanceHasItsOwnEmptyFolder)
{
    TempFolder root, markers;
    const auto first = createInstanceFolder (root.path());
    const auto second = createInstanceFolder (root.path());

    EXPECT_TRUE (first.isDirectory());
    EXPECT_TRUE (second.isDirectory());
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.getFileName().startsWith (own (0).dropLastCharacters (1)));
    EXPECT_TRUE (isLocked (lockOf (first)));
    EXPECT_TRUE (isLocked (lockOf (second)));

    removeOrphanedInstanceFolders (root.path());
    EXPECT_TRUE (first.isDirectory());
    EXPECT_TRUE (second.isDirectory());

    const int next = second.getFileName().fromFirstOccurrenceOf ("-", false, false).getIntValue() + 1;
    const auto live = root.child (own (next)), older = root.child (own (next + 1)), ended = root.child (own (next + 2));

    for (const auto& folder : { live, older, ended })
        ASSERT_TRUE (folder.getChildFile ("loop.wav").create().wasOk());

    ASSERT_TRUE (lockOf (ended).create().wasOk());
    const LockHeldElsewhere holder (lockOf (live), markers.child ("held"));
    ASSERT_TRUE (holder.holding);

    const auto third = createInstanceFolder (root.path());
    EXPECT_EQ (third, ended);
    EXPECT_TRUE (third.isDirectory());
    EXPECT_EQ (third.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (isLocked (lockOf (third)));

    for (const auto& folder : { live, older })
        EXPECT_TRUE (folder.getChildFile ("loop.wav").existsAsFile()) << folder.getFullPathName();

    EXPECT_FALSE (isThere (lockOf (older)));

    // The export root is made on the way.
    EXPECT_TRUE (createInstanceFolder (root.child ("not/yet")).isDirectory());
}
