#pragma once

#include "generation/DuplicateLedger.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace midiprinter
{
// The fingerprints of the last 50,000 prints made on this machine, with the per-installation salt
// and the lifetime print count, kept in one file that every instance of the plug-in shares.
//
// File (little-endian): "XKZHIST" and a zero byte, int32 version 1, uint64 FNV-1a checksum of every
// byte from offset 20 on, uint64 salt, uint64 lifetime count, int32 entry count n (0..50,000), then
// n entries oldest first (uint64 exact, uint64 shape).
//
// Used on the message thread only, except `contains`, which the generator calls from its pool thread
// while nothing writes.
class FingerprintStore final : public DuplicateLedger
{
public:
    static constexpr const char* fileName = "print-history.bin";

    struct Entry
    {
        uint64_t exact = 0;
        uint64_t shape = 0;
    };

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

    // Opens the store on `historyFile` and loads it. A missing, empty or unusable file gives an empty
    // store (`unreadable` tells the last case apart); a store without a salt gets a fresh one and is
    // saved at once.
    explicit FingerprintStore (const juce::File& historyFile);

    bool contains (uint64_t exact, uint64_t shape) const override;

    // Appends an entry, dropping the oldest beyond `capacity`.
    void add (uint64_t exact, uint64_t shape);

    // Writes the whole store to a temporary file beside the target and moves it into place. Another
    // instance may have saved since this one last read or wrote the file: its entries, its count
    // and its salt are taken over first, so no instance loses another's prints and the count never
    // numbers two prints alike. Answers whether the file was written; on failure the previous file
    // stays as it was and nothing is lost in memory.
    bool save();

    juce::File file;
    size_t capacity = 50000;
    uint64_t salt = 0;             // never 0 once the store is open
    uint64_t lifetimeCount = 0;    // prints made on this machine since the file was created
    std::deque<Entry> entries;     // oldest first
    HashCounts exactSet;           // every `exact` in `entries`
    HashCounts shapeSet;           // every `shape` in `entries`
    bool unreadable = false;       // the file existed, was not empty, and could not be used

private:
    void load();
    void mergeWithFile();
    void rebuildSets();

    // The file as this store last read or wrote it, and what it has added since.
    bool synced = false;
    uint64_t syncedChecksum = 0;
    size_t syncedSize = 0;
    uint64_t syncedCount = 0;
    size_t unsyncedEntries = 0;

    JUCE_DECLARE_NON_COPYABLE (FingerprintStore)
};
} // namespace midiprinter
