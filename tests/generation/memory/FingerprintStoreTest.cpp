/*
 * Tests the fingerprint store on real files in temporary folders: opening missing, empty, valid
 * and damaged histories, the cap on kept entries, instances merging through one shared file, and
 * saves that fail. The byte checks read the file through the HistoryBytes helpers, which encode
 * the format on their own, so they test the on-disk layout rather than the store's own writer.
 * recordPrint mirrors how a generation records one print: add, then bump lifetimeCount, then save,
 * reading the number back only after the save.
 */
#include "generation/memory/FingerprintStore.h"
#include "generation/memory/HistoryBytes.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace plinkton::generation;
using plinkton::test::TempFolder;

namespace
{
using namespace plinkton::test::history;

void write (const juce::File& file, const Bytes& bytes)
{
    // The assertion lets an empty byte list pass whatever replaceWithData returns, so only writes
    // of non-empty data must succeed.
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()) || bytes.empty());
}

Bytes read (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// The file a store with this salt, count and no entries writes.
void expectHeaderOnlyFile (const juce::File& file, uint64_t salt, uint64_t count)
{
    const auto bytes = read (file);
    // Forty bytes is the header alone: magic and a zero byte, version at 8, checksum at 12 over
    // bytes 20 onward, salt at 20, lifetime count at 28, entry count at 36.
    ASSERT_EQ (bytes.size(), 40u);
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes.data()), 7), "XKZHIST");
    EXPECT_EQ (bytes[7], 0);
    EXPECT_EQ (get (bytes, 8, 4), 1u);
    EXPECT_EQ (get (bytes, 12, 8), checksum (bytes));
    EXPECT_EQ (get (bytes, 20, 8), salt);
    EXPECT_EQ (get (bytes, 28, 8), count);
    EXPECT_EQ (get (bytes, 36, 4), 0u);
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (child.getFileName());

    // Sorting makes the comparison independent of directory order; historyNames is already sorted,
    // since a name sorts before itself plus ".lock".
    names.sort (false);
    return names;
}

// What a store leaves in its folder: the history and the lock file beside it, nothing else.
juce::StringArray historyNames()
{
    return { FingerprintStore::fileName, juce::String (FingerprintStore::fileName) + ".lock" };
}

// One print as the generation completion records it; answers the print's number.
uint64_t recordPrint (FingerprintStore& store, uint64_t exact, uint64_t shape)
{
    // The count is read after save, because the save merges the file and may raise lifetimeCount
    // past other instances' prints, as the sharing test's 1, 2, 3, 4 shows.
    store.add (exact, shape);
    ++store.lifetimeCount;
    store.save();
    return store.lifetimeCount;
}
} // namespace

TEST (FingerprintStore, AMissingOrEmptyFileStartsANewStore)
{
    for (const bool emptyFile : { false, true })
    {
        TempFolder folder;
        // The nested folders do not exist yet; the store must create them to write its header.
        const auto file = folder.child ("Quorvane/PLINKTON Lite").getChildFile (FingerprintStore::fileName);

        if (emptyFile)
        {
            file.getParentDirectory().createDirectory();
            file.create();
        }

        FingerprintStore store (file);
        EXPECT_FALSE (store.unreadable);
        // A new history draws a non-zero salt.
        EXPECT_NE (store.salt, 0u);
        EXPECT_EQ (store.lifetimeCount, 0u);
        EXPECT_TRUE (store.entries.empty());
        expectHeaderOnlyFile (file, store.salt, 0);
        EXPECT_EQ (namesIn (file.getParentDirectory()), historyNames());
    }
}

TEST (FingerprintStore, LoadsEntriesAndDropsTrailingBytesAtTheNextSave)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    // Three entries (1000 + i, 2000 + i) and five trailing bytes inside the checksum: 40 + 48 + 5
    // = 93 bytes.
    const auto original = historyFile (0x1234, 7, 3, 5);
    write (file, original);

    FingerprintStore store (file);
    EXPECT_FALSE (store.unreadable);
    EXPECT_EQ (store.salt, 0x1234u);
    EXPECT_EQ (store.lifetimeCount, 7u);
    ASSERT_EQ (store.entries.size(), 3u);

    for (uint64_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (store.entries[i].exact, 1000 + i);
        EXPECT_EQ (store.entries[i].shape, 2000 + i);
        // contains matches on either hash alone, so the other argument is one no entry holds.
        EXPECT_TRUE (store.contains (1000 + i, 1));
        EXPECT_TRUE (store.contains (1, 2000 + i));
    }

    // Checked through the DuplicateLedger base; 1003 and 2003 lie past the three stored entries.
    const DuplicateLedger& ledger = store;
    EXPECT_FALSE (ledger.contains (1003, 2003));

    // A store that has its salt does not write when it opens.
    EXPECT_EQ (read (file), original);

    EXPECT_TRUE (store.save());
    // The save writes only the header and entries, so the five trailing bytes vanish.
    EXPECT_EQ (read (file), historyFile (0x1234, 7, 3));
}

TEST (FingerprintStore, ValidFileWithoutSaltKeepsItsEntries)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);
    // A zero salt in a valid file is replaced by a drawn one, written at once (byte 20), while the
    // entries and count are kept.
    write (file, historyFile (0, 9, 2));

    FingerprintStore store (file);
    EXPECT_FALSE (store.unreadable);
    EXPECT_NE (store.salt, 0u);
    EXPECT_EQ (store.lifetimeCount, 9u);
    EXPECT_EQ (store.entries.size(), 2u);
    EXPECT_EQ (get (read (file), 20, 8), store.salt);
}

TEST (FingerprintStore, DamagedFilesAreReset)
{
    struct Case
    {
        const char* name;
        std::function<void (Bytes&)> damage;
    };

    // Each case damages a valid three-entry file; the count cases reseal so that the checksum
    // matches and only the count itself is wrong, for example 4 entries needing 104 bytes in an
    // 88-byte file.
    const Case cases[] = {
        { "39 bytes", [] (Bytes& b) { b.resize (39); } },
        { "wrong magic", [] (Bytes& b) { b[3] = 'X'; } },
        { "version 0", [] (Bytes& b) { put (b, 8, 0, 4); } },   // a later version (2) is left untouched instead
        { "changed salt", [] (Bytes& b) { b[20] ^= 1; } },
        { "changed entry", [] (Bytes& b) { b[50] ^= 0x80; } },
        { "changed last byte", [] (Bytes& b) { b.back() ^= 1; } },
        { "changed checksum", [] (Bytes& b) { b[12] ^= 1; } },
        { "count 50,001", [] (Bytes& b) { b = historyFile (0x1234, 7, 50001); } },
        { "count beyond the data", [] (Bytes& b) { put (b, 36, 4, 4); reseal (b); } },
        { "count far beyond the data", [] (Bytes& b) { put (b, 36, 50000, 4); reseal (b); } },
        { "negative count", [] (Bytes& b) { put (b, 36, 0xFFFFFFFF, 4); reseal (b); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder folder;
        const auto file = folder.child (FingerprintStore::fileName);
        auto bytes = historyFile (0x1234, 7, 3);
        c.damage (bytes);
        write (file, bytes);

        FingerprintStore store (file);
        EXPECT_TRUE (store.unreadable);
        EXPECT_NE (store.salt, 0u);
        // A reset draws a new salt rather than keeping the damaged file's.
        EXPECT_NE (store.salt, 0x1234u);
        EXPECT_EQ (store.lifetimeCount, 0u);
        EXPECT_TRUE (store.entries.empty());
        EXPECT_FALSE (store.contains (1000, 2000));
        expectHeaderOnlyFile (file, store.salt, 0);
    }
}

TEST (FingerprintStore, KeepsTheNewest50000AcrossSaveAndLoad)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);

    {
        FingerprintStore store (file);

        // 50,001 adds against a capacity of 50,000, so the first pair (1, 1000001) is dropped from
        // the list and both sets.
        for (uint64_t i = 1; i <= 50001; ++i)
            store.add (i, i + 1000000);

        ASSERT_EQ (store.entries.size(), 50000u);
        EXPECT_FALSE (store.contains (1, 0));
        EXPECT_FALSE (store.contains (0, 1000001));
        EXPECT_TRUE (store.contains (2, 0));
        EXPECT_TRUE (store.contains (0, 1001002));
        EXPECT_EQ (store.exactSet.size(), 50000u);
        EXPECT_EQ (store.shapeSet.size(), 50000u);
        EXPECT_TRUE (store.save());
    }

    // 40 + 16 * 50,000 = 800,040 bytes.
    EXPECT_EQ (file.getSize(), 40 + 16 * 50000);

    FingerprintStore reopened (file);
    EXPECT_FALSE (reopened.unreadable);
    ASSERT_EQ (reopened.entries.size(), 50000u);
    EXPECT_EQ (reopened.entries.front().exact, 2u);
    EXPECT_EQ (reopened.entries.back().shape, 1050001u);
    EXPECT_FALSE (reopened.contains (1, 1000001));
}

TEST (FingerprintStore, DroppingAnOldEntryKeepsHashesANewerOneHolds)
{
    TempFolder folder;
    FingerprintStore store (folder.child (FingerprintStore::fileName));
    store.capacity = 2;

    store.add (5, 50);
    store.add (5, 60);   // the same exact hash again
    // Trace: (5,50),(5,60) fill capacity 2; adding (7,50) drops (5,50), yet 5 stays held by (5,60)
    // and 50 by (7,50).
    store.add (7, 50);   // the first shape hash again; the first entry goes

    EXPECT_TRUE (store.contains (5, 0));
    EXPECT_TRUE (store.contains (0, 50));

    // Dropping (5,60) removes 5 and 60, while 50 survives in (7,50): removing a hash must check
    // the entries still left.
    store.add (8, 80);   // drops the second entry: 5 is held by nobody now, 50 still is
    EXPECT_FALSE (store.contains (5, 0));
    EXPECT_FALSE (store.contains (0, 60));
    EXPECT_TRUE (store.contains (0, 50));
}

TEST (FingerprintStore, InstancesSharingTheFileKeepEachOthersPrints)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);

    FingerprintStore first (file);
    FingerprintStore second (file);
    // The first store wrote the file at opening, so the second reads its salt.
    EXPECT_EQ (second.salt, first.salt);

    std::vector<uint64_t> numbers;
    numbers.push_back (recordPrint (first, 11, 110));
    numbers.push_back (recordPrint (second, 21, 210));
    numbers.push_back (recordPrint (second, 22, 220));
    numbers.push_back (recordPrint (first, 12, 120));
    // Each save merges the other's saved prints first, so numbers continue across the two
    // instances.
    EXPECT_EQ (numbers, (std::vector<uint64_t> { 1, 2, 3, 4 }));

    // Each saw the other's prints when it saved.
    EXPECT_TRUE (first.contains (22, 0));
    EXPECT_TRUE (second.contains (11, 0));

    FingerprintStore reopened (file);
    EXPECT_EQ (reopened.lifetimeCount, 4u);
    EXPECT_EQ (reopened.salt, first.salt);
    ASSERT_EQ (reopened.entries.size(), 4u);

    const uint64_t order[] = { 11, 21, 22, 12 };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (reopened.entries[i].exact, order[i]);

    EXPECT_EQ (namesIn (folder.path()), historyNames());
}

TEST (FingerprintStore, MergingTakesTheFileSaltAndKeepsTheNewest)
{
    TempFolder folder;
    const auto file = folder.child (FingerprintStore::fileName);

    FingerprintStore first (file);
    first.add (1, 10);

    // Another instance starts over on a file that vanished in between and fills it.
    file.deleteFile();
    FingerprintStore second (file);
    EXPECT_NE (second.salt, first.salt);
    second.capacity = 3;
    first.capacity = 3;
    recordPrint (second, 2, 20);
    recordPrint (second, 3, 30);
    recordPrint (second, 4, 40);

    // First merges the file's (2,20),(3,30),(4,40) with its unsaved (1,10) and new (5,50);
    // capacity 3 drops the file's oldest, and its count 3 plus one print gives 4.
    EXPECT_EQ (recordPrint (first, 5, 50), 4u);
    EXPECT_EQ (first.salt, second.salt);

    FingerprintStore reopened (file);
    ASSERT_EQ (reopened.entries.size(), 3u);
    EXPECT_EQ (reopened.entries[0].exact, 4u);  // the file's oldest go first
    EXPECT_EQ (reopened.entries[1].exact, 1u);
    EXPECT_EQ (reopened.entries[2].exact, 5u);
}

TEST (FingerprintStore, FailedSavesLoseNothingAndLeaveNoTemporaryFile)
{
    TempFolder folder;
    const auto home = folder.child ("data");
    const auto file = home.getChildFile (FingerprintStore::fileName);

    FingerprintStore store (file);
    const auto salt = store.salt;
    recordPrint (store, 1, 10);
    store.add (2, 20);
    ++store.lifetimeCount;

    // The folder has become a plain file: nothing can be written into it.
    ASSERT_TRUE (home.deleteRecursively());
    // create makes an empty plain file where the folder was.
    ASSERT_TRUE (home.create());
    EXPECT_FALSE (store.save());
    EXPECT_EQ (store.entries.size(), 2u);
    EXPECT_EQ (store.lifetimeCount, 2u);
    EXPECT_TRUE (store.contains (2, 0));

    // The target itself is a folder: the temporary file is written but cannot be moved into place.
    ASSERT_TRUE (home.deleteFile());
    // With the history's path a folder, the temporary file is written beside it but the final move
    // fails.
    ASSERT_TRUE (file.createDirectory());
    EXPECT_FALSE (store.save());
    EXPECT_EQ (namesIn (home), historyNames());
    EXPECT_TRUE (file.isDirectory());

    ASSERT_TRUE (file.deleteRecursively());
    // Once the folder is gone, the save writes everything held in memory, including the print that
    // never reached disk.
    EXPECT_TRUE (store.save());

    FingerprintStore reopened (file);
    EXPECT_EQ (reopened.salt, salt);
    EXPECT_EQ (reopened.lifetimeCount, 2u);
    EXPECT_EQ (reopened.entries.size(), 2u);
    EXPECT_EQ (namesIn (home), historyNames());
}
