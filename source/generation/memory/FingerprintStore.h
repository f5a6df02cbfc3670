#pragma once

#include "generation/DuplicateLedger.h"
#include "generation/memory/HistoryFile.h"
#include "generation/memory/HistoryLocks.h"
#include "storage/FileLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <vector>

namespace plinkton::generation
{
// What became of the print-history file: how it was found when the store opened and how its last
// save went. Read on the message thread (the plug-in's status, the start-up lines, the tool's
// check of each save).
struct HistoryStatus
{
    enum class Opening
    {
        fresh,          // no file (or an empty one): a new history
        loaded,         // read whole
        recovered,      // stray bytes after the last entry were cut off, every entry kept
        reset,          // unusable: kept aside (see keptAs) and started again
        newerVersion    // a later version's file: left untouched, nothing is saved over it
    };

    enum class Saving
    {
        saved,       // the last save (if any) went through under the lock
        notSavedYet, // the lock was not to be had (see problem): nothing was written, and the
                     // prints handed over are not counted yet; a later save takes them over
        notSaved,    // the last save failed (see problem); the file is as it was
        refused      // a later version's file is there; it is left untouched
    };

    Opening opening = Opening::fresh;
    juce::File keptAs; // reset, recovered: the copy of the file as found, kept beside the
                       // history by the opening's save (none when that could not be kept)
    size_t recoveredEntries = 0;
    juce::String damage;        // reset: what was wrong with the file

    Saving saving = Saving::saved;
    juce::String problem;          // notSaved: why; notSavedYet: why the lock was not to be had
    bool lockFileUnusable = false; // notSavedYet: its lock file cannot be opened (not: it is held)
    bool countFull = false;        // notSaved: the count is at the highest a history holds, so the
                                   // prints handed over were not counted and get no number

    // The empty journals of pending prints (HistoryJournal.h) that the last save removed.
    juce::Array<juce::File> emptyJournalsRemoved;

    // True when the history is not being kept as it should: prints go unremembered or unnumbered,
    // or numbers may repeat.
    bool isTrouble() const noexcept { return saving != Saving::saved; }

    // The standard-error lines of the opening (none for fresh and loaded), in order, each without
    // its newline; and the line of the last save (empty when it was saved).
    juce::StringArray openingLines (const juce::File& history) const;
    juce::String savingLine (const juce::File& history) const;

    // The line for a save that went through after the saving line of a trouble was said.
    static juce::String savedAgainLine (const juce::File& history);

    // The line for an empty journal of pending prints that a save removed.
    static juce::String emptyJournalRemovedLine (const juce::File& journal);

    // The line for `count` pending prints that an instance ending without the lock could not set
    // aside in a journal either (see HistoryJournal.h).
    static juce::String notSetAsideLine (const juce::File& history, size_t count, const juce::String& problem);
};

// The fingerprints of the last 50,000 prints made on this machine, with the per-installation salt
// and the lifetime print count, kept in one file that every instance of the plug-in shares
// (format: HistoryFile.h).
//
// Every instance works on the file under its locks (HistoryLocks), and each load and save follows
// the history's name once: the folder it lies in at its start (through a link the user made at the
// data folder or above) and the file that a link at the name leads to then are the ones it locks,
// reads, keeps aside and writes, however a link is re-pointed meanwhile (the next one follows it
// anew), so that a history is never written with another file's prints. The locks are "<name>.lock"
// beside the name (flock, with a time limit); for a name that is a link the user made to a history,
// the lock beside the file it leads to (two data folders linked to one history, two hosts' folders
// say, each have a lock beside their names); and last, by the same time limit, the folder that
// holds the history itself, which a cleaner or a sync tool that removes lock files leaves in place,
// so that every saver of one history, through any of its names, keeps every other out. Where the
// system locks no folder, the lock files alone do, each only while its name still holds the file
// that was locked: a save checks so once its new file is on the disk, just before that file takes
// the history's name, and, when one was removed or replaced meanwhile, forgets what it merged,
// takes the locks again and reads the file again.
//
// Under the lock: the load, the keeping aside and reset of a damaged file at start-up, and every
// save's read-merge-write, in which this store takes over what other instances have added and
// counted since, so that no instance loses another's prints and the count never numbers two
// prints alike. Nothing is ever written without the lock: when it cannot be had in time the load
// only reads, a save writes and counts nothing (what it was handed stays with the caller), and the
// status says why. A save under the lock also takes over the prints of journals that instances
// which ended without the lock left beside the history (HistoryJournal.h), each print once: one the
// history holds already (its exact fingerprint is there) is neither taken nor counted again, so a
// journal whose removal never came after the write (a kill, a crash) costs nothing. A save that
// fails to write forgets what it took from journals and leaves them for the next save that goes
// through, here or in another process; only a save that read a journal and wrote the history
// removes it, and only while it is still the file that was read. A link at a journal's name is
// never followed: it is neither read nor touched.
//
// Nothing is ever written over a non-empty file that could not be used before it has been kept
// aside (historyfile::keepAside), once: a copy beside it, while the file as found stays under the
// history's name until the new file replaces it in one step, so that the name holds a whole
// history at every moment, whatever fails on the way. A link the user made at the history's name
// goes on leading where it led, and the new file is written through it. A later version's file is
// never written over at all.
//
// One thread at a time, handed over explicitly (HistoryKeeper does that for the plug-in: the file
// worker opens and saves, the generation job reads `contains` and the counts in between). Never on
// the audio or the message thread: the lock and the disk block.
class FingerprintStore final : public DuplicateLedger
{
public:
    static constexpr const char* fileName = "print-history.bin";
    static constexpr int defaultLockTimeoutMs = 10000; // far beyond any real wait, a bound all the same

    using Entry = historyfile::Entry;

    // A set of hashes that counts how many entries hold each one, so that dropping an old entry
    // never hides a hash that a newer entry still holds.
    class HashCounts
    {
    public:
        HashCounts() { counts.max_load_factor (1.0f); }

        void insert (uint64_t hash) { ++counts[hash]; }
        void erase (uint64_t hash);
        bool contains (uint64_t hash) const { return counts.find (hash) != counts.end(); }
        size_t size() const noexcept { return counts.size(); }
        void clear() noexcept { counts.clear(); }
        void reserve (size_t n) { counts.reserve (n); }

    private:
        std::unordered_map<uint64_t, uint32_t> counts;
    };

    // Opens the store on `historyFile` and loads it, under the lock. A missing or empty file gives
    // an empty store; an unusable one is kept aside and reset (`unreadable`); a store without a
    // salt gets a fresh one and is saved at once. Without the lock the file is only read: what
    // would have been written waits for the next save.
    explicit FingerprintStore (const juce::File& historyFile, int lockTimeoutMs = defaultLockTimeoutMs);

    // A store on `historyFile` that has not looked at it yet: `open` does what the constructor
    // above does, on the thread that is to wait for the lock.
    struct NotOpened {};
    FingerprintStore (const juce::File& historyFile, int lockTimeoutMs, NotOpened);

    // Loads the file as the constructor does, waiting for the lock until `until` or until `giveUp`
    // (a flag of the caller's, may be null) is raised. False (and nothing loaded or written) only
    // when the flag ended the wait. Without arguments: the store's own time limit, no flag.
    bool open();
    bool open (const plinkton::storage::Deadline& until, const std::atomic<bool>* giveUp);

    bool contains (uint64_t exact, uint64_t shape) const override;

    // Appends an entry, dropping the oldest beyond `capacity`.
    void add (uint64_t exact, uint64_t shape);

    // What a save came to: whether it held the lock and so counted the prints handed over, and
    // whether it wrote the file.
    struct SaveOutcome
    {
        bool counted = false;
        bool written = false;
    };

    // Under the lock, waited for until `until` or until `giveUp` (may be null) is raised: takes over
    // what the file gained since this store last read or wrote it, then the prints of the journals
    // beside the file that it does not hold yet, appends `newPrints` and counts each, and writes
    // the whole store safely (storage::writeFile, to the file a link at the name led to when the
    // save began). The new prints are counted last: the last of them has the new lifetime count.
    // Once the write went through, the journals read go (empty ones too, which the status lists),
    // each while it is still the file that was read. On a failed write the file and the journals
    // stay as they were, what the journals held is forgotten, the new prints stay in memory, and
    // the status tells why. Prints that would take the count past the highest a history holds
    // (historyfile::largestCount) are refused: nothing is counted or written, the new prints are
    // not kept, and the status says so (countFull). Without the lock nothing is counted, appended
    // or written, and the status says so (except when the flag ended the wait: then nothing is
    // said).
    SaveOutcome save (const std::vector<Entry>& newPrints, const plinkton::storage::Deadline& until,
                      const std::atomic<bool>* giveUp = nullptr);

    // The same for what was added to the store directly, with the store's own time limit; answers
    // whether the file was written.
    bool save();

    const HistoryStatus& getStatus() const noexcept { return status; }

    // How long a load or save without a deadline of the caller's waits for the lock.
    int getLockTimeoutMs() const noexcept { return lockTimeoutMs; }

    // "<history>.lock", beside the history's own name.
    juce::File getLockFile() const { return HistoryLocks::lockFileOf (file); }

    // When the history's name is a link to a history (or to where one is to be made): the lock
    // beside the file it leads to, "<target>.lock" in the folder the user chose for the history.
    // None (an empty File) for a name that is no link, or a link to anything else.
    juce::File getTargetLockFile() const;

    juce::File file;
    size_t capacity = 50000;
    uint64_t salt = 0;             // never 0 once the store is open
    uint64_t lifetimeCount = 0;    // prints made on this machine since the file was created
    std::deque<Entry> entries;     // oldest first
    HashCounts exactSet;           // every `exact` in `entries`
    HashCounts shapeSet;           // every `shape` in `entries`
    bool unreadable = false;       // the file existed, was not empty, and could not be used

private:
    enum class Journals
    {
        leave,
        take
    };

    // How a save under the lock went.
    enum class Saved
    {
        written,    // counted and written
        notWritten, // counted, but the file could not (or must not) be written
        notCounted, // the count cannot grow: nothing counted or written
        lockLost    // a lock file left its name before the rename: nothing counted, to be done again
    };

    // A journal that a save read, to go once the save's write went through.
    struct JournalRead
    {
        juce::File file;
        plinkton::storage::FileIdentity identity;
        bool empty = false;
    };

    // What the store held before it took prints over from journals, for a write that fails.
    struct BeforeJournals
    {
        std::deque<Entry> entries;
        uint64_t lifetimeCount = 0;
        size_t unsyncedEntries = 0;
    };

    bool load (HistoryLocks& lock);
    SaveOutcome saveUnder (HistoryLocks& lock, const std::vector<Entry>& newPrints, Journals journals);
    Saved saveHoldingLock (const HistoryLocks& lock, const std::vector<Entry>& newPrints, Journals journals);
    bool mergeFile (const HistoryLocks& lock);
    bool keepAsFound (const historyfile::Found& found);
    bool forgetJournals (std::optional<BeforeJournals>& before);
    void forgetNewest (size_t count);
    Saved countCannotGrow();
    void take (const historyfile::Found& found);
    void mergeWith (const historyfile::Found& found);
    void takeJournals (const juce::File& name, std::vector<JournalRead>& read, std::optional<BeforeJournals>& before);
    void addCounted (const std::vector<Entry>& prints);
    void rebuildSets();
    void refreshSets();
    void setSaving (HistoryStatus::Saving saving, const juce::String& problem = {}, bool lockFileUnusable = false);
    bool notSaved (const juce::String& problem);
    void lockNotHad (plinkton::storage::FileLock::State lock);

    int lockTimeoutMs = defaultLockTimeoutMs;
    HistoryStatus status;
    bool setsStale = false;        // entries changed under the lock; the sets follow once it is free

    // What each load and save reads and writes, kept so that a full history (800 KB) costs no fresh
    // memory at every save.
    struct Scratch
    {
        historyfile::Found found;
        std::vector<uint8_t> bytes;
    } scratch;

    // The copy of the file as found that this store kept aside last (or found kept already).
    juce::File keptAside;

    // The file as this store last read or wrote it, and what it has added since.
    bool synced = false;
    uint64_t syncedChecksum = 0;
    size_t syncedSize = 0;
    uint64_t syncedCount = 0;
    size_t unsyncedEntries = 0;

    JUCE_DECLARE_NON_COPYABLE (FingerprintStore)
};
} // namespace plinkton::generation
