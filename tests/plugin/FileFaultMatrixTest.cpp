// The file layer tried at its edges: every name the product writes, reads or removes, in the shapes
// it can meet (absent, its own, a user's file or folder of the name, an empty file, one holding
// data, a link to a user's entry, a link the user made for the product's own folder or history, a
// hard link, a folder where a file belongs, a FIFO), under the faults a change can meet (a kill at
// each file call, no room, a file-size limit, no right to write, a cache cleaner, a second process
// at the same moment, also in another process-id namespace). Real product processes run on real
// files in fresh user folders; after every row the scene checks what no fault may break (see
// FileFaultScene.h). Each table reads: name, shape, fault, what is expected; the arrangements and
// faults are the named functions below.

#include "plugin/FileFaultScene.h"
#include "generation/memory/HistoryBytes.h"
#include "plugin/OwnExports.h"
#include "plugin/PluginEditor.h"
#include "storage/FileWorker.h"
#include "storage/NamedFileLock.h"
#include "support/ExportChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <regex>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace plinkton;
using namespace plinkton::test;
using namespace plinkton::test::matrix;

namespace
{
const juce::String loopName = "Quorvane - PLINKTON Flight 000042 - 120 BPM A Min.wav";

// The name the helper's first loop after a history of 200 prints gets.
const juce::String loop201 = "Quorvane - PLINKTON Test 000201 - 960 BPM C Maj.wav";

// The id of a process that has ended, for the product's names of ended processes.
juce::String gone()
{
    static const auto pid = juce::String (static_cast<int> (endedProcessId()));
    return pid;
}

juce::File lockOf (const juce::File& history) { return history.getSiblingFile (history.getFileName() + ".lock"); }

void rePoint (const juce::File& link, const juce::File& to)
{
    ASSERT_EQ (::unlink (link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (to.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

juce::File exportsEntry (const Scene& scene, const juce::String& name) { return scene.exportsRoot().getChildFile (name); }

juce::File dataEntry (const Scene& scene, const juce::String& name) { return scene.dataFolder().getChildFile (name); }

// The user's own entries in an exports root: dated folders of takes and a lock-like file of data.
void usersFilesIn (Scene& scene, const juce::File& root)
{
    scene.userFolder (root.getChildFile ("2024-05"), { "take 1.wav" });
    scene.userFolder (root.getChildFile ("2023-10"), { "mix.wav" });
    scene.userFile (root.getChildFile ("1997-12.lock"), "a diary, not a lock");
}

history::Bytes historyWithStray (size_t prints, size_t stray)
{
    auto bytes = history::historyFile (0x5151, prints, prints);
    bytes.insert (bytes.end(), stray, 0x5A);
    return bytes;
}

// The entries named "<name>.damaged-…" in `folder`.
juce::Array<juce::File> keptAside (const juce::File& folder, const juce::String& name = "print-history.bin")
{
    juce::Array<juce::File> kept;

    for (const auto& [path, entry] : entriesBelow (folder))
        if (juce::File (path).getParentDirectory() == folder && juce::File (path).getFileName().startsWith (name + ".damaged-"))
            kept.add (juce::File (path));

    return kept;
}

void waitUntilSaid (Scene& scene, Process& process, const juce::String& line)
{
    scene.expect (waitUntil ([&] { return process.said (line) || ! process.runner->isRunning(); }, 120000) && process.said (line),
                  process.name + " says \"" + line + "\"", process.lines().joinIntoString (" / ") + " " + process.errorText());
}

// Lets a process started with life's --wait go on past `go`, and waits until it has exported once
// more and waits again, for the `waits`-th time.
void letExportAgain (Scene& s, Process& process, const juce::File& go, int waits, const juce::String& what)
{
    ASSERT_TRUE (go.create().wasOk());
    s.expect (waitUntil ([&] { return process.count ("waiting") == waits || ! process.runner->isRunning(); }, 120000)
                  && process.count ("waiting") == waits,
              what, process.lines().joinIntoString (" / "));
}

// Takes the right to write from `folder` (for every process that runs without root's override)
// until the object goes.
struct WithoutWriteRight
{
    explicit WithoutWriteRight (const juce::File& f) : folder (f) { ::chmod (folder.getFullPathName().toRawUTF8(), 0555); }
    ~WithoutWriteRight() { ::chmod (folder.getFullPathName().toRawUTF8(), 0755); }
    juce::File folder;
};

//==================================================================================================
// Arrangements: the names in their shapes.

void nothing (Scene&) {}

void history200 (Scene& s) { s.writeHistory (200); }

void historyWithStrayBytes (Scene& s) { s.writeHistory (200, 1); }

void linkedHistoryWithStrayBytes (Scene& s)
{
    s.linkedHistory (s.place ("sync/print-history.bin"));
    s.writeHistory (200, 1);
    s.userFile (s.place ("sync/notes.txt"), "synced notes");
}

void linkedHistory200 (Scene& s)
{
    s.linkedHistory (s.place ("sync/print-history.bin"));
    s.writeHistory (200);
}

void linkedHistoryWithAnEndedSavesHiddenFile (Scene& s)
{
    linkedHistory200 (s);
    Scene::productFile (s.place ("sync/.print-history.bin." + gone() + "-1.tmp"), "half a save");
    s.userFile (s.place ("sync/.notes.txt." + gone() + "-1.tmp"), "the user's own");
    s.userFile (s.place ("sync/notes.txt"), "synced notes");
}

// The user moved the data folder to another disk and linked it, and links the history from there
// to a synced folder beside it by a relative path: "../sync/…" leads from where the folder lies.
void relativeHistoryLinkInALinkedDataFolder (Scene& s)
{
    s.linkedPlace (s.dataFolder(), s.place ("disk/PLINKTON Lite"));
    s.linkedHistory (s.place ("disk/sync/print-history.bin"), "../sync/print-history.bin");
    s.writeHistory (200);
}

void historyLinkToNothingYet (Scene& s) { s.linkedHistory (s.place ("sync/new history.bin")); }

void historyHardLinkedToABackup (Scene& s)
{
    s.writeHistory (200);
    s.userHardLink (s.place ("backup/print-history.bin"), s.history());
    s.keep (s.place ("backup"));
}

void usersFolderAtTheHistory (Scene& s) { s.userFolder (s.history(), { "thesis.tex" }); }

void fifoAtTheHistory (Scene& s)
{
    ASSERT_TRUE (s.dataFolder().createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (s.history().getFullPathName().toRawUTF8(), 0600), 0);
}

void damagedHistory (Scene& s)
{
    juce::MemoryBlock bytes;
    bytes.append ("Not a print history at all, only sixty-four bytes of somebody's text.", 64);
    s.writeHistoryBytes (bytes);
}

void emptyHistory (Scene& s) { Scene::productFile (s.history()); }

// A history of 200 prints whose checksum fails.
history::Bytes damaged200()
{
    auto bytes = history::historyFile (0x5151, 200, 200);
    bytes[100] ^= 0x10;
    return bytes;
}

void historyOf200ThatFailsItsChecksum (Scene& s)
{
    const auto bytes = damaged200();
    s.writeHistoryBytes (juce::MemoryBlock (bytes.data(), bytes.size()));
}

// The same, with a copy of its bytes the user made beside it under a kept name, without the mark.
void historyOf200ThatFailsItsChecksumBesideAUsersCopy (Scene& s)
{
    historyOf200ThatFailsItsChecksum (s);
    const auto bytes = damaged200();
    const auto copy = dataEntry (s, "print-history.bin.damaged-20250101T000000.000Z");
    ASSERT_TRUE (copy.replaceWithData (bytes.data(), bytes.size()));
    s.keep (copy);
}

void historyLockHoldingData (Scene& s)
{
    s.writeHistory (200);
    s.userFile (lockOf (s.history()), "1997");
}

void historyLockLinkedToAUsersFile (Scene& s)
{
    s.writeHistory (200);
    s.userFile (s.place ("Documents/diary.txt"), "dear diary");
    s.userLink (lockOf (s.history()), s.place ("Documents/diary.txt"));
}

void historyLockIsAFifo (Scene& s)
{
    s.writeHistory (200);
    s.userFifo (lockOf (s.history()));
}

void journalOfThreePrints (Scene& s)
{
    s.writeHistory (200);
    auto bytes = history::historyFile (0, 3, 3);

    for (size_t i = 0; i < 3; ++i)
        history::put (bytes, 40 + 16 * i, 0x7700 + i, 8);

    history::reseal (bytes);
    ASSERT_TRUE (dataEntry (s, "print-history.bin.pending-" + gone() + "-1").replaceWithData (bytes.data(), bytes.size()));
}

void journalLinkedToAUsersFile (Scene& s)
{
    s.writeHistory (200);
    s.userFile (s.place ("Documents/diary.txt"), "dear diary");
    s.userLink (dataEntry (s, "print-history.bin.pending-" + gone() + "-2"), s.place ("Documents/diary.txt"));
}

void usersFolderAtAJournalName (Scene& s)
{
    s.writeHistory (200);
    s.userFolder (dataEntry (s, "print-history.bin.pending-" + gone() + "-3"), { "draft.txt" });
}

void emptyJournal (Scene& s)
{
    s.writeHistory (200);
    Scene::productFile (dataEntry (s, "print-history.bin.pending-" + gone() + "-4"));
}

void fourKeptAsideAndAUsersFolderAndFileOfThatName (Scene& s)
{
    s.writeHistory (200, 1);

    for (int day = 1; day <= 4; ++day)
        Scene::productFile (dataEntry (s, "print-history.bin.damaged-2020010" + juce::String (day) + "T000000.000Z"),
                            "kept on day " + juce::String (day));

    s.userFolder (dataEntry (s, "print-history.bin.damaged-19990101T000000.000Z"), { "mine.txt" });
    s.userFile (dataEntry (s, "print-history.bin.damaged-19990102T000000.000Z"), "the user's own copy");
}

void hiddenFilesInTheDataFolder (Scene& s)
{
    s.writeHistory (200);
    Scene::productFile (dataEntry (s, ".print-history.bin." + gone() + "-1.tmp"), "half a save");
    s.userFile (dataEntry (s, ".notes.txt." + gone() + "-1.tmp"), "the user's own");
    s.userFile (s.place ("Documents/diary.txt"), "dear diary");
    s.userLink (dataEntry (s, ".print-history.bin." + gone() + "-2.tmp"), s.place ("Documents/diary.txt"));
    s.userFolder (dataEntry (s, ".print-history.bin." + gone() + "-3.tmp"), { "draft.txt" });
    s.userFifo (dataEntry (s, ".PLINKTON.settings." + gone() + "-4.tmp"));
    s.userFile (dataEntry (s, "PLINKTON.settings"), "<settings of the user's/>");

    // A write that still runs, in another process (of another machine, for all its id says).
    const auto live = dataEntry (s, ".print-history.bin." + gone() + "-5.tmp");
    Scene::productFile (live, "a live write");
    s.holders.push_back (std::make_unique<LockHeldElsewhere> (live, s.scratch.child ("held")));
    ASSERT_TRUE (s.holders.back()->holding);
    s.keep (live);
}

void dataMakerFolderIsAUsersFile (Scene& s) { s.userFile (s.place ("data/Quorvane"), "the user's file"); }

// Behind a link the user made at a data folder: the history, an ended write's hidden file and the
// user's notes.
void dataBehindALink (Scene& s, const juce::File& linked)
{
    s.linkedPlace (linked, s.place ("disk/" + linked.getFileName()));
    s.writeHistory (200);
    Scene::productFile (dataEntry (s, ".print-history.bin." + gone() + "-1.tmp"), "half a save");
    s.userFile (dataEntry (s, "notes.txt"), "the user's notes");
}

void dataFolderLinked (Scene& s) { dataBehindALink (s, s.dataFolder()); }

void dataMakerFolderLinked (Scene& s) { dataBehindALink (s, s.dataFolder().getParentDirectory()); }

void dataFolderWithoutWriteRight (Scene& s)
{
    s.writeHistory (200);
    s.guarded = s.dataFolder();
}

void cacheMakerFolderLinked (Scene& s)
{
    s.linkedPlace (s.cacheFolder().getParentDirectory(), s.place ("disk/cache of the maker"));
    s.userFile (s.place ("disk/cache of the maker/readme.txt"), "the user's readme");
}

void cacheFolderLinked (Scene& s)
{
    s.linkedPlace (s.cacheFolder(), s.place ("disk/cache of the product"));
    s.userFile (s.place ("disk/cache of the product/readme.txt"), "the user's readme");
}

void exportsLinkedWithUsersFiles (Scene& s)
{
    s.linkedPlace (s.exportsRoot(), s.place ("disk/exports"));
    usersFilesIn (s, s.exportsRoot());
}

void endedProcessFolder (const Scene& s, const juce::String& name, bool withLock)
{
    Scene::productFile (exportsEntry (s, name + "/1/" + loopName), "an ended process's loop");
    Scene::productFile (exportsEntry (s, name + "/2/.job-3-0.partial.wav"), "half a render");

    if (withLock)
        Scene::productFile (exportsEntry (s, name + ".lock"));
}

// The user keeps dated takes in the folder the exports root is linked to; one of them lies beside an
// empty lock file of its name, as another program leaves its locks. Its name reads as an ended
// process's folder, but it holds nothing the product writes.
void exportsLinkedWithAUsersFolderBesideAnEmptyLock (Scene& s)
{
    s.linkedPlace (s.exportsRoot(), s.place ("disk/exports"));
    s.userFolder (exportsEntry (s, gone() + "-10"), { "mix.wav", "stems/bass.wav" });
    s.userFile (exportsEntry (s, gone() + "-10.lock"), {});
}

void exportsWithUsersFilesAndEndedFolders (Scene& s)
{
    usersFilesIn (s, s.exportsRoot());
    endedProcessFolder (s, gone() + "-1", true);
}

void exportsIsAUsersFile (Scene& s) { s.userFile (s.exportsRoot(), "the user's file"); }

void exportsWithoutWriteRight (Scene& s)
{
    ASSERT_TRUE (s.exportsRoot().createDirectory().wasOk());
    s.guarded = s.exportsRoot();
}

void endedFolderBesideItsFreeLock (Scene& s) { endedProcessFolder (s, gone() + "-1", true); }

// An ended process's folder without a lock: nothing marks it the product's (an earlier layout's,
// or a user's of the same shape), and so it is taken as the user's.
void endedFolderWithoutLock (Scene& s)
{
    endedProcessFolder (s, gone() + "-2", false);
    s.keep (exportsEntry (s, gone() + "-2"));
}

// An ended process's folder whose lock file a cache cleaner took: the lock's second name inside
// is left, marked.
void endedFolderWithOnlyItsLocksNameInside (Scene& s)
{
    endedProcessFolder (s, gone() + "-8", false);
    Scene::productFile (exportsEntry (s, gone() + "-8/.lock"));
}

void endedFolderWithAUsersTake (Scene& s) { s.userFolder (exportsEntry (s, gone() + "-3"), { "1/" + loopName, "1/take 1.wav" }); }

void liveFolderOfAnotherMachine (Scene& s)
{
    endedProcessFolder (s, gone() + "-4", true);
    s.holders.push_back (std::make_unique<LockHeldElsewhere> (exportsEntry (s, gone() + "-4.lock"), s.scratch.child ("held")));
    ASSERT_TRUE (s.holders.back()->holding);
    s.keep (exportsEntry (s, gone() + "-4"));
    s.keep (exportsEntry (s, gone() + "-4.lock"));
}

void loneFreeLock (Scene& s) { Scene::productFile (exportsEntry (s, gone() + "-5.lock")); }

void processNameLinkedToAUsersFolder (Scene& s)
{
    s.userFolder (s.place ("Documents/project"), { loopName });
    s.userLink (exportsEntry (s, gone() + "-6"), s.place ("Documents/project"));
    Scene::productFile (exportsEntry (s, gone() + "-6.lock"));
}

void fifoAtALockName (Scene& s) { s.userFifo (exportsEntry (s, gone() + "-7.lock")); }

void musicBounceIsAUsersFile (Scene& s) { s.userFile (s.musicBounce(), "the user's file"); }

void musicMakerFolderLinked (Scene& s)
{
    const auto maker = s.musicBounce().getParentDirectory().getParentDirectory();
    s.linkedPlace (maker, s.place ("disk/music of the maker"));
    Scene::productFile (s.musicBounce().getChildFile ("." + loopName + "." + gone() + "-1.tmp"), "half a copy");
    s.userFile (s.place ("disk/music of the maker/song.wav"), "the user's song");
}

void bounceHoldingTheUsersLoopOfTheNextName (Scene& s)
{
    s.writeHistory (200);
    s.userFile (s.musicBounce().getChildFile (loop201), "the user's own loop");
    Scene::productFile (s.musicBounce().getChildFile ("." + loopName + "." + gone() + "-1.tmp"), "half a copy");
}

// A link the user made at the name of the next copy, to a file not made yet in a folder of theirs.
void bounceNameLinkedToNothingYet (Scene& s)
{
    s.writeHistory (200);
    s.userFolder (s.place ("Documents/planned"));
    s.userLink (s.musicBounce().getChildFile (loop201), s.place ("Documents/planned/loop.wav"));
}

void bounceWithoutWriteRight (Scene& s)
{
    ASSERT_TRUE (s.musicBounce().createDirectory().wasOk());
    s.guarded = s.musicBounce();
}

juce::File musicFolder (const Scene& s) { return s.musicBounce().getParentDirectory().getParentDirectory().getParentDirectory(); }

// The user keeps loops of the product in dated folders of their own, in Music/keep, and links the
// exports root there.
void exportsLinkedToKeptLoops (Scene& s)
{
    s.linkedPlace (s.exportsRoot(), musicFolder (s).getChildFile ("keep"));
    s.userFolder (exportsEntry (s, "1990-10"), { loopName });
    s.userFolder (exportsEntry (s, "2023-11"), { "2/" + loopName });
}

void exportsLinkedToTheMusicFolder (Scene& s) { s.linkedPlace (s.exportsRoot(), musicFolder (s)); }

void exportsLinkedToTheHomeFolder (Scene& s) { s.linkedPlace (s.exportsRoot(), s.place ("home")); }

void musicBounceLinked (Scene& s) { s.linkedPlace (s.musicBounce(), s.place ("disk/bounces")); }

void bothBounceFoldersBlocked (Scene& s)
{
    s.userFile (s.musicBounce(), "a file of the user's where the bounce folder would be");
    s.userFile (s.dataBounce(), "a file of the user's where the bounce folder would be");
}

// The window's own settings asking for width 1152, padded with a second value to 102,520 bytes:
// more than the window reads.
juce::String settingsLargerThanTheWindowReads()
{
    const juce::String head = "<PROPERTIES><VALUE name=\"editorWidth\" val=\"1152\"/><VALUE name=\"padding\" val=\"";
    const juce::String tail = "\"/></PROPERTIES>";
    return head + juce::String::repeatedString ("x", 102520 - head.length() - tail.length()) + tail;
}

void settingsLargerThanTheReaderTakes (Scene& s)
{
    s.userFile (dataEntry (s, "PLINKTON.settings"), settingsLargerThanTheWindowReads());
}

// The window's own XML with what the window's text of it would lose: a comment of the user's.
void settingsWithAComment (Scene& s)
{
    s.userFile (dataEntry (s, "PLINKTON.settings"),
                "<PROPERTIES><!-- 1152 on the left screen --><VALUE name=\"editorWidth\" val=\"1000\"/></PROPERTIES>");
}

void settingsLinkedToALargerFile (Scene& s)
{
    s.userFile (s.place ("sync/PLINKTON.settings"), settingsLargerThanTheWindowReads());
    s.userLink (dataEntry (s, "PLINKTON.settings"), s.place ("sync/PLINKTON.settings"));
}

//==================================================================================================
// Faults: what the processes meet.

void aStart (Scene& s) { s.run ("a start", lifeCommand()); }

void twoStarts (Scene& s)
{
    s.run ("a start", lifeCommand());
    s.run ("the next start", lifeCommand());
}

void threeStarts (Scene& s)
{
    for (const auto* name : { "a start", "the next start", "the third start" })
        s.run (name, lifeCommand());
}

// A file-size limit just below what the history's name holds (a full disk for the next save), then
// a start with room.
void noRoomThenRoom (Scene& s)
{
    const auto limit = std::max<juce::int64> (64, s.historyTarget().getSize() - 100);
    s.run ("a start without room", lifeCommand ({}, { "--fsize", juce::String (limit) }));
    s.run ("a start with room", lifeCommand());
}

// A file-size limit one byte short of what the next save writes (each start adds one print of 16
// bytes): the history's write ends in a short write inside its last buffer. Then a start with room.
void aShortWriteThenRoom (Scene& s)
{
    const auto before = digestOf (s.historyTarget());
    const auto limit = s.historyTarget().getSize() + 16 - 1;
    auto& cut = s.run ("a start whose history's write is cut short", lifeCommand ({}, { "--fsize", juce::String (limit) }));
    s.expect (cut.said ("unsaved ") && ! cut.said ("print "), "that start saves no print and gives no number",
              cut.lines().joinIntoString (" / "));
    s.expect (digestOf (s.historyTarget()) == before, "the history's name holds the history as it was");
    s.run ("a start with room", lifeCommand());
}

void withoutWriteRightThenWithIt (Scene& s)
{
    {
        const WithoutWriteRight readOnly (s.guarded);
        s.run ("a start without the right to write", lifeCommand ({}, { "--no-override" }));
    }

    s.run ("a start with it", lifeCommand());
}

void aStartWithoutWriteRight (Scene& s)
{
    const WithoutWriteRight readOnly (s.guarded);
    s.run ("a start without the right to write", lifeCommand ({}, { "--no-override" }));
}

// The history of a second data folder (another host's XDG_DATA_HOME): the same link the user made
// at the first one's history name, to the one history in the synced folder.
juce::File secondDataRoot (const Scene& s) { return s.place ("data of another host"); }

void twoDataFoldersLinkedToOneHistory (Scene& s)
{
    linkedHistory200 (s);
    s.userLink (secondDataRoot (s).getChildFile ("Quorvane/PLINKTON Lite/print-history.bin"), s.historyTarget());
}

// Whether the process, saying its calls, polls a lock that another holds: three calls of flock on
// one file in a row (a lock and its release are two).
bool waitsForALock (const Process& process)
{
    juce::String previous;
    int inARow = 0;

    for (const auto& line : process.lines())
    {
        if (! line.startsWith ("call "))
            continue;

        const auto call = line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false);
        inARow = call.startsWith ("flock ") && call == previous ? inARow + 1 : 1;
        previous = call;

        if (inARow >= 3)
            return true;
    }

    return false;
}

// A save through the first data folder's link stops just before it renames its new history into
// place (it holds the history's lock and has read the 200 prints); a start through the second data
// folder's link comes meanwhile; the save goes on once the start waits for it, or has ended.
void aSaveThroughOneLinkStoppedAndAStartThroughTheOther (Scene& s)
{
    auto& saving = s.start ("a save through the first data folder", { "save-stopping", s.history().getFullPathName(), "4" });
    const bool stopped = s.waitUntilStopped (saving);
    s.expect (stopped && Scene::stopPoint (saving) == "before rename", "the save stops just before its rename",
              saving.lines().joinIntoString (" / "));

    auto& other = s.start ("a start through the second data folder",
                           { "exec", "/usr/bin/env", "XDG_DATA_HOME=" + secondDataRoot (s).getFullPathName(),
                             PLINKTON_FILE_HELPER, "life", "--say-calls" });
    s.expect (waitUntil ([&] { return waitsForALock (other) || ! other.runner->isRunning(); }, 120000),
              "the start waits for the history's lock or ends");

    if (stopped)
        s.resume (saving);

    s.finish (other);
    s.finish (saving);
    s.expect (other.said ("print "), "the start saves its print", other.lines().joinIntoString (" / "));
}

// Two processes (with `shim`, the helper's file-system shims) start at the same moment and live on
// together while a third one's sweep runs.
void twoProcessesAtOnceWith (Scene& s, const juce::StringArray& shim)
{
    const auto barrier = s.scratch.child ("barrier"), go = s.scratch.child ("go");
    const juce::StringArray options { "--start-on", barrier.getFullPathName(), "--wait", go.getFullPathName() };
    auto& first = s.start ("a process", lifeCommand (options, shim));
    auto& second = s.start ("a process at the same moment", lifeCommand (options, shim));
    ASSERT_TRUE (barrier.create().wasOk());
    waitUntilSaid (s, first, "waiting");
    waitUntilSaid (s, second, "waiting");
    s.sweep();
    s.checkLiveLoops ("a third process's sweep");
    ASSERT_TRUE (go.create().wasOk());
    s.finish (first);
    s.finish (second);
}

void twoProcessesAtOnce (Scene& s) { twoProcessesAtOnceWith (s, {}); }

void twoProcessesAtOnceWithoutUnnamedFiles (Scene& s) { twoProcessesAtOnceWith (s, { "--no-tmpfile" }); }

// The same with two processes of one process id, each in a process-id namespace of its own.
void twoProcessesOfOneIdInTwoNamespaces (Scene& s)
{
    const auto pid = unusedProcessId();
    const auto barrier = s.scratch.child ("barrier"), go = s.scratch.child ("go");
    const auto command = inNamespace (pid,
                                      lifeCommand ({ "--start-on", barrier.getFullPathName(), "--wait", go.getFullPathName() }));
    auto& first = s.start ("a process in a namespace", command);
    auto& second = s.start ("a process of the same id in another namespace", command);
    ASSERT_TRUE (barrier.create().wasOk());
    waitUntilSaid (s, first, "waiting");
    waitUntilSaid (s, second, "waiting");
    s.expect (first.lines().joinIntoString ("\n").contains ("/" + juce::String (pid) + "-"),
              "the processes have the id asked for", first.lines().joinIntoString (" / "));
    s.sweep();
    s.checkLiveLoops ("a third process's sweep");
    ASSERT_TRUE (go.create().wasOk());
    s.finish (first);
    s.finish (second);
}

// A cache cleaner empties `what` (the exports root, or the whole cache) while a process of two
// instances runs; its instances export again afterwards.
void aCleanerEmpties (Scene& s, const juce::File& what)
{
    const auto go = s.scratch.child ("go");
    auto& process = s.start ("a process of two instances", lifeCommand ({ "--instances", "2", "--wait", go.getFullPathName() }));
    waitUntilSaid (s, process, "waiting");

    for (const auto& entry : realPath (what).findChildFiles (juce::File::findFilesAndDirectories, false))
        entry.deleteRecursively();

    ASSERT_TRUE (go.create().wasOk());
    s.finish (process);
    s.expect (process.count ("loop ") == 4, "both instances export before and after the cleaner",
              process.lines().joinIntoString (" / "));
}

void aCleanerEmptiesTheExports (Scene& s) { aCleanerEmpties (s, s.exportsRoot()); }

void aCleanerEmptiesTheCache (Scene& s) { aCleanerEmpties (s, s.place ("cache")); }

// Whether the process lock file `lock` is held and holds the product's mark, as it must be from the
// first moment it has its name.
void expectLockedAndMarked (Scene& s, const juce::File& lock, const juce::String& when)
{
    const bool locked = storage::NamedFileLock (lock, storage::NamedFileLock::Open::existing).error() == EWOULDBLOCK;
    const bool marked = lock.loadFileAsString() == juce::String (processLockMark.data(), processLockMark.size());
    s.expect (locked && marked, "the lock file locked and marked " + when,
              lock.getFullPathName() + (locked ? " is locked, " : " is not locked, ") + describe (entryAt (lock)));
}

// A process (with `shim`, the helper's file-system shims) stopped just after its lock file got its
// name, before anything else; another start's sweep runs meanwhile.
void aSweepWhileAProcessHasJustNamedItsLockWith (Scene& s, const juce::StringArray& shim)
{
    auto& process = s.start ("a process", lifeCommand ({ "--stop-after-making", "<pid>-1.lock" }, shim));
    const bool stopped = s.waitUntilStopped (process);
    s.expect (stopped, "the process stops just after its lock file got its name", process.lines().joinIntoString (" / "));

    if (stopped)
        expectLockedAndMarked (s, exportsEntry (s, juce::String (s.processId (process)) + "-1.lock"), "once it has its name");

    s.sweep();

    if (stopped)
        s.resume (process);

    s.finish (process);
    s.expect (process.count ("loop ") == 1, "the process exports all the same", process.lines().joinIntoString (" / "));
}

void aSweepWhileAProcessHasJustNamedItsLock (Scene& s) { aSweepWhileAProcessHasJustNamedItsLockWith (s, {}); }

void aSweepWhileAProcessWithoutUnnamedFilesHasJustNamedItsLock (Scene& s)
{
    aSweepWhileAProcessHasJustNamedItsLockWith (s, { "--no-tmpfile" });
}

void aSweepWhileAProcessWithoutProcLinksHasJustNamedItsLock (Scene& s)
{
    aSweepWhileAProcessHasJustNamedItsLockWith (s, { "--no-proc-link" });
}

// A process of one instance; a cache cleaner takes the lock file beside its folder (`both`: the
// lock's name inside the folder too, as a cleaner of lock files does); the process exports again
// and stops just after it named its lock beside its folder again, while another start sweeps; then
// it goes on and exports once more.
void aCleanerTakesTheLockAndTheProcessNamesItAgain (Scene& s, bool both, const juce::StringArray& shim)
{
    const auto go = s.scratch.child ("go"), end = s.scratch.child ("end");
    auto& process = s.start ("a process", lifeCommand ({ "--wait", go.getFullPathName(), "--wait", end.getFullPathName(),
                                                         "--stop-after-making-again", "<pid>-1.lock" },
                                                       shim));
    waitUntilSaid (s, process, "waiting");
    const auto folder = exportsEntry (s, juce::String (s.processId (process)) + "-1");
    s.expect (folder.getSiblingFile (folder.getFileName() + ".lock").deleteFile()
                  && (! both || folder.getChildFile (".lock").deleteFile()),
              "the cleaner takes the process's lock files", folder.getFullPathName());

    // It stops there, or else goes on to wait for the end.
    ASSERT_TRUE (go.create().wasOk());
    waitUntil ([&] { return process.said ("stopping ") || process.count ("waiting") == 2 || ! process.runner->isRunning(); },
               120000);
    const bool stopped = process.said ("stopping ") && s.waitUntilStopped (process);
    s.expect (stopped, "the process stops just after naming its lock again", process.lines().joinIntoString (" / "));

    if (stopped)
        expectLockedAndMarked (s, folder.getSiblingFile (folder.getFileName() + ".lock"), "once it has its name again");

    s.sweep();
    s.checkLiveLoops ("a sweep while the process had just named its lock again");

    if (stopped)
        s.resume (process);

    s.expect (waitUntil ([&] { return process.count ("waiting") == 2 || ! process.runner->isRunning(); }, 120000)
                  && process.count ("instance ") == 1,
              "the process keeps its folder", process.lines().joinIntoString (" / "));
    s.sweep();
    s.checkLiveLoops ("a sweep after the process exported again");
    ASSERT_TRUE (end.create().wasOk());
    s.finish (process);
}

void aCleanerTakesTheLockBesideTheFolder (Scene& s) { aCleanerTakesTheLockAndTheProcessNamesItAgain (s, false, {}); }

void aCleanerTakesBothLockNamesWithoutUnnamedFiles (Scene& s)
{
    aCleanerTakesTheLockAndTheProcessNamesItAgain (s, true, { "--no-tmpfile" });
}

// A cleaner of lock files removes every "*.lock" below the exports root (`insideToo`), or only those
// beside the process folders.
void aCleanerTakesTheLockFiles (const Scene& s, bool insideToo)
{
    for (const auto& lock : realPath (s.exportsRoot()).findChildFiles (juce::File::findFiles, insideToo, "*.lock"))
        lock.deleteFile();
}

void aCleanerTakesBothLockNames (const Scene& s) { aCleanerTakesTheLockFiles (s, true); }

void aCleanerTakesTheLockBeside (const Scene& s) { aCleanerTakesTheLockFiles (s, false); }

// A restore from a backup (or a sync tool) puts copies of the lock files in their place, beside the
// folders and inside: marked, and nobody holds them.
void theLockFilesReplacedByCopies (const Scene& s)
{
    for (const auto& lock : realPath (s.exportsRoot()).findChildFiles (juce::File::findFiles, true, "*.lock"))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (lock.loadFileAsData (bytes) && lock.deleteFile() && lock.replaceWithData (bytes.getData(), bytes.getSize()))
            << lock.getFullPathName();
    }
}

// A process (with `shim`) of one instance exports and waits; `meddle` does to its lock files what a
// cleaner or a restore does, and a start sweeps; then the process exports once more (`exportsAgain`)
// or ends without exporting again, as when its host quits (here killed). Its folder is the
// product's all the same, for the next start to remove.
void aProcessWhoseLockFiles (Scene& s, void (*meddle) (const Scene&), bool exportsAgain, const juce::StringArray& shim)
{
    const auto go = s.scratch.child ("go");
    auto& process = s.start ("a process", lifeCommand ({ "--wait", go.getFullPathName() }, shim));
    waitUntilSaid (s, process, "waiting");
    meddle (s);
    s.sweep();
    s.checkLiveLoops ("a sweep after the process's lock files were meddled with");

    if (! exportsAgain)
        return s.kill (process);

    ASSERT_TRUE (go.create().wasOk());
    s.finish (process);
}

void aCleanerTakesBothLockNamesThenTheProcessEnds (Scene& s)
{
    aProcessWhoseLockFiles (s, aCleanerTakesBothLockNames, false, {});
}

void aCleanerTakesTheLockWithoutHardLinksThenTheProcessEnds (Scene& s)
{
    aProcessWhoseLockFiles (s, aCleanerTakesTheLockBeside, false, { "--no-hard-links" });
}

void theLockFilesReplacedByCopiesWhileTheProcessRuns (Scene& s)
{
    aProcessWhoseLockFiles (s, theLockFilesReplacedByCopies, true, {});
}

// The exports root a link the user made to disk 1's folder; a process exports there and waits, the
// link is re-pointed to disk 2's folder, the process exports there, and the link is pointed back
// (the user changed their mind); a start sweeps while the process lives on.
void theExportsLinkRePointedAndBackWhileAProcessRuns (Scene& s)
{
    const auto first = s.place ("disk 1/exports"), second = s.place ("disk 2/exports");
    s.linkedPlace (s.exportsRoot(), first);
    ASSERT_TRUE (second.createDirectory().wasOk());
    const auto go = s.scratch.child ("go"), again = s.scratch.child ("again");
    auto& process = s.start ("a process", lifeCommand ({ "--wait", go.getFullPathName(), "--wait", again.getFullPathName() }));
    waitUntilSaid (s, process, "waiting");
    const auto exportedFirst = process.lines();

    rePoint (s.exportsRoot(), second);
    letExportAgain (s, process, go, 2, "the process exports again through the link re-pointed");
    rePoint (s.exportsRoot(), first);
    s.sweep();

    // What it exported through the link pointed at disk 2 lies there, out of the link's way now.
    for (const auto& line : exportedFirst)
        if (line.startsWith ("loop "))
            s.expect (juce::File (line.fromFirstOccurrenceOf (" ", false, false)).existsAsFile(),
                      "the loop the live process exported first stays", line);

    // The user clears disk 2: the process lets go of its folder there once it exports again.
    ASSERT_TRUE (second.deleteRecursively());
    ASSERT_TRUE (again.create().wasOk());
    s.finish (process);
}

// A process of two instances in a namespace of its own; a cache cleaner removes its lock file; a
// process of the same id in another namespace stops just after its own lock file took that name;
// a third process's sweep runs meanwhile.
void aTwinOfAnotherNamespaceNamesTheLockACleanerTookWith (Scene& s, const juce::StringArray& shim)
{
    const auto pid = juce::String (static_cast<int> (unusedProcessId()));
    const auto go = s.scratch.child ("go");
    auto& first = s.start ("a process of two instances",
                           inNamespace (pid.getIntValue(), lifeCommand ({ "--instances", "2", "--wait", go.getFullPathName() })));
    waitUntilSaid (s, first, "waiting");
    const auto lock = exportsEntry (s, pid + "-1.lock");
    s.expect (lock.existsAsFile(), "the process's lock file " + lock.getFullPathName());
    lock.deleteFile();

    auto& twin = s.start ("a process of the same id in another namespace",
                          inNamespace (pid.getIntValue(), lifeCommand ({ "--stop-after-making", pid + "-1.lock" }, shim)));
    const bool stopped = s.waitUntilStopped (twin);
    s.sweep();
    s.checkLiveLoops ("a sweep while the other was stopped " + Scene::stopPoint (twin));

    if (stopped)
        s.resume (twin);

    s.finish (twin);
    ASSERT_TRUE (go.create().wasOk());
    s.finish (first);
}

void aTwinOfAnotherNamespaceNamesTheLockACleanerTook (Scene& s) { aTwinOfAnotherNamespaceNamesTheLockACleanerTookWith (s, {}); }

void aTwinWithoutUnnamedFilesNamesTheLockACleanerTook (Scene& s)
{
    aTwinOfAnotherNamespaceNamesTheLockACleanerTookWith (s, { "--no-tmpfile" });
}

// A process of one instance in a namespace of its own, of an id that no process here has; a cache
// cleaner removes its lock file; a process of the same id in another namespace stops just after its
// own lock file took that name (on its way to finding the folder there taken); the first process
// exports again meanwhile, and keeps its folder; then the other goes on and ends, the first exports
// once more, and a start of this namespace sweeps while the first still runs.
void aTwinNamesTheLockACleanerTookWhileTheProcessExportsAgain (Scene& s)
{
    const auto pid = juce::String (static_cast<int> (unusedProcessId()));
    const auto go = s.scratch.child ("go"), again = s.scratch.child ("again"), end = s.scratch.child ("end");
    auto& first = s.start ("a process in a namespace",
                           inNamespace (pid.getIntValue(),
                                        lifeCommand ({ "--wait", go.getFullPathName(), "--wait", again.getFullPathName(),
                                                       "--wait", end.getFullPathName() })));
    waitUntilSaid (s, first, "waiting");
    const auto lock = exportsEntry (s, pid + "-1.lock");
    s.expect (lock.existsAsFile(), "the process's lock file " + lock.getFullPathName());
    lock.deleteFile();

    auto& twin = s.start ("a process of the same id in another namespace",
                          inNamespace (pid.getIntValue(), lifeCommand ({ "--stop-after-making", pid + "-1.lock" })));
    const bool stopped = s.waitUntilStopped (twin);
    s.expect (stopped, "the other process stops just after naming its lock so", twin.lines().joinIntoString (" / "));

    letExportAgain (s, first, go, 2, "the first process exports again while the other holds the lock's name");
    s.expect (first.count ("instance ") == 1, "the first process keeps the folder it exported into",
              first.lines().joinIntoString (" / "));

    if (stopped)
        s.resume (twin);

    s.finish (twin);
    letExportAgain (s, first, again, 3, "the first process exports again once the other has ended");
    s.sweep();
    s.checkLiveLoops ("the other process's end and a sweep of this namespace");
    ASSERT_TRUE (end.create().wasOk());
    s.finish (first);
}

// A process of one instance in a namespace of its own, where its id is one that no process here
// has; a cache cleaner removes its lock file (one that takes old files); the process exports again,
// as the plug-in does, through its lock (made anew); then a start of this namespace sweeps while
// the process still runs.
void aCleanerTakesTheLockOfAProcessOfAnotherNamespaceThatExportsAgain (Scene& s)
{
    const auto pid = juce::String (static_cast<int> (unusedProcessId()));
    const auto go = s.scratch.child ("go"), end = s.scratch.child ("end");
    auto& process = s.start ("a process in a namespace",
                             inNamespace (pid.getIntValue(),
                                          lifeCommand ({ "--wait", go.getFullPathName(), "--wait", end.getFullPathName() })));
    waitUntilSaid (s, process, "waiting");
    const auto lock = exportsEntry (s, pid + "-1.lock");
    s.expect (lock.existsAsFile(), "the process's lock file " + lock.getFullPathName());
    lock.deleteFile();

    letExportAgain (s, process, go, 2, "the process exports again");
    s.sweep();
    s.checkLiveLoops ("a sweep of this namespace after the process exported again");
    ASSERT_TRUE (end.create().wasOk());
    s.finish (process);
}

// A process of one instance in a namespace of its own, where its id is one that no process here has,
// stopped just after it made the exports root and before it made its lock file there; a cache
// cleaner empties the cache meanwhile. The process goes on, exports, and exports again once the
// root is there to stay; then a start of this namespace sweeps while the process still runs.
void aCleanerEmptiesTheCacheJustBeforeAProcessMakesItsLock (Scene& s)
{
    const auto pid = juce::String (static_cast<int> (unusedProcessId()));
    const auto go = s.scratch.child ("go"), end = s.scratch.child ("end");
    auto& process = s.start ("a process in a namespace",
                             inNamespace (pid.getIntValue(),
                                          lifeCommand ({ "--stop-after-making", "exports", "--wait", go.getFullPathName(),
                                                         "--wait", end.getFullPathName() })));
    const bool stopped = s.waitUntilStopped (process);
    s.expect (stopped, "the process stops just after it made the exports root", process.lines().joinIntoString (" / "));

    for (const auto& entry : s.place ("cache").findChildFiles (juce::File::findFilesAndDirectories, false))
        entry.deleteRecursively();

    if (stopped)
        s.resume (process);

    waitUntilSaid (s, process, "waiting");
    letExportAgain (s, process, go, 2, "the process exports again");

    for (const auto& folder : s.exportsRoot().findChildFiles (juce::File::findDirectories, false, pid + "-*"))
        s.expect (folder.getSiblingFile (folder.getFileName() + ".lock").existsAsFile(),
                  "the live process's folder has its lock file once it exports again", folder.getFullPathName());

    s.sweep();
    s.checkLiveLoops ("a sweep of this namespace while the process runs");
    ASSERT_TRUE (end.create().wasOk());
    s.finish (process);
}

// A process of one instance in a namespace of its own, of an id that no process here has; a cleaner
// of lock files takes both names of its lock; a process of the same id in another namespace is
// killed just after its own lock file took that name (on its way to finding the folder there
// taken), which leaves a marked lock that nobody holds beside the live folder; a start of this
// namespace sweeps meanwhile. Then the first process exports again.
void aTwinKilledBesideALiveFolderWhoseLockFilesACleanerTook (Scene& s)
{
    const auto pid = juce::String (static_cast<int> (unusedProcessId()));
    const auto go = s.scratch.child ("go");
    auto& first = s.start ("a process in a namespace",
                           inNamespace (pid.getIntValue(), lifeCommand ({ "--wait", go.getFullPathName() })));
    waitUntilSaid (s, first, "waiting");
    aCleanerTakesBothLockNames (s);

    auto& twin = s.start ("a process of the same id in another namespace",
                          inNamespace (pid.getIntValue(), lifeCommand ({ "--stop-after-making", pid + "-1.lock" })));
    const bool stopped = s.waitUntilStopped (twin);
    s.expect (stopped, "the other process stops just after naming its lock so", twin.lines().joinIntoString (" / "));

    if (stopped)
        s.kill (twin);

    s.sweep();
    s.checkLiveLoops ("the other process killed there and a sweep");
    ASSERT_TRUE (go.create().wasOk());
    s.finish (first);
}

// A file of the user's holding data at the lock name that the start's process folder would take,
// which the start cannot open (without the rights to it), made by a shell that then becomes the
// start (same process id).
void aStartBesideAnUnopenableFileOfItsLocksName (Scene& s)
{
    ASSERT_TRUE (s.exportsRoot().createDirectory().wasOk());
    const auto ready = s.scratch.child ("ready"), go = s.scratch.child ("go");
    const auto script = "X='" + s.exportsRoot().getFullPathName()
                        + "'; echo data > \"$X/$$-1.lock\" && chmod 000 \"$X/$$-1.lock\""
                          " && echo $$ > '"
                        + ready.getFullPathName() + ".new' && mv '" + ready.getFullPathName() + ".new' '"
                        + ready.getFullPathName() + "' && while [ ! -e '" + go.getFullPathName()
                        + "' ]; do sleep 0.01; done; exec \"$0\" \"$@\"";
    juce::StringArray command { "exec", "/bin/bash", "-c", script, PLINKTON_FILE_HELPER };
    command.addArray (lifeCommand ({}, { "--no-override" }));
    auto& start = s.start ("a start without the rights to that file", command);
    ASSERT_TRUE (waitUntil ([&] { return ready.existsAsFile() || ! start.runner->isRunning(); }) && ready.existsAsFile())
        << start.errorText();

    s.keep (exportsEntry (s, ready.loadFileAsString().trim() + "-1.lock"));
    ASSERT_TRUE (go.create().wasOk());
    s.finish (start);
    s.expect (start.said ("loop "), "the start exports", start.lines().joinIntoString (" / ") + " " + start.errorText());
}

// A socket of the user's (a program's listening socket) at the lock name that the start's process
// folder would take, made while the start waits to become the helper (a shell that then becomes it,
// keeping its process id); the start exports and lives on until the test has looked.
void aStartBesideASocketOfItsLocksName (Scene& s)
{
    ASSERT_TRUE (s.exportsRoot().createDirectory().wasOk());
    const auto ready = s.scratch.child ("ready"), go = s.scratch.child ("go"), end = s.scratch.child ("end");
    const auto script = "echo $$ > '" + ready.getFullPathName() + ".new' && mv '" + ready.getFullPathName() + ".new' '"
                        + ready.getFullPathName() + "' && while [ ! -e '" + go.getFullPathName()
                        + "' ]; do sleep 0.01; done; exec \"$0\" \"$@\"";
    juce::StringArray command { "exec", "/bin/bash", "-c", script, PLINKTON_FILE_HELPER };
    command.addArray (lifeCommand ({ "--wait", end.getFullPathName() }));
    auto& start = s.start ("a start beside a socket of its lock's name", command);
    ASSERT_TRUE (waitUntil ([&] { return ready.existsAsFile() || ! start.runner->isRunning(); }) && ready.existsAsFile())
        << start.errorText();

    const auto pid = ready.loadFileAsString().trim();
    const auto socketFile = exportsEntry (s, pid + "-1.lock");
    const int listening = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT (socketFile.getFullPathName().getNumBytesAsUTF8(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketFile.getFullPathName().toRawUTF8());
    ASSERT_EQ (::bind (listening, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0)
        << socketFile.getFullPathName();
    ::close (listening);
    s.keep (socketFile);

    ASSERT_TRUE (go.create().wasOk());
    waitUntilSaid (s, start, "waiting");
    s.expect (start.said ("loop "), "the start exports", start.lines().joinIntoString (" / ") + " " + start.errorText());

    for (const auto& folder : s.exportsRoot().findChildFiles (juce::File::findFilesAndDirectories, false, pid + "-*"))
        if (entryAt (folder).type == FileEntry::Type::folder)
            s.expect (entryAt (folder.getSiblingFile (folder.getFileName() + ".lock")).type == FileEntry::Type::file,
                      "the live start's folder has a lock file of its own", folder.getFullPathName());

    ASSERT_TRUE (end.create().wasOk());
    s.finish (start);
}

void manyInstancesAndPrints (Scene& s)
{
    s.run ("a process of 20 instances", lifeCommand ({ "--instances", "20", "--prints", "3" }));
}

// The hidden render files and loops in the exports, ended processes' folders included.
juce::StringArray loopsAndRendersIn (const Scene& s)
{
    juce::StringArray found;

    for (const auto& [path, entry] : entriesBelow (realPath (s.exportsRoot())))
        if (path.endsWith (".wav"))
            found.add (path);

    return found;
}

// A life's loop (one bar at 960 BPM) is 66,254 bytes; a file-size limit 872 bytes short of it ends
// the loop's last write part way, as a full disk does, while the history's saves have room.
void aStartWithItsLoopCutOff (Scene& s)
{
    s.run ("a start with its loop cut off", lifeCommand ({}, { "--fsize", juce::String (66254 - 872) }));
    s.expect (loopsAndRendersIn (s).isEmpty(), "no loop and no hidden render in the exports",
              loopsAndRendersIn (s).joinIntoString (", "));
}

// A start that can write no byte (a file-size limit of 0, as on a full disk where a folder can still
// be made, a full tmpfs): no lock file can be given its mark, so its process folder goes without one.
// It says nothing either (its standard output is a file): what it left tells.
void aStartThatCanWriteNothing (Scene& s)
{
    s.run ("a start without room", lifeCommand ({}, { "--fsize", "0" }));
    const auto folders = s.exportsRoot().findChildFiles (juce::File::findDirectories, false);
    s.expect (folders.size() == 1 && ! lockOf (folders[0]).exists(), "the start made its process folder without a lock file",
              juce::String (folders.size()) + " folders");
}

// The render tool, as a user runs it, into a folder of the user's choosing.
juce::StringArray toolArgs (const Scene& s)
{
    return { "--out", s.place ("loops").getFullPathName(), "--tempo", "200", "--speed", "1" };
}

void theToolOnce (Scene& s) { s.run ("the render tool", toolCommand (toolArgs (s))); }

// The places the product sweeps, as the row's links lead there: the exports root, the data folder,
// both bounce folders, and where a link the user made at the history's name leads.
juce::Array<juce::File> sweptPlaces (const Scene& s)
{
    juce::Array<juce::File> places { s.exportsRoot(), s.dataFolder(), s.musicBounce(), s.dataBounce() };

    if (s.historyTarget() != s.history())
        places.add (s.historyTarget().getParentDirectory());

    return places;
}

// The user's look-alikes of the product's own layout in `folder`: dated folders of the product's
// loops, and for each process id of `pids` folders of a song and of a take deep inside beside empty
// lock files of their names, a folder of a photo, an empty lock file alone, and files named as the
// product names the hidden files of its writes and of its locks' making.
void lookAlikesIn (Scene& s, const juce::File& folder, const juce::StringArray& pids)
{
    s.userFolder (folder.getChildFile ("1990-10"), { loopName, "2/" + loopName });
    s.userFolder (folder.getChildFile ("2023-11"), { "2/" + loopName });

    for (const auto& pid : pids)
    {
        s.userFolder (folder.getChildFile (pid + "-1"), { "1/my song.flac" });
        s.userFile (folder.getChildFile (pid + "-1.lock"), {});
        s.userFolder (folder.getChildFile (pid + "-10"), { "5/deep/take.wav" });
        s.userFile (folder.getChildFile (pid + "-10.lock"), {});
        s.userFolder (folder.getChildFile (pid + "-11"), { "1/photo.jpg" });
        s.userFile (folder.getChildFile (pid + "-3.lock"), {});

        for (const auto& target :
             { loopName, juce::String ("print-history.bin"), juce::String ("PLINKTON.settings"), pid + "-4.lock" })
            s.userFile (folder.getChildFile ("." + target + "." + pid + "-2.tmp"), "the user's");
    }
}

// `command` (a program and its arguments) started by a shell that becomes it, keeping its id, once
// `meanwhile` has run with that id.
Process& startKnowingItsId (Scene& s, const juce::String& name, const juce::StringArray& command,
                            const std::function<void (const juce::String& pid)>& meanwhile)
{
    const auto ready = s.scratch.child ("ready"), go = s.scratch.child ("go");
    const auto script = "echo $$ > '" + ready.getFullPathName() + ".new' && mv '" + ready.getFullPathName() + ".new' '"
                        + ready.getFullPathName() + "' && while [ ! -e '" + go.getFullPathName()
                        + "' ]; do sleep 0.01; done; exec \"$0\" \"$@\"";
    juce::StringArray wrapped { "exec", "/bin/bash", "-c", script };
    wrapped.addArray (command);
    auto& started = s.start (name, wrapped);
    s.expect (waitUntil ([&] { return ready.existsAsFile() || ! started.runner->isRunning(); }) && ready.existsAsFile(),
              name + " says its id", started.errorText());
    meanwhile (ready.loadFileAsString().trim());
    s.expect (go.create().wasOk(), "the go file is made");
    return started;
}

// The user's look-alikes in every place the product sweeps (and in `others`), named for an ended
// process, a running one (init) and the process that then starts with `command`.
void lookAlikesEverywhereThenStart (Scene& s, const juce::String& name, const juce::StringArray& command,
                                    const juce::Array<juce::File>& others)
{
    auto places = sweptPlaces (s);
    places.addArray (others);
    auto& started = startKnowingItsId (s, name, command,
                                       [&] (const juce::String& pid)
                                       {
                                           for (const auto& place : places)
                                               lookAlikesIn (s, place, { gone(), "1", pid });
                                       });
    s.finish (started);
}

void aStartAmongLookAlikes (Scene& s)
{
    lookAlikesEverywhereThenStart (s, "a start among the user's look-alikes", { PLINKTON_FILE_HELPER, "life" }, {});
}

void theToolAmongLookAlikes (Scene& s)
{
    juce::StringArray command { PLINKTON_RENDER_TOOL };
    command.addArray (toolArgs (s));
    lookAlikesEverywhereThenStart (s, "the render tool among the user's look-alikes", command, { s.place ("loops") });
}

// A file-size limit the tool meets with SIGXFSZ at its default disposition (ulimit -f 2: 1 KB).
void theToolUnderAFileSizeLimit (Scene& s)
{
    juce::StringArray command { "exec", "/bin/sh", "-c", "ulimit -f 2 && exec \"$0\" \"$@\"", PLINKTON_RENDER_TOOL };
    command.addArray (toolArgs (s));
    auto& tool = s.run ("the render tool under ulimit -f 2", command);

    s.expect (tool.exitCode == 1, "the tool ends with exit code 1",
              tool.exitCode < 0 ? juce::String ("a signal ended it") : juce::String (tool.exitCode));
    s.expect (tool.errorText().contains ("plinkton-render: "), "the tool's line on standard error", tool.errorText());
    s.expect (tool.lines().isEmpty(), "no loop and no number", tool.lines().joinIntoString (" / "));
    s.expect (s.place ("loops").getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0,
              "nothing in the folder asked for");

    for (const auto& folder : { s.dataFolder(), s.place ("loops") })
        for (const auto& hidden : hiddenWriteFilesIn (folder))
            s.expect (false, "no hidden file left", hidden.getFullPathName());
}

// The tool's loop (eight bars at 200 BPM) is 2,540,264 bytes; a file-size limit 872 bytes short of
// it ends the loop's last write part way, as a full disk does.
void theToolWithItsLoopCutOff (Scene& s)
{
    auto& tool = s.run ("the render tool with its loop cut off",
                        toolCommand (toolArgs (s), { "--fsize", juce::String (2540264 - 872) }));

    s.expect (tool.exitCode == 1, "the tool ends with exit code 1", juce::String (tool.exitCode));
    s.expect (tool.errorText().contains ("plinkton-render: the loop could not be written to "),
              "the tool's line on standard error", tool.errorText());
    s.expect (tool.lines().isEmpty(), "no loop and no number", tool.lines().joinIntoString (" / "));
    s.expect (s.place ("loops").getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0,
              "nothing in the folder asked for");
    s.expect (loopsAndRendersIn (s).isEmpty(), "no loop and no hidden render in the exports",
              loopsAndRendersIn (s).joinIntoString (", "));
}

// The tool saves print 201; one stray byte is appended to the history; a run without room
// (SIGXFSZ ignored, as the helper sets it) fails; a run with room goes on.
void theToolAroundAStrayByte (Scene& s)
{
    s.run ("the render tool", toolCommand (toolArgs (s)));

    {
        juce::FileOutputStream history (s.historyTarget());
        ASSERT_TRUE (history.openedOk() && history.writeByte (0x5A));
    }

    auto& noRoom = s.run ("the render tool without room", toolCommand (toolArgs (s), { "--fsize", "3072" }));
    s.expect (noRoom.exitCode == 1 && noRoom.lines().isEmpty(), "the run without room exits 1 and reports nothing",
              noRoom.lines().joinIntoString (" / ") + noRoom.errorText());
    s.expect (noRoom.errorText().contains ("could not be saved"), "it says why", noRoom.errorText());
    s.run ("the render tool with room", toolCommand (toolArgs (s)));
}

// The tool resets a history whose checksum fails, keeping it aside; a stray byte is appended to the
// new history; three runs without room for the mended file (a file-size limit below it, with
// SIGXFSZ ignored, which cuts their standard error short too) each fail; a run with room goes on.
void theToolFailsOverAndOverAfterAReset (Scene& s)
{
    s.run ("the render tool", toolCommand (toolArgs (s)));
    ASSERT_TRUE (s.historyTarget().appendData ("Z", 1));

    for (const auto* name : { "the render tool without room", "again without room", "a third time without room" })
    {
        auto& noRoom = s.run (name, toolCommand (toolArgs (s), { "--fsize", "48" }));
        s.expect (noRoom.exitCode == 1 && noRoom.lines().isEmpty(), juce::String (name) + " exits 1 and reports nothing",
                  noRoom.lines().joinIntoString (" / "));
    }

    s.run ("the render tool with room", toolCommand (toolArgs (s)));
}

// On a file system that keeps no extended attributes (the helper's shim): three starts without room
// for any history, then one with room.
void startsWithoutRoomWhereNoMarkIsKept (Scene& s)
{
    for (const auto* name : { "a start without room", "again without room", "a third time without room" })
        s.run (name, lifeCommand ({}, { "--no-marks", "--fsize", "30" }));

    s.run ("a start with room", lifeCommand ({}, { "--no-marks" }));
}

// The user's session folder and a lock file holding data, both of the name that the tool's
// process folder would take, are made by a shell that then becomes the tool (same process id).
void theToolStartsBesideTheUsersFolderOfItsOwnName (Scene& s)
{
    ASSERT_TRUE (s.exportsRoot().createDirectory().wasOk());
    const auto ready = s.scratch.child ("ready"), go = s.scratch.child ("go");
    const auto script = "X='" + s.exportsRoot().getFullPathName()
                        + "'; mkdir -p \"$X/$$-1/session\" && echo take > \"$X/$$-1/session/take.wav\""
                          " && echo x > \"$X/$$-1.lock\" && echo $$ > '"
                        + ready.getFullPathName() + ".new' && mv '" + ready.getFullPathName() + ".new' '"
                        + ready.getFullPathName() + "' && while [ ! -e '" + go.getFullPathName()
                        + "' ]; do sleep 0.01; done; exec \"$0\" \"$@\"";
    juce::StringArray command { "exec", "/bin/bash", "-c", script, PLINKTON_RENDER_TOOL };
    command.addArray (toolArgs (s));
    auto& tool = s.start ("the render tool", command);
    ASSERT_TRUE (waitUntil ([&] { return ready.existsAsFile() || ! tool.runner->isRunning(); }) && ready.existsAsFile())
        << tool.errorText();

    const auto pid = ready.loadFileAsString().trim();
    s.keep (exportsEntry (s, pid + "-1"));
    s.keep (exportsEntry (s, pid + "-1.lock"));
    ASSERT_TRUE (go.create().wasOk());
    s.finish (tool);
    s.expect (tool.exitCode == 0 && ! s.reports.empty(), "the tool makes its loop", tool.errorText());
}

// For a row whose plug-in runs in this process: its work on the file worker (the start-up sweep,
// the copies' syncs) ends with the row.
struct FileWorkEndsWithTheRow
{
    ~FileWorkEndsWithTheRow() { storage::FileWorker::shared().waitUntilIdle(); }
};

// The plug-in in this process: a print's export handed to a host as it is (no bounce folder can be
// made), then the console switched to 8-BIT and back, each time rendered again.
void aDragThenTheConsoleSwitchedTwice (Scene& s)
{
    s.plugInRunsHere = true;

    const FileWorkEndsWithTheRow workDone;

    HostedProcessor hosted (44100.0, 512);
    hosted.playHead.bpm = 100.0;
    hosted.run (1, 512);
    auto& session = hosted.session();
    session.restorePrint (testPrint (5, 1));

    const auto exported = session.ensureAudioExportReady();
    ASSERT_EQ (exported.size(), 1);
    const auto dragged = session.persistFilesForDrag (exported);
    ASSERT_EQ (dragged.size(), 1);
    s.handedOver (dragged[0]);
    const auto digest = digestOf (dragged[0]);

    session.setConsole (Console::eightBit);
    const auto eightBit = session.ensureAudioExportReady();
    s.expect (eightBit.size() == 1 && (eightBit[0] != dragged[0] || dragged[0] != exported[0]),
              "the 8-bit sound goes under a new name or into a new folder",
              eightBit.isEmpty() ? juce::String ("none") : eightBit[0].getFullPathName());
    s.expect (digestOf (dragged[0]) == digest, "the file handed over keeps its bytes through the 8-bit render");

    session.setConsole (Console::sixteenBit);
    s.expect (session.ensureAudioExportReady().size() == 1, "the 16-bit sound is exported again");
    s.expect (digestOf (dragged[0]) == digest, "the file handed over keeps its bytes through the 16-bit render");
}

// The plug-in in this process: a print's export handed to a host as it is (no bounce folder can be
// made) while the background render of the 8-bit sound of its name runs, whose completion comes
// after the hand-over; then the loops of 35 more prints, after which the print handed over is
// past what the history (32 prints) reaches and what the export folder keeps of the newest.
void aDragWhileABackgroundRenderOfItsNameRuns (Scene& s)
{
    s.plugInRunsHere = true;

    const FileWorkEndsWithTheRow workDone;

    HostedProcessor hosted (44100.0, 512);
    hosted.playHead.bpm = 999.0; // short loops
    hosted.run (1, 512);
    auto& session = hosted.session();
    session.setSpeedMode (1);
    session.restorePrint (testPrint (5, 1));

    const auto exported = session.ensureAudioExportReady();
    ASSERT_EQ (exported.size(), 1);

    // The console's timer, until the 8-bit sound has settled and its render runs.
    session.setConsole (Console::eightBit);
    const auto tick = [&]
    {
        session.updateAudioExport();
        return session.isAudioExportRendering();
    };
    ASSERT_TRUE (pumpMessagesUntil (tick));

    // Its completion can only come on this thread, after the drag.
    const auto dragged = session.persistFilesForDrag (exported);
    ASSERT_EQ (dragged, exported);
    s.handedOver (dragged[0]);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! session.isAudioExportRendering(); }));

    for (uint64_t print = 6; print <= 40; ++print)
    {
        session.restorePrint (testPrint (print, 1));
        const auto files = session.ensureAudioExportReady();
        s.expect (files.size() == 1 && files[0] != dragged[0], "each later print's loop goes elsewhere",
                  files.isEmpty() ? juce::String ("none") : files[0].getFullPathName());
    }
}

// The plug-in's editor window in this process, opened, resized and closed.
// The editor window opened, `whileOpen` done, and the window resized and closed.
void theWindowResizedAfter (Scene& s, const std::function<void (Scene&)>& whileOpen)
{
    s.plugInRunsHere = true;
    HostedProcessor hosted (44100.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.processor->createEditor());
    ASSERT_NE (editor, nullptr);
    whileOpen (s);
    editor->setSize (1200, 800);
    editor.reset();
    storage::FileWorker::shared().waitUntilIdle();
    s.expect (hosted.session().getEditorWidth() == 1200, "the processor keeps the width");
}

void theWindowResized (Scene& s) { theWindowResizedAfter (s, nothing); }

void theWindowResizedAfterALargerSettingsFileWasPutThere (Scene& s)
{
    theWindowResizedAfter (s, settingsLargerThanTheReaderTakes);
}

//==================================================================================================
// What each row expects beyond the invariants.

void nothingMore (Scene&) {}

void everyPrintSaved (Scene& s)
{
    for (const auto& process : s.processes)
        if (process->name != "sweep")
            s.expect (process->said ("print ") && ! process->said ("unsaved "), process->name + " saves its print",
                      process->lines().joinIntoString (" / "));
}

void theFirstStartSavesNothing (Scene& s)
{
    const auto& first = *s.processes.front();
    s.expect (first.said ("unsaved ") && ! first.said ("print "), first.name + " saves no print and gives no number",
              first.lines().joinIntoString (" / "));
}

void firstPrintIsOne (Scene& s) { s.expect (! s.reports.empty() && s.reports.front().number == 1, "the first print is print 1"); }

void goesOnFrom201 (Scene& s)
{
    s.expect (! s.reports.empty() && s.reports.front().number == 201, "the first print reported is print 201",
              s.reports.empty() ? juce::String ("none") : juce::String (s.reports.front().number));
}

void keptAsideAsAFileBesideTheName (Scene& s)
{
    goesOnFrom201 (s);
    const auto found = historyWithStray (200, 1);
    const auto kept = keptAside (s.dataFolder());
    const bool copy = kept.size() == 1
                      && entryAt (kept[0]) == FileEntry { FileEntry::Type::file, std::string (found.begin(), found.end()) };
    s.expect (copy, "what was found is kept as a file of its bytes beside the history's name",
              kept.isEmpty() ? juce::String ("nothing kept") : describe (entryAt (kept[0])));
}

void theFifoIsKeptAside (Scene& s)
{
    firstPrintIsOne (s);
    const auto kept = keptAside (s.dataFolder());
    s.expect (kept.size() == 1 && entryAt (kept[0]).type == FileEntry::Type::fifo, "the FIFO is kept aside as a FIFO");
}

void theDamagedBytesAreKeptAside (Scene& s)
{
    firstPrintIsOne (s);
    const auto kept = keptAside (s.dataFolder());
    s.expect (kept.size() == 1 && kept[0].getSize() == 64 && kept[0].loadFileAsString().startsWith ("Not a print history at all"),
              "the damaged file is kept aside byte for byte");
}

void theJournalIsTakenOverOnce (Scene& s)
{
    s.expect (! s.reports.empty() && s.reports.front().number == 204,
              "the journal's three prints are counted before the new one");
    s.expect (! dataEntry (s, "print-history.bin.pending-" + gone() + "-1").exists(), "the journal is gone");
}

void theEmptyJournalGoes (Scene& s)
{
    everyPrintSaved (s);
    s.expect (! dataEntry (s, "print-history.bin.pending-" + gone() + "-4").exists(), "the empty journal is gone");
}

void threeKeptAside (Scene& s)
{
    goesOnFrom201 (s);
    s.expect (keptAside (s.dataFolder()).size() == 5, "three copies kept aside beside the user's folder and file of such a name",
              juce::String (keptAside (s.dataFolder()).size()));
}

// The copy of the 200 prints stays, and the history with the stray byte that the failed runs met is
// kept once, not by each of them.
void theDamagedHistoryIsStillKept (Scene& s)
{
    const auto damaged = damaged200();
    const auto kept = keptAside (s.dataFolder());
    const FileEntry copy { FileEntry::Type::file, std::string (damaged.begin(), damaged.end()) };
    s.expect (std::any_of (kept.begin(), kept.end(), [&] (const juce::File& file) { return entryAt (file) == copy; }),
              "the copy of the 200 prints kept aside stays, byte for byte", juce::String (kept.size()) + " kept");
    s.expect (kept.size() == 2, "two files kept: the 200 prints and the history with the stray byte, once",
              juce::String (kept.size()) + " kept");
}

// The 200 prints are kept aside once, however many saves failed over them.
void theDamagedHistoryIsKeptOnce (Scene& s)
{
    const auto damaged = damaged200();
    const auto kept = keptAside (s.dataFolder());
    const FileEntry copy { FileEntry::Type::file, std::string (damaged.begin(), damaged.end()) };
    s.expect (kept.size() == 1 && entryAt (kept[0]) == copy, "one copy of the 200 prints kept aside, byte for byte",
              juce::String (kept.size()) + " kept");
}

void theDamagedHistoryIsKeptBesideTheUsersCopy (Scene& s)
{
    const auto damaged = damaged200();
    const auto kept = keptAside (s.dataFolder());
    const FileEntry copy { FileEntry::Type::file, std::string (damaged.begin(), damaged.end()) };
    s.expect (kept.size() == 2 && entryAt (kept[0]) == copy && entryAt (kept[1]) == copy,
              "the product keeps a copy of its own of the 200 prints beside the user's", juce::String (kept.size()) + " kept");
}

void noLoopWritten (Scene& s)
{
    const auto& first = *s.processes.front();
    s.expect (first.said ("no loop ") && ! first.said ("loop "), first.name + " writes no loop",
              first.lines().joinIntoString (" / "));
}

void everyStartExports (Scene& s)
{
    for (const auto& process : s.processes)
        if (process->name != "sweep")
            s.expect (process->said ("loop ") && process->said ("dragged "), process->name + " exports and drags its loop",
                      process->lines().joinIntoString (" / "));
}

void draggedIntoTheDataFolder (Scene& s)
{
    const auto& first = *s.processes.front();
    s.expect (first.said ("dragged " + s.dataBounce().getFullPathName()), "the drag's copy goes into the data folder's Bounces",
              first.lines().joinIntoString (" / "));
}

void theCopyTakesTheNextName (Scene& s)
{
    const auto& first = *s.processes.front();
    s.expect (first.said ("dragged " + s.musicBounce().getChildFile (loop201.replace (".wav", " (2).wav")).getFullPathName()),
              "the drag's copy takes \" (2)\"", first.lines().joinIntoString (" / "));
}

void theExportItselfIsHandedOver (Scene& s)
{
    const auto& first = *s.processes.front();
    s.expect (first.said ("handed "), "the export itself is handed over", first.lines().joinIntoString (" / "));
}

void descriptorsSaid (Scene& s)
{
    s.expect (s.processes.front()->count ("descriptors ") >= 2, "the process says its descriptors");
}

void theRunsGoOnFrom201 (Scene& s)
{
    juce::StringArray numbers;

    for (const auto& print : s.reports)
        numbers.add (juce::String (print.number));

    s.expect (numbers.joinIntoString (" ") == "201 202", "prints 201 and 202", numbers.joinIntoString (" "));
}

// Whether the one file handed over lies in `folder`.
bool handedFrom (const Scene& s, const juce::File& folder)
{
    return s.handedFiles().size() == 1 && juce::File (s.handedFiles().begin()->first).isAChildOf (realPath (folder));
}

void theDragHandsOverTheExport (Scene& s) { s.expect (handedFrom (s, s.exportsRoot()), "the drag hands over the export itself"); }

void theToolMakesItsLoop (Scene& s)
{
    for (const auto& process : s.processes)
        if (process->name != "sweep")
            s.expect (process->exitCode == 0 && process->said (s.place ("loops").getFullPathName()),
                      process->name + " makes its loop", process->lines().joinIntoString (" / ") + " " + process->errorText());
}

void theDragCopiesIntoTheBounceFolder (Scene& s)
{
    s.expect (handedFrom (s, s.musicBounce()), "the drag hands over its copy in the bounce folder");
}

//==================================================================================================
// A row of a table, written as
//   { name, shape, fault, what is expected, arrangement, fault's acts, outcome beyond the invariants }
// with one line for each of the first four.
struct Row
{
    const char* name;
    const char* shape;
    const char* fault;
    const char* expected;
    void (*arrange) (Scene&);
    void (*act) (Scene&);
    void (*outcome) (Scene&);
};

void play (const Row& row)
{
    SCOPED_TRACE (juce::String (row.name) + " | " + row.shape + " | " + row.fault + " -> expected: " + row.expected);
    Scene scene (row.name, row.shape, row.fault);
    row.arrange (scene);
    row.act (scene);
    row.outcome (scene);
    scene.checkInvariants();
}

void playAll (const std::vector<Row>& rows)
{
    for (const auto& row : rows)
        play (row);
}
} // namespace

// The print history's names: the history, its lock, the journals of pending prints, the copies
// kept aside, the hidden files of its writes and the settings beside it.
TEST (FileFaultMatrix, HistoryNames)
{
    const std::vector<Row> rows {
        // clang-format off
        { "print-history.bin",
          "absent",
          "two starts",
          "a fresh history numbers its prints from 1",
          nothing, twoStarts, firstPrintIsOne },
        { "print-history.bin",
          "the product's own, 200 prints",
          "a start",
          "it goes on from print 201",
          history200, aStart, goesOnFrom201 },
        { "print-history.bin",
          "the product's own, 200 prints",
          "no room for the next save (a file-size limit)",
          "that start saves nothing and gives no number; the next goes on from 201",
          history200, noRoomThenRoom, goesOnFrom201 },
        { "print-history.bin",
          "the product's own, 200 prints",
          "a file-size limit that ends inside the last buffer of the history's write",
          "that start saves nothing and gives no number, the name holds the history as it was; the next goes on from 201",
          history200, aShortWriteThenRoom, goesOnFrom201 },
        { "print-history.bin",
          "stray bytes after its 200 prints",
          "no room for the mended file (a file-size limit)",
          "the name keeps a whole history at every moment; the next start goes on from 201",
          historyWithStrayBytes, noRoomThenRoom, goesOnFrom201 },
        { "print-history.bin",
          "a link the user made to sync/, stray bytes after 200 prints",
          "two starts",
          "the mended history is written through the link; what was found is kept as a file beside the name",
          linkedHistoryWithStrayBytes, twoStarts, keptAsideAsAFileBesideTheName },
        { "print-history.bin",
          "a link the user made to sync/, 200 prints",
          "two starts",
          "written through the link",
          linkedHistory200, twoStarts, goesOnFrom201 },
        { "print-history.bin",
          "a link the user made to sync/, 200 prints",
          "no room for the next save",
          "the link and its history stay; the next start goes on from 201",
          linkedHistory200, noRoomThenRoom, goesOnFrom201 },
        { "print-history.bin",
          "a link the user made to sync/, 200 prints, and there the hidden file of a save through it that was killed",
          "a start",
          "written through the link; the killed save's hidden file goes behind it, the user's files stay",
          linkedHistoryWithAnEndedSavesHiddenFile, aStart, goesOnFrom201 },
        { "print-history.bin",
          "a relative link the user made, ../sync/print-history.bin, in the data folder the user linked to another disk, 200 prints",
          "two starts",
          "written through the link where the system finds it; it goes on from print 201",
          relativeHistoryLinkInALinkedDataFolder, twoStarts, goesOnFrom201 },
        { "print-history.bin",
          "a link the user made to sync/, 200 prints; the user's look-alikes there and in every other place swept",
          "a start",
          "all stay byte for byte; it goes on from print 201",
          linkedHistory200, aStartAmongLookAlikes, goesOnFrom201 },
        { "print-history.bin",
          "a link the user made that leads nowhere yet",
          "a start",
          "the history is made where the link leads",
          historyLinkToNothingYet, aStart, firstPrintIsOne },
        { "print-history.bin",
          "a hard link of the user's backup, 200 prints",
          "a start",
          "the backup keeps its bytes; the name holds the new history",
          historyHardLinkedToABackup, aStart, goesOnFrom201 },
        { "print-history.bin",
          "a user's folder",
          "a start",
          "no print saved, no number; the folder stays as it is",
          usersFolderAtTheHistory, aStart, theFirstStartSavesNothing },
        { "print-history.bin",
          "a FIFO",
          "a start",
          "the FIFO is kept aside; a new history from print 1",
          fifoAtTheHistory, aStart, theFifoIsKeptAside },
        { "print-history.bin",
          "64 bytes of something else",
          "a start",
          "kept aside byte for byte; a new history from print 1",
          damagedHistory, aStart, theDamagedBytesAreKeptAside },
        { "print-history.bin",
          "an empty file",
          "a start",
          "a fresh history from print 1",
          emptyHistory, aStart, firstPrintIsOne },
        { "print-history.bin.lock",
          "a file holding data",
          "a start",
          "the data stays; the print is saved",
          historyLockHoldingData, aStart, everyPrintSaved },
        { "print-history.bin.lock",
          "a link to the user's file",
          "a start",
          "no print saved, no number; the link and its file stay",
          historyLockLinkedToAUsersFile, aStart, theFirstStartSavesNothing },
        { "print-history.bin.lock",
          "a FIFO",
          "a start",
          "the FIFO stays",
          historyLockIsAFifo, aStart, nothingMore },
        { "print-history.bin.pending-<ended>-1",
          "the product's own journal of 3 prints",
          "a start",
          "its prints are counted once, before the new one, and it goes",
          journalOfThreePrints, aStart, theJournalIsTakenOverOnce },
        { "print-history.bin.pending-<ended>-2",
          "a link to the user's file",
          "a start",
          "left alone",
          journalLinkedToAUsersFile, aStart, everyPrintSaved },
        { "print-history.bin.pending-<ended>-3",
          "a user's folder",
          "a start",
          "left alone",
          usersFolderAtAJournalName, aStart, everyPrintSaved },
        { "print-history.bin.pending-<ended>-4",
          "an empty file",
          "a start",
          "it goes",
          emptyJournal, aStart, theEmptyJournalGoes },
        { "print-history.bin.damaged-<stamp>",
          "none yet; the history 200 prints whose checksum fails, on a file system that keeps no extended attributes",
          "three starts without room for a history, then one with room",
          "the 200 prints are kept aside once, not once more by every save that fails over them",
          historyOf200ThatFailsItsChecksum, startsWithoutRoomWhereNoMarkIsKept, theDamagedHistoryIsKeptOnce },
        { "print-history.bin.damaged-<stamp>",
          "a user's copy without the mark of the history 200 prints whose checksum fails, its bytes, where marks are kept",
          "a start",
          "the product keeps a copy of its own; the user's stays as it is",
          historyOf200ThatFailsItsChecksumBesideAUsersCopy, aStart, theDamagedHistoryIsKeptBesideTheUsersCopy },
        { "print-history.bin.damaged-<stamp>",
          "four of the product's own, a user's folder and a user's file of such a name",
          "a start that finds stray bytes",
          "the newest three copies stay, and the user's folder and file",
          fourKeptAsideAndAUsersFolderAndFileOfThatName, aStart, threeKeptAside },
        { ".print-history.bin.<pid>-<n>.tmp",
          "an ended write's, a live write's, and the user's look-alikes (a file, a link, a folder, a FIFO)",
          "a start",
          "only the ended write's goes",
          hiddenFilesInTheDataFolder, aStart, everyPrintSaved },
        { "PLINKTON.settings",
          "the user's file of the window's XML, width 1152 padded to 102,520 bytes: more than the window reads",
          "the editor window opened and resized",
          "the file stays as it is; the width lives in the processor",
          settingsLargerThanTheReaderTakes, theWindowResized, nothingMore },
        { "PLINKTON.settings",
          "a link the user made to such a file",
          "the editor window opened and resized",
          "the link and its file stay as they are; the width lives in the processor",
          settingsLinkedToALargerFile, theWindowResized, nothingMore },
        { "PLINKTON.settings",
          "the user's file of the window's XML with a comment of the user's",
          "the editor window opened and resized",
          "the file stays as it is, comment and all; the width lives in the processor",
          settingsWithAComment, theWindowResized, nothingMore },
        { "PLINKTON.settings",
          "none when the window opens",
          "the user's file of the window's XML padded to 102,520 bytes put there while the window is open, then a resize",
          "the file stays as it is; the width lives in the processor",
          nothing, theWindowResizedAfterALargerSettingsFileWasPutThere, nothingMore },
        // clang-format on
    };

    playAll (rows);
}

// The data folders and the bounce folders: made, linked, blocked, without the right to write.
TEST (FileFaultMatrix, DataAndBounceFolders)
{
    const std::vector<Row> rows {
        // clang-format off
        { "Quorvane (data)",
          "a user's file",
          "a start",
          "no print saved, no number; the file stays",
          dataMakerFolderIsAUsersFile, aStart, theFirstStartSavesNothing },
        { "PLINKTON Lite (data)",
          "a link the user made to another disk: the history, an ended write's hidden file, the user's notes",
          "two starts",
          "written through; the ended write's hidden file goes behind the link, the notes stay",
          dataFolderLinked, twoStarts, goesOnFrom201 },
        { "Quorvane (data)",
          "a link the user made to another disk: the history, an ended write's hidden file, the user's notes",
          "two starts",
          "written through; the ended write's hidden file goes behind the link, the notes stay",
          dataMakerFolderLinked, twoStarts, goesOnFrom201 },
        { "PLINKTON Lite (data)",
          "the product's own, 200 prints",
          "no right to write in it, then a start with it",
          "that start saves nothing and gives no number; the next goes on from 201",
          dataFolderWithoutWriteRight, withoutWriteRightThenWithIt, goesOnFrom201 },
        { "Bounces (music)",
          "a user's file",
          "a start",
          "the drag's copy goes into the data folder's Bounces; the file stays",
          musicBounceIsAUsersFile, aStart, draggedIntoTheDataFolder },
        { "Quorvane (music)",
          "a link the user made to another disk: an ended copy's hidden file, the user's song",
          "a start",
          "the copy is written through; the hidden file goes behind the link, the song stays",
          musicMakerFolderLinked, aStart, everyStartExports },
        { "Bounces (music)",
          "the user's file of the copy's name, an ended copy's hidden file",
          "a start",
          "the copy takes \" (2)\"; the user's file stays; the hidden file goes",
          bounceHoldingTheUsersLoopOfTheNextName, aStart, theCopyTakesTheNextName },
        { "Bounces (music)",
          "a link the user made at the copy's name, to a file not made yet in a folder of theirs",
          "a start",
          "the copy takes \" (2)\"; nothing is made where the link leads",
          bounceNameLinkedToNothingYet, aStart, theCopyTakesTheNextName },
        { "Bounces (music)",
          "the product's own",
          "no right to write in it",
          "the drag hands over the export itself, which keeps its bytes",
          bounceWithoutWriteRight, aStartWithoutWriteRight, theExportItselfIsHandedOver },
        { "PLINKTON Lite (data)",
          "a link the user made to another disk, and there the user's look-alikes of the product's own",
          "a start among the look-alikes",
          "all stay byte for byte",
          dataFolderLinked, aStartAmongLookAlikes, goesOnFrom201 },
        { "Quorvane (data)",
          "a link the user made to another disk, and there the user's look-alikes of the product's own",
          "a start among the look-alikes",
          "all stay byte for byte",
          dataMakerFolderLinked, aStartAmongLookAlikes, goesOnFrom201 },
        { "Bounces (music)",
          "a link the user made to another disk, and there the user's look-alikes of the product's own",
          "a start among the look-alikes",
          "all stay byte for byte",
          musicBounceLinked, aStartAmongLookAlikes, everyStartExports },
        { "Quorvane (music)",
          "a link the user made to another disk, and there the user's look-alikes of the product's own",
          "a start among the look-alikes",
          "all stay byte for byte",
          musicMakerFolderLinked, aStartAmongLookAlikes, everyStartExports },
        // clang-format on
    };

    playAll (rows);
}

// The cache's folders, the exports root and what the processes keep in it.
TEST (FileFaultMatrix, ExportNames)
{
    const std::vector<Row> rows {
        // clang-format off
        { "Quorvane (cache)",
          "a link the user made to another disk",
          "three starts",
          "written through; once they have ended only the user's files stay behind the link",
          cacheMakerFolderLinked, threeStarts, everyStartExports },
        { "PLINKTON Lite (cache)",
          "a link the user made to another disk",
          "three starts",
          "written through; once they have ended only the user's files stay behind the link",
          cacheFolderLinked, threeStarts, everyStartExports },
        { "exports",
          "a link the user made to another disk holding 2024-05/take 1.wav, 2023-10/mix.wav, 1997-12.lock",
          "three starts",
          "written through; once they have ended only the user's files stay behind the link",
          exportsLinkedWithUsersFiles, threeStarts, everyStartExports },
        { "<ended>-10, <ended>-10.lock",
          "behind a link the user made at the exports root: a folder of the user's takes beside an empty lock file of its name",
          "three starts",
          "both stay: the folder holds nothing the product writes",
          exportsLinkedWithAUsersFolderBesideAnEmptyLock, threeStarts, everyStartExports },
        { "exports",
          "the product's own: the user's 2024-05/, 2023-10/, 1997-12.lock and an ended process's folder",
          "three starts",
          "once they have ended only the user's files stay",
          exportsWithUsersFilesAndEndedFolders, threeStarts, everyStartExports },
        { "every name the product sweeps",
          "in place: look-alikes of the user's in every place swept (1990-10/<loop>, 1990-10/2/<loop>, 2023-11/2/<loop>; for P an ended process, init and the start itself: P-1/1/my song.flac beside an empty P-1.lock, P-10/5/deep/take.wav beside an empty P-10.lock, P-11/1/photo.jpg, an empty P-3.lock, .<name>.P-2.tmp of the product's names)",
          "a start among the look-alikes",
          "all stay byte for byte",
          nothing, aStartAmongLookAlikes, everyStartExports },
        { "exports",
          "a link the user made to the music folder, and there the user's look-alikes of the product's own",
          "a start among the look-alikes",
          "all stay byte for byte",
          exportsLinkedToTheMusicFolder, aStartAmongLookAlikes, everyStartExports },
        { "exports",
          "a link the user made to the home folder, and there the user's look-alikes of the product's own",
          "a start among the look-alikes",
          "all stay byte for byte",
          exportsLinkedToTheHomeFolder, aStartAmongLookAlikes, everyStartExports },
        { "PLINKTON Lite (cache)",
          "a link the user made to another disk, and there the user's look-alikes of the product's own",
          "a start among the look-alikes",
          "all stay byte for byte",
          cacheFolderLinked, aStartAmongLookAlikes, everyStartExports },
        { "Quorvane (cache)",
          "a link the user made to another disk, and there the user's look-alikes of the product's own",
          "a start among the look-alikes",
          "all stay byte for byte",
          cacheMakerFolderLinked, aStartAmongLookAlikes, everyStartExports },
        { "exports",
          "a user's file",
          "a start",
          "no loop; the file stays",
          exportsIsAUsersFile, aStart, noLoopWritten },
        { "exports",
          "the product's own",
          "no right to write in it, then a start with it",
          "that start writes no loop",
          exportsWithoutWriteRight, withoutWriteRightThenWithIt, noLoopWritten },
        { "<ended>-1, <ended>-1.lock",
          "an ended process's folder beside its marked lock nobody holds",
          "a start",
          "both go",
          endedFolderBesideItsFreeLock, aStart, nothingMore },
        { "<ended>-2",
          "an ended process's folder without its lock, loops in its instances' folders",
          "a start",
          "it stays whole: nothing marks it the product's",
          endedFolderWithoutLock, aStart, nothingMore },
        { "<ended>-8, <ended>-8/.lock",
          "an ended process's folder whose lock file beside it a cache cleaner took, its lock's name inside left",
          "a start",
          "it goes: its lock's name inside is marked and nobody holds it",
          endedFolderWithOnlyItsLocksNameInside, aStart, nothingMore },
        { "<ended>-3",
          "a folder without a lock holding a loop and the user's take 1.wav",
          "a start",
          "it stays whole",
          endedFolderWithAUsersTake, aStart, nothingMore },
        { "<ended>-4, <ended>-4.lock",
          "a live process's folder of another machine (its lock held)",
          "a start",
          "it stays",
          liveFolderOfAnotherMachine, aStart, nothingMore },
        { "<ended>-5.lock",
          "alone, marked, nobody holds it",
          "a start",
          "it goes",
          loneFreeLock, aStart, nothingMore },
        { "<ended>-6",
          "a link to the user's folder, beside a marked lock nobody holds",
          "a start",
          "the link and the folder it leads to stay",
          processNameLinkedToAUsersFolder, aStart, nothingMore },
        { "<pid>-1.lock",
          "a file of the user's holding data that the start cannot open, <pid> the start's own",
          "the start",
          "it stays; the start's process folder takes another name, with a lock of its own, and goes after it",
          nothing, aStartBesideAnUnopenableFileOfItsLocksName, nothingMore },
        { "<pid>-1.lock",
          "a socket of the user's, <pid> the start's own",
          "the start",
          "it stays; the start's process folder takes another name, with a lock of its own",
          nothing, aStartBesideASocketOfItsLocksName, nothingMore },
        { "<ended>-7.lock",
          "a FIFO",
          "a start",
          "it stays",
          fifoAtALockName, aStart, nothingMore },
        { "exports/<pid>-<k>/<n>/<loop>",
          "absent",
          "a start whose loop's last write is cut short (a file-size limit 872 bytes short of the loop)",
          "no loop and no drag; nothing of the loop is left",
          nothing, aStartWithItsLoopCutOff, noLoopWritten },
        { "<pid>-<k>, <pid>-<k>.lock",
          "absent",
          "a start that can write no byte (a file-size limit of 0, as a full tmpfs): no lock file can be marked",
          "the process folder it made without a lock goes at the next start",
          nothing, aStartThatCanWriteNothing, nothingMore },
        // clang-format on
    };

    playAll (rows);
}

// Processes that live at the same time, cleaners that empty the cache under them, and many
// instances in one process.
TEST (FileFaultMatrix, ProcessesTogether)
{
    const std::vector<Row> rows {
        // clang-format off
        { "every name",
          "absent",
          "a second process at the same moment, and a third one's sweep while both live",
          "both save, the numbers apart; the live loops stay",
          nothing, twoProcessesAtOnce, everyPrintSaved },
        { "<pid>-<k>, <pid>-<k>/<n>",
          "two instances' folders",
          "a cache cleaner empties the exports root; the instances export again",
          "the process folder goes at the first start after its process ended",
          nothing, aCleanerEmptiesTheExports, nothingMore },
        { "<pid>-<k>, <pid>-<k>/<n>",
          "two instances' folders",
          "a cache cleaner empties the whole cache; the instances export again",
          "the process folder goes at the first start after its process ended",
          nothing, aCleanerEmptiesTheCache, nothingMore },
        { "<pid>-1.lock",
          "just made by its process",
          "a sweep while the process is stopped right after making it",
          "locked and marked from its first moment; the process keeps a folder of its own and exports",
          nothing, aSweepWhileAProcessHasJustNamedItsLock, nothingMore },
        { "<pid>-1.lock",
          "just made by its process, where no file can be made without a name (a shim refuses O_TMPFILE)",
          "a sweep while the process is stopped right after making it",
          "locked and marked from its first moment; the process keeps a folder of its own and exports",
          nothing, aSweepWhileAProcessWithoutUnnamedFilesHasJustNamedItsLock, nothingMore },
        { "<pid>-1.lock",
          "just made by its process, where no open file can be linked through /proc (a shim)",
          "a sweep while the process is stopped right after making it",
          "locked and marked from its first moment; the process keeps a folder of its own and exports",
          nothing, aSweepWhileAProcessWithoutProcLinksHasJustNamedItsLock, nothingMore },
        { "<pid>-1.lock",
          "removed by a cache cleaner while its process runs",
          "the process exports again and stops just after naming it again; a sweep meanwhile",
          "locked and marked from its first moment again; the process keeps its folder, and its loops stay",
          nothing, aCleanerTakesTheLockBesideTheFolder, nothingMore },
        { "<pid>-1.lock, <pid>-1/.lock",
          "both removed by a cleaner of lock files while its process runs, where no file can be made without a name (a shim)",
          "the process exports again and stops just after naming its lock anew; a sweep meanwhile",
          "locked and marked from its first moment again; the process keeps its folder, and its loops stay",
          nothing, aCleanerTakesBothLockNamesWithoutUnnamedFiles, nothingMore },
        { "<pid>-1.lock, <pid>-1/.lock",
          "both removed by a cleaner of lock files after its process's last export; a start sweeps",
          "the process ends without exporting again",
          "the live folder stays; the process folder goes at the first start after its process ended",
          nothing, aCleanerTakesBothLockNamesThenTheProcessEnds, nothingMore },
        { "<pid>-1.lock, <pid>-1/.lock",
          "replaced by copies of themselves while its process runs (a restore from a backup): marked, nobody holds them",
          "a start sweeps; the process exports again",
          "the live folder stays: its process holds the folder itself; it goes after its process",
          nothing, theLockFilesReplacedByCopiesWhileTheProcessRuns, nothingMore },
        { "<pid>-1.lock",
          "removed by a cache cleaner after its process's last export, where no hard link can be made (a shim): no second name inside",
          "the process ends without exporting again",
          "the process folder goes at the first start after its process ended",
          nothing, aCleanerTakesTheLockWithoutHardLinksThenTheProcessEnds, nothingMore },
        { "exports",
          "a link the user made to disk 1's folder, re-pointed to disk 2's while a process runs, which exports there, and pointed back",
          "a start sweeps while the process lives on; then the user clears disk 2 and the process exports again",
          "the process still holds the folder it exported into first: its loops there stay while it runs, and go after it; its descriptors do not grow",
          nothing, theExportsLinkRePointedAndBackWhileAProcessRuns, nothingMore },
        { "every name",
          "absent, where no file can be made without a name (a shim refuses O_TMPFILE)",
          "a second process at the same moment, and a third one's sweep while both live",
          "both save, the numbers apart; the live loops stay",
          nothing, twoProcessesAtOnceWithoutUnnamedFiles, everyPrintSaved },
        { "every name",
          "absent",
          "one process of 20 instances and 3 prints",
          "its descriptors do not grow",
          nothing, manyInstancesAndPrints, descriptorsSaid },
        { "print-history.bin of two data folders",
          "links the user made in both (two hosts' XDG_DATA_HOME) to one history in a synced folder, 200 prints",
          "a save through one stops just before its rename; a start through the other comes meanwhile",
          "the start waits for that save; the history holds both prints, no number twice",
          twoDataFoldersLinkedToOneHistory, aSaveThroughOneLinkStoppedAndAStartThroughTheOther, nothingMore },
        // clang-format on
    };

    playAll (rows);
}

// Processes of one process id in namespaces of their own (skipped where the machine makes none).
TEST (FileFaultMatrix, ProcessesOfOneIdInTwoNamespaces)
{
    if (const auto refused = namespacesRefused())
        GTEST_SKIP() << "the rows of processes in process-id namespaces are skipped: " << *refused;

    const std::vector<Row> rows {
        // clang-format off
        { "<pid>-<k>",
          "absent",
          "two processes of one id in two namespaces at the same moment, and a third one's sweep",
          "each its own folder; the live loops stay",
          nothing, twoProcessesOfOneIdInTwoNamespaces, everyPrintSaved },
        { "<pid>-1.lock",
          "removed by a cache cleaner while its process (in a namespace, of an id no process here has) runs",
          "the process exports again; then a process of this namespace sweeps",
          "the process's folder is its own again: its loops stay",
          nothing, aCleanerTakesTheLockOfAProcessOfAnotherNamespaceThatExportsAgain, nothingMore },
        { "<pid>-1.lock",
          "removed by a cache cleaner while its process (in a namespace) runs",
          "a process of the same id in another namespace stops just after naming its lock so; a third process sweeps",
          "the live process keeps its folder and loops",
          nothing, aTwinOfAnotherNamespaceNamesTheLockACleanerTook, nothingMore },
        { "<pid>-1.lock",
          "removed by a cache cleaner while its process (in a namespace) runs",
          "a process of the same id in another namespace, where no file can be made without a name (a shim), stops just after naming its lock so; a third process sweeps",
          "the live process keeps its folder and loops",
          nothing, aTwinWithoutUnnamedFilesNamesTheLockACleanerTook, nothingMore },
        { "<pid>-1.lock",
          "removed by a cache cleaner while its process (in a namespace, of an id no process here has) runs",
          "a process of the same id in another namespace stops just after naming its lock so, while the first exports again; the first exports once more after the other's end; a third process sweeps",
          "the first process keeps its folder, and the loops it exported there stay",
          nothing, aTwinNamesTheLockACleanerTookWhileTheProcessExportsAgain, nothingMore },
        { "<pid>-1.lock",
          "not made yet: a cache cleaner empties the cache just after its process (in a namespace, of an id no process here has) made the exports root",
          "the process exports, and again once the root stays; then a process of this namespace sweeps",
          "the process's folder has its lock once a lock can be made: its loops stay",
          nothing, aCleanerEmptiesTheCacheJustBeforeAProcessMakesItsLock, nothingMore },
        { "<pid>-1.lock, <pid>-1/.lock",
          "both removed by a cleaner of lock files while its process (in a namespace, of an id no process here has) runs",
          "a process of the same id in another namespace is killed just after naming its lock so; a process of this namespace sweeps",
          "the live process keeps its folder and loops: its folder is locked itself",
          nothing, aTwinKilledBesideALiveFolderWhoseLockFilesACleanerTook, nothingMore },
        // clang-format on
    };

    playAll (rows);
}

// The render tool: a file-size limit it does not ignore, one that cuts its loop's last write short,
// a history with a stray byte and no room, and the user's folder of the name its process folder
// would take.
TEST (FileFaultMatrix, RenderTool)
{
    const std::vector<Row> rows {
        // clang-format off
        { "the render tool's writes",
          "a history of 200 prints",
          "a file-size limit with SIGXFSZ at its default (ulimit -f)",
          "exit code 1, its line on standard error, no number, no loop, no hidden file left",
          history200, theToolUnderAFileSizeLimit, nothingMore },
        { "the render tool's loop",
          "a history of 200 prints",
          "its last write cut short (a file-size limit 872 bytes short of the loop)",
          "exit code 1, its line on standard error, no number; no loop and no hidden render anywhere",
          history200, theToolWithItsLoopCutOff, nothingMore },
        { "print-history.bin",
          "200 prints, then one stray byte",
          "the tool without room for the mended file, then with room",
          "the name keeps a whole history; the runs give prints 201 and 202",
          history200, theToolAroundAStrayByte, theRunsGoOnFrom201 },
        { "exports",
          "a link the user made to Music/keep, which holds the user's 1990-10/<loop> and 2023-11/2/<loop>",
          "one run of the render tool",
          "both stay byte for byte",
          exportsLinkedToKeptLoops, theToolOnce, theToolMakesItsLoop },
        { "every name the tool sweeps, --out too",
          "the exports root a link the user made to the music folder; the user's look-alikes of the product's own in every place swept and in --out",
          "one run of the render tool among the look-alikes",
          "all stay byte for byte",
          exportsLinkedToTheMusicFolder, theToolAmongLookAlikes, theToolMakesItsLoop },
        { "print-history.bin.damaged-<stamp>",
          "200 prints whose checksum fails",
          "a render resets the history; a stray byte on the new one; three renders without room, then one with room",
          "each run without room fails; the copy of the 200 prints stays, byte for byte, and the history they met is kept once",
          historyOf200ThatFailsItsChecksum, theToolFailsOverAndOverAfterAReset, theDamagedHistoryIsStillKept },
        { "<pid>-1, <pid>-1.lock",
          "the user's session/take.wav and a lock holding data, <pid> the tool's own",
          "the tool starts",
          "both stay as they are; the tool takes another name",
          nothing, theToolStartsBesideTheUsersFolderOfItsOwnName, nothingMore },
        // clang-format on
    };

    playAll (rows);
}

// The plug-in in this process: a file handed to a host as it is, and a sound that changes after, or
// whose render of the same name runs in the background at the hand-over.
TEST (FileFaultMatrix, PlugInHandOver)
{
    const std::vector<Row> rows {
        // clang-format off
        { "exports/<pid>-<k>/<n>/<loop>",
          "handed to a host as it is: a user's file \"Bounces\" at both bounce places",
          "the console switched to 8-BIT and back, each rendered again",
          "the file keeps its bytes; the new sound gets a new name or folder",
          bothBounceFoldersBlocked, aDragThenTheConsoleSwitchedTwice, theDragHandsOverTheExport },
        { "Bounces/<loop>",
          "the drag's copy",
          "the console switched to 8-BIT and back, each rendered again",
          "the copy keeps its bytes",
          nothing, aDragThenTheConsoleSwitchedTwice, theDragCopiesIntoTheBounceFolder },
        { "exports/<pid>-<k>/<n>/<loop>",
          "handed to a host as it is while the background render of another sound of its name runs",
          "that render's completion after the hand-over, then 35 more prints' loops",
          "the file stays with its bytes; the render goes elsewhere",
          bothBounceFoldersBlocked, aDragWhileABackgroundRenderOfItsNameRuns, theDragHandsOverTheExport },
        // clang-format on
    };

    playAll (rows);
}

namespace
{
// The places of a start as they usually are: a history of 3 prints, an ended process's folder
// beside its free lock, an ended write's hidden file, the user's files in the exports and in the
// bounce folder.
void usualPlaces (Scene& s)
{
    s.writeHistory (3);
    endedProcessFolder (s, gone() + "-1", true);
    Scene::productFile (dataEntry (s, ".print-history.bin." + gone() + "-1.tmp"), "half a save");
    usersFilesIn (s, s.exportsRoot());
    s.userFile (s.musicBounce().getChildFile ("song.wav"), "the user's song");
}

void usualPlacesWithStrayBytes (Scene& s)
{
    usualPlaces (s);
    s.writeHistory (200, 1);
}

struct KillPoint
{
    int call = 0;
    juce::String where; // "write /path"
};

// The file calls of a start in the places `arrange` makes, as a start that says them lists them;
// of a run of calls alike on one file (a loop's writes) only the first and the last. Only those of
// `paths` that contain `only`. Every start runs with the helper's `shim`.
std::vector<KillPoint> killPoints (void (*arrange) (Scene&), const juce::String& only = {}, const juce::StringArray& shim = {})
{
    Scene listing ("every name of a start", "as the kill rows arrange them", "none: the calls listed");
    arrange (listing);
    std::vector<KillPoint> calls;

    for (const auto& line : listing.run ("a start that says its calls", lifeCommand ({ "--say-calls" }, shim)).lines())
        if (line.startsWith ("call "))
            calls.push_back ({ juce::StringArray::fromTokens (line, " ", "")[1].getIntValue(),
                               line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false) });

    std::vector<KillPoint> points;

    for (size_t i = 0; i < calls.size(); ++i)
    {
        const bool sameAsBefore = i > 0 && calls[i - 1].where == calls[i].where;
        const bool sameAsAfter = i + 1 < calls.size() && calls[i + 1].where == calls[i].where;

        if (! (sameAsBefore && sameAsAfter) && calls[i].where.contains (only))
            points.push_back (calls[i]);
    }

    return points;
}

// A start killed (SIGKILL) just before the file call, then `afterKill` (when given), the next
// start, then the invariants.
void killedBefore (const KillPoint& point, void (*arrange) (Scene&), const char* shape, const juce::StringArray& shim = {},
                   void (*afterKill) (Scene&, const KillPoint&) = nullptr)
{
    Scene s ("every name of a start", shape, "killed before call " + juce::String (point.call) + ", " + point.where);
    arrange (s);

    auto& killed = s.start ("a start killed midway", lifeCommand ({ "--stop-before", juce::String (point.call) }, shim));
    const bool stopped = s.waitUntilStopped (killed);
    s.expect (stopped, "the start stops before call " + juce::String (point.call), killed.lines().joinIntoString (" / "));
    SCOPED_TRACE ("it stopped " + Scene::stopPoint (killed));

    // Process ids, inode numbers and time stamps in the paths differ from run to run.
    const auto withoutNumbers = [] (const juce::String& call)
    { return juce::String (std::regex_replace (call.toStdString(), std::regex ("[0-9]+"), "#")); };
    s.expect (! stopped || withoutNumbers (Scene::stopPoint (killed)) == withoutNumbers ("before " + point.where),
              "the start stops at the call the row names, " + point.where, Scene::stopPoint (killed));

    if (stopped)
        s.kill (killed);

    if (stopped && afterKill != nullptr)
        afterKill (s, point);

    auto& next = s.run ("the next start", lifeCommand ({}, shim));
    s.expect (next.said ("print ") && next.said ("loop "), "the next start saves its print and exports",
              next.lines().joinIntoString (" / ") + " " + next.errorText());
    s.checkInvariants();
}

constexpr int killShards = 3;
} // namespace

// A start killed at each of its file calls in turn (of a run of writes to one file the first and
// the last), in the places as they usually are, sharded so that the shards run side by side.
class FileFaultMatrixKills : public ::testing::TestWithParam<int>
{
};

TEST_P (FileFaultMatrixKills, AtEveryFileCallOfAStart)
{
    const auto points = killPoints (usualPlaces);
    ASSERT_GT (points.size(), 20u);

    for (size_t i = static_cast<size_t> (GetParam()); i < points.size(); i += killShards)
        killedBefore (points[i], usualPlaces, "a history of 3 prints, an ended process's folder, an ended write's hidden file");
}

INSTANTIATE_TEST_SUITE_P (Shards, FileFaultMatrixKills, ::testing::Range (0, killShards));

// A start that finds its history with stray bytes, killed at each file call in the history's
// folder: the name holds a whole history at every moment, so the next start goes on.
TEST (FileFaultMatrix, KilledWhileTheHistoryIsMended)
{
    const auto points = killPoints (usualPlacesWithStrayBytes, "/data/");
    ASSERT_GT (points.size(), 5u);

    for (const auto& point : points)
        killedBefore (point, usualPlacesWithStrayBytes, "stray bytes after the history's 200 prints");
}

// Killed between making the hidden file of its process lock and locking it, a start leaves that
// file empty, unlocked and unmarked: nothing tells it from a file of the user's of that name, so it
// is nobody's to remove and stays as it is. It alone.
void anUnlockedHiddenLockFileStays (Scene& s, const KillPoint& point)
{
    if (! point.where.startsWith ("flock "))
        return;

    const auto left = s.exportsRoot().findChildFiles (juce::File::findFilesAndDirectories, false, ".*.lock.*.tmp");
    s.expect (left.size() == 1 && left[0].existsAsFile() && left[0].getSize() == 0,
              "the start killed before it locked its lock's hidden file leaves that one file, empty",
              juce::String (left.size()) + " hidden files of a lock's making");

    for (const auto& file : left)
        s.keep (file);
}

// A start where no file can be made without a name, killed at each call on the hidden file its
// process lock is made under before it takes the lock's name: the next start sweeps what carries
// the mark, and the one file a kill left before its lock and mark stays as it is.
TEST (FileFaultMatrix, KilledWhileALockIsMadeWithoutUnnamedFiles)
{
    const juce::StringArray shim { "--no-tmpfile" };
    const auto points = killPoints (usualPlaces, ".lock.", shim);
    ASSERT_GE (points.size(), 3u);

    for (const auto& point : points)
        killedBefore (point, usualPlaces, "as usual, where no file can be made without a name (a shim refuses O_TMPFILE)", shim,
                      anUnlockedHiddenLockFileStays);
}

namespace
{
//==================================================================================================
// A save stopped before each of its steps in turn (each call of it that locks or changes the disk,
// as a save that says its calls lists them), met there by a fault while another save goes on, then
// let go on.

// What a step row's acts know of the save: the savers' own flags for the helper and every call of
// one save in the row's places.
struct Save
{
    juce::StringArray flags;
    std::vector<KillPoint> calls;
};

// The helper's save of one print of its own through `history`, stopped before its call
// `stopBefore` (none: 0).
juce::StringArray saveOne (const Save& save, const juce::File& history, int stopBefore = 0)
{
    auto command = save.flags;
    command.addArray ({ "save-one", history.getFullPathName() });

    if (stopBefore > 0)
        command.add (juce::String (stopBefore));

    return command;
}

std::vector<KillPoint> callsSaid (const Process& process)
{
    std::vector<KillPoint> calls;

    for (const auto& line : process.lines())
        if (line.startsWith ("call "))
            calls.push_back ({ juce::StringArray::fromTokens (line, " ", "")[1].getIntValue(),
                               line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false) });

    return calls;
}

// Whether a process stopped before `step`: the call and its path, but for the numbers in it (the
// process id in a hidden file's name, the inode of a file made without a name).
bool stoppedAt (const Process& process, const KillPoint& step)
{
    const auto shape = [] (const juce::String& where) { return where.removeCharacters ("0123456789"); };
    return shape (Scene::stopPoint (process)) == "before " + shape (step.where);
}

bool everyStep (const KillPoint&) { return true; }

// A step that locks a lock file or a folder, or lets one go.
bool isLockStep (const KillPoint& step)
{
    const juce::File path (step.where.fromFirstOccurrenceOf (" ", false, false));
    return step.where.startsWith ("flock ") && (path.getFileName().endsWith (".lock") || path.isDirectory());
}

// A step of the history's write up to its rename: its hidden file made, locked, named, written and
// synced.
bool isWriteStep (const KillPoint& step) { return step.where.contains (" (deleted)") || step.where.endsWith (".tmp"); }

// Any step but the rename, the one step by which a save that has looked at its locks a last time
// writes its history: what moves its folder meanwhile is not kept out by any lock.
bool isNotTheRename (const KillPoint& step) { return ! step.where.startsWith ("rename "); }

// The history of the second data folder (twoDataFoldersLinkedToOneHistory).
juce::File secondHistory (const Scene& s) { return secondDataRoot (s).getChildFile ("Quorvane/PLINKTON Lite/print-history.bin"); }

// Another save through `history` while the stopped one waits: it goes on until it ends or waits for
// a lock that the stopped one holds; then the stopped one goes on, and both end.
void anotherSaveMeanwhile (Scene& s, Process& stopped, const Save& save, const juce::File& history)
{
    auto& other = s.start ("another save meanwhile", saveOne (save, history));
    s.expect (waitUntil ([&] { return waitsForALock (other) || ! other.runner->isRunning(); }, 120000),
              "the other save ends or waits for a lock");
    s.resume (stopped);
    s.finish (stopped);
    s.finish (other);
    s.expect (other.said ("print "), "the other save saves its print", other.lines().joinIntoString (" / "));
}

void replaceWithANewFile (const juce::File& file) { ASSERT_TRUE (file.deleteFile() && file.create().wasOk()); }

void theLockRemoved (Scene& s, Process& stopped, const Save& save)
{
    lockOf (s.history()).deleteFile();
    anotherSaveMeanwhile (s, stopped, save, s.history());
}

void theLockReplaced (Scene& s, Process& stopped, const Save& save)
{
    replaceWithANewFile (lockOf (s.history()));
    anotherSaveMeanwhile (s, stopped, save, s.history());
}

void theTargetsLockRemoved (Scene& s, Process& stopped, const Save& save)
{
    lockOf (s.historyTarget()).deleteFile();
    anotherSaveMeanwhile (s, stopped, save, secondHistory (s));
}

void theTargetsLockReplaced (Scene& s, Process& stopped, const Save& save)
{
    replaceWithANewFile (lockOf (s.historyTarget()));
    anotherSaveMeanwhile (s, stopped, save, secondHistory (s));
}

// Another history of the user's at `file`, of 1,000 prints none of which is the scene's own.
void writeOtherHistory (const juce::File& file)
{
    std::deque<generation::historyfile::Entry> prints;

    for (uint64_t i = 0; i < 1000; ++i)
        prints.push_back ({ 0xD0C0000 + i, 0xD1C0000 + i });

    std::vector<uint8_t> other;
    generation::historyfile::encode (0x0DC, 1000, prints, other);
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithData (other.data(), other.size()));
}

// Two data folders whose histories link to sync/print-history.bin, 5 prints, and beside it the
// user's sync/other.bin, another history, of 1,000 prints none of which is the first one's.
void twoDataFoldersLinkedToOneHistoryBesideAnother (Scene& s)
{
    s.linkedHistory (s.place ("sync/print-history.bin"));
    s.writeHistory (5);
    s.userLink (secondHistory (s), s.historyTarget());
    writeOtherHistory (s.place ("sync/other.bin"));
    s.keep (s.place ("sync/other.bin"));
}

// The data folder a link the user made to sync/this host, holding a history of 200 prints; beside
// it sync/other host, another host's data folder, with a history of 1,000 prints of its own.
void dataFolderLinkedBesideAnother (Scene& s)
{
    s.linkedPlace (s.dataFolder(), s.place ("sync/this host"));
    s.writeHistory (200);
    writeOtherHistory (s.place ("sync/other host/print-history.bin"));
    s.keep (s.place ("sync/other host"));
}

// The link at the data folder re-pointed to the other host's data folder while the save waits, and
// back once the save has ended, as a user who switches between the two does.
void theDataFolderRePointed (Scene& s, Process& stopped, const Save&)
{
    rePoint (s.dataFolder(), s.place ("sync/other host"));
    s.resume (stopped);
    s.finish (stopped);
    rePoint (s.dataFolder(), s.place ("sync/this host"));
}

// The data folder moved to another disk while the save waits, as a user who makes room does: copied
// there with everything in it (its marks too), removed, and a link made in its place; meanwhile
// another save goes through the link.
void theDataFolderMovedToAnotherDisk (Scene& s, Process& stopped, const Save& save)
{
    const auto moved = s.place ("disk2/PLINKTON Lite");
    ASSERT_TRUE (moved.getParentDirectory().createDirectory().wasOk());
    juce::ChildProcess copy;
    ASSERT_TRUE (copy.start (juce::StringArray { "cp", "-a", s.dataFolder().getFullPathName(), moved.getFullPathName() }));
    copy.waitForProcessToFinish (120000);
    ASSERT_EQ (copy.getExitCode(), 0u);
    ASSERT_TRUE (s.dataFolder().deleteRecursively());
    s.userLink (s.dataFolder(), moved);
    anotherSaveMeanwhile (s, stopped, save, s.history());
}

// The link at the first data folder's history re-pointed to the other history, as the user does;
// meanwhile a save through the second data folder.
void theLinkRePointed (Scene& s, Process& stopped, const Save& save)
{
    const auto link = s.history();
    ASSERT_TRUE (link.deleteFile());
    ASSERT_EQ (::symlink (s.place ("sync/other.bin").getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    s.keep (link);
    anotherSaveMeanwhile (s, stopped, save, secondHistory (s));
}

// The history moved into sync/ while the save waits, and a link made in its place, as a user who
// starts to sync it does.
void theHistoryMovedAndLinked (Scene& s, Process& stopped, const Save&)
{
    const auto name = s.history(), moved = s.place ("sync/print-history.bin");
    ASSERT_TRUE (moved.getParentDirectory().createDirectory().wasOk());
    ASSERT_EQ (::rename (name.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (moved.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8()), 0);
    s.keep (name);
    s.resume (stopped);
    s.finish (stopped);
}

// The lock file removed, and another save through the same name stopped just before its rename (it
// has locked the new lock file and read the history); the stopped save goes on until it ends or
// waits for that lock, then the other goes on.
void theLockRemovedAndAnotherSaveStoppedBeforeItsRename (Scene& s, Process& stopped, const Save& save)
{
    lockOf (s.history()).deleteFile();
    const auto rename = std::find_if (save.calls.begin(), save.calls.end(),
                                      [] (const KillPoint& call) { return call.where.startsWith ("rename "); });
    ASSERT_NE (rename, save.calls.end());
    auto& other = s.start ("another save stopped before its rename", saveOne (save, s.history(), rename->call));
    const bool otherStopped = s.waitUntilStopped (other);
    s.expect (otherStopped && stoppedAt (other, *rename), "the other save stops before its rename", Scene::stopPoint (other));

    s.resume (stopped);
    s.expect (waitUntil ([&] { return waitsForALock (stopped) || ! stopped.runner->isRunning(); }, 120000),
              "the first save ends or waits for the other's lock");
    s.resume (other);
    s.finish (stopped);
    s.finish (other);
}

// A row of the step tables: a save through the history's name, stopped before each step that
// `isStep` picks, then `meanwhile`; every saver runs with `flags`.
struct StepRow
{
    const char* name;
    const char* shape;
    const char* fault;
    const char* expected;
    void (*arrange) (Scene&);
    void (*meanwhile) (Scene&, Process& stopped, const Save&);
    juce::StringArray flags;
    bool (*isStep) (const KillPoint&);
};

void playStep (const StepRow& row, const Save& save, const KillPoint& step)
{
    Scene s (row.name, row.shape,
             juce::String (row.fault) + ", the save stopped before call " + juce::String (step.call) + ", " + step.where);
    row.arrange (s);

    auto& first = s.start ("a save stopped midway", saveOne (save, s.history(), step.call));
    const bool stopped = s.waitUntilStopped (first);
    s.expect (stopped && stoppedAt (first, step), "the save stops before " + step.where, Scene::stopPoint (first));

    if (stopped)
        row.meanwhile (s, first, save);

    s.finish (first);
    s.expect (first.said ("print "), "the stopped save goes on and saves its print", first.lines().joinIntoString (" / "));
    s.checkInvariants();
}

void playAtEveryStep (const StepRow& row)
{
    SCOPED_TRACE (juce::String (row.name) + " | " + row.shape + " | " + row.fault + " -> expected: " + row.expected);
    Save save { row.flags, {} };
    std::vector<KillPoint> steps;

    {
        Scene listing (row.name, row.shape, "none: the calls of one save listed");
        row.arrange (listing);
        save.calls = callsSaid (listing.run ("a save that says its calls", saveOne (save, listing.history())));
        std::copy_if (save.calls.begin(), save.calls.end(), std::back_inserter (steps), row.isStep);
    }

    EXPECT_GE (steps.size(), 3u) << "the steps of one save";

    for (const auto& step : steps)
        playStep (row, save, step);
}
} // namespace

// The print history's locks and the link at its name, meddled with at every step of a save while
// another save goes on: no print lost, no number twice, and a history a link led away from stays
// as it is.
TEST (FileFaultMatrix, AtEveryStepOfASave)
{
    const juce::StringArray foldersLocked, noFolderLocks { "--no-folder-locks" };

    const std::vector<StepRow> rows {
        // clang-format off
        { "print-history.bin.lock",
          "the product's own beside a history of 200 prints",
          "removed",
          "the saves keep each other out through the history's folder: both prints saved, no number twice",
          history200, theLockRemoved, foldersLocked, everyStep },
        { "print-history.bin.lock",
          "the product's own beside a history of 200 prints",
          "replaced by a new file",
          "the saves keep each other out through the history's folder: both prints saved, no number twice",
          history200, theLockReplaced, foldersLocked, everyStep },
        { "sync/print-history.bin.lock",
          "beside the history (200 prints) that the histories of two data folders link to; the save goes through the first",
          "removed; another save goes through the second",
          "both prints saved, no number twice",
          twoDataFoldersLinkedToOneHistory, theTargetsLockRemoved, foldersLocked, everyStep },
        { "sync/print-history.bin.lock",
          "beside the history (200 prints) that the histories of two data folders link to; the save goes through the first",
          "replaced by a new file; another save goes through the second",
          "both prints saved, no number twice",
          twoDataFoldersLinkedToOneHistory, theTargetsLockReplaced, foldersLocked, everyStep },
        { "print-history.bin",
          "links the user made in two data folders to sync/print-history.bin (5 prints), beside the user's sync/other.bin of 1,000 other prints",
          "the first data folder's link re-pointed to sync/other.bin; another save goes through the second",
          "the save writes the history it read; sync/other.bin stays byte for byte; no number twice",
          twoDataFoldersLinkedToOneHistoryBesideAnother, theLinkRePointed, foldersLocked, everyStep },
        { "print-history.bin",
          "the product's own, a history of 200 prints",
          "moved into sync/ while the save waits before any step but its rename, and a link made in its place",
          "the save writes where the link leads now, under that history's locks: the user's link stays, the print saved",
          history200, theHistoryMovedAndLinked, foldersLocked, isNotTheRename },
        { "PLINKTON Lite (the data folder)",
          "a link the user made to sync/this host (a history of 200 prints), beside sync/other host, another host's data folder with a history of 1,000 prints",
          "re-pointed to sync/other host while the save waits, and back once it has ended",
          "the save locks, reads and writes the history it found at its start; sync/other host stays byte for byte, nothing new in it",
          dataFolderLinkedBesideAnother, theDataFolderRePointed, foldersLocked, everyStep },
        { "PLINKTON Lite (the data folder)",
          "the product's own, holding a history of 200 prints",
          "moved to another disk while the save waits before any step but its rename (copied with everything in it, removed, a link made in its place); another save goes through the link",
          "the folder's lock counts only while the folder is at its name: the save locks and reads again, both prints saved, no number twice",
          history200, theDataFolderMovedToAnotherDisk, foldersLocked, isNotTheRename },
        { "print-history.bin.lock",
          "the product's own beside a history of 200 prints, on a file system that locks no folder",
          "removed at each step that locks; another save stops before its rename meanwhile",
          "the lock file counts only while it is at its name: the first save locks and reads again, both prints saved",
          history200, theLockRemovedAndAnotherSaveStoppedBeforeItsRename, noFolderLocks, isLockStep },
        { "print-history.bin.lock",
          "the product's own beside a history of 200 prints, on a file system that locks no folder",
          "removed at each step of the history's write before its rename; another save goes through meanwhile",
          "the save looks again whether its lock file is at its name once its file is on the disk, just before the rename, and so locks and reads again: both prints saved",
          history200, theLockRemoved, noFolderLocks, isWriteStep },
        // clang-format on
    };

    for (const auto& row : rows)
        playAtEveryStep (row);
}
