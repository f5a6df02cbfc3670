#include "plugin/InstanceFolders.h"
#include "plugin/OwnExports.h"

#include "storage/NamedFileLock.h"
#include "support/ExportChecks.h"
#include "support/HelperProcess.h"
#include "support/ProductMarks.h"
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

// Whether both names (no link followed) name one file.
bool areOneFile (const juce::File& a, const juce::File& b)
{
    struct stat first, second;
    return ::lstat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::lstat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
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

// A process's folder goes, with everything in it (whatever a host wrote there too) and its lock's
// names, once the lock of each of its lock's names that is there, beside it and inside it, holds
// the product's mark and can be taken, whatever its process id says: one whose lock another
// process holds at either name (as a live process of another machine or namespace does, under an
// id that has ended here) stays, and so does a folder of this very process id whose lock nobody
// holds. The folder's own lock tells as well: a folder another process holds stays beside a free
// marked lock, and one whose lock files have all gone goes when it carries the mark itself and
// nobody holds it. The marks alone make a folder the product's, never a name or a shape: a folder
// beside an empty lock file, one holding data, one whose lock's second name is not the product's, and every
// folder without a lock (an older version's, a user's dated folder of loops) stay. Only names the
// product makes go: links (a folder's name or an instance folder's), other names, numbers with a
// leading zero and plain files stay. A marked lock file nobody holds goes with no folder at its
// folder's name, and so does the marked hidden file of a lock's making; unmarked ones stay.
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
    const juce::StringArray hostsFiles { "1/" + loopName, "1/" + loopName + ".reapeaks", "my song.flac" };

    enum Kind
    {
        markedLock,    // the product's lock file nobody holds
        sharedInner,   // the same, with its second name inside the folder
        innerOnly,     // only the second name inside is left, nobody holds it
        heldLock,      // the product's lock file, held by another process
        innerHeld,     // beside, a marked lock nobody holds; inside, another held by another process
        innerUnmarked, // beside, a marked lock nobody holds; inside, a user's file of that name
        folderHeld,    // beside and inside, a marked lock nobody holds; the folder held by another process
        markedFolder,  // no lock file: the folder itself marked, nobody holds it
        markedHeld,    // the same, the folder held by another process
        emptyLock,     // an empty lock file nobody holds
        dataLock,      // a free lock file that holds data
        noLock,        // no lock file: an older version's folder, or a user's
        linkToFolder,  // beside a marked lock nobody holds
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
        { gone + "-1", markedLock, instanceFiles, true },
        { gone + "-12", markedLock, processFiles, true },
        { gone + "-18", sharedInner, hostsFiles, true },
        { gone + "-19", innerOnly, processFiles, true },
        { own (997), sharedInner, processFiles, true },
        { gone + "-2", heldLock, processFiles, false },
        { gone + "-21", innerHeld, processFiles, false },
        { gone + "-22", innerUnmarked, processFiles, false },
        { gone + "-25", folderHeld, processFiles, false },
        { gone + "-26", markedFolder, hostsFiles, true },
        { gone + "-27", markedHeld, processFiles, false },
        { gone + "-6", emptyLock, { "1/my song.flac" }, false },
        { gone + "-7", dataLock, instanceFiles, false },
        { gone + "-3", noLock, instanceFiles, false },
        { gone + "-8", noLock, {}, false },
        { gone + "-9", noLock, withUserFile, false },
        { gone + "-10", noLock, processFiles, false },
        { gone + "-11", noLock, nestedInstanceFiles, false },
        { gone + "-13", noLock, { "2/" + loopName }, false }, // its "1" a link, below
        { gone + "-14", noLock, { "1/" + loopName, "1/take 1.wav" }, false },
        { "1990-10", noLock, { loopName, "2/" + loopName }, false },
        { own (998), noLock, instanceFiles, false },
        { "1-1", noLock, instanceFiles, false },
        { gone + "-4", linkToFolder, {}, false },
        { gone + "-5", plainFile, {}, false },
        { gone + "-05", markedLock, instanceFiles, false },
        { "0" + gone + "-6", markedLock, instanceFiles, false },
        { gone + "-0", markedLock, instanceFiles, false },
        { gone + "-x", markedLock, instanceFiles, false },
        { gone, markedLock, instanceFiles, false },
        { "-1", markedLock, instanceFiles, false },
        { "notes", markedLock, instanceFiles, false },
    };

    const auto linked = markers.child ("linked");
    ASSERT_TRUE (linked.getChildFile (loopName).create().wasOk());
    std::vector<std::unique_ptr<LockHeldElsewhere>> holders;

    const auto holdElsewhere = [&] (const juce::File& lockFile)
    {
        holders.push_back (std::make_unique<LockHeldElsewhere> (lockFile, markers.child (juce::String (holders.size()))));
        return holders.back()->holding;
    };

    for (const auto& c : cases)
    {
        const auto entry = root.child (c.name);
        const auto inner = entry.getChildFile (".lock");

        if (c.kind == linkToFolder)
            ASSERT_TRUE (linked.createSymbolicLink (entry, false));
        else if (c.kind == plainFile)
            ASSERT_TRUE (entry.replaceWithText ("a file, not a folder"));
        else
            ASSERT_TRUE (entry.createDirectory().wasOk());

        fill (entry, c.files);

        switch (c.kind)
        {
            case markedLock:
            case linkToFolder: ASSERT_TRUE (writeProcessLock (lockOf (entry))); break;
            case sharedInner:
                ASSERT_TRUE (writeProcessLock (lockOf (entry)));
                ASSERT_EQ (::link (lockOf (entry).getFullPathName().toRawUTF8(), inner.getFullPathName().toRawUTF8()), 0);
                break;
            case innerOnly: ASSERT_TRUE (writeProcessLock (inner)); break;
            case heldLock: ASSERT_TRUE (writeProcessLock (lockOf (entry)) && holdElsewhere (lockOf (entry))); break;
            case innerHeld:
                ASSERT_TRUE (writeProcessLock (lockOf (entry)) && writeProcessLock (inner) && holdElsewhere (inner));
                break;
            case innerUnmarked: ASSERT_TRUE (writeProcessLock (lockOf (entry)) && inner.replaceWithText ("the user's")); break;
            case folderHeld:
                ASSERT_TRUE (writeProcessLock (lockOf (entry)));
                ASSERT_EQ (::link (lockOf (entry).getFullPathName().toRawUTF8(), inner.getFullPathName().toRawUTF8()), 0);
                ASSERT_TRUE (holdElsewhere (entry));
                break;
            case markedFolder: ASSERT_TRUE (markAsProcessFolder (entry)); break;
            case markedHeld: ASSERT_TRUE (markAsProcessFolder (entry) && holdElsewhere (entry)); break;
            case emptyLock: ASSERT_TRUE (lockOf (entry).create().wasOk()); break;
            case dataLock: ASSERT_TRUE (lockOf (entry).replaceWithText ("1997")); break;
            case noLock:
            case plainFile: break;
        }
    }

    // A link inside a folder that goes is removed as a link: what it leads to stays. A link in
    // place of an instance folder is none of the product's.
    ASSERT_TRUE (linked.createSymbolicLink (root.child (gone + "-12/2/linked"), false));
    ASSERT_TRUE (linked.createSymbolicLink (root.child (gone + "-13/1"), false));

    // Lock files without a folder, and hidden files of a lock's making: marked ones nobody holds go.
    const auto lonelyLock = root.child (gone + "-20.lock"), emptyLonelyLock = root.child (gone + "-23.lock"),
               userLock = root.child ("1997-12.lock");
    const auto hiddenLock = [&] (int n)
    { return root.child ("." + gone + "-24.lock." + gone + "-" + juce::String (n) + ".tmp"); };
    ASSERT_TRUE (writeProcessLock (lonelyLock) && emptyLonelyLock.create().wasOk() && userLock.replaceWithText ("a diary"));
    ASSERT_TRUE (writeProcessLock (hiddenLock (1)) && hiddenLock (2).create().wasOk());
    ASSERT_TRUE (writeProcessLock (hiddenLock (3)) && holdElsewhere (hiddenLock (3)));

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
        // name (which stays) a marked one goes. One is never made for a folder without one.
        if (c.removed || c.kind == noLock || c.kind == plainFile || c.kind == innerOnly || c.kind == linkToFolder
            || c.kind == markedHeld)
        {
            EXPECT_FALSE (isThere (lockOf (entry)));
        }
        else
        {
            EXPECT_TRUE (lockOf (entry).existsAsFile());
        }
    }

    EXPECT_TRUE (linked.getChildFile (loopName).existsAsFile());
    EXPECT_TRUE (isThere (root.child (gone + "-13/1")));
    EXPECT_FALSE (isThere (lonelyLock));
    EXPECT_TRUE (emptyLonelyLock.existsAsFile());
    EXPECT_EQ (userLock.loadFileAsString(), "a diary");
    EXPECT_FALSE (isThere (hiddenLock (1)));
    EXPECT_TRUE (isThere (hiddenLock (2)));
    EXPECT_TRUE (isThere (hiddenLock (3)));

    // Once their holders are gone, the held ones go too.
    holders.clear();
    removeOrphanedInstanceFolders (root.path());
    EXPECT_FALSE (isThere (root.child (gone + "-2")));
    EXPECT_FALSE (isThere (root.child (gone + "-21")));
    EXPECT_FALSE (isThere (root.child (gone + "-25")));
    EXPECT_FALSE (isThere (root.child (gone + "-27")));
    EXPECT_FALSE (isThere (hiddenLock (3)));
}

// The first instance of a process in an exports root takes the process's folder "<pid>-<k>", whose
// lock it holds from before the folder is made until the process ends, marked, with a second name
// of it inside the folder; every instance gets a fresh, empty folder of its own inside, and none a
// lock or a lock file of its own. A sweep leaves the folder of this live process, its gone
// instances' files included. For the process's folder the names that the root's rule does not
// give to it are passed over and left byte for byte as they are (a live process's, an older
// version's folder, a user's folder beside a lock file that holds data or beside an empty one,
// such a lock file alone, a link beside a marked lock); an ended process's folder of the name is
// taken and emptied. A process's lock file that has gone is taken anew.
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
    EXPECT_EQ (lockOf (processFolder).loadFileAsString(), juce::String (processLockMark.data(), processLockMark.size()));
    EXPECT_TRUE (areOneFile (lockOf (processFolder), processFolder.getChildFile (".lock")));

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
        link,            // a link to a user's folder beside a marked lock file nobody holds
        ended            // an ended process's folder beside its marked lock file nobody holds: taken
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
                fill (folder, { "2023-10/mix.wav", "stems/bass.wav", "1/my song.flac" });
                ASSERT_TRUE (lockOf (folder).create().wasOk());
                break;
            case dataLockAlone: ASSERT_TRUE (lockOf (folder).replaceWithText ("x")); break;
            case link:
                ASSERT_TRUE (linked.createSymbolicLink (folder, false));
                ASSERT_TRUE (writeProcessLock (lockOf (folder)));
                break;
            case ended:
                fill (folder, { "1/" + loopName, "2/" });
                ASSERT_TRUE (writeProcessLock (lockOf (folder)));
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
    EXPECT_EQ (contentsOf (endedFolder).size(), 2u) << "the new instance's folder and the lock's second name";
    EXPECT_TRUE (isLocked (lockOf (endedFolder)));
    EXPECT_TRUE (areOneFile (lockOf (endedFolder), endedFolder.getChildFile (".lock")));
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

// A process's lock file appears under its name already locked and marked, never made first and
// locked after, on every path the system leaves: a file made without a name, or where the file
// system makes none (or the system cannot link one through /proc), a hidden file of the product's
// own name, locked and marked, then linked to the name. Shown where it would matter to a live
// process: a cache cleaner took its folder's lock file beside the folder (the live process, in
// another process-id namespace, holds its lock by the name inside), and a process of the same id
// (the helper's own id stands in for it) takes the name for its folder, stopped just before its
// first flock while another process sweeps. Nothing unlocked is at the lock's name then; the live
// folder and its loop stay, and the new process passes the name over.
TEST (InstanceFolders, ALockFileAppearsAlreadyLocked)
{
    const struct
    {
        const char* what;
        juce::StringArray shim;
    } cases[] = { { "as the system allows", {} },
                  { "no file made without a name", { "--no-tmpfile" } },
                  { "no link through /proc", { "--no-proc-link" } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder root, markers;
        const auto go = markers.child ("go"), said = markers.child ("said");
        auto args = c.shim;
        args.addArray ({ "instance-folder", root.path().getFullPathName(), go.getFullPathName() });
        RunningHelper helper (args, said);
        ASSERT_TRUE (helper.started());

        const auto live = root.child (juce::String (static_cast<int> (helper.id())) + "-1");
        const auto loop = live.getChildFile ("1").getChildFile (loopName);
        ASSERT_TRUE (loop.getParentDirectory().createDirectory().wasOk() && loop.replaceWithText ("a live loop"));
        ASSERT_TRUE (writeProcessLock (live.getChildFile (".lock")));
        const LockHeldElsewhere liveProcess (live.getChildFile (".lock"), markers.child ("held"));
        ASSERT_TRUE (liveProcess.holding);
        ASSERT_TRUE (go.create().wasOk());
        ASSERT_TRUE (helper.waitUntilItStops());

        EXPECT_TRUE (! isThere (lockOf (live)) || isLocked (lockOf (live))) << "an unlocked file at the lock's name";
        removeOrphanedInstanceFolders (root.path());
        EXPECT_EQ (loop.loadFileAsString(), "a live loop");

        helper.resume();
        ASSERT_TRUE (waitUntil ([&] { return ! helper.isRunning(); }));
        EXPECT_EQ (helper.exitCode(), 0);
        const auto lines = juce::StringArray::fromLines (said.loadFileAsString().trim());
        ASSERT_EQ (lines.size(), 2) << said.loadFileAsString();
        EXPECT_EQ (lines[0], "stopping before flock");
        EXPECT_NE (juce::File (lines[1]).getParentDirectory(), live);
        EXPECT_TRUE (juce::File (lines[1]).isDirectory());
        EXPECT_EQ (loop.loadFileAsString(), "a live loop");
        EXPECT_FALSE (isThere (lockOf (live)));
    }
}

// A process whose lock file beside its folder a cache cleaner took goes on writing into the folder
// it made, which the lock's second name inside keeps marked, and names its lock beside it again at
// an export, from that second name: locked and marked at once. Where both names have gone (a
// cleaner emptied the folder too), the lock is made anew. While another process holds the name,
// or a file of another's stands there (an empty one, one holding data, a marked lock a killed
// process left), the folder is kept all the same (that file byte for byte), and a later export
// names the lock once the name is free. A folder kept outlives a sweep; one that has gone is
// replaced.
TEST (InstanceFolders, AProcessKeepsTheFolderItMadeAndTakesItsLockAgain)
{
    enum AtTheName
    {
        nothing,
        emptyFile,  // an empty file, nobody's lock
        markedFree, // a marked lock file that a process killed while it looked for a name left
        heldLock,   // a marked lock file another process holds, until it ends and its name goes
        dataFile,   // a file of the user's holding data
        bothGone,   // nothing, and the lock's name inside has gone too
        folderGone  // nothing, and the folder has gone too
    };

    struct Case
    {
        const char* what;
        AtTheName at;
    };

    const Case cases[] = { { "nothing", nothing },
                           { "an empty file nobody holds", emptyFile },
                           { "a marked lock file nobody holds", markedFree },
                           { "a lock file another process holds", heldLock },
                           { "a file of the user's", dataFile },
                           { "nothing, the name inside gone too", bothGone },
                           { "nothing, the folder gone too", folderGone } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder root, markers;
        const auto instance = createInstanceFolder (root.path());
        const auto processFolder = instance.getParentDirectory();
        const auto lock = lockOf (processFolder), inner = processFolder.getChildFile (".lock");
        const auto loop = instance.getChildFile (loopName);
        ASSERT_TRUE (loop.replaceWithText ("a loop a host holds"));
        ASSERT_TRUE (isLocked (lock));
        ASSERT_TRUE (lock.deleteFile());
        std::unique_ptr<LockHeldElsewhere> holder;
        juce::String before;

        switch (c.at)
        {
            case nothing: break;
            case emptyFile: ASSERT_TRUE (lock.create().wasOk()); break;
            case markedFree: ASSERT_TRUE (writeProcessLock (lock)); break;
            case heldLock:
                ASSERT_TRUE (writeProcessLock (lock));
                holder = std::make_unique<LockHeldElsewhere> (lock, markers.child ("held"));
                ASSERT_TRUE (holder->holding);
                break;
            case dataFile: ASSERT_TRUE (lock.replaceWithText ("1997")); break;
            case bothGone: ASSERT_TRUE (inner.deleteFile()); break;
            case folderGone: ASSERT_TRUE (processFolder.deleteRecursively()); break;
        }

        before = lock.loadFileAsString();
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
            // It lets go, and its name goes, as a process does that finds the name's folder taken.
            holder.reset();
            ASSERT_TRUE (lock.deleteFile());
            EXPECT_EQ (instanceFolderForExport (root.path(), instance), instance);
        }

        if (c.at == emptyFile || c.at == markedFree || c.at == dataFile)
        {
            EXPECT_EQ (lock.loadFileAsString(), before);
            EXPECT_FALSE (isLocked (lock));
        }
        else
        {
            EXPECT_TRUE (isLocked (lock));
            EXPECT_TRUE (areOneFile (lock, inner));
        }

        removeOrphanedInstanceFolders (root.path());
        EXPECT_EQ (loop.loadFileAsString(), "a loop a host holds");
    }
}
