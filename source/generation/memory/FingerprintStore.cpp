#include "generation/memory/FingerprintStore.h"

#include "generation/Similarity.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace midiprinter
{
namespace
{
    constexpr char magic[8] = { 'X', 'K', 'Z', 'H', 'I', 'S', 'T', 0 };
    constexpr int32_t version = 1;
    constexpr size_t checksumOffset = 12;
    constexpr size_t checkedOffset = 20;   // the checksum covers everything from here on
    constexpr size_t headerSize = 40;
    constexpr size_t entrySize = 16;

    uint64_t readLE (const uint8_t* bytes, int numBytes) noexcept
    {
        uint64_t value = 0;

        for (int i = numBytes; --i >= 0;)
            value = (value << 8) | bytes[i];

        return value;
    }

    void writeLE (uint8_t* bytes, uint64_t value, int numBytes) noexcept
    {
        for (int i = 0; i < numBytes; ++i)
            bytes[i] = static_cast<uint8_t> (value >> (8 * i));
    }

    uint64_t checksumOf (const uint8_t* bytes, size_t size) noexcept
    {
        uint64_t h = similarity::fnvBasis;

        for (size_t i = checkedOffset; i < size; ++i)
            h = similarity::fnvStep (h, bytes[i]);

        return h;
    }

    // A history file as read from disk. `entryBytes` points into the caller's buffer.
    struct HistoryFile
    {
        enum class Status
        {
            absent,     // no file, a folder, or an empty file
            unusable,   // there was something, but it cannot be used
            valid
        };

        Status status = Status::absent;
        uint64_t checksum = 0;
        uint64_t salt = 0;
        uint64_t lifetimeCount = 0;
        size_t count = 0;
        const uint8_t* entryBytes = nullptr;

        FingerprintStore::Entry entry (size_t index) const noexcept
        {
            const auto* bytes = entryBytes + index * entrySize;
            return { readLE (bytes, 8), readLE (bytes + 8, 8) };
        }
    };

    HistoryFile readHistoryFile (const juce::File& file, size_t capacity, juce::MemoryBlock& data)
    {
        HistoryFile result;

        if (! file.existsAsFile())
            return result;

        if (! file.loadFileAsData (data) || data.getSize() < headerSize)
        {
            result.status = file.getSize() > 0 ? HistoryFile::Status::unusable : HistoryFile::Status::absent;
            return result;
        }

        result.status = HistoryFile::Status::unusable;
        const auto* bytes = static_cast<const uint8_t*> (data.getData());
        const size_t size = data.getSize();

        if (std::memcmp (bytes, magic, sizeof (magic)) != 0
            || static_cast<int32_t> (readLE (bytes + 8, 4)) != version)
            return result;

        result.checksum = readLE (bytes + checksumOffset, 8);

        if (checksumOf (bytes, size) != result.checksum)
            return result;

        const auto count = static_cast<int32_t> (readLE (bytes + 36, 4));

        // A count the file has no room for is as unusable as one out of range: nothing past the
        // data may be read.
        if (count < 0 || static_cast<size_t> (count) > capacity
            || (size - headerSize) / entrySize < static_cast<size_t> (count))
            return result;

        result.status = HistoryFile::Status::valid;
        result.salt = readLE (bytes + 20, 8);
        result.lifetimeCount = readLE (bytes + 28, 8);
        result.count = static_cast<size_t> (count);
        result.entryBytes = bytes + headerSize;
        return result;
    }

    // Writes the bytes to a hidden temporary file beside the target and renames that over the target
    // only when every byte reached the disk, so the target is always either the old file or the new
    // one. The temporary file goes in every case.
    bool replaceFileWith (const juce::File& target, const juce::MemoryBlock& data)
    {
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk() || ! out.write (data.getData(), data.getSize()))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        // A plain rename: it replaces the target in one step and never falls back to copying.
        std::error_code error;
        std::filesystem::rename (temporary.getFile().getFullPathName().toStdString(),
                                 target.getFullPathName().toStdString(), error);
        return ! error;
    }

    uint64_t newSalt()
    {
        // One generator per thread: JUCE's shared one is not safe to use from several threads.
        thread_local juce::Random random;
        const auto high = static_cast<uint32_t> (random.nextInt());
        const auto low = static_cast<uint32_t> (random.nextInt());
        const uint64_t value = (static_cast<uint64_t> (high) << 32) | low;
        return value != 0 ? value : 1;
    }
} // namespace

void FingerprintStore::HashCounts::erase (uint64_t hash)
{
    const auto found = counts.find (hash);

    if (found == counts.end())
        return;

    if (--found->second == 0)
        counts.erase (found);
}

FingerprintStore::FingerprintStore (const juce::File& historyFile)
    : file (historyFile)
{
    load();

    if (salt == 0)
    {
        salt = newSalt();
        save();
    }
}

void FingerprintStore::load()
{
    juce::MemoryBlock data;
    const auto history = readHistoryFile (file, capacity, data);

    if (history.status != HistoryFile::Status::valid)
    {
        unreadable = history.status == HistoryFile::Status::unusable;
        return;
    }

    salt = history.salt;
    lifetimeCount = history.lifetimeCount;

    for (size_t i = 0; i < history.count; ++i)
        entries.push_back (history.entry (i));

    rebuildSets();

    synced = true;
    syncedChecksum = history.checksum;
    syncedSize = data.getSize();
    syncedCount = lifetimeCount;
}

bool FingerprintStore::contains (uint64_t exact, uint64_t shape) const
{
    return exactSet.contains (exact) || shapeSet.contains (shape);
}

void FingerprintStore::add (uint64_t exact, uint64_t shape)
{
    entries.push_back ({ exact, shape });
    exactSet.insert (exact);
    shapeSet.insert (shape);
    ++unsyncedEntries;

    while (entries.size() > capacity)
    {
        exactSet.erase (entries.front().exact);
        shapeSet.erase (entries.front().shape);
        entries.pop_front();
    }

    unsyncedEntries = std::min (unsyncedEntries, entries.size());
}

void FingerprintStore::mergeWithFile()
{
    juce::MemoryBlock data;
    const auto history = readHistoryFile (file, capacity, data);

    // Nothing usable to keep: this store's own state replaces whatever is there.
    if (history.status != HistoryFile::Status::valid)
        return;

    // Still the file this store last read or wrote: it already holds everything in it.
    if (synced && history.checksum == syncedChecksum && data.getSize() == syncedSize)
        return;

    const uint64_t counted = lifetimeCount >= syncedCount ? lifetimeCount - syncedCount : 0;
    const size_t pending = std::min (unsyncedEntries, entries.size());

    std::deque<Entry> merged;

    for (size_t i = 0; i < history.count; ++i)
        merged.push_back (history.entry (i));

    merged.insert (merged.end(), entries.end() - static_cast<std::ptrdiff_t> (pending), entries.end());

    while (merged.size() > capacity)
        merged.pop_front();

    entries = std::move (merged);
    rebuildSets();

    if (history.salt != 0)
        salt = history.salt;

    lifetimeCount = history.lifetimeCount + counted;

    synced = true;
    syncedChecksum = history.checksum;
    syncedSize = data.getSize();
    syncedCount = history.lifetimeCount;
    unsyncedEntries = std::min (pending, entries.size());
}

bool FingerprintStore::save()
{
    mergeWithFile();

    juce::MemoryBlock data (headerSize + entrySize * entries.size());
    auto* bytes = static_cast<uint8_t*> (data.getData());

    std::memcpy (bytes, magic, sizeof (magic));
    writeLE (bytes + 8, static_cast<uint32_t> (version), 4);
    writeLE (bytes + 20, salt, 8);
    writeLE (bytes + 28, lifetimeCount, 8);
    writeLE (bytes + 36, static_cast<uint32_t> (entries.size()), 4);

    auto* entryBytes = bytes + headerSize;

    for (const auto& entry : entries)
    {
        writeLE (entryBytes, entry.exact, 8);
        writeLE (entryBytes + 8, entry.shape, 8);
        entryBytes += entrySize;
    }

    const auto checksum = checksumOf (bytes, data.getSize());
    writeLE (bytes + checksumOffset, checksum, 8);

    file.getParentDirectory().createDirectory();

    if (! replaceFileWith (file, data))
        return false;

    synced = true;
    syncedChecksum = checksum;
    syncedSize = data.getSize();
    syncedCount = lifetimeCount;
    unsyncedEntries = 0;
    return true;
}

void FingerprintStore::rebuildSets()
{
    exactSet.clear();
    shapeSet.clear();
    exactSet.reserve (entries.size());
    shapeSet.reserve (entries.size());

    for (const auto& entry : entries)
    {
        exactSet.insert (entry.exact);
        shapeSet.insert (entry.shape);
    }
}
} // namespace midiprinter
