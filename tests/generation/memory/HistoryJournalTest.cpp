// The journals of pending prints under kills, failed writes and other processes: a journal's prints
// count once, whichever step of the save that takes them over a kill lands on, and whichever process
// saves next after a write that failed; a journal is removed only by a save that read it, while it
// is still the file that was read. An empty journal is removed, and the removal said. Real files in
// temporary folders, real helper processes that stop themselves at a chosen file call.

#include "generation/memory/FingerprintStore.h"
#include "generation/memory/HistoryBytes.h"
#include "generation/memory/HistoryJournal.h"
#include "generation/memory/HistoryKeeper.h"

#include "support/HelperProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using namespace plinkton::generation;
using namespace plinkton::test;

namespace
{
using namespace plinkton::test::history;

const std::vector<historyfile::Entry> journalPrints { { 0x7701, 0x7801 }, { 0x7702, 0x7802 }, { 0x7703, 0x7803 } };

// A history of three prints, all in it (entries 1000.., count 3), in `folder`.
juce::File historyOfThree (const juce::File& folder)
{
    const auto file = folder.getChildFile (FingerprintStore::fileName);
    const auto bytes = historyFile (0x5151, 3, 3);
    EXPECT_TRUE (folder.createDirectory().wasOk());
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    return file;
}

// A journal of `prints` under the journal's name `name` beside `history`, as an ending instance
// writes one (HistoryJournal.h).
juce::File journalAt (const juce::File& history, const juce::String& name, const std::vector<historyfile::Entry>& prints)
{
    Bytes bytes;
    historyfile::encode (0, prints.size(), { prints.begin(), prints.end() }, bytes);
    const auto journal = history.getSiblingFile (name);
    EXPECT_TRUE (journal.replaceWithData (bytes.data(), bytes.size()));
    return journal;
}

// How many of the file's entries hold each exact hash.
std::map<uint64_t, int> exactsIn (const juce::File& history)
{
    historyfile::Found found;
    std::vector<uint8_t> bytes;
    historyfile::inspect (history, historyfile::maxEntries, found, bytes);
    std::map<uint64_t, int> counts;

    for (const auto& entry : found.entries)
        ++counts[entry.exact];

    return counts;
}

// What every save must leave: every print once, the journal's among them, the lifetime count what
// the file accounts for, and no journal left behind.
void expectEachPrintOnce (const juce::File& history, const std::vector<historyfile::Entry>& journal)
{
    const FingerprintStore reread (history);
    const auto counts = exactsIn (history);
    EXPECT_EQ (counts.size(), reread.entries.size()) << "a print held twice";
    EXPECT_EQ (reread.lifetimeCount, reread.entries.size()) << "the count is not what the file holds";

    for (const auto& print : journal)
        EXPECT_EQ (counts.count (print.exact), 1u) << "journal print " << print.exact;

    EXPECT_TRUE (historyjournal::find (history).isEmpty());
}
} // namespace

// A process saves with a journal to take over and is killed at each call of that save that changes
// the disk in turn (the hidden file's making, its write and sync, the rename over the history, the
// folder's sync, the journal's removal), then another save goes through. Wherever the kill landed,
// the journal's prints are held once, no print twice, and the lifetime count is what the file
// holds: the kill between the history's rename and the journal's removal leaves a journal whose
// prints the history holds already, and they are not counted again.
TEST (HistoryJournal, ItsPrintsCountOnceWhereverTheSaveTakingThemIsKilled)
{
    juce::StringArray stops;
    bool leftAfterItsPrintsWereSaved = false;
    bool finished = false;

    // Each round stops one call later, until the save ends before its stop.
    for (int call = 1; call <= 40 && ! finished; ++call)
    {
        SCOPED_TRACE ("stopped before file call " + std::to_string (call));
        TempFolder folder;
        const auto history = historyOfThree (folder.child ("data"));
        const auto journal = journalAt (history, "print-history.bin.pending-4242-1", journalPrints);
        const auto said = folder.child ("said");

        RunningHelper saver ({ "save-stopping", history.getFullPathName(), juce::String (call) }, said);

        if (saver.waitUntilItStops())
        {
            stops.add (said.loadFileAsString().fromFirstOccurrenceOf ("stopping before ", false, false).trim());
            saver.kill();
        }
        else
        {
            ASSERT_FALSE (saver.isRunning()) << "the saver hung";
            EXPECT_EQ (said.loadFileAsString(), "finished\n");
            finished = true;
        }

        const auto held = exactsIn (history);
        leftAfterItsPrintsWereSaved = leftAfterItsPrintsWereSaved || (journal.exists() && held.count (0x7701) == 1);

        FingerprintStore again (history);
        EXPECT_TRUE (again.save ({ { 0xE0, 0xE1 } }, plinkton::storage::Deadline::in (10000)).written);
        expectEachPrintOnce (history, journalPrints);
    }

    EXPECT_TRUE (finished);
    EXPECT_TRUE (stops.contains ("rename") && stops.contains ("unlink")) << stops.joinIntoString (", ").toStdString();
    EXPECT_TRUE (leftAfterItsPrintsWereSaved) << "no kill landed between the rename and the journal's removal";
}

// A process takes a journal over and then cannot write (a full disk, as a file-size limit): it
// forgets the journal's prints and leaves the journal. Another process saves, takes the journal
// over and removes it; then an ending instance of a reused process id leaves a new journal of the
// same name. The first process, with room again, saves once more: it reads the new journal (never
// removing what it did not read) and counts nothing twice.
TEST (HistoryJournal, AFailedWriteLeavesItsJournalToWhicheverSaveGoesThrough)
{
    TempFolder folder;
    const auto history = historyOfThree (folder.child ("data"));
    const auto journal = journalAt (history, "print-history.bin.pending-4242-1", journalPrints);
    const auto failed = folder.child ("failed"), go = folder.child ("go"), said = folder.child ("said");

    // Its write would be 3 + 3 + 1 entries, 152 bytes: more than it may write.
    RunningHelper first ({ "--fsize", "120", "save-again", history.getFullPathName(), failed.getFullPathName(),
                           go.getFullPathName() },
                         said);
    ASSERT_TRUE (waitUntil ([&] { return failed.exists() || ! first.isRunning(); }));
    ASSERT_TRUE (failed.exists()) << said.loadFileAsString();
    EXPECT_TRUE (said.loadFileAsString().startsWith ("not saved\nopening loaded entries 4 lifetime 4 unreadable 0\n"
                                                     "saving not-saved File too large"))
        << said.loadFileAsString();
    EXPECT_TRUE (journal.existsAsFile());

    {
        FingerprintStore second (history);
        EXPECT_TRUE (second.save());
        EXPECT_EQ (second.lifetimeCount, 6u);
        EXPECT_FALSE (journal.exists());
    }

    const std::vector<historyfile::Entry> later { { 0x7901, 0x7A01 }, { 0x7902, 0x7A02 } };
    journalAt (history, journal.getFileName(), later);
    ASSERT_TRUE (go.create().wasOk());
    ASSERT_TRUE (waitUntil ([&] { return ! first.isRunning(); }));
    EXPECT_TRUE (said.loadFileAsString().endsWith ("saved\nopening loaded entries 10 lifetime 10 unreadable 0\nsaving saved \n"))
        << said.loadFileAsString();

    auto all = journalPrints;
    all.insert (all.end(), later.begin(), later.end());
    expectEachPrintOnce (history, all);
    const auto held = exactsIn (history);
    EXPECT_EQ (held.count (0x5A7E001) + held.count (0x5A7E002), 2u) << "the first process's own prints";
}

// An empty journal is a leftover of the product's own: the next save that writes the history
// removes it and says so once, on standard error through the keeper as the plug-in saves, and in
// the status of that save only. An empty file under a name that is no journal's stays.
TEST (HistoryJournal, AnEmptyJournalIsRemovedAndSaidSo)
{
    TempFolder folder;
    const auto history = historyOfThree (folder.child ("data"));
    const auto empty = history.getSiblingFile ("print-history.bin.pending-4242-1");
    const auto other = history.getSiblingFile ("print-history.bin.pending-4242");
    ASSERT_TRUE (empty.create().wasOk() && other.create().wasOk());

    std::string said;

    {
        StderrCapture capture;
        plinkton::storage::FileWorker worker;
        HistoryKeeper keeper (history, 10000, worker);
        keeper.open ({});
        keeper.record (0xE0, 0xE1, {});
        keeper.record (0xE2, 0xE3, {});
        worker.waitUntilIdle();
        said = capture.productLines();
    }

    EXPECT_EQ (said, "PLINKTON: the empty journal of pending prints " + empty.getFullPathName().toStdString()
                         + " held no prints and has been removed\n");
    EXPECT_FALSE (empty.exists());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_EQ (FingerprintStore (history).lifetimeCount, 5u);

    const auto second = history.getSiblingFile ("print-history.bin.pending-4242-2");
    ASSERT_TRUE (second.create().wasOk());
    FingerprintStore store (history);
    EXPECT_TRUE (store.save());
    EXPECT_EQ (store.getStatus().emptyJournalsRemoved, juce::Array<juce::File> (second));
    EXPECT_TRUE (store.save());
    EXPECT_TRUE (store.getStatus().emptyJournalsRemoved.isEmpty());
    EXPECT_FALSE (second.exists());
}
