#pragma once

#include "generation/DuplicateLedger.h"
#include "generation/memory/HistoryFile.h"
#include "storage/FileLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

namespace plinkton::generation
{
// What became of the print-history file: how it was found when the store opened and how its last
// save went. Read on the message thread (the plug-in's status, the start-up lines, the tool's
// warning).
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
        saved,              // the last save (if any) went through under the lock
        savedWithoutLock,   // the lock was not to be had in time; saved all the same
        notSaved,           // the last save failed (see problem); the file is as it was
        refused             // a later version's file is there; it is left untouched
    };

    Opening opening = Opening::fresh;
    juce::File keptAs;          // reset, recovered: the file as found, kept beside the history
    size_t recoveredEntries = 0;
    juce::String damage;        // reset: what was wrong with the file

    Saving saving = Saving::saved;
    juce::String problem;       // notSaved: why; savedWithoutLock: why there was no lock

    // True when the history is not being kept as it should: prints go unremembered or numbers
    // may repeat.
    bool isTrouble() const noexcept { return saving != Saving::saved; }

    // The standard-error lines of the opening (none for fresh and loaded), in order, each without
    // its newline; and the line of the last save (empty when it was saved).
    juce::StringArray openingLines (const juce::File& history) const;
    juce::String savingLine (const juce::File& history) const;
};

// The fingerprints of the last 50,000 prints made on this machine, with the per-installation salt
// and the lifetime print count, kept in one file that every instance of the plug-in shares
// (format: HistoryFile.h).
//
// Every instance works on the file under an exclusive lock on "<file>.lock" beside it (flock, with
// a time limit): the load, the keeping aside and reset of a damaged file at start-up, and every
// save's read-merge-write, in which this store takes over what other instances have added and
// counted since, so that no instance loses another's prints and the count never numbers two
// prints alike. When the lock cannot be had in time the store goes on without it and says so in its
// status.
//
// Nothing is ever written over a non-empty file that could not be used before it has been kept
// aside (HistoryFile::keepAside); a later version's file is never written over at all.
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
    // salt gets a fresh one and is saved at once.
    explicit FingerprintStore (const juce::File& historyFile, int lockTimeoutMs = defaultLockTimeoutMs);

    // A store on `historyFile` that has not looked at it yet: `open` does what the constructor
    // above does, on the thread that is to wait for the lock.
    struct NotOpened {};
    FingerprintStore (const juce::File& historyFile, int lockTimeoutMs, NotOpened);

    // Loads the file as the constructor does. False (and nothing loaded or written) only when the
    // give-up flag was raised while it waited for the lock.
    bool open();

    // A flag (owned by the caller, outliving the store's use) that ends every wait for the lock
    // when it is raised: the load or save that waited then does nothing and answers false.
    void setGiveUpFlag (const std::atomic<bool>* flag) noexcept { giveUp = flag; }

    bool contains (uint64_t exact, uint64_t shape) const override;

    // Appends an entry, dropping the oldest beyond `capacity`.
    void add (uint64_t exact, uint64_t shape);

    // Under the lock: takes over what the file gained since this store last read or wrote it, then
    // writes the whole store safely (storage::writeFile, through a link to its target). Answers
    // whether the file was written; on failure the file stays as it was, nothing is lost in memory,
    // and the status tells why (except when the give-up flag ended the wait: then nothing is said).
    bool save();

    const HistoryStatus& getStatus() const noexcept { return status; }

    // "<history>.lock", beside the history's own name.
    juce::File getLockFile() const { return file.getSiblingFile (file.getFileName() + ".lock"); }

    juce::File file;
    size_t capacity = 50000;
    uint64_t salt = 0;             // never 0 once the store is open
    uint64_t lifetimeCount = 0;    // prints made on this machine since the file was created
    std::deque<Entry> entries;     // oldest first
    HashCounts exactSet;           // every `exact` in `entries`
    HashCounts shapeSet;           // every `shape` in `entries`
    bool unreadable = false;       // the file existed, was not empty, and could not be used

private:
    bool load (plinkton::storage::FileLock::State lock);
    bool saveHoldingLock (plinkton::storage::FileLock::State lock);
    void take (const historyfile::Found& found);
    void mergeWith (const historyfile::Found& found);
    void rebuildSets();
    void refreshSets();
    bool notSaved (const juce::String& problem);

    int lockTimeoutMs = defaultLockTimeoutMs;
    const std::atomic<bool>* giveUp = nullptr;
    HistoryStatus status;
    bool setsStale = false;        // entries changed under the lock; the sets follow once it is free

    // What each load and save reads and writes, kept so that a full history (800 KB) costs no fresh
    // memory at every save.
    struct Scratch
    {
        historyfile::Found found;
        std::vector<uint8_t> bytes;
    } scratch;

    // The file as this store last read or wrote it, and what it has added since.
    bool synced = false;
    uint64_t syncedChecksum = 0;
    size_t syncedSize = 0;
    uint64_t syncedCount = 0;
    size_t unsyncedEntries = 0;

    JUCE_DECLARE_NON_COPYABLE (FingerprintStore)
};
} // namespace plinkton::generation
