// The print-history file under damage and in the wrong places: what each damage keeps and where
// the file as found goes, a later version's file, pipes, devices and huge files in its place,
// links, read-only and missing folders, a full disk and a held lock. Real files in temporary
// folders; the cases that would hang, exhaust memory or need limits run in the helper process.

#include "generation/memory/FingerprintStore.h"
#include "generation/memory/HistoryBytes.h"
#include "generation/memory/HistoryJournal.h"

#include "storage/FileLock.h"
#include "storage/SafeFile.h"
#include "support/HelperProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace plinkton::generation;
using namespace plinkton::test;

namespace
{
using namespace plinkton::test::history;
using Opening = HistoryStatus::Opening;
using Saving = HistoryStatus::Saving;

void write (const juce::File& file, const Bytes& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

Bytes read (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// The kept files of a history, oldest first.
juce::Array<juce::File> keptFiles (const juce::File& history)
{
    auto files = history.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                              history.getFileName() + ".damaged-*");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    return files;
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (child.getFileName());

    names.sort (false);
    return names;
}

bool isFifo (const juce::File& file)
{
    struct stat st;
    return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISFIFO (st.st_mode);
}

bool isLink (const juce::File& file)
{
    struct stat st;
    return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
}

// A history of 200 prints whose checksum fails.
Bytes damaged200()
{
    auto bytes = historyFile (0x5151, 200, 200);
    bytes[100] ^= 0x10;
    return bytes;
}

juce::String linkText (const juce::File& link)
{
    std::error_code error;
    return std::filesystem::read_symlink (link.getFullPathName().toStdString(), error).string();
}

// Every entry of a folder, by name: a link's text, a file's bytes.
std::map<std::string, std::string> contentsOf (const juce::File& folder)
{
    std::map<std::string, std::string> contents;

    for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
    {
        const juce::File file (entry.path().string());
        const auto bytes = read (file);
        contents[entry.path().filename().string()] = entry.is_symlink() ? "link to " + linkText (file).toStdString()
                                                                        : std::string (bytes.begin(), bytes.end());
    }

    return contents;
}

// A folder of the user's that the history's own names may lead into by links: a thesis beside
// three older copies named as the product names its kept files, a history of 1,000 prints of its
// own, one with stray bytes after its last entry, and an empty file. Nothing there may change.
struct UsersFolder
{
    explicit UsersFolder (const juce::File& where) : folder (where)
    {
        const std::string thesis = "\\chapter{One}";
        write (folder.getChildFile ("thesis.tex"), Bytes (thesis.begin(), thesis.end()));

        for (uint8_t day = 1; day <= 3; ++day)
            write (folder.getChildFile ("thesis.tex.damaged-2020010" + juce::String (day) + "T000000.000Z"), Bytes (20, day));

        std::deque<historyfile::Entry> prints;

        for (uint64_t i = 0; i < 1000; ++i)
            prints.push_back ({ 0xD0C0000 + i, 0xD1C0000 + i });

        Bytes history;
        historyfile::encode (0x0DC, 1000, prints, history);
        write (folder.getChildFile ("history.bin"), history);

        auto stray = historyFile (0x77, 5, 2);
        stray.push_back (0x5A);
        write (folder.getChildFile ("stray.bin"), stray);
        write (folder.getChildFile ("empty.txt"), {});
        before = contentsOf (folder);
    }

    bool isUnchanged() const { return contentsOf (folder) == before; }

    juce::File folder;
    std::map<std::string, std::string> before;
};

void expectFreshFile (const juce::File& file, uint64_t salt)
{
    const auto bytes = read (file);
    ASSERT_EQ (bytes.size(), 40u);
    EXPECT_EQ (get (bytes, 8, 4), 1u);
    EXPECT_EQ (get (bytes, 12, 8), checksum (bytes, bytes.size()));
    EXPECT_EQ (get (bytes, 20, 8), salt);
    EXPECT_EQ (get (bytes, 28, 8), 0u);
    EXPECT_EQ (get (bytes, 36, 4), 0u);
}
} // namespace

// Thirteen damages: each is kept aside byte for byte under "print-history.bin.damaged-<UTC>" before
// anything is written; stray bytes after the last entry are cut off and everything else kept;
// every other damage starts a fresh history. A later version's file is left as it is.
TEST (HistoryFaults, EveryDamageIsKeptAsideByteForByte)
{
    enum class Keeps { nothing, everything, untouched };

    struct Case
    {
        const char* name;
        std::function<void (Bytes&)> damage;
        Keeps keeps;
        const char* why;
    };

    const Case cases[] = {
        { "cut to 39 bytes", [] (Bytes& b) { b.resize (39); }, Keeps::nothing, "shorter than its header" },
        { "cut to its header", [] (Bytes& b) { b.resize (40); }, Keeps::nothing, "entry count 3 does not fit" },
        { "cut inside the last entry", [] (Bytes& b) { b.resize (b.size() - 8); }, Keeps::nothing, "entry count 3 does not fit" },
        { "cut by one whole entry", [] (Bytes& b) { b.resize (b.size() - 16); }, Keeps::nothing, "entry count 3 does not fit" },
        { "a bit flipped in an entry", [] (Bytes& b) { b[60] ^= 0x04; }, Keeps::nothing, "checksum mismatch" },
        { "a bit flipped in the count", [] (Bytes& b) { b[36] ^= 0x01; }, Keeps::nothing, "checksum mismatch" },
        { "a bit flipped in the lifetime count", [] (Bytes& b) { b[29] ^= 0x10; }, Keeps::nothing, "checksum mismatch" },
        { "a bit flipped in the checksum", [] (Bytes& b) { b[13] ^= 0x02; }, Keeps::nothing, "checksum mismatch" },
        { "zeroed", [] (Bytes& b) { std::fill (b.begin(), b.end(), 0); }, Keeps::nothing, "not a print history" },
        { "one stray byte", [] (Bytes& b) { b.push_back (0x5A); }, Keeps::everything, nullptr },
        { "16 stray bytes", [] (Bytes& b) { b.insert (b.end(), 16, 0xEE); }, Keeps::everything, nullptr },
        { "count 50,001", [] (Bytes& b) { b = historyFile (0x1234, 7, 50001); }, Keeps::nothing, "entry count 50001 does not fit" },
        { "count -1", [] (Bytes& b) { put (b, 36, 0xFFFFFFFF, 4); reseal (b); }, Keeps::nothing, "entry count -1 does not fit" },
        { "a later version", [] (Bytes& b) { b = historyFile (0x1234, 7, 3, 0, 2); }, Keeps::untouched, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const auto file = folder.child (FingerprintStore::fileName);
        auto damaged = historyFile (0x1234, 7, 3);
        c.damage (damaged);
        write (file, damaged);

        FingerprintStore store (file);
        const auto& status = store.getStatus();
        const auto kept = keptFiles (file);

        switch (c.keeps)
        {
            case Keeps::nothing:
                EXPECT_EQ (status.opening, Opening::reset);
                EXPECT_EQ (status.damage, c.why);
                EXPECT_TRUE (store.unreadable);
                EXPECT_NE (store.salt, 0x1234u);
                EXPECT_EQ (store.lifetimeCount, 0u);
                EXPECT_TRUE (store.entries.empty());
                expectFreshFile (file, store.salt);
                ASSERT_EQ (kept.size(), 1);
                EXPECT_EQ (read (kept[0]), damaged);
                EXPECT_EQ (status.keptAs, kept[0]);
                EXPECT_EQ (status.openingLines (file),
                           juce::StringArray ("PLINKTON: print history was unreadable and has been reset",
                                              "PLINKTON: the unreadable print history (" + juce::String (c.why)
                                                  + ") is kept as " + kept[0].getFullPathName()));
                break;

            case Keeps::everything:
                EXPECT_EQ (status.opening, Opening::recovered);
                EXPECT_FALSE (store.unreadable);
                EXPECT_EQ (store.salt, 0x1234u);
                EXPECT_EQ (store.lifetimeCount, 7u);
                ASSERT_EQ (store.entries.size(), 3u);
                EXPECT_EQ (store.entries[2].shape, 2002u);
                EXPECT_EQ (read (file), historyFile (0x1234, 7, 3)); // without the stray bytes
                ASSERT_EQ (kept.size(), 1);
                EXPECT_EQ (read (kept[0]), damaged);
                EXPECT_EQ (status.openingLines (file),
                           juce::StringArray ("PLINKTON: print history had stray bytes after its last entry; they were cut "
                                              "off and its 3 prints kept",
                                              "PLINKTON: the print history as found is kept as " + kept[0].getFullPathName()));
                break;

            case Keeps::untouched:
                EXPECT_EQ (status.opening, Opening::newerVersion);
                EXPECT_FALSE (store.unreadable);
                EXPECT_EQ (read (file), damaged);
                EXPECT_TRUE (kept.isEmpty());
                break;
        }

        EXPECT_EQ (status.keptAs.getFileName().upToLastOccurrenceOf (".damaged-", true, false),
                   c.keeps == Keeps::untouched ? juce::String() : juce::String ("print-history.bin.damaged-"));

        // The name says when, in UTC: "YYYYMMDDTHHMMSS.mmmZ".
        if (! kept.isEmpty())
        {
            const auto stamp = kept[0].getFileName().fromLastOccurrenceOf (".damaged-", false, false);
            EXPECT_EQ (stamp.length(), 20) << stamp;
            EXPECT_EQ (stamp[8], 'T');
            EXPECT_EQ (stamp[15], '.');
            EXPECT_EQ (stamp.getLastCharacter(), 'Z');
        }
    }
}

// A later version's file is never written over: saves are refused and say why, the file stays
// byte for byte, and nothing is kept aside since nothing replaces it.
TEST (HistoryFaults, ALaterVersionsFileIsLeftUntouched)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    auto later = historyFile (0x9999, 1234, 20, 0, 2);
    later.insert (later.end(), 100, 0x77); // whatever a later format adds
    write (file, later);

    FingerprintStore store (file);
    EXPECT_EQ (store.getStatus().opening, Opening::newerVersion);
    EXPECT_NE (store.salt, 0u);
    EXPECT_EQ (store.lifetimeCount, 0u);
    EXPECT_EQ (store.getStatus().saving, Saving::refused);

    store.add (1, 2);
    ++store.lifetimeCount;
    EXPECT_FALSE (store.save());
    EXPECT_EQ (store.getStatus().saving, Saving::refused);
    EXPECT_TRUE (store.getStatus().isTrouble());
    EXPECT_TRUE (store.contains (1, 0)); // still remembered for this session

    EXPECT_EQ (read (file), later);
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("print-history.bin", "print-history.bin.lock"));
    EXPECT_EQ (store.getStatus().openingLines (file),
               juce::StringArray ("PLINKTON: print history " + file.getFullPathName()
                                  + " was written by a newer version of PLINKTON; it is left untouched and new prints are "
                                    "not remembered"));
    EXPECT_EQ (store.getStatus().savingLine (file), juce::String());
}

// Damage after damage: only the newest three kept copies stay. What else bears a kept name stays
// too, each as itself: a link set aside earlier (the user's, still leading to the user's file) and
// a file of the user's under a name that the product never gives.
TEST (HistoryFaults, TheNewestThreeKeptFilesStay)
{
    TempFolder folder;
    const UsersFolder users (folder.child ("docs"));
    const auto file = folder.child (FingerprintStore::fileName);
    const auto keptLink = folder.child ("print-history.bin.damaged-20000101T000000.000Z");
    ASSERT_EQ (::symlink ("docs/thesis.tex", keptLink.getFullPathName().toRawUTF8()), 0);
    const auto usersFile = folder.child ("print-history.bin.damaged-my copy");
    write (usersFile, Bytes (7, 0x77));
    std::vector<Bytes> damages;

    for (uint8_t k = 1; k <= 5; ++k)
    {
        damages.push_back (Bytes (50, k));
        write (file, damages.back());
        const FingerprintStore store (file);
        ASSERT_EQ (store.getStatus().opening, Opening::reset);
    }

    const auto kept = keptFiles (file);
    ASSERT_EQ (kept.size(), 5);
    EXPECT_EQ (kept[0], keptLink);
    EXPECT_EQ (linkText (keptLink), "docs/thesis.tex");

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (read (kept[i + 1]), damages[static_cast<size_t> (i + 2)]);

    EXPECT_EQ (kept[4], usersFile);
    EXPECT_EQ (read (usersFile), Bytes (7, 0x77));
    EXPECT_TRUE (users.isUnchanged());
}

// Kept files are counted as distinct files: a hard link of a kept file, or a copy of its bytes, is
// the same file. A new damage removes the oldest distinct file beyond the newest three, with every
// name of it, and never a file for another copy of a file that stays.
TEST (HistoryFaults, PruningCountsDistinctFiles)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    const auto kept = [&] (int day)
    { return folder.child ("print-history.bin.damaged-2020010" + juce::String (day) + "T000000.000Z"); };

    // What the product kept before carries its mark; the oldest name is a file of the user's.
    const auto keptBefore = [&] (int day, const Bytes& bytes)
    {
        write (kept (day), bytes);
        ASSERT_TRUE (plinkton::storage::putMark (kept (day), historyfile::keptFileMark));
    };

    write (kept (0), Bytes (30, 'U'));
    keptBefore (1, Bytes (30, 'X'));
    keptBefore (2, Bytes (30, 'Y'));
    ASSERT_TRUE (::link (kept (2).getFullPathName().toRawUTF8(), kept (3).getFullPathName().toRawUTF8()) == 0);
    keptBefore (4, Bytes (30, 'Z'));
    keptBefore (5, Bytes (30, 'Z'));

    write (file, Bytes (30, 'W'));
    const FingerprintStore store (file);
    ASSERT_EQ (store.getStatus().opening, Opening::reset);

    const auto left = keptFiles (file);
    ASSERT_EQ (left.size(), 6) << "only the oldest distinct file the product kept goes";
    EXPECT_EQ (left[0], kept (0));
    EXPECT_EQ (read (left[0]), Bytes (30, 'U')) << "a file of the user's named like a kept one stays";
    EXPECT_EQ (left[1], kept (2));
    EXPECT_EQ (read (left[1]), Bytes (30, 'Y'));
    EXPECT_EQ (read (left[2]), Bytes (30, 'Y'));
    EXPECT_EQ (read (left[3]), Bytes (30, 'Z'));
    EXPECT_EQ (read (left[4]), Bytes (30, 'Z'));
    EXPECT_EQ (read (left[5]), Bytes (30, 'W'));
    EXPECT_EQ (store.getStatus().keptAs, left[5]);
    EXPECT_TRUE (plinkton::storage::carriesMark (left[5], historyfile::keptFileMark));
}

// A history of 200 prints that fails its checksum is reset (kept aside, the only copy of those
// prints); the new history then gets a stray byte, and saves fail over it again and again (a full
// disk, as a file-size limit in the helper), in processes of their own. The file as found is kept
// once, not by every save: the copy of the 200 prints stays, byte for byte, and the status of each
// names the one copy of the file it found.
TEST (HistoryFaults, SavesFailingOverAndOverKeepTheFileAsFoundOnce)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    const auto damaged = damaged200();
    write (file, damaged);
    ASSERT_EQ (FingerprintStore (file).getStatus().opening, Opening::reset);
    ASSERT_EQ (keptFiles (file).size(), 1);
    ASSERT_TRUE (file.appendData ("Z", 1));
    const auto found = read (file);

    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE ("failed save " + std::to_string (run + 1));
        const auto saving = runHelper ({ "--fsize", "39", "save-history", file.getFullPathName(), "1" });
        EXPECT_TRUE (saving.output.contains ("saving not-saved File too large")) << saving.output;
        EXPECT_EQ (read (file), found);
    }

    const auto kept = keptFiles (file);
    ASSERT_EQ (kept.size(), 2);
    EXPECT_EQ (read (kept[0]), damaged) << "the only copy of the 200 prints";
    EXPECT_EQ (read (kept[1]), found);

    const FingerprintStore withRoom (file);
    EXPECT_EQ (withRoom.getStatus().opening, Opening::recovered);
    EXPECT_EQ (withRoom.getStatus().keptAs, kept[1]);
    EXPECT_EQ (keptFiles (file), kept);
}

// A file under a kept name that holds the bytes of the history found but carries no mark, where the
// file system keeps marks, is the user's (a copy they made of one kept before, a sync tool that
// carries no extended attributes): the product does not count on it as its copy, which the user
// may remove as theirs, but keeps one of its own, and the user's stays as it is.
TEST (HistoryFaults, AnUnmarkedCopyUnderAKeptNameIsNoCopyOfTheProductsWhereMarksAreKept)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    const auto damaged = damaged200();
    write (file, damaged);
    const auto usersCopy = folder.child ("print-history.bin.damaged-20250101T000000.000Z");
    write (usersCopy, damaged);

    const FingerprintStore store (file);
    ASSERT_EQ (store.getStatus().opening, Opening::reset);

    const auto kept = keptFiles (file);
    ASSERT_EQ (kept.size(), 2);
    EXPECT_EQ (kept[0], usersCopy);
    EXPECT_EQ (read (usersCopy), damaged);
    EXPECT_FALSE (plinkton::storage::carriesMark (usersCopy, historyfile::keptFileMark));
    EXPECT_EQ (read (kept[1]), damaged);
    EXPECT_TRUE (plinkton::storage::carriesMark (kept[1], historyfile::keptFileMark));
    EXPECT_EQ (store.getStatus().keptAs, kept[1]);
}

// Neither a pipe nor a device nor a huge file in the history's place is read: the store opens at
// once, keeps the thing aside (the pipe or the link itself, a regular file in its own folder) and
// starts a fresh regular file. Each runs in the helper with a time limit (and for /dev/zero a
// memory limit), so that a hang or a runaway read fails here instead of stopping the run.
TEST (HistoryFaults, PipesDevicesAndHugeFilesAreNotRead)
{
    TempFolder folder;

    auto openInHelper = [] (const juce::File& file, bool limitMemory)
    {
        juce::StringArray args;

        if (limitMemory)
            args.addArray ({ "--memory", juce::String (512ll << 20) });

        args.addArray ({ "open-history", file.getFullPathName() });
        const auto run = runHelper (args);
        EXPECT_TRUE (run.finished) << "the store hung";
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return run.output;
    };

    {
        SCOPED_TRACE ("a pipe");
        const auto file = folder.child ("fifo/" + juce::String (FingerprintStore::fileName));
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

        EXPECT_TRUE (openInHelper (file, false).contains ("opening reset entries 0 lifetime 0 unreadable 1"));
        ASSERT_EQ (keptFiles (file).size(), 1);
        EXPECT_TRUE (isFifo (keptFiles (file)[0]));
        EXPECT_EQ (file.getSize(), 40);
        EXPECT_FALSE (isFifo (file));
    }

    {
        SCOPED_TRACE ("a link to a pipe");
        const auto fifo = folder.child ("elsewhere/pipe");
        const auto file = folder.child ("link-fifo/" + juce::String (FingerprintStore::fileName));
        ASSERT_TRUE (fifo.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        ASSERT_EQ (::symlink (fifo.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        EXPECT_TRUE (openInHelper (file, false).contains ("opening reset"));
        EXPECT_TRUE (isFifo (fifo)); // the pipe itself is not moved; the link is kept aside
        ASSERT_EQ (keptFiles (file).size(), 1);
        EXPECT_TRUE (isLink (keptFiles (file)[0]));
        EXPECT_FALSE (isLink (file));
        EXPECT_EQ (file.getSize(), 40);
    }

    {
        SCOPED_TRACE ("a link to /dev/zero");
        const auto file = folder.child ("zero/" + juce::String (FingerprintStore::fileName));
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_EQ (::symlink ("/dev/zero", file.getFullPathName().toRawUTF8()), 0);

        EXPECT_TRUE (openInHelper (file, true).contains ("opening reset"));
        struct stat st;
        ASSERT_EQ (::stat ("/dev/zero", &st), 0);
        EXPECT_TRUE (S_ISCHR (st.st_mode)); // never written over
        ASSERT_EQ (keptFiles (file).size(), 1);
        EXPECT_TRUE (isLink (keptFiles (file)[0]));
        EXPECT_EQ (file.getSize(), 40);
    }

    {
        SCOPED_TRACE ("a link to a 40 GB sparse file");
        const auto huge = folder.child ("big/huge.bin");
        const auto file = folder.child ("link-huge/" + juce::String (FingerprintStore::fileName));
        ASSERT_TRUE (huge.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (huge.create().wasOk());
        ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 40ll << 30), 0);
        ASSERT_EQ (::symlink (huge.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        EXPECT_TRUE (openInHelper (file, true).contains ("opening reset entries 0"));
        // The link is kept aside in the history's folder, still leading to the huge file, which
        // stays as it was where it is; the fresh history is a file of its own.
        ASSERT_EQ (keptFiles (file).size(), 1);
        EXPECT_TRUE (isLink (keptFiles (file)[0]));
        EXPECT_EQ (keptFiles (file)[0].getSize(), 40ll << 30);
        EXPECT_TRUE (keptFiles (huge).isEmpty());
        EXPECT_EQ (huge.getSize(), 40ll << 30);
        EXPECT_FALSE (isLink (file));
        EXPECT_EQ (file.getSize(), 40);
        huge.deleteFile();
    }

    {
        SCOPED_TRACE ("a regular file just over the bound");
        const auto file = folder.child ("over/" + juce::String (FingerprintStore::fileName));
        auto bytes = historyFile (0x42, 3, 3);
        bytes.resize (historyfile::maxFileBytes + 1, 0);
        reseal (bytes); // even a checksum that matches does not make it readable
        write (file, bytes);

        const FingerprintStore store (file);
        EXPECT_EQ (store.getStatus().opening, Opening::reset);
        EXPECT_EQ (store.getStatus().damage, "larger than 1048576 bytes");
        ASSERT_EQ (keptFiles (file).size(), 1);
        EXPECT_EQ (read (keptFiles (file)[0]), bytes);
    }
}

// A linked history is written through to its target, in the target's folder: the link stays a link.
TEST (HistoryFaults, ALinkedHistoryIsWrittenThrough)
{
    TempFolder folder;
    const auto target = folder.child ("synced/history-of-mine.bin");
    const auto file = folder.child ("data/" + juce::String (FingerprintStore::fileName));
    write (target, historyFile (0x77, 5, 2));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_EQ (::symlink ("../synced/history-of-mine.bin", file.getFullPathName().toRawUTF8()), 0); // relative

    {
        FingerprintStore store (file);
        EXPECT_EQ (store.getStatus().opening, Opening::loaded);
        store.add (9, 90);
        ++store.lifetimeCount;
        EXPECT_TRUE (store.save());
    }

    EXPECT_TRUE (isLink (file));
    EXPECT_EQ (read (target).size(), 40u + 3 * 16);
    EXPECT_EQ (get (read (target), 28, 8), 6u);
    EXPECT_EQ (namesIn (file.getParentDirectory()), juce::StringArray ("print-history.bin", "print-history.bin.lock"));
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ("history-of-mine.bin", "history-of-mine.bin.lock"))
        << "locked beside the history too, where every link to it locks it";

    const FingerprintStore reopened (file);
    EXPECT_EQ (reopened.lifetimeCount, 6u);
    EXPECT_TRUE (reopened.contains (9, 0));
}

// A history that is a link in a loop leads nowhere: it is kept aside as a file holding the link's
// text, never as a link, which would go on leading to the new history written in its place.
TEST (HistoryFaults, ALinkInALoopIsKeptAsItsText)
{
    struct Case
    {
        const char* name;
        juce::StringArray links; // name, then text, of each link in the history's folder
    };

    const juce::String history = FingerprintStore::fileName;
    const Case cases[] = {
        { "to itself", { history, history } },
        { "to itself by its full path", { history, "" } },
        { "through another link", { history, "other.bin", "other.bin", history } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const auto file = folder.child (history);
        juce::StringArray texts;

        for (int i = 0; i < c.links.size(); i += 2)
        {
            const auto text = c.links[i + 1].isEmpty() ? file.getFullPathName() : c.links[i + 1];
            texts.add (text);
            ASSERT_EQ (::symlink (text.toRawUTF8(), folder.child (c.links[i]).getFullPathName().toRawUTF8()), 0);
        }

        FingerprintStore store (file);
        EXPECT_EQ (store.getStatus().opening, Opening::reset);
        const auto kept = store.getStatus().keptAs;
        ASSERT_TRUE (kept.existsAsFile());
        EXPECT_FALSE (isLink (kept));
        EXPECT_TRUE (texts.contains (kept.loadFileAsString())) << kept.loadFileAsString();

        // The new history is a file of its own; the kept text stays as it was through later saves.
        const auto keptText = kept.loadFileAsString();
        store.add (5, 50);
        ++store.lifetimeCount;
        EXPECT_TRUE (store.save());
        EXPECT_EQ (kept.loadFileAsString(), keptText);
        EXPECT_EQ (read (plinkton::storage::resolvedTarget (file)).size(), 40u + 16);
        EXPECT_EQ (FingerprintStore (file).lifetimeCount, 1u);
    }
}

// A name the user made for the history elsewhere, found unusable at the opening or before a later
// save: a link to a synced folder, a link to a file of the user's, a second (hard) link. Where a
// link leads to a history (stray bytes, damage), the link stays as it is and goes on receiving
// prints: the file as found is kept as a copy in the history's own folder (a regular file), the
// mended history is written through the link, and nothing else beside its target is created, moved
// or removed. A file of the user's that is no history is never written over: the link itself is
// kept aside, still leading there, and a history of the product's own takes its place. A second
// name the user gave the history's file keeps the file as found, which the new file replaces under
// the history's name only.
TEST (HistoryFaults, ALinkToAHistoryIsMendedThroughAndALinkToAUsersFileIsKeptAside)
{
    enum class Made
    {
        link,
        hardLink
    };
    enum class Kept
    {
        theLink,
        aCopy
    };

    struct Case
    {
        const char* name;
        const char* target; // relative to the history's folder
        Made made;
        bool afterOpening; // the name made (or the history damaged) after the opening's save
        Opening opening;
        Kept kept;
        uint64_t keptPrints; // what the store takes over from the file found
    };

    const Case cases[] = {
        { "a user's file at the opening", "../docs/thesis.tex", Made::link, false, Opening::reset, Kept::theLink, 0 },
        { "a user's file before a save", "../docs/thesis.tex", Made::link, true, Opening::fresh, Kept::theLink, 0 },
        { "a synced history with a stray byte at the opening", "../sync/print-history.bin", Made::link, false, Opening::recovered,
          Kept::aCopy, 200 },
        { "a synced history with a stray byte before a save", "../sync/print-history.bin", Made::link, true, Opening::fresh,
          Kept::aCopy, 200 },
        { "a damaged synced history", "../sync/damaged.bin", Made::link, false, Opening::reset, Kept::aCopy, 0 },
        { "a second name of a history with a stray byte", "../sync/print-history.bin", Made::hardLink, false, Opening::recovered,
          Kept::aCopy, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const UsersFolder users (folder.child ("docs"));
        const auto file = folder.child ("data/" + juce::String (FingerprintStore::fileName));
        ASSERT_TRUE (file.getParentDirectory().createDirectory());

        auto stray = historyFile (0x5151, 200, 200);
        stray.push_back (0x5A);
        const auto damaged = damaged200();
        const auto synced = folder.child ("sync");
        write (synced.getChildFile ("print-history.bin"), stray);
        write (synced.getChildFile ("damaged.bin"), damaged);
        const auto syncedBefore = contentsOf (synced);

        const auto target = file.getParentDirectory().getChildFile (c.target);
        const auto found = read (target);

        const auto makeName = [&]
        {
            if (c.made == Made::link)
                ASSERT_EQ (::symlink (c.target, file.getFullPathName().toRawUTF8()), 0);
            else
                ASSERT_EQ (::link (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        };

        if (! c.afterOpening)
            makeName();

        FingerprintStore store (file);
        EXPECT_EQ (store.getStatus().opening, c.opening);

        if (c.afterOpening)
        {
            ASSERT_TRUE (file.deleteFile()); // the fresh history written at the opening
            makeName();
        }

        store.add (9, 90);
        ++store.lifetimeCount;
        EXPECT_TRUE (store.save());

        const auto kept = keptFiles (file);
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (kept[0].getParentDirectory(), file.getParentDirectory());
        EXPECT_EQ (store.getStatus().keptAs, c.afterOpening ? juce::File() : kept[0]); // the opening's
        EXPECT_EQ (namesIn (file.getParentDirectory()),
                   juce::StringArray ("print-history.bin", kept[0].getFileName(), "print-history.bin.lock"));
        EXPECT_TRUE (users.isUnchanged());
        juce::StringArray syncedNames ("damaged.bin", "print-history.bin");

        if (c.made == Made::link && c.kept == Kept::aCopy)
            syncedNames.add (target.getFileName() + ".lock"); // a history behind a link is locked there too

        syncedNames.sort (false);
        EXPECT_EQ (namesIn (synced), syncedNames);

        if (c.kept == Kept::theLink)
        {
            EXPECT_TRUE (isLink (kept[0]));
            EXPECT_EQ (linkText (kept[0]), c.target);
            EXPECT_FALSE (isLink (file));
            EXPECT_EQ (contentsOf (synced), syncedBefore);
        }
        else
        {
            EXPECT_FALSE (isLink (kept[0]));
            EXPECT_EQ (read (kept[0]), found);

            if (c.made == Made::link)
            {
                EXPECT_TRUE (isLink (file));
                EXPECT_EQ (linkText (file), c.target);
            }
            else
            {
                // The second name keeps the file as found: a rename replaced the history's name alone.
                EXPECT_FALSE (isLink (file));
                EXPECT_EQ (read (target), found);
            }
        }

        const FingerprintStore reread (file);
        EXPECT_EQ (reread.getStatus().opening, Opening::loaded);
        EXPECT_EQ (reread.lifetimeCount, c.keptPrints + 1);
        EXPECT_EQ (reread.entries.size(), c.keptPrints + 1);
        EXPECT_TRUE (reread.contains (9, 0));
    }
}

// Places where nothing can be saved: every failed save says why, the file (if any) stays as it
// was, nothing is lost in memory, and no hidden file stays behind.
TEST (HistoryFaults, SavesThatCannotHappenSayWhy)
{
    {
        SCOPED_TRACE ("a folder in the history's place");
        TempFolder folder;
        const auto file = folder.child (FingerprintStore::fileName);
        ASSERT_TRUE (file.getChildFile ("something").create().wasOk());

        FingerprintStore store (file);
        EXPECT_EQ (store.getStatus().saving, Saving::notSaved);
        EXPECT_EQ (store.getStatus().problem, "a folder is in the way");
        EXPECT_EQ (store.getStatus().savingLine (file), "PLINKTON: print history could not be saved to "
                                                            + file.getFullPathName()
                                                            + " (a folder is in the way); print numbers may repeat");
        store.add (1, 1);
        EXPECT_FALSE (store.save());
        EXPECT_TRUE (file.getChildFile ("something").existsAsFile());
        EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("print-history.bin", "print-history.bin.lock"));
    }

    {
        SCOPED_TRACE ("a file in its folder's place");
        TempFolder folder;
        const auto data = folder.child ("data");
        ASSERT_TRUE (data.replaceWithText ("a file"));
        const auto file = data.getChildFile (FingerprintStore::fileName);

        // Not even the lock file can be made there, so nothing is tried.
        FingerprintStore store (file);
        EXPECT_EQ (store.getStatus().saving, Saving::notSavedYet);
        EXPECT_EQ (store.getStatus().problem, "its lock file cannot be opened");
        EXPECT_EQ (data.loadFileAsString(), "a file");
    }
}

// The read-only cases run in the helper without root's power over mode bits: a history that
// reads is used but cannot be saved; a damaged one that cannot be kept aside is not written over.
TEST (HistoryFaults, AReadOnlyFolder)
{
    TempFolder folder;
    const auto data = folder.child ("data");
    const auto file = data.getChildFile (FingerprintStore::fileName);
    const auto good = historyFile (0x5151, 9, 4);
    write (file, good);
    ASSERT_TRUE (data.getChildFile ("print-history.bin.lock").create().wasOk());
    ASSERT_EQ (::chmod (data.getFullPathName().toRawUTF8(), 0555), 0);

    auto run = runHelper ({ "--no-override", "save-history", file.getFullPathName(), "1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("not saved\nopening loaded entries 5 lifetime 10 unreadable 0\n"
                                      "saving not-saved Permission denied")) << run.output;
    EXPECT_EQ (read (file), good);

    ASSERT_EQ (::chmod (data.getFullPathName().toRawUTF8(), 0755), 0);
    const Bytes damaged (64, 0x33);
    write (file, damaged);
    ASSERT_EQ (::chmod (data.getFullPathName().toRawUTF8(), 0555), 0);

    run = runHelper ({ "--no-override", "open-history", file.getFullPathName() });
    EXPECT_TRUE (run.output.contains ("opening reset entries 0 lifetime 0 unreadable 1\n"
                                      "saving not-saved the unusable file there could not be kept aside: Permission denied"))
        << run.output;
    EXPECT_EQ (read (file), damaged);
    EXPECT_TRUE (keptFiles (file).isEmpty());

    ASSERT_EQ (::chmod (data.getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ (namesIn (data), juce::StringArray ("print-history.bin", "print-history.bin.lock"));
}

// A full disk, as a file-size limit in the helper: the save fails, the file stays as it was and
// no hidden file is left.
TEST (HistoryFaults, AFullDiskKeepsTheOldFile)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    const auto good = historyFile (0x5151, 9, 4);
    write (file, good);

    const auto run = runHelper ({ "--fsize", "1000", "save-history", file.getFullPathName(), "100" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("not saved\nopening loaded entries 104 lifetime 10 unreadable 0\n"
                                      "saving not-saved File too large")) << run.output;
    EXPECT_EQ (read (file), good);
    EXPECT_EQ (namesIn (folder.path()), juce::StringArray ("print-history.bin", "print-history.bin.lock"));
}

// A history found with stray bytes or damaged, whose mended file cannot be written (a file-size limit
// in the helper, as a full disk), at the opening and at a save after it: the file as found stays
// under the history's name, byte for byte, where a link leads too, beside the one copy kept aside
// (none when not even the copy could be made: then nothing is written at all). No hidden file is
// left. The next opening with room meets the same file, keeps it no second time (it keeps its one
// copy now where the failed save could keep none) and saves.
TEST (HistoryFaults, AFailedWriteLeavesTheFileAsFoundUnderTheHistorysName)
{
    struct Case
    {
        const char* name;
        bool damaged; // else one stray byte after 200 prints
        bool linked;  // the history's name a link to "sync/print-history.bin"
        juce::StringArray flags;
        const char* failedSave;
        int keptByTheFailedSave;
    };

    const char* const recovered = "opening recovered entries 200 lifetime 200 unreadable 0\n";
    const char* const reset = "opening reset entries 0 lifetime 0 unreadable 1\n";
    const char* const recoveredAndOne = "not saved\nopening recovered entries 201 lifetime 201 unreadable 0\n";
    const char* const resetAndOne = "not saved\nopening reset entries 1 lifetime 1 unreadable 1\n";
    const char* const tooLarge = "saving not-saved File too large\n";
    const char* const noCopy = "saving not-saved the unusable file there could not be kept aside: File too large\n";

    const Case cases[] = {
        { "a stray byte", false, false, {}, tooLarge, 1 },
        { "damage", true, false, {}, tooLarge, 1 },
        { "a stray byte behind a link", false, true, {}, tooLarge, 1 },
        { "a stray byte where no hard link can be made", false, false, { "--no-hard-links" }, noCopy, 0 },
        { "a stray byte behind a link where no hard link can be made", false, true, { "--no-hard-links" }, noCopy, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const auto file = folder.child ("data/" + juce::String (FingerprintStore::fileName));
        const auto synced = folder.child ("sync/print-history.bin");
        const auto actual = c.linked ? synced : file;
        auto found = historyFile (0x5151, 200, 200); // 3,240 bytes

        if (c.damaged)
            found[100] ^= 0x10;
        else
            found.push_back (0x5A);

        write (actual, found);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());

        if (c.linked)
        {
            ASSERT_EQ (::symlink ("../sync/print-history.bin", file.getFullPathName().toRawUTF8()), 0);
        }

        auto limited = c.flags;
        limited.addArray ({ "--fsize", c.damaged ? "39" : "3072", "save-history", file.getFullPathName(), "1" });
        auto run = runHelper (limited);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.output, juce::String (c.damaged ? resetAndOne : recoveredAndOne) + c.failedSave);

        EXPECT_EQ (read (actual), found);
        EXPECT_EQ (isLink (file), c.linked);
        auto kept = keptFiles (file);
        ASSERT_EQ (kept.size(), c.keptByTheFailedSave);

        for (const auto& k : kept)
            EXPECT_EQ (read (k), found);

        juce::StringArray names { "print-history.bin", "print-history.bin.lock" };

        for (const auto& k : kept)
            names.add (k.getFileName());

        names.sort (false);
        EXPECT_EQ (namesIn (file.getParentDirectory()), names);
        EXPECT_EQ (namesIn (synced.getParentDirectory()),
                   c.linked ? juce::StringArray ("print-history.bin", "print-history.bin.lock") : juce::StringArray());

        auto withRoom = c.flags;
        withRoom.addArray ({ "open-history", file.getFullPathName() });
        run = runHelper (withRoom);
        EXPECT_EQ (run.output, juce::String (c.damaged ? reset : recovered) + "saving saved \n");

        const auto keptByTheFailedSave = kept;
        kept = keptFiles (file);
        ASSERT_EQ (kept.size(), 1) << "the file as found is kept once";
        EXPECT_EQ (read (kept[0]), found);

        if (! keptByTheFailedSave.isEmpty())
            EXPECT_EQ (kept[0], keptByTheFailedSave[0]);

        EXPECT_EQ (isLink (file), c.linked);
        EXPECT_NE (read (actual), found);
        const FingerprintStore reread (file);
        EXPECT_EQ (reread.getStatus().opening, Opening::loaded);
        EXPECT_EQ (reread.lifetimeCount, c.damaged ? 0u : 200u);
        EXPECT_EQ (namesIn (synced.getParentDirectory()),
                   c.linked ? juce::StringArray ("print-history.bin", "print-history.bin.lock") : juce::StringArray());
    }
}

// A history's count must leave room for the prints still to come below 2^63: the plug-in keys the
// worlds of prints still waiting for a number with the top bit set, so a print numbered from 2^63
// up could take a waiting print's world, and at the largest number the field holds the next one
// wraps round to 0, "no number yet", from which the numbers already given would be given again. A
// count that leaves less than 2^32 prints of room is no real history's: it is damage, kept aside,
// and counting starts again. A count up to that is loaded and goes on counting up to it, and no
// further: prints that would take it past are refused whole (none counted, nothing written, the
// file as it was), and the status says the history is full.
TEST (HistoryFaults, ACountNeverReachesTheNumbersThatAreNoPrints)
{
    constexpr uint64_t topBit = uint64_t (1) << 63;
    constexpr uint64_t room = uint64_t (1) << 32;
    constexpr uint64_t highest = topBit - room - 1;
    static_assert (highest == historyfile::largestCount);

    const struct
    {
        const char* name;
        uint64_t count;
        uint64_t prints; // handed to one save
        bool damage;
        bool counted;
    } cases[] {
        { "one below the highest count with room for 2^32 prints more", highest - 1, 1, false, true },
        { "one below that highest count, two prints at once", highest - 1, 2, false, false },
        { "the highest count with room for 2^32 prints more", highest, 1, false, false },
        { "one more than that", topBit - room, 1, true, true },
        { "2^63, the first number that is no print's", topBit, 1, true, true },
        { "the largest number the field holds", std::numeric_limits<uint64_t>::max(), 1, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const auto file = folder.child (FingerprintStore::fileName);
        const auto found = historyFile (0x5151, c.count, 3);
        write (file, found);

        FingerprintStore store (file);
        EXPECT_EQ (store.getStatus().opening, c.damage ? Opening::reset : Opening::loaded);
        EXPECT_EQ (store.getStatus().damage, c.damage ? "a print count that cannot grow" : "");
        EXPECT_EQ (keptFiles (file).size(), c.damage ? 1 : 0);

        std::vector<FingerprintStore::Entry> prints;

        for (uint64_t i = 0; i < c.prints; ++i)
            prints.push_back ({ 0x77 + i, 0x78 + i });

        const auto outcome = store.save (prints, plinkton::storage::Deadline::in (store.getLockTimeoutMs()));
        const auto& status = store.getStatus();

        if (c.counted)
        {
            ASSERT_TRUE (outcome.counted && outcome.written);
            EXPECT_EQ (store.lifetimeCount, (c.damage ? 0 : c.count) + c.prints) << "the last new print's number";
            EXPECT_LE (store.lifetimeCount, highest);
            EXPECT_EQ (get (read (file), 28, 8), store.lifetimeCount);
            continue;
        }

        EXPECT_FALSE (outcome.counted || outcome.written);
        EXPECT_EQ (status.saving, Saving::notSaved);
        EXPECT_TRUE (status.countFull);
        EXPECT_EQ (status.problem, "its print count cannot grow");
        EXPECT_TRUE (status.savingLine (file)
                         .contains (" is full (its print count cannot grow); new prints are not saved and get no number"))
            << status.savingLine (file);
        EXPECT_EQ (read (file), found) << "the file stays as it was";
        EXPECT_EQ (store.lifetimeCount, c.count);
        EXPECT_EQ (store.entries.size(), 3u) << "the refused prints are not kept either";
        EXPECT_FALSE (store.contains (0x77, 0));
    }
}

// The lock beside the history (beside its name, or beside where a link at its name leads), held by
// another holder or with a lock file that cannot be opened: a store waits for it only so long, then
// writes nothing (the file stays as it was, the prints handed to the save are not counted) and says
// why; once the lock can be had, the next save writes what the store holds, under the lock.
TEST (HistoryFaults, NothingIsSavedWithoutTheLock)
{
    const struct
    {
        const char* name;
        bool held;   // else the lock file is a link, which is never opened
        bool linked; // the history's name a link to sync/print-history.bin, whose lock is the one
        const char* problem;
    } cases[] {
        { "held too long", true, false, "another process has held its lock longer than 0.1 s" },
        { "a lock file that cannot be opened", false, false, "its lock file cannot be opened" },
        { "the lock beside a linked history held too long", true, true, "another process has held its lock longer than 0.1 s" },
        { "a lock file beside a linked history that cannot be opened", false, true, "its lock file cannot be opened" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const auto file = folder.child (FingerprintStore::fileName);
        const auto target = c.linked ? folder.child ("sync/print-history.bin") : file;
        const auto lockFile = target.getSiblingFile ("print-history.bin.lock");
        const auto found = historyFile (0x5151, 9, 4);
        write (target, found);

        ASSERT_TRUE (! c.linked || target.createSymbolicLink (file, true));

        std::optional<plinkton::storage::FileLock> held;

        if (c.held)
            held.emplace (lockFile, 0);
        else
            ASSERT_TRUE (folder.child ("elsewhere").createSymbolicLink (lockFile, true));

        FingerprintStore store (file, 100);
        EXPECT_EQ (c.linked ? store.getTargetLockFile() : store.getLockFile(), lockFile);
        EXPECT_EQ (store.getStatus().opening, Opening::loaded);
        EXPECT_EQ (store.lifetimeCount, 9u);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        store.add (1, 10);
        ++store.lifetimeCount;
        EXPECT_FALSE (store.save());
        EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, c.held ? 90.0 : 0.0) << "it waited for the lock";

        const auto outcome = store.save ({ { 2, 20 } }, plinkton::storage::Deadline::in (0));
        EXPECT_FALSE (outcome.counted || outcome.written);
        EXPECT_EQ (store.lifetimeCount, 10u);
        EXPECT_EQ (read (file), found);

        const auto& status = store.getStatus();
        EXPECT_EQ (status.saving, Saving::notSavedYet);
        EXPECT_EQ (status.problem, c.problem);
        EXPECT_EQ (status.lockFileUnusable, ! c.held);
        EXPECT_TRUE (status.isTrouble());
        EXPECT_EQ (status.savingLine (file), "PLINKTON: print history " + file.getFullPathName() + " is not saved yet ("
                                                 + c.problem + "); new prints stay unnumbered until it is saved");

        held.reset();
        lockFile.deleteFile();

        EXPECT_TRUE (store.save ({ { 2, 20 } }, plinkton::storage::Deadline::in (100)).written);
        EXPECT_EQ (store.getStatus().saving, Saving::saved);
        const FingerprintStore reread (file);
        EXPECT_EQ (reread.lifetimeCount, 11u);
        EXPECT_EQ (reread.entries.size(), 6u);
        EXPECT_TRUE (reread.contains (1, 0) && reread.contains (2, 0));
    }
}

// Opening without the lock only reads: a new history gets its salt in memory but no file, a
// damaged one is not kept aside (another instance may be replacing it at that moment). The first
// save under the lock writes both.
TEST (HistoryFaults, OpeningWithoutTheLockOnlyReads)
{
    TempFolder folder;
    const auto fresh = folder.child ("fresh/print-history.bin");
    const auto damaged = folder.child ("damaged/print-history.bin");
    const Bytes garbage (64, 0x33);
    write (damaged, garbage);
    ASSERT_TRUE (fresh.getParentDirectory().createDirectory().wasOk());
    auto freshLock = std::make_optional<plinkton::storage::FileLock> (fresh.getSiblingFile ("print-history.bin.lock"), 0);
    auto damagedLock = std::make_optional<plinkton::storage::FileLock> (damaged.getSiblingFile ("print-history.bin.lock"), 0);

    FingerprintStore first (fresh, 0);
    FingerprintStore second (damaged, 0);
    EXPECT_NE (first.salt, 0u);
    EXPECT_FALSE (fresh.exists());
    EXPECT_EQ (first.getStatus().saving, Saving::notSavedYet);
    EXPECT_EQ (second.getStatus().opening, Opening::reset);
    EXPECT_EQ (second.getStatus().saving, Saving::notSavedYet);
    EXPECT_EQ (read (damaged), garbage);
    EXPECT_TRUE (keptFiles (damaged).isEmpty());

    freshLock.reset();
    damagedLock.reset();
    EXPECT_TRUE (first.save());
    EXPECT_TRUE (second.save());
    EXPECT_EQ (FingerprintStore (fresh).salt, first.salt);
    ASSERT_EQ (keptFiles (damaged).size(), 1);
    EXPECT_EQ (read (keptFiles (damaged)[0]), garbage);
    EXPECT_EQ (FingerprintStore (damaged).salt, second.salt);
}

// The journals of prints that instances set aside: the next save under the lock takes their prints
// over and counts them, once, and removes them once its write went through (a save that cannot
// write takes nothing over and leaves them, and a later save counts them once). A damaged journal
// is kept aside under a name that is no journal's; a folder, a later version's journal and names
// that are no journal's are left as they are; none keeps the save from going through.
TEST (HistoryFaults, JournalsAreTakenOverOnce)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    write (file, historyFile (0x5151, 9, 4));
    juce::String problem;
    const auto journal = historyjournal::write (file, { { 71, 81 }, { 72, 82 } }, problem);
    ASSERT_TRUE (journal.existsAsFile()) << problem;
    EXPECT_TRUE (historyjournal::isJournalName (journal.getFileName(), "print-history.bin"));
    EXPECT_TRUE (journal.getFileName().startsWith ("print-history.bin.pending-" + juce::String (static_cast<int> (::getpid()))
                                                   + "-"));

    const auto damaged = folder.child ("print-history.bin.pending-1-1");
    write (damaged, Bytes (64, 0x33));
    const auto newer = folder.child ("print-history.bin.pending-1-2");
    write (newer, historyFile (0, 1, 1, 0, 2));
    ASSERT_TRUE (folder.child ("print-history.bin.pending-1-3").createDirectory().wasOk());
    write (folder.child ("print-history.bin.pending-x"), historyFile (0, 1, 1));
    write (folder.child ("print-history.bin.pending-1-4.bak"), historyFile (0, 1, 1));

    FingerprintStore store (file);
    EXPECT_EQ (store.lifetimeCount, 9u);

    // A folder in the history's place: nothing is taken over, and the journal stays on disk.
    const auto found = read (file);
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory().wasOk());
    EXPECT_FALSE (store.save());
    EXPECT_EQ (store.lifetimeCount, 9u);
    EXPECT_TRUE (journal.existsAsFile());
    ASSERT_TRUE (file.deleteRecursively());
    write (file, found);

    EXPECT_TRUE (store.save());
    EXPECT_TRUE (store.save());
    const FingerprintStore reread (file);
    EXPECT_EQ (reread.lifetimeCount, 11u);
    EXPECT_EQ (reread.entries.size(), 6u);
    EXPECT_TRUE (reread.contains (71, 0) && reread.contains (72, 0));
    EXPECT_FALSE (journal.exists());
    EXPECT_FALSE (damaged.exists());
    EXPECT_EQ (keptFiles (damaged).size(), 1);
    EXPECT_TRUE (newer.existsAsFile());
    EXPECT_EQ (namesIn (folder.path()),
               juce::StringArray ("print-history.bin", "print-history.bin.lock",
                                  "print-history.bin.pending-1-1.damaged-"
                                      + keptFiles (damaged)[0].getFileName().fromFirstOccurrenceOf (".damaged-", false, false),
                                  "print-history.bin.pending-1-2", "print-history.bin.pending-1-3",
                                  "print-history.bin.pending-1-4.bak", "print-history.bin.pending-x"));
}

// A link at a journal's name is never followed, wherever it leads: to a user's file beside older
// copies named as kept files are, to a history of 1,000 prints elsewhere, to an empty file, to
// nothing, or to the real journal beside it. Nothing is read through it, nothing where it leads is
// moved or removed, nothing is kept aside, and the link stays; the real journal is taken over
// once, by its own name, and goes.
TEST (HistoryFaults, ALinkAtAJournalsNameIsNeverFollowed)
{
    struct Case
    {
        const char* name;
        const char* target; // relative to the history's folder, or in the user's folder by its full path
        bool fullPath;
    };

    const Case cases[] = {
        { "to a user's file", "../docs/thesis.tex", false },
        { "to a history elsewhere", "history.bin", true },
        { "to an empty file", "../docs/empty.txt", false },
        { "to nothing", "../docs/gone.bin", false },
        { "to the journal beside it", "print-history.bin.pending-2-2", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const UsersFolder users (folder.child ("docs"));
        const auto file = folder.child ("data/" + juce::String (FingerprintStore::fileName));
        write (file, historyFile (0x5151, 3, 3));
        Bytes journal;
        historyfile::encode (0, 2, { { 0x7701, 0x7801 }, { 0x7702, 0x7802 } }, journal);
        write (file.getSiblingFile ("print-history.bin.pending-2-2"), journal);

        const auto link = file.getSiblingFile ("print-history.bin.pending-1-1");
        const auto target = c.fullPath ? users.folder.getChildFile (c.target).getFullPathName() : juce::String (c.target);
        ASSERT_EQ (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        FingerprintStore store (file);
        EXPECT_TRUE (store.save ({ { 9, 90 } }, plinkton::storage::Deadline::in (10000)).written);
        EXPECT_TRUE (store.getStatus().emptyJournalsRemoved.isEmpty());

        EXPECT_TRUE (users.isUnchanged());
        EXPECT_TRUE (isLink (link));
        EXPECT_EQ (linkText (link), target);
        EXPECT_EQ (namesIn (file.getParentDirectory()),
                   juce::StringArray ("print-history.bin", "print-history.bin.lock", "print-history.bin.pending-1-1"));

        const FingerprintStore reread (file);
        EXPECT_EQ (reread.lifetimeCount, 3u + 2 + 1);
        EXPECT_EQ (reread.entries.size(), reread.lifetimeCount);
        EXPECT_FALSE (reread.contains (0xD0C0000, 0));
        EXPECT_TRUE (reread.contains (9, 0));
    }
}
