#include "plugin/InstanceFolders.h"
#include "plugin/OwnExports.h"

#include "storage/NamedFileLock.h"
#include "support/ExportChecks.h"
#include "support/HelperProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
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

// Everything below `folder`, no link followed: each path with its file's text ("/" for a folder,
// "->" for a link).
std::map<juce::String, juce::String> contentsOf (const juce::File& folder)
{
    std::map<juce::String, juce::String> contents;

    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        contents[file.getRelativePathFrom (folder)] = file.isSymbolicLink() ? "->"
                                                      : entry.isDirectory() ? "/"
                                                                            : file.loadFileAsString();
    }

    return contents;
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
// a folder of this very process id whose lock nobody holds. Folders without a lock file (an older
// version's, or a process's folder that an export brought back after a cache cleaner took its lock
// file) go by their process id, and only when they hold nothing but an instance's files, directly
// or in instance folders "<n>". Only names and lock files the product makes go: links (a folder's
// name or an instance folder's), other names, numbers with a leading zero, plain files, lock files
// holding data and a user's folders stay; an empty lock file without a folder goes.
TEST (InstanceFolders, RemovesTheFoldersWhoseLockIsFree)
{
    TempFolder root, markers;
    const auto gone = juce::String (static_cast<int> (endedProcessId()));
    const juce::StringArray instanceFiles { loopName, ".job-3-0.partial.wav", "." + loopName + "." + gone + "-1.tmp",
                                            loopName.replace (" Min.wav", " Min (2).wav") };
    const juce::StringArray processFiles { "1/" + loopName, "2/", "3/notes.txt" };
    const juce::StringArray withUserFile { loopName, "take 1.wav" };
    const juce::StringArray nestedInstanceFiles { "1/" + loopName, "1/" + instanceFiles[1], "2/" + instanceFiles[2], "3/",
                                                  instanceFiles[3] };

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
        { gone + "-11", noLock, nestedInstanceFiles, true },
        { gone + "-13", noLock, { "2/" + loopName }, false }, // its "1" a link, below
        { gone + "-14", noLock, { "1/" + loopName, "1/take 1.wav" }, false },
        { gone + "-15", noLock, { "01/" + loopName }, false },
        { gone + "-16", noLock, { "1/2/" + loopName }, false },
        { gone + "-17", noLock, { "1/" + loopName, "notes.txt" }, false },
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

    // A link inside a folder that goes is removed as a link: what it leads to stays. A link in
    // place of an instance folder is none of the product's.
    ASSERT_TRUE (linked.createSymbolicLink (root.child (gone + "-12/2/linked"), false));
    ASSERT_TRUE (linked.createSymbolicLink (root.child (gone + "-13/1"), false));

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

        // A lock file goes with its folder, and stays with one that stays; beside a link of the
        // name (which stays) a free one goes. One is never made for a folder without one.
        if (c.removed || c.kind == noLock || c.kind == linkToFolder)
        {
            EXPECT_FALSE (isThere (lockOf (entry)));
        }
        else if (c.kind != plainFile)
        {
            EXPECT_TRUE (lockOf (entry).existsAsFile());
        }
    }

    EXPECT_TRUE (linked.getChildFile (loopName).existsAsFile());
    EXPECT_TRUE (isThere (root.child (gone + "-13/1")));
    EXPECT_FALSE (isThere (lonelyLock));
    EXPECT_EQ (userLock.loadFileAsString(), "a diary");

    // Once its holder is gone, the held one goes too.
    holders.clear();
    removeOrphanedInstanceFolders (root.path());
    EXPECT_FALSE (isThere (root.child (gone + "-2")));
}

// The first instance of a process in an exports root takes the process's folder "<pid>-<k>", whose
// lock it holds from before the folder is made until the process ends; every instance gets a
// fresh, empty folder of its own inside, and none a lock or a lock file of its own. A sweep leaves
// the folder of this live process, its gone instances' files included. For the process's folder
// the names that the root's rule does not give to it are passed over and left byte for byte as
// they are (a live process's, an older version's folder, a user's folder beside a lock file that
// holds data or beside an empty one, such a lock file alone, a link); an ended process's folder of
// the name is taken and emptied. A process's lock file that has gone is taken anew.
TEST (InstanceFolders, EachInstanceHasItsOwnEmptyFolderInItsProcesssFolder)
{
    TempFolder root, other, markers;
    juce::Array<juce::File> instances;

    for (int i = 0; i < 20; ++i)
        instances.add (createInstanceFolder (root.path()));

    const auto processFolder = instances[0].getParentDirectory();
    EXPECT_EQ (processFolder.getParentDirectory(), root.path());
    EXPECT_TRUE (processFolder.getFileName().startsWith (own (0).dropLastCharacters (1)));
    EXPECT_TRUE (isLocked (lockOf (processFolder)));

    // Nothing else in the root: one lock file for all of them.
    EXPECT_EQ (root.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    for (int i = 0; i < instances.size(); ++i)
    {
        const auto& folder = instances.getReference (i);
        SCOPED_TRACE (folder.getFullPathName());
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (folder.getParentDirectory(), processFolder);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (instances.indexOf (folder), i);
    }

    ASSERT_TRUE (instances[0].getChildFile (loopName).create().wasOk());
    removeOrphanedInstanceFolders (root.path());
    EXPECT_TRUE (instances[0].getChildFile (loopName).existsAsFile());
    EXPECT_TRUE (instances[1].isDirectory());
    EXPECT_TRUE (isLocked (lockOf (processFolder)));

    // Another root, with something at each name after this process's folder's, in the order the
    // process tries them.
    enum Setup
    {
        held,            // a live process's folder: its lock held by another process
        lockless,        // an older version's folder, no lock file
        besideDataLock,  // a user's folder beside a lock file holding data
        besideEmptyLock, // a user's folder beside an empty lock file nobody holds
        dataLockAlone,   // a lock file holding data, no folder
        link,            // a link to a user's folder beside a free lock file
        ended            // an ended process's folder beside its free lock file: taken
    };

    const Setup setups[] = { held, lockless, besideDataLock, besideEmptyLock, dataLockAlone, link, ended };
    const int next = processFolder.getFileName().fromFirstOccurrenceOf ("-", false, false).getIntValue() + 1;
    const auto linked = markers.child ("linked");
    ASSERT_TRUE (linked.getChildFile (loopName).create().wasOk());
    std::unique_ptr<LockHeldElsewhere> holder;
    juce::File endedFolder;

    for (int i = 0; i < static_cast<int> (std::size (setups)); ++i)
    {
        const auto folder = other.child (own (next + i));

        switch (setups[i])
        {
            case held:
                fill (folder, { "1/" + loopName });
                holder = std::make_unique<LockHeldElsewhere> (lockOf (folder), markers.child ("held"));
                ASSERT_TRUE (holder->holding);
                break;
            case lockless: fill (folder, { "1/" + loopName }); break;
            case besideDataLock:
                fill (folder, { "session/take.wav" });
                ASSERT_TRUE (lockOf (folder).replaceWithText ("x"));
                break;
            case besideEmptyLock:
                fill (folder, { "2023-10/mix.wav", "stems/bass.wav" });
                ASSERT_TRUE (lockOf (folder).create().wasOk());
                break;
            case dataLockAlone: ASSERT_TRUE (lockOf (folder).replaceWithText ("x")); break;
            case link:
                ASSERT_TRUE (linked.createSymbolicLink (folder, false));
                ASSERT_TRUE (lockOf (folder).create().wasOk());
                break;
            case ended:
                fill (folder, { "1/" + loopName, "2/" });
                ASSERT_TRUE (lockOf (folder).create().wasOk());
                endedFolder = folder;
                break;
        }
    }

    // Everything but the ended process's folder, as it is now.
    const auto othersNow = [&]
    {
        auto contents = contentsOf (other.path());

        for (auto entry = contents.begin(); entry != contents.end();)
        {
            const auto& path = entry->first;
            const auto name = endedFolder.getFileName();
            entry = path == name || path == name + ".lock" || path.startsWith (name + "/") ? contents.erase (entry)
                                                                                           : std::next (entry);
        }

        return contents;
    };

    const auto before = othersNow();
    const auto elsewhere = createInstanceFolder (other.path());
    EXPECT_EQ (elsewhere.getParentDirectory(), endedFolder);
    EXPECT_TRUE (elsewhere.isDirectory());
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (endedFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (isLocked (lockOf (endedFolder)));
    EXPECT_EQ (othersNow(), before);
    EXPECT_TRUE (linked.getChildFile (loopName).existsAsFile());

    // A cache cleaner empties the root: the next instance takes a process's folder and lock anew.
    ASSERT_TRUE (root.path().deleteRecursively());
    const auto afterCleaning = createInstanceFolder (root.path());
    EXPECT_TRUE (afterCleaning.isDirectory());
    EXPECT_TRUE (isLocked (lockOf (afterCleaning.getParentDirectory())));

    // The export root is made on the way.
    EXPECT_TRUE (createInstanceFolder (root.child ("not/yet")).isDirectory());
}

// A process's lock file appears under its name already locked, never made first and locked after:
// a sweep that runs while a process is between the two finds nothing it may take. Shown where it
// would cost a live process its folder: that folder's lock file was taken by a cache cleaner, and a
// process of the same id (in another process-id namespace; the helper's own id stands in for it)
// takes the name for its folder, stopped just before its flock while another process sweeps. The
// live folder and its loop stay, and the new process passes the name over.
TEST (InstanceFolders, ALockFileAppearsAlreadyLocked)
{
    TempFolder root, markers;
    const auto go = markers.child ("go"), said = markers.child ("said");
    RunningHelper helper ({ "instance-folder", root.path().getFullPathName(), go.getFullPathName() }, said);
    ASSERT_TRUE (helper.started());

    const auto live = root.child (juce::String (static_cast<int> (helper.id())) + "-1");
    const auto loop = live.getChildFile ("1").getChildFile (loopName);
    ASSERT_TRUE (loop.getParentDirectory().createDirectory().wasOk() && loop.replaceWithText ("a live loop"));
    ASSERT_TRUE (go.create().wasOk());
    ASSERT_TRUE (helper.waitUntilItStops());

    removeOrphanedInstanceFolders (root.path());
    EXPECT_EQ (loop.loadFileAsString(), "a live loop");

    helper.resume();
    ASSERT_TRUE (waitUntil ([&] { return ! helper.isRunning(); }));
    EXPECT_EQ (helper.exitCode(), 0);
    const auto lines = juce::StringArray::fromLines (said.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 2) << said.loadFileAsString();
    EXPECT_EQ (lines[0], "stopping before flock");
    EXPECT_NE (juce::File (lines[1]).getParentDirectory(), live);
    EXPECT_EQ (loop.loadFileAsString(), "a live loop");
    EXPECT_FALSE (isThere (lockOf (live)));
}

// A process whose lock file a cache cleaner took goes on writing into the folder it made and takes
// its lock again at an export: made anew where nothing is at the name, or, where a process killed
// while it looked for a name left an empty lock file that nobody holds, that file. While another
// process holds the name, or a file of the user's holding data stands there, the folder is kept all
// the same (the user's file byte for byte), and a later export takes the lock once the holder has
// let go. A folder kept under its lock outlives a sweep; one that has gone is replaced.
TEST (InstanceFolders, AProcessKeepsTheFolderItMadeAndTakesItsLockAgain)
{
    enum AtTheName
    {
        nothing,
        freeLock,  // an empty lock file nobody holds
        heldLock,  // an empty lock file another process holds, until it ends
        dataFile,  // a file of the user's holding data
        folderGone // nothing, and the folder has gone too
    };

    struct Case
    {
        const char* what;
        AtTheName at;
    };

    const Case cases[] = { { "nothing", nothing },
                           { "an empty lock file nobody holds", freeLock },
                           { "a lock file another process holds", heldLock },
                           { "a file of the user's", dataFile },
                           { "nothing, the folder gone too", folderGone } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder root, markers;
        const auto instance = createInstanceFolder (root.path());
        const auto processFolder = instance.getParentDirectory();
        const auto lock = lockOf (processFolder);
        const auto loop = instance.getChildFile (loopName);
        ASSERT_TRUE (loop.replaceWithText ("a loop a host holds"));
        ASSERT_TRUE (isLocked (lock));
        ASSERT_TRUE (lock.deleteFile());
        std::unique_ptr<LockHeldElsewhere> holder;

        switch (c.at)
        {
            case nothing: break;
            case freeLock: ASSERT_TRUE (lock.create().wasOk()); break;
            case heldLock:
                holder = std::make_unique<LockHeldElsewhere> (lock, markers.child ("held"));
                ASSERT_TRUE (holder->holding);
                break;
            case dataFile: ASSERT_TRUE (lock.replaceWithText ("1997")); break;
            case folderGone: ASSERT_TRUE (processFolder.deleteRecursively()); break;
        }

        const auto next = instanceFolderForExport (root.path(), instance);

        if (c.at == folderGone)
        {
            EXPECT_NE (next.getParentDirectory(), processFolder);
            EXPECT_TRUE (isLocked (lockOf (next.getParentDirectory())));
            continue;
        }

        EXPECT_EQ (next, instance);

        if (c.at == heldLock)
        {
            holder.reset();
            EXPECT_EQ (instanceFolderForExport (root.path(), instance), instance);
        }

        if (c.at == dataFile)
        {
            EXPECT_EQ (lock.loadFileAsString(), "1997");
            EXPECT_FALSE (isLocked (lock));
        }
        else
        {
            EXPECT_TRUE (isLocked (lock));
        }

        removeOrphanedInstanceFolders (root.path());
        EXPECT_EQ (loop.loadFileAsString(), "a loop a host holds");
    }
}
