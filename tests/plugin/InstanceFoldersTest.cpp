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
const juce::String loopName = "Quorvane - PLINKTON Flight 000042 - 120 BPM A Min.wav";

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

// Makes each path below `folder` ("name/" a folder, anything else a file holding some text).
void fill (const juce::File& folder, const juce::StringArray& paths)
{
    for (const auto& path : paths)
    {
        const auto entry = folder.getChildFile (path);
        ASSERT_TRUE (path.endsWithChar ('/')
                         ? entry.createDirectory().wasOk()
                         : entry.getParentDirectory().createDirectory().wasOk() && entry.replaceWithText ("kept"))
            << entry.getFullPathName();
    }
}
} // namespace

// A process's or an older instance's folder goes, with everything in it and its lock file, once its
// lock can be taken, whatever its process id says: one whose lock another process holds (as a live
// process of another machine or namespace does, under an id that has ended here) stays, and so does
// a folder of this very process id whose lock nobody holds. Folders of an older version (no lock
// file) go by their process id, and only when they hold nothing but an instance's files. Only names
// and lock files the product makes go: links, other names, numbers with a leading zero, plain files,
// lock files holding data and a user's folders stay; an empty lock file without a folder goes.
TEST (InstanceFolders, RemovesTheFoldersWhoseLockIsFree)
{
    TempFolder root, markers;
    const auto gone = juce::String (static_cast<int> (endedProcessId()));
    const juce::StringArray instanceFiles { loopName, ".job-3-0.partial.wav", "." + loopName + "." + gone + "-1.tmp",
                                            loopName.replace (" Min.wav", " Min (2).wav") };
    const juce::StringArray processFiles { "1/" + loopName, "2/", "3/notes.txt" };
    const juce::StringArray withUserFile { loopName, "take 1.wav" };

    enum Kind
    {
        freeLock, // an empty lock file nobody holds
        heldLock, // an empty lock file held by another process
        dataLock, // a free lock file that holds data
        noLock,   // no lock file: an older version's folder, or a user's
        linkToFolder,
        plainFile
    };

    struct Case
    {
        juce::String name;
        Kind kind;
        juce::StringArray files;
        bool removed;
    };

    const Case cases[] = {
        { gone + "-1", freeLock, instanceFiles, true },
        { gone + "-12", freeLock, processFiles, true },
        { own (997), freeLock, processFiles, true },
        { gone + "-2", heldLock, processFiles, false },
        { gone + "-7", dataLock, instanceFiles, false },
        { gone + "-3", noLock, instanceFiles, true },
        { gone + "-8", noLock, {}, true },
        { gone + "-9", noLock, withUserFile, false },
        { gone + "-10", noLock, processFiles, false },
        { own (998), noLock, instanceFiles, false },
        { "1-1", noLock, instanceFiles, false },
        { gone + "-4", linkToFolder, {}, false },
        { gone + "-5", plainFile, {}, false },
        { gone + "-05", freeLock, instanceFiles, false },
        { "0" + gone + "-6", noLock, instanceFiles, false },
        { gone + "-0", freeLock, instanceFiles, false },
        { gone + "-x", noLock, instanceFiles, false },
        { gone, noLock, instanceFiles, false },
        { "-1", noLock, instanceFiles, false },
        { "notes", freeLock, instanceFiles, false },
    };

    const auto linked = markers.child ("linked");
    ASSERT_TRUE (linked.getChildFile (loopName).create().wasOk());
    std::vector<std::unique_ptr<LockHeldElsewhere>> holders;

    for (const auto& c : cases)
    {
        const auto entry = root.child (c.name);

        if (c.kind == linkToFolder)
            ASSERT_TRUE (linked.createSymbolicLink (entry, false));
        else if (c.kind == plainFile)
            ASSERT_TRUE (entry.replaceWithText ("a file, not a folder"));
        else
            ASSERT_TRUE (entry.createDirectory().wasOk());

        fill (entry, c.files);

        if (c.kind == freeLock || c.kind == linkToFolder)
        {
            ASSERT_TRUE (lockOf (entry).create().wasOk());
        }

        if (c.kind == dataLock)
        {
            ASSERT_TRUE (lockOf (entry).replaceWithText ("1997"));
        }

        if (c.kind == heldLock)
        {
            holders.push_back (std::make_unique<LockHeldElsewhere> (lockOf (entry), markers.child (c.name)));
            ASSERT_TRUE (holders.back()->holding);
        }
    }

    // A link inside a folder that goes is removed as a link: what it leads to stays.
    ASSERT_TRUE (linked.createSymbolicLink (root.child (gone + "-12/2/linked"), false));

    // Lock files without a folder: an empty one goes, one that holds data stays.
    const auto lonelyLock = root.child (gone + "-20.lock"), userLock = root.child ("1997-12.lock");
    ASSERT_TRUE (lonelyLock.create().wasOk());
    ASSERT_TRUE (userLock.replaceWithText ("a diary"));

    removeOrphanedInstanceFolders (root.path());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto entry = root.child (c.name);
        EXPECT_EQ (! isThere (entry), c.removed);

        if (! c.removed)
        {
            for (const auto& path : c.files)
                EXPECT_TRUE (isThere (entry.getChildFile (path))) << path;
        }

        // A lock file goes with its folder, and stays with one that stays; one is never made for
        // a folder without one.
        if (c.removed || c.kind == noLock)
        {
            EXPECT_FALSE (isThere (lockOf (entry)));
        }
        else if (c.kind != linkToFolder && c.kind != plainFile)
        {
            EXPECT_TRUE (lockOf (entry).existsAsFile());
        }
    }

    EXPECT_TRUE (linked.getChildFile (loopName).existsAsFile());
    EXPECT_FALSE (isThere (lonelyLock));
    EXPECT_EQ (userLock.loadFileAsString(), "a diary");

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
