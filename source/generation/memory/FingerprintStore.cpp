#include "generation/memory/FingerprintStore.h"

#include "generation/ByteReader.h"
#include "generation/memory/HistoryJournal.h"
#include "storage/SafeFile.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace plinkton::generation
{
namespace
{
    uint64_t newSalt()
    {
        // One generator per thread: JUCE's shared one is not safe to use from several threads.
        thread_local juce::Random random;
        const auto high = static_cast<uint32_t> (random.nextInt());
        const auto low = static_cast<uint32_t> (random.nextInt());
        const uint64_t value = (static_cast<uint64_t> (high) << 32) | low;
        return value != 0 ? value : 1;
    }

    // The checksum field of an encoded history file, which follows its magic and version.
    uint64_t checksumIn (const std::vector<uint8_t>& data)
    {
        ByteReader in (data.data(), data.size());
        uint64_t value = 0;

        if (in.seek (12))
            in.read (value);

        return value;
    }

    // Whether two looks at a name found the same file with the same bytes. Its change time is left
    // out: a hard link made to it (a copy kept aside) changes that alone.
    bool isSameFileUnchanged (const plinkton::storage::FileIdentity& a, const plinkton::storage::FileIdentity& b)
    {
        return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modifiedNs == b.modifiedNs;
    }

    using plinkton::storage::FileLock;

    // The locks a load or a save holds the history under: the one beside its name, then, for a name
    // that is a link, the one beside the file it leads to, both by one deadline, and given up in the
    // reverse order. A holder of the second never waits for another lock, so holders of one history
    // through any of its names never wait for each other in a circle.
    class HistoryLocks
    {
    public:
        HistoryLocks (const FingerprintStore& store, const plinkton::storage::Deadline& until, const std::atomic<bool>* giveUp)
            : atName (store.getLockFile(), until, giveUp)
        {
            if (! atName.isLocked())
                return;

            if (const auto beside = store.getTargetLockFile(); beside != juce::File())
                atTarget.emplace (beside, until, giveUp);
        }

        // Locked when every lock is had; else why the first that is not was not.
        FileLock::State getState() const { return atTarget.has_value() ? atTarget->getState() : atName.getState(); }

    private:
        const FileLock atName;
        std::optional<FileLock> atTarget;
    };

    // A time limit in seconds as people write it: "10", "0.25".
    juce::String secondsOf (int ms)
    {
        auto text = juce::String (ms / 1000.0, 3);

        while (text.containsChar ('.') && (text.endsWithChar ('0') || text.endsWithChar ('.')))
            text = text.dropLastCharacters (1);

        return text;
    }
} // namespace

//==================================================================================================
juce::StringArray HistoryStatus::openingLines (const juce::File& history) const
{
    juce::StringArray lines;

    switch (opening)
    {
        case Opening::fresh:
        case Opening::loaded:
            break;

        case Opening::reset:
            lines.add ("PLINKTON: print history was unreadable and has been reset");

            if (keptAs != juce::File())
                lines.add ("PLINKTON: the unreadable print history (" + damage + ") is kept as " + keptAs.getFullPathName());

            break;

        case Opening::recovered:
            lines.add ("PLINKTON: print history had stray bytes after its last entry; they were cut off and its "
                       + juce::String (static_cast<juce::int64> (recoveredEntries)) + " prints kept");

            if (keptAs != juce::File())
                lines.add ("PLINKTON: the print history as found is kept as " + keptAs.getFullPathName());

            break;

        case Opening::newerVersion:
            lines.add ("PLINKTON: print history " + history.getFullPathName()
                       + " was written by a newer version of PLINKTON; it is left untouched and new prints are not remembered");
            break;
    }

    return lines;
}

juce::String HistoryStatus::savingLine (const juce::File& history) const
{
    switch (saving)
    {
        case Saving::saved: break;

        case Saving::notSavedYet:
            return "PLINKTON: print history " + history.getFullPathName() + " is not saved yet (" + problem
                   + "); new prints stay unnumbered until it is saved";

        case Saving::notSaved:
            return "PLINKTON: print history could not be saved to " + history.getFullPathName() + " (" + problem
                 + "); print numbers may repeat";

        case Saving::refused:
            // The opening line has said it already.
            if (opening == Opening::newerVersion)
                break;

            return "PLINKTON: print history " + history.getFullPathName()
                 + " was written by a newer version of PLINKTON and is not saved over; print numbers may repeat";
    }

    return {};
}

juce::String HistoryStatus::savedAgainLine (const juce::File& history)
{
    return "PLINKTON: print history " + history.getFullPathName() + " is saved again";
}

juce::String HistoryStatus::emptyJournalRemovedLine (const juce::File& journal)
{
    return "PLINKTON: the empty journal of pending prints " + journal.getFullPathName() + " held no prints and has been removed";
}

juce::String HistoryStatus::notSetAsideLine (const juce::File& history, size_t count, const juce::String& problem)
{
    return "PLINKTON: print history " + history.getFullPathName() + " is not saved, and its "
           + juce::String (static_cast<juce::int64> (count)) + " pending prints could not be set aside (" + problem + ")";
}

//==================================================================================================
void FingerprintStore::HashCounts::erase (uint64_t hash)
{
    const auto found = counts.find (hash);

    if (found == counts.end())
        return;

    if (--found->second == 0)
        counts.erase (found);
}

FingerprintStore::FingerprintStore (const juce::File& historyFile, int timeoutMs)
    : FingerprintStore (historyFile, timeoutMs, NotOpened {})
{
    open();
}

FingerprintStore::FingerprintStore (const juce::File& historyFile, int timeoutMs, NotOpened)
    : file (historyFile), lockTimeoutMs (timeoutMs)
{
}

juce::File FingerprintStore::getTargetLockFile() const
{
    // Only beside a history, or where one is to be made: a link to a file of the user's that is
    // something else is kept aside and never written through, and nothing is made beside that file.
    const auto target = plinkton::storage::resolvedTarget (file);

    if (target == file || ! historyfile::isHistoryPlace (target))
        return {};

    return target.getSiblingFile (target.getFileName() + ".lock");
}

bool FingerprintStore::open() { return open (plinkton::storage::Deadline::in (lockTimeoutMs), nullptr); }

bool FingerprintStore::open (const plinkton::storage::Deadline& until, const std::atomic<bool>* giveUp)
{
    // The folder first, so that the lock file has a place from the very first start (when other
    // instances may be making it at the same moment).
    plinkton::storage::createFolder (file.getParentDirectory());
    bool opened = false;

    {
        const HistoryLocks lock (*this, until, giveUp);
        opened = load (lock.getState());
    }

    // Only this process's memory: no need to keep the other instances waiting for it.
    refreshSets();
    return opened;
}

bool FingerprintStore::load (plinkton::storage::FileLock::State lock)
{
    if (lock == plinkton::storage::FileLock::State::givenUp)
        return false;

    // Without the lock the file is only read: another instance may be about to replace it.
    const bool locked = lock == plinkton::storage::FileLock::State::locked;
    using Kind = historyfile::Found::Kind;
    auto& found = scratch.found;
    historyfile::inspect (file, capacity, found, scratch.bytes);
    bool mustSave = false;

    switch (found.kind)
    {
        case Kind::absent:
        case Kind::empty:
        case Kind::folder: // the first save reports it
            break;

        case Kind::valid:
            take (found);
            status.opening = HistoryStatus::Opening::loaded;
            break;

        // Saved at once, without the stray bytes or in place of the damage: the save keeps the file
        // as found aside first, once, and the status names that copy.
        case Kind::recovered:
            take (found);
            status.opening = HistoryStatus::Opening::recovered;
            status.recoveredEntries = found.entries.size();
            mustSave = true;
            break;

        case Kind::damaged:
            unreadable = true;
            status.opening = HistoryStatus::Opening::reset;
            status.damage = found.why;
            mustSave = true;
            break;

        case Kind::newerVersion:
            status.opening = HistoryStatus::Opening::newerVersion;
            break;
    }

    if (salt == 0)
    {
        salt = newSalt();
        mustSave = true;
    }

    if (! mustSave)
        return true;

    if (locked)
    {
        saveHoldingLock();
        status.keptAs = keptAside.file;
    }
    else
    {
        lockNotHad (lock);
    }

    return true;
}

void FingerprintStore::take (const historyfile::Found& found)
{
    salt = found.salt;
    lifetimeCount = found.lifetimeCount;
    entries.assign (found.entries.begin(), found.entries.end());

    while (entries.size() > capacity)
        entries.pop_front();

    setsStale = true;

    synced = true;
    syncedChecksum = found.checksum;
    syncedSize = found.fileSize;
    syncedCount = lifetimeCount;
    unsyncedEntries = 0;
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

void FingerprintStore::mergeWith (const historyfile::Found& found)
{
    // Still the file this store last read or wrote: it already holds everything in it.
    if (synced && found.checksum == syncedChecksum && found.fileSize == syncedSize)
        return;

    const uint64_t counted = lifetimeCount >= syncedCount ? lifetimeCount - syncedCount : 0;
    const size_t pending = std::min (unsyncedEntries, entries.size());

    std::deque<Entry> merged (found.entries.begin(), found.entries.end());
    merged.insert (merged.end(), entries.end() - static_cast<std::ptrdiff_t> (pending), entries.end());

    while (merged.size() > capacity)
        merged.pop_front();

    entries = std::move (merged);
    setsStale = true;

    if (found.salt != 0)
        salt = found.salt;

    lifetimeCount = found.lifetimeCount + counted;

    synced = true;
    syncedChecksum = found.checksum;
    syncedSize = found.fileSize;
    syncedCount = found.lifetimeCount;
    unsyncedEntries = std::min (pending, entries.size());
}

bool FingerprintStore::save() { return save ({}, plinkton::storage::Deadline::in (lockTimeoutMs)).written; }

FingerprintStore::SaveOutcome FingerprintStore::save (const std::vector<Entry>& newPrints,
                                                      const plinkton::storage::Deadline& until, const std::atomic<bool>* giveUp)
{
    plinkton::storage::createFolder (file.getParentDirectory());
    status.emptyJournalsRemoved.clear();
    SaveOutcome outcome;

    {
        using LockState = plinkton::storage::FileLock::State;
        const HistoryLocks lock (*this, until, giveUp);

        switch (lock.getState())
        {
            case LockState::givenUp: break;

            case LockState::timedOut:
            case LockState::unavailable: lockNotHad (lock.getState()); break;

            case LockState::locked:
                outcome.counted = true;
                outcome.written = saveHoldingLock (newPrints, Journals::take);
                break;
        }
    }

    refreshSets();
    return outcome;
}

void FingerprintStore::addCounted (const std::vector<Entry>& prints)
{
    for (const auto& print : prints)
    {
        add (print.exact, print.shape);
        ++lifetimeCount;
    }
}

void FingerprintStore::takeJournals (std::vector<JournalRead>& read, std::optional<BeforeJournals>& before)
{
    auto& found = scratch.found;

    for (const auto& journal : historyjournal::find (file))
    {
        // Never through a link: whatever one leads to is not a journal of this history.
        historyfile::inspect (journal, historyfile::maxEntries, found, scratch.bytes, plinkton::storage::Links::noFollow);
        juce::String problem;

        switch (found.kind)
        {
            case historyfile::Found::Kind::valid:
            case historyfile::Found::Kind::recovered:
                // A print the history holds already has been counted: it was taken over by a save
                // that ended before it could remove the journal. Every print has an exact
                // fingerprint of its own, so this never drops another print. The sets follow the
                // merged file first; `add` keeps them in step from there.
                refreshSets();

                for (const auto& entry : found.entries)
                {
                    if (exactSet.contains (entry.exact))
                        continue;

                    if (! before.has_value())
                        before.emplace (BeforeJournals { entries, lifetimeCount, unsyncedEntries });

                    add (entry.exact, entry.shape);
                    ++lifetimeCount;
                }

                read.push_back ({ journal, found.identity, false });
                break;

            case historyfile::Found::Kind::empty:
                // Holds nothing: a leftover of the product's own, removed with the journals taken over.
                read.push_back ({ journal, found.identity, true });
                break;

            case historyfile::Found::Kind::damaged:
                // Moved aside to a name that is no journal's; one that cannot be is looked at again
                // by the next save, and keeps none from going through.
                historyfile::keepAside (found, historyfile::Keep::move, problem);
                break;

            // A link at a journal's name is absent here: never followed, left as it is.
            case historyfile::Found::Kind::absent:
            case historyfile::Found::Kind::folder:
            case historyfile::Found::Kind::newerVersion: break;
        }
    }
}

void FingerprintStore::lockNotHad (plinkton::storage::FileLock::State lock)
{
    if (lock == plinkton::storage::FileLock::State::unavailable)
        setSaving (HistoryStatus::Saving::notSavedYet, "its lock file cannot be opened", true);
    else
        setSaving (HistoryStatus::Saving::notSavedYet,
                   "another process has held its lock longer than " + secondsOf (lockTimeoutMs) + " s");
}

void FingerprintStore::refreshSets()
{
    if (setsStale)
        rebuildSets();

    setsStale = false;
}

void FingerprintStore::setSaving (HistoryStatus::Saving saving, const juce::String& problem, bool lockFileUnusable)
{
    status.saving = saving;
    status.problem = problem;
    status.lockFileUnusable = lockFileUnusable;
}

bool FingerprintStore::notSaved (const juce::String& problem)
{
    setSaving (HistoryStatus::Saving::notSaved, problem);
    return false;
}

bool FingerprintStore::mergeFile()
{
    using Kind = historyfile::Found::Kind;
    auto& found = scratch.found;
    historyfile::inspect (file, capacity, found, scratch.bytes);

    switch (found.kind)
    {
        case Kind::newerVersion: setSaving (HistoryStatus::Saving::refused); return false;

        case Kind::folder:
            return notSaved ("a folder is in the way");

        case Kind::recovered:
        case Kind::damaged:
            // Whatever is there is kept before anything is written over it; when it cannot be kept,
            // nothing is written.
            if (! keepAsFound (found))
                return false;

            if (found.kind == Kind::recovered)
                mergeWith (found);

            break;

        case Kind::valid: mergeWith (found); break;

        case Kind::absent:
        case Kind::empty: break;
    }

    return true;
}

bool FingerprintStore::keepAsFound (const historyfile::Found& found)
{
    // Met again by a save after one whose write failed: the copy kept then is the file as found.
    const bool keptAlready = found.readWhole && keptAside.file != juce::File()
                             && isSameFileUnchanged (keptAside.found, found.identity) && keptAside.file.exists();

    if (keptAlready)
        return true;

    juce::String problem;
    const auto kept = historyfile::keepAside (found, historyfile::Keep::copy, problem);

    if (kept == juce::File())
        return notSaved ("the unusable file there could not be kept aside: " + problem);

    keptAside = { kept, found.identity };
    return true;
}

bool FingerprintStore::saveHoldingLock (const std::vector<Entry>& newPrints, Journals journals)
{
    // The file first, so that the journals are taken over knowing what it holds; the new prints
    // last, after everything the file and the journals hold, so that the last of them has the new
    // lifetime count. A save that writes nothing still counts its new prints, as before.
    if (! mergeFile())
    {
        addCounted (newPrints);
        return false;
    }

    std::vector<JournalRead> journalsRead;
    std::optional<BeforeJournals> beforeJournals;

    if (journals == Journals::take)
        takeJournals (journalsRead, beforeJournals);

    addCounted (newPrints);

    auto& data = scratch.bytes;
    historyfile::encode (salt, lifetimeCount, entries, data);
    const auto outcome = plinkton::storage::writeFile (file, data.data(), data.size());

    if (! outcome.ok())
    {
        // What the journals held is forgotten and they stay on disk, for the next save that goes
        // through, in this process or another: never counted twice, never lost.
        if (beforeJournals.has_value())
        {
            entries = std::move (beforeJournals->entries);
            lifetimeCount = beforeJournals->lifetimeCount;
            unsyncedEntries = beforeJournals->unsyncedEntries;
            setsStale = true;
            addCounted (newPrints);
        }

        return notSaved (outcome.problem);
    }

    synced = true;
    syncedChecksum = checksumIn (data);
    syncedSize = data.size();
    syncedCount = lifetimeCount;
    unsyncedEntries = 0;

    setSaving (HistoryStatus::Saving::saved);

    // Their prints are in the file now. Each goes only while it is still the very file that was
    // read: one put under the same name since is left for the next save to read.
    for (const auto& journal : journalsRead)
        if (plinkton::storage::removeIfUnchanged (journal.file, journal.identity) && journal.empty)
            status.emptyJournalsRemoved.add (journal.file);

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
} // namespace plinkton::generation
