// The lock that keeps savers of one file apart: a lock file holds only while its name holds the
// file that was locked, whatever a cleaner does to it meanwhile, and a folder is locked as itself,
// through any path that leads to it.

#include "storage/FileLock.h"

#include "support/HelperProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace plinkton;
using namespace plinkton::test;
using storage::FileLock;

// A lock file removed, or replaced by a new file, while it is held: the lock on it keeps nobody out
// any more (the next holder locks the file at the name), and its holder can tell.
TEST (FileLock, HoldsOnlyWhileItsFileIsAtItsName)
{
    const struct
    {
        const char* name;
        std::function<bool (const juce::File&)> meanwhile;
    } cases[] = {
        { "removed", [] (const juce::File& lock) { return lock.deleteFile(); } },
        { "replaced by a new file", [] (const juce::File& lock) { return lock.deleteFile() && lock.create().wasOk(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const auto lockFile = folder.child ("x.lock");
        const FileLock held (lockFile, 0);
        ASSERT_TRUE (held.isLocked());
        EXPECT_TRUE (held.isStillNamed());

        ASSERT_TRUE (c.meanwhile (lockFile));
        EXPECT_FALSE (held.isStillNamed());

        const FileLock next (lockFile, 0);
        EXPECT_TRUE (next.isLocked());
        EXPECT_TRUE (next.isStillNamed());
    }
}

// The lock file a holder opened is removed before it locks it (a cleaner between the two calls) and
// another holder makes and locks a new one at the name: the first, locking the file that has left
// its name, does not take itself for a holder. It tries the file at the name instead, which is held,
// so with no time to wait it has no lock, and makes no marker.
TEST (FileLock, LocksTheFileAtItsNameWhenTheOneItOpenedIsRemoved)
{
    TempFolder folder;
    const auto lockFile = folder.child ("x.lock"), marker = folder.child ("held");
    RunningHelper holder ({ "hold-lock", lockFile.getFullPathName(), marker.getFullPathName(), "stop" }, folder.child ("said"));
    ASSERT_TRUE (holder.waitUntilItStops());

    ASSERT_TRUE (lockFile.deleteFile());
    const FileLock here (lockFile, 0);
    ASSERT_TRUE (here.isLocked());

    holder.resume();
    ASSERT_TRUE (waitUntil ([&] { return marker.exists() || ! holder.isRunning(); }));
    EXPECT_FALSE (marker.exists()) << "the helper took the removed file's lock for the lock";
    EXPECT_EQ (holder.exitCode(), 5);
}

// A folder's lock excludes every other holder of that folder, through a link to it too; a missing
// folder, or a file where the folder is asked for, cannot be locked.
TEST (FileLock, LocksAFolderItself)
{
    TempFolder folder;
    const auto held = folder.child ("history's folder");
    ASSERT_TRUE (held.createDirectory().wasOk());
    const auto link = folder.child ("link");
    ASSERT_EQ (::symlink (held.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    {
        const FileLock first (FileLock::Folder {}, held, storage::Deadline::in (0));
        ASSERT_TRUE (first.isLocked());
        EXPECT_TRUE (first.isStillNamed());
        EXPECT_EQ (FileLock (FileLock::Folder {}, link, storage::Deadline::in (20)).getState(), FileLock::State::timedOut);
    }

    EXPECT_TRUE (FileLock (FileLock::Folder {}, link, storage::Deadline::in (0)).isLocked());
    EXPECT_EQ (FileLock (FileLock::Folder {}, folder.child ("missing"), storage::Deadline::in (0)).getState(),
               FileLock::State::unavailable);
    ASSERT_TRUE (folder.child ("a file").create().wasOk());
    EXPECT_EQ (FileLock (FileLock::Folder {}, folder.child ("a file"), storage::Deadline::in (0)).getState(),
               FileLock::State::unavailable);
}

// A folder's lock holds only while its path leads to the folder locked: moved away, with a link at
// its path to where it went it still does; with another folder there (a copy) it no longer does.
TEST (FileLock, AFolderHoldsOnlyWhileItIsAtItsPath)
{
    TempFolder folder;
    const auto path = folder.child ("data");
    const auto moved = folder.child ("elsewhere");
    ASSERT_TRUE (path.createDirectory().wasOk());

    const FileLock lock (FileLock::Folder {}, path, storage::Deadline::in (0));
    ASSERT_TRUE (lock.isLocked());
    ASSERT_TRUE (path.moveFileTo (moved));
    EXPECT_FALSE (lock.isStillNamed()) << "nothing at its path";

    ASSERT_EQ (::symlink (moved.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (lock.isStillNamed()) << "a link at its path to where it went";

    ASSERT_TRUE (path.deleteFile() && path.createDirectory().wasOk());
    EXPECT_FALSE (lock.isStillNamed()) << "another folder at its path";
}
