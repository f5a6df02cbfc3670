// The one way files are written: a hidden file in the target's folder, checked, synced and renamed
// over the target; links written through; nothing written over what is not a regular file; a full
// disk (a file-size limit in a helper process) leaving the old file and no hidden one; and the
// bounded reader that opens no pipe and reads no huge file.

#include "storage/BoundedRead.h"
#include "storage/FileLock.h"
#include "storage/NamedFileLock.h"
#include "storage/SafeFile.h"

#include "plugin/BounceCopies.h"
#include "plugin/LoopRenderer.h"
#include "support/ExportChecks.h"
#include "support/FileEntries.h"
#include "support/HelperProcess.h"
#include "support/ProductMarks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace plinkton;
using namespace plinkton::test;
using storage::Existing;
using Status = storage::Outcome::Status;

namespace
{
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (child.getFileName());

    names.sort (false);
    return names;
}

// A file of `size` bytes that differ from place to place.
juce::MemoryBlock pattern (size_t size, uint8_t seed)
{
    juce::MemoryBlock block (size);

    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<char> ((i * 131 + seed) & 0xff);

    return block;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

TEST (SafeFile, WritesReplacesAndKeeps)
{
    TempFolder folder;
    const auto target = folder.child ("file.bin");

    EXPECT_TRUE (storage::writeFile (target, "first", 5).ok());
    EXPECT_EQ (target.loadFileAsString(), "first");
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);

    EXPECT_TRUE (storage::writeFile (target, "second", 6).ok());
    EXPECT_EQ (target.loadFileAsString(), "second");
    struct stat st;
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0640u); // the replaced file's permissions stay

    // `keep` never replaces, and says so.
    EXPECT_EQ (storage::writeFile (target, "third", 5, Existing::keep).status, Status::exists);
    EXPECT_EQ (target.loadFileAsString(), "second");

    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("file.bin"));
}

TEST (SafeFile, NeverWritesOverWhatIsNotARegularFile)
{
    TempFolder folder;
    const auto inTheWay = folder.child ("in-the-way");
    ASSERT_TRUE (inTheWay.createDirectory().wasOk());
    const auto outcome = storage::writeFile (inTheWay, "x", 1);
    EXPECT_EQ (outcome.status, Status::failed);
    EXPECT_EQ (outcome.problem, "a folder is in the way");
    EXPECT_TRUE (inTheWay.isDirectory());

    const auto pipe = folder.child ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (storage::writeFile (pipe, "x", 1).problem, "not a regular file");

    const auto linkToDevice = folder.child ("zero");
    ASSERT_EQ (::symlink ("/dev/null", linkToDevice.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (storage::writeFile (linkToDevice, "x", 1).problem, "not a regular file");

    EXPECT_EQ (storage::writeFile (folder.child ("missing/file"), "x", 1).problem, "No such file or directory");
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("in-the-way", "pipe", "zero"));
}

// A link is written through to its target, in the target's folder, and stays a link, also when it
// leads to a file that is not there yet.
TEST (SafeFile, WritesThroughLinks)
{
    TempFolder folder;
    const auto real = folder.child ("real/data.bin");
    const auto link = folder.child ("links/data.bin");
    ASSERT_TRUE (real.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (link.getParentDirectory().createDirectory().wasOk());
    ASSERT_EQ (::symlink ("../real/data.bin", link.getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (storage::resolvedTarget (link), real);
    EXPECT_TRUE (storage::writeFile (link, "one", 3).ok());
    EXPECT_TRUE (storage::writeFile (link, "two", 3).ok());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), "two");
    EXPECT_EQ (namesIn (real.getParentDirectory()), juce::StringArray ("data.bin"));
    EXPECT_EQ (namesIn (link.getParentDirectory()), juce::StringArray ("data.bin"));

    const auto source = folder.child ("source.bin");
    ASSERT_TRUE (source.replaceWithText ("copied"));
    EXPECT_TRUE (storage::copyFile (source, link).ok());
    EXPECT_EQ (real.loadFileAsString(), "copied");
    EXPECT_TRUE (link.isSymbolicLink());
}

// A link's path is read as the system reads it: from the folder the link really lies in, "..",
// and every link on the way, followed where they lead. A relative link in a folder the user
// reached through a link of its own, or one whose path goes through a link and back up, is written
// through to the file it leads to, and nothing is written where its text would lead when read
// as a plain path.
TEST (SafeFile, WritesThroughLinksAsTheSystemReadsThem)
{
    struct Case
    {
        const char* name;
        const char* linkText; // of links/data.bin
        const char* leadsTo;  // where the system finds it
    };

    const Case cases[] = {
        { "up from a folder reached through a link", "../real/data.bin", "disk/real/data.bin" },
        { "through a link in the path, then up", "hop/../real/data.bin", "disk/deep/real/data.bin" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;

        // "links" is a link to disk/links, where the link lies; "real" beside it is a folder of
        // somebody else's that nothing is written into.
        for (const auto* path : { "disk/links", "disk/real", "disk/deep/inner", "disk/deep/real", "real" })
            ASSERT_TRUE (folder.child (path).createDirectory().wasOk());

        ASSERT_EQ (::symlink ("disk/links", folder.child ("links").getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink ("../deep/inner", folder.child ("disk/links/hop").getFullPathName().toRawUTF8()), 0);
        const auto link = folder.child ("links/data.bin");
        ASSERT_EQ (::symlink (c.linkText, link.getFullPathName().toRawUTF8()), 0);
        const auto real = folder.child (c.leadsTo);

        EXPECT_TRUE (storage::writeFile (link, "one", 3).ok());
        EXPECT_EQ (real.loadFileAsString(), "one");
        EXPECT_EQ (link.loadFileAsString(), "one") << "read through the link, as the system reads it";

        const auto source = folder.child ("source.bin");
        ASSERT_TRUE (source.replaceWithText ("copied"));
        EXPECT_TRUE (storage::copyFile (source, link).ok());
        EXPECT_EQ (real.loadFileAsString(), "copied");

        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (namesIn (real.getParentDirectory()), juce::StringArray ("data.bin"));
        EXPECT_EQ (namesIn (folder.child ("real")), juce::StringArray()) << "nothing where the text reads as a plain path";
        EXPECT_EQ (namesIn (folder.child ("disk/links")), juce::StringArray ({ "data.bin", "hop" }));
    }
}

// Writes that never replace (journals, bounce copies, the render tool's copies) take a link at the
// name for a name that is taken, also one that leads nowhere: nothing is made where it leads.
TEST (SafeFile, ALinkThatLeadsNowhereIsANameTaken)
{
    TempFolder folder;
    const auto elsewhere = folder.child ("elsewhere");
    const auto out = folder.child ("out");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (out.createDirectory().wasOk());
    const auto link = out.getChildFile ("loop.wav");
    ASSERT_EQ (::symlink (elsewhere.getChildFile ("not yet.wav").getFullPathName().toRawUTF8(),
                          link.getFullPathName().toRawUTF8()),
               0);
    const auto loop = folder.child ("loop.wav");
    ASSERT_TRUE (loop.replaceWithText ("mine"));

    EXPECT_EQ (storage::writeFile (link, "x", 1, Existing::keep).status, Status::exists);
    EXPECT_EQ (storage::copyFile (loop, link, Existing::keep).status, Status::exists);
    EXPECT_EQ (copyUnderFreeName (loop, out), out.getChildFile ("loop (2).wav"));

    EXPECT_EQ (namesIn (elsewhere), juce::StringArray());
    EXPECT_EQ (namesIn (out), juce::StringArray ({ "loop (2).wav", "loop.wav" }));
    EXPECT_TRUE (link.isSymbolicLink());
}

// A link that the system cannot follow (a loop, a chain of more links than it follows, a path that
// goes up out of a folder that is not there) leads nowhere: a write through it fails as the
// system's own open would, and nothing is made, replaced or moved anywhere, least of all one of the
// user's links on the way, which would take the written bytes in place of the link.
TEST (SafeFile, ALinkTheSystemCannotFollowIsWrittenNowhere)
{
    struct Link
    {
        const char* at; // below the temporary folder
        juce::String text;
    };

    // "data/name" is the name written, in a folder of the product's; "user/…" are the user's.
    std::vector<Link> chainOf41 { { "data/name", "../user/l1" } };

    for (int i = 1; i < 41; ++i)
        chainOf41.push_back ({ nullptr, "l" + juce::String (i + 1) });

    struct Case
    {
        const char* name;
        std::vector<Link> links;
    };

    const Case cases[] = {
        { "a link to itself", { { "data/name", "name" } } },
        { "two links in a loop", { { "data/name", "../user/x" }, { "user/x", "../data/name" } } },
        { "three links in a loop, two of them the user's elsewhere",
          { { "data/name", "../user/x" }, { "user/x", "y" }, { "user/y", "../data/name" } } },
        { "a chain of 41 links to the user's file", chainOf41 },
        { "up out of a folder that is not there", { { "data/name", "missing/../other.bin" } } },
        { "up out of a file", { { "data/name", "notes.txt/../other.bin" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        ASSERT_TRUE (folder.child ("data").createDirectory().wasOk());
        ASSERT_TRUE (folder.child ("user").createDirectory().wasOk());
        ASSERT_TRUE (folder.child ("data/notes.txt").replaceWithText ("the user's notes"));
        ASSERT_TRUE (folder.child ("user/l41").replaceWithText ("the user's file at the chain's end"));

        for (size_t i = 0; i < c.links.size(); ++i)
        {
            const auto at = c.links[i].at != nullptr ? folder.child (c.links[i].at) : folder.child ("user/l" + juce::String (i));
            ASSERT_EQ (::symlink (c.links[i].text.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
        }

        const auto before = entriesBelow (folder.path());
        const auto source = folder.child ("source.bin");
        ASSERT_TRUE (source.replaceWithText ("the new bytes"));
        const auto name = folder.child ("data/name");

        EXPECT_EQ (storage::writeFile (name, "the new bytes", 13).status, Status::failed);
        EXPECT_EQ (storage::copyFile (source, name).status, Status::failed);
        EXPECT_FALSE (copyFileReplacing (source, name)) << "a Save-as onto it";

        auto after = entriesBelow (folder.path());
        after.erase (source.getFullPathName());
        EXPECT_EQ (after.size(), before.size());

        for (const auto& [path, entry] : before)
            EXPECT_TRUE (entryAt (juce::File (path)) == entry)
                << path << " was " << describe (entry) << ", is " << describe (entryAt (juce::File (path)));
    }
}

TEST (SafeFile, CopiesWholeFilesOnly)
{
    TempFolder folder;
    const auto source = folder.child ("source.bin");
    const auto target = folder.child ("target.bin");
    const auto data = pattern (300000, 7);
    ASSERT_TRUE (source.replaceWithData (data.getData(), data.getSize()));

    EXPECT_TRUE (storage::copyFile (source, target).ok());
    EXPECT_EQ (contentOf (target), data);

    EXPECT_EQ (storage::copyFile (folder.child ("gone"), target).problem, "No such file or directory");
    const auto pipe = folder.child ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (storage::copyFile (pipe, target).problem, "the source is not a regular file"); // and does not hang
    EXPECT_EQ (contentOf (target), data);
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("pipe", "source.bin", "target.bin"));
}

// A full disk, as a file-size limit in the helper: the copy fails with the system's reason, the
// old file stays whole and no hidden file is left; the same for a rendered loop.
TEST (SafeFile, AFullDiskLeavesTheOldFileAndNoPartialOne)
{
    TempFolder folder;
    const auto source = folder.child ("new.wav");
    const auto target = folder.child ("out/loop.wav");
    const auto fresh = pattern (3000000, 1);
    const auto old = pattern (1000, 2);
    ASSERT_TRUE (source.replaceWithData (fresh.getData(), fresh.getSize()));
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));

    auto run = runHelper ({ "--fsize", "204800", "copy", source.getFullPathName(), target.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.output.trim(), "failed: File too large");
    EXPECT_EQ (contentOf (target), old);
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ("loop.wav"));

    run = runHelper ({ "copy", source.getFullPathName(), target.getFullPathName() });
    EXPECT_EQ (run.output.trim(), "written");
    EXPECT_EQ (contentOf (target), fresh);

    // One bar at 240 BPM is 44,100 stereo 24-bit frames, over 264,600 bytes: more than the limit allows.
    const auto loop = folder.child ("renders/loop.wav");
    run = runHelper ({ "--fsize", "204800", "render", loop.getFullPathName() });
    EXPECT_EQ (run.output.trim(), "failed");
    EXPECT_FALSE (loop.exists());
    EXPECT_EQ (loop.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    run = runHelper ({ "--fsize", "300000", "render", loop.getFullPathName() });
    EXPECT_EQ (run.output.trim(), "written");
    EXPECT_GT (loop.getSize(), 44100 * 6);
}

// The writer's last word comes once every byte is on the hidden file, just before the rename: a
// write withdrawn then leaves the target as it was and nothing beside it; one let go on is placed.
TEST (SafeFile, AWriteItsWriterWithdrawsLeavesTheTargetAsItWas)
{
    TempFolder folder;
    const auto target = folder.child ("history");
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto fresh = pattern (5000, 4);

    for (const bool mayPlace : { false, true })
    {
        SCOPED_TRACE (mayPlace ? "let go on" : "withdrawn");
        juce::StringArray namesThen;
        juce::MemoryBlock hiddenThen;

        const auto outcome = storage::writeFile (target, fresh.getData(), fresh.getSize(), Existing::replace, storage::Sync::now,
                                                 [&]
                                                 {
                                                     namesThen = namesIn (folder.path());
                                                     namesThen.removeString ("history");

                                                     if (namesThen.size() == 1)
                                                         hiddenThen = contentOf (folder.child (namesThen[0]));

                                                     return mayPlace;
                                                 });

        EXPECT_EQ (namesThen.size(), 1) << "the hidden file, asked about";
        EXPECT_EQ (hiddenThen, fresh);
        EXPECT_EQ (outcome.ok(), mayPlace);
        EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("history"));
        EXPECT_EQ (target.loadFileAsString() == "old", ! mayPlace);
    }

    EXPECT_EQ (contentOf (target), fresh);
}

// A hidden file that is no longer at its name when the write is to take the target's is never
// renamed there: what stands at the name now is not what was written, such as the copy that a user
// moving the folder to another disk made of it midway, cut off. The write fails, the target stays
// as it was, and what stands at the hidden name is not the writer's to remove.
TEST (SafeFile, AHiddenFileThatLeftItsNameNeverTakesTheTarget)
{
    TempFolder folder;
    const auto target = folder.child ("PLINKTON.settings");
    ASSERT_TRUE (target.replaceWithText ("old"));
    const auto fresh = pattern (5000, 5);
    juce::File hidden;

    const auto outcome = storage::writeFile (target, fresh.getData(), fresh.getSize(), Existing::replace, storage::Sync::now,
                                             [&]
                                             {
                                                 auto names = namesIn (folder.path());
                                                 names.removeString ("PLINKTON.settings");
                                                 hidden = folder.child (names[0]);
                                                 return hidden.deleteFile() && hidden.replaceWithData (fresh.getData(), 2000);
                                             });

    EXPECT_FALSE (outcome.ok());
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (hidden.getSize(), 2000) << "the copy at the hidden name stays as it is";
}

// Writes that leave the sync for later still place whole files in one step; the later sync syncs a
// regular file, takes a file that has gone meanwhile as done, and never opens a pipe put in its
// place (which would hang).
TEST (SafeFile, WritesSyncedLater)
{
    TempFolder folder;
    const auto target = folder.child ("loop.wav");
    const auto data = pattern (300000, 3);
    ASSERT_TRUE (folder.child ("source.wav").replaceWithData (data.getData(), data.getSize()));

    EXPECT_TRUE (storage::copyFile (folder.child ("source.wav"), target, Existing::keep, storage::Sync::later).ok());
    EXPECT_EQ (storage::copyFile (folder.child ("source.wav"), target, Existing::keep, storage::Sync::later).status, Status::exists);
    EXPECT_TRUE (storage::writeFile (folder.child ("settings"), "width", 5, Existing::replace, storage::Sync::later).ok());
    EXPECT_EQ (contentOf (target), data);
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("loop.wav", "settings", "source.wav"));

    EXPECT_TRUE (storage::syncFile (target));
    EXPECT_TRUE (storage::syncFile (folder.child ("gone.wav")));
    const auto pipe = folder.child ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (storage::syncFile (pipe));
}

// Only the exact names of hidden files of writes of the folder's own names go, only regular files
// that carry the writer's mark (a user's file of such a name does not), and only when their lock
// can be taken: the process id in a name tells nothing (a writer of another machine or namespace
// holds the lock under an id that means nothing here, and one whose id runs here may well have
// ended). Links, folders, other names and every near miss stay.
TEST (SafeFile, StaleHiddenFilesAreTheUnlockedOnesOfOwnNames)
{
    TempFolder folder, elsewhere;
    const auto gone = juce::String (static_cast<int> (endedProcessId()));
    const auto own = juce::String (static_cast<int> (::getpid()));
    const auto writtenHere = [] (const juce::String& name) { return name != "thesis.tex" && name != "notes"; };

    enum Kind
    {
        file, // marked by its writer
        lockedElsewhere,
        unmarked, // a user's file of such a name
        directory,
        link
    };

    struct Case
    {
        juce::String name;
        Kind kind;
        bool removed;
    };

    const Case cases[] = {
        { ".loop.wav." + gone + "-1.tmp", file, true },
        { ".loop.wav." + gone + "-6.tmp", unmarked, false },
        { ".print-history.bin." + own + "-9.tmp", unmarked, false },
        { ".print-history.bin." + gone + "-12.tmp", file, true },
        { ".a.b-c 2.wav." + gone + "-3.tmp", file, true },
        { ".loop.wav." + gone + "-4294967296.tmp", file, true },
        { ".loop.wav." + gone + "-18446744073709551615.tmp", file, true },
        { ".loop.wav." + own + "-1.tmp", file, true }, // this process's writes hold their locks
        { ".loop.wav.1-1.tmp", file, true },           // a running id, but nobody holds the file
        { ".loop.wav." + gone + "-2.tmp", lockedElsewhere, false },
        { ".thesis.tex." + gone + "-2.tmp", file, false }, // not a name written here
        { ".notes.4000001-7.tmp", file, false },
        { ".folder.wav." + gone + "-1.tmp", directory, false },
        { ".link.wav." + gone + "-1.tmp", link, false },
        { "loop.wav." + gone + "-1.tmp", file, false },
        { ".loop.wav." + gone + ".tmp", file, false },
        { ".loop.wav." + gone + "-1.temp", file, false },
        { ".loop.wav." + gone + "-1.tmp.wav", file, false },
        { ".." + gone + "-1.tmp", file, false },
        { ".loop.wav.0" + gone + "-1.tmp", file, false },
        { ".loop.wav." + gone + "-01.tmp", file, false },
        { ".loop.wav.-" + gone + "-1.tmp", file, false },
        { ".loop.wav." + gone + "-1-2.tmp", file, false },
        { ".loop.wav." + gone + "-0.tmp", file, false }, // counts start at 1
        { ".loop.wav." + gone + "-18446744073709551616.tmp", file, false },
        { ".loop.wav.99999999999-1.tmp", file, false },
        { "loop.wav", file, false },
    };

    const auto linkTarget = elsewhere.child ("linked.wav");
    ASSERT_TRUE (linkTarget.replaceWithText ("kept"));
    std::vector<std::unique_ptr<LockHeldElsewhere>> holders;

    for (const auto& c : cases)
    {
        const auto entry = folder.child (c.name);

        if (c.kind == directory)
            ASSERT_TRUE (entry.createDirectory().wasOk()) << c.name;
        else if (c.kind == link)
            ASSERT_TRUE (linkTarget.createSymbolicLink (entry, false)) << c.name;
        else
            ASSERT_TRUE (entry.replaceWithText ("x")) << c.name;

        if (c.kind == file || c.kind == lockedElsewhere)
        {
            ASSERT_TRUE (markAsHiddenWrite (entry)) << c.name;
        }

        if (c.kind == lockedElsewhere)
        {
            holders.push_back (std::make_unique<LockHeldElsewhere> (entry,
                                                                    elsewhere.child ("held " + juce::String (holders.size()))));
            ASSERT_TRUE (holders.back()->holding) << c.name;
        }
    }

    EXPECT_EQ (storage::removeStaleHiddenFiles (folder.path(), writtenHere), 7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        struct stat st;
        EXPECT_EQ (::lstat (folder.child (c.name).getFullPathName().toRawUTF8(), &st) != 0, c.removed);
    }

    EXPECT_EQ (linkTarget.loadFileAsString(), "kept");
    EXPECT_EQ (storage::removeStaleHiddenFiles (folder.child ("missing"), writtenHere), 0);

    // Once its writer is gone, the file goes too.
    holders.clear();
    EXPECT_EQ (storage::removeStaleHiddenFiles (folder.path(), writtenHere), 1);
    EXPECT_FALSE (folder.child (".loop.wav." + gone + "-2.tmp").exists());

    // A folder that is a link is not swept: the sweep never follows one out of its folders.
    const auto linkedFolder = elsewhere.child ("linked folder");
    ASSERT_TRUE (folder.path().createSymbolicLink (linkedFolder, false));
    ASSERT_TRUE (folder.child (".loop.wav." + gone + "-5.tmp").replaceWithText ("x"));
    ASSERT_TRUE (markAsHiddenWrite (folder.child (".loop.wav." + gone + "-5.tmp")));
    EXPECT_EQ (storage::removeStaleHiddenFiles (linkedFolder, writtenHere), 0);
    EXPECT_TRUE (folder.child (".loop.wav." + gone + "-5.tmp").existsAsFile());

    // A write's own hidden file carries the mark until its rename; the written file keeps none.
    const auto written = folder.child ("written.wav");
    ASSERT_TRUE (storage::writeFile (written, "x", 1).ok());
    EXPECT_LT (::getxattr (written.getFullPathName().toRawUTF8(), storage::hiddenWriteMark.name, nullptr, 0), 0);
}

// The lock that tells whether a file's writer still runs: taken at once or not at all, never through
// a link or on what is not a regular file (but for a folder held as a folder), and a name is removed
// only while it still names the file held (never a file that took the name meanwhile).
TEST (SafeFile, NamedFileLockHoldsOnlyTheFileAtItsName)
{
    TempFolder folder;
    using storage::NamedFileLock;
    const auto file = folder.child ("held");

    NamedFileLock first (file, NamedFileLock::Open::create);
    ASSERT_TRUE (first.isHeld());
    EXPECT_TRUE (first.madeFile());
    EXPECT_EQ (NamedFileLock (file, NamedFileLock::Open::existing).error(), EWOULDBLOCK);
    EXPECT_EQ (NamedFileLock (file, NamedFileLock::Open::createNew).error(), EEXIST);

    // Moved away and another file put under the name: that one is not the held one's to remove.
    ASSERT_TRUE (file.moveFileTo (folder.child ("moved")));
    ASSERT_TRUE (file.replaceWithText ("another"));
    EXPECT_FALSE (first.isStillNamed());
    EXPECT_FALSE (first.removeName());
    EXPECT_EQ (file.loadFileAsString(), "another");

    NamedFileLock second (file, NamedFileLock::Open::existing);
    ASSERT_TRUE (second.isHeld());
    EXPECT_FALSE (second.madeFile());
    EXPECT_TRUE (second.isStillNamed());
    EXPECT_TRUE (second.removeName());
    EXPECT_FALSE (file.exists());

    ASSERT_TRUE (folder.child ("moved").createSymbolicLink (folder.child ("link"), false));
    EXPECT_EQ (NamedFileLock (folder.child ("link"), NamedFileLock::Open::existing).error(), ELOOP);
    EXPECT_EQ (NamedFileLock (folder.child ("link"), NamedFileLock::Open::create).error(), ELOOP);
    EXPECT_FALSE (NamedFileLock (folder.path(), NamedFileLock::Open::existing).isHeld());
    const auto pipe = folder.child ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (NamedFileLock (pipe, NamedFileLock::Open::existing).error(), EINVAL);
    EXPECT_EQ (NamedFileLock (folder.child ("missing/x"), NamedFileLock::Open::create).error(), ENOENT);

    // A folder is held as itself, never through a link, and its name is never removed here.
    const auto held = folder.child ("folder");
    ASSERT_TRUE (held.createDirectory().wasOk());
    ASSERT_TRUE (held.createSymbolicLink (folder.child ("folder link"), false));
    NamedFileLock itself (held, NamedFileLock::Open::folder);
    ASSERT_TRUE (itself.isHeld());
    EXPECT_TRUE (itself.isStillNamed());
    EXPECT_EQ (NamedFileLock (held, NamedFileLock::Open::folder).error(), EWOULDBLOCK);
    EXPECT_FALSE (NamedFileLock (folder.child ("folder link"), NamedFileLock::Open::folder).isHeld());
    EXPECT_FALSE (NamedFileLock (folder.child ("moved"), NamedFileLock::Open::folder).isHeld());
    EXPECT_FALSE (itself.removeName());
    EXPECT_TRUE (held.isDirectory());
}

// Sweeps that run while writes go on never make one of them fail: a hidden file appears under its
// name already locked, so no sweep can take it from its writer, however often the sweeps look.
// (Several sweepers that look all the time, so that a window between making and locking, were
// there one, would be hit in a run.)
TEST (SafeFile, WritesGoOnWhileTheirFolderIsSwept)
{
    TempFolder folder;
    constexpr int writers = 4, sweepers = 4, writesEach = 500;
    std::atomic<int> finished { 0 }, failed { 0 }, sweeps { 0 };
    std::vector<std::thread> threads;

    for (int w = 0; w < writers; ++w)
        threads.emplace_back (
            [&, w]
            {
                const auto target = folder.child ("file " + juce::String (w));

                for (int i = 0; i < writesEach; ++i)
                {
                    const auto text = juce::String (w) + "/" + juce::String (i);
                    const auto outcome = storage::writeFile (target, text.toRawUTF8(), text.getNumBytesAsUTF8(),
                                                             Existing::replace, storage::Sync::later);

                    if (! outcome.ok() || target.loadFileAsString() != text)
                        ++failed;
                }

                ++finished;
            });

    // Sweeps until every writer is done, and at least once after.
    for (int sweeper = 0; sweeper < sweepers; ++sweeper)
        threads.emplace_back (
            [&]
            {
                for (bool last = false; ! last;)
                {
                    last = finished.load() == writers;
                    storage::removeStaleHiddenFiles (folder.path(), [] (const juce::String&) { return true; });
                    ++sweeps;
                }
            });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failed.load(), 0);
    EXPECT_GT (sweeps.load(), 0);
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), writers);
}

// The bounded reader: no pipe opened, no device read, nothing above the bound read.
TEST (SafeFile, BoundedReadOpensOnlyRegularFiles)
{
    TempFolder folder;
    using Kind = storage::BoundedRead::Kind;

    std::vector<uint8_t> data;

    EXPECT_EQ (storage::readBounded (folder.child ("missing"), 100, data).kind, Kind::absent);
    EXPECT_EQ (storage::readBounded (folder.path(), 100, data).kind, Kind::folder);

    const auto pipe = folder.child ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (storage::readBounded (pipe, 100, data).kind, Kind::special);
    EXPECT_EQ (storage::readBounded (juce::File ("/dev/zero"), 100, data).kind, Kind::special);

    const auto file = folder.child ("file");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));
    EXPECT_EQ (storage::readBounded (file, 10, data).kind, Kind::read);
    EXPECT_EQ (std::string (data.begin(), data.end()), "0123456789");

    const auto over = storage::readBounded (file, 9, data);
    EXPECT_EQ (over.kind, Kind::tooLarge);
    EXPECT_EQ (over.size, 10);
    EXPECT_TRUE (data.empty());

    const auto sparse = folder.child ("sparse");
    ASSERT_TRUE (sparse.create().wasOk());
    ASSERT_EQ (::truncate (sparse.getFullPathName().toRawUTF8(), 40ll << 30), 0);
    EXPECT_EQ (storage::readBounded (sparse, 1 << 20, data).kind, Kind::tooLarge);

    // Where links are not to be followed, a link is not read, whatever it leads to.
    const auto link = folder.child ("link");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    EXPECT_EQ (storage::readBounded (link, 10, data).kind, Kind::read);
    EXPECT_EQ (storage::readBounded (link, 10, data, storage::Links::noFollow).kind, Kind::link);
    EXPECT_TRUE (data.empty());
}

// A file is removed only while its name still names the very file that was read, unchanged: not
// one put in its place under the same name, not one written to or touched since, never a link put
// there (nor what it leads to).
TEST (SafeFile, ARemovalTakesOnlyTheFileThatWasRead)
{
    const struct
    {
        const char* name;
        std::function<void (const juce::File&)> change;
        bool removed;
    } cases[] {
        { "unchanged", [] (const juce::File&) {}, true },
        { "another file put under its name",
          [] (const juce::File& file)
          {
              const auto other = file.getSiblingFile ("other");
              ASSERT_TRUE (other.replaceWithText ("journal"));
              ASSERT_EQ (::rename (other.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
          },
          false },
        { "written to", [] (const juce::File& file) { ASSERT_TRUE (file.appendText ("more")); }, false },
        { "touched",
          [] (const juce::File& file)
          {
              const timespec times[2] { { 1000000000, 0 }, { 1000000000, 0 } };
              ASSERT_EQ (::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
          },
          false },
        { "a link put in its place",
          [] (const juce::File& file)
          {
              const auto target = file.getSiblingFile ("target");
              ASSERT_TRUE (target.replaceWithText ("journal"));
              ASSERT_TRUE (file.deleteFile());
              ASSERT_TRUE (target.createSymbolicLink (file, true));
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const auto file = folder.child ("journal");
        ASSERT_TRUE (file.replaceWithText ("journal"));
        std::vector<uint8_t> data;
        const auto read = storage::readBounded (file, 100, data, storage::Links::noFollow);
        ASSERT_EQ (read.kind, storage::BoundedRead::Kind::read);

        c.change (file);
        EXPECT_EQ (storage::removeIfUnchanged (file, read.identity), c.removed);
        EXPECT_EQ (namesIn (folder.path()).contains ("journal"), ! c.removed);
    }
}

// Bounce copies and the tool's copies never replace another file, also when it appears between
// the look and the copy.
TEST (SafeFile, CopyUnderAFreeName)
{
    TempFolder folder;
    const auto loop = folder.child ("loop.wav");
    const auto out = folder.child ("out");
    ASSERT_TRUE (out.createDirectory().wasOk());
    ASSERT_TRUE (loop.replaceWithText ("mine"));
    ASSERT_TRUE (out.getChildFile ("loop.wav").replaceWithText ("somebody else's"));

    EXPECT_EQ (copyUnderFreeName (loop, out), out.getChildFile ("loop (2).wav"));
    EXPECT_EQ (copyUnderFreeName (loop, out), out.getChildFile ("loop (2).wav")); // the same content again
    EXPECT_EQ (out.getChildFile ("loop.wav").loadFileAsString(), "somebody else's");

    // A place where nothing can be written: no copy, and no name answered.
    EXPECT_EQ (copyUnderFreeName (loop, folder.child ("missing")), juce::File());
}

TEST (SafeFile, FileLockExcludesOtherHolders)
{
    TempFolder folder;
    const auto lockFile = folder.child ("x.lock");

    {
        const storage::FileLock first (lockFile, 0);
        EXPECT_TRUE (first.isLocked());
        const storage::FileLock second (lockFile, 20);
        EXPECT_EQ (second.getState(), storage::FileLock::State::timedOut);
    }

    const storage::FileLock again (lockFile, 0);
    EXPECT_TRUE (again.isLocked());
    EXPECT_EQ (storage::FileLock (folder.child ("missing/x.lock"), 0).getState(), storage::FileLock::State::unavailable);
}

// Instances that start together on a fresh machine make the same folders at the same moment; the
// one that loses the race to a folder must not give up on it, nor on the folders below it.
TEST (SafeFile, FoldersMadeByManyAtOnce)
{
    TempFolder folder;
    constexpr int threads = 8;

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto target = folder.child ("round " + juce::String (round) + "/data/Quorvane/PLINKTON Lite/exports");
        std::atomic<bool> go { false };
        std::atomic<int> made { 0 };
        std::vector<std::thread> makers;

        for (int t = 0; t < threads; ++t)
            makers.emplace_back ([&]
            {
                while (! go.load())
                    std::this_thread::yield();

                made += storage::createFolder (target).wasOk() ? 1 : 0;
            });

        go = true;

        for (auto& maker : makers)
            maker.join();

        EXPECT_EQ (made.load(), threads);
        EXPECT_TRUE (target.isDirectory());
    }

    // What stands in the way is no folder, and nothing is made below it.
    const auto file = folder.child ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_EQ (storage::createFolder (file).getErrorMessage(), "a file is in the way");
    EXPECT_TRUE (storage::createFolder (file.getChildFile ("below")).failed());
    EXPECT_TRUE (file.existsAsFile());
}
