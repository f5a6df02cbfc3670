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

    // The locks of the history named `file` for an operation starting now: its folder made (so that
    // the lock file has a place from the very first start, when other instances may be making it at
    // the same moment), then its name and the folder it lies in followed once, then the locks taken.
    HistoryLocks lockHistory (const juce::File& file, const plinkton::storage::Deadline& until, const std::atomic<bool>* giveUp)
    {
        plinkton::storage::createFolder (file.getParentDirectory());
        return { file, until, giveUp };
    }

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
            if (countFull)
                return "PLINKTON: print history " + history.getFullPathName() + " is full (" + problem
                       + "); new prints are not saved and get no number";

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
    const auto target = HistoryLocks::targetOf (file);
    return target != file ? HistoryLocks::lockFileOf (target) : juce::File();
}

bool FingerprintStore::open() { return open (plinkton::storage::Deadline::in (lockTimeoutMs), nullptr); }

bool FingerprintStore::open (const plinkton::storage::Deadline& until, const std::atomic<bool>* giveUp)
{
    bool opened = false;

    {
        auto lock = lockHistory (file, until, giveUp);
        opened = load (lock);
    }

    // Only this process's memory: no need to keep the other instances waiting for it.
    refreshSets();
    return opened;
}

bool FingerprintStore::load (HistoryLocks& lock)
{
    if (lock.getState() == HistoryLocks::State::givenUp)
        return false;

    // Without the lock the file is only read: another instance may be about to replace it.
    using Kind = historyfile::Found::Kind;
    auto& found = scratch.found;
    historyfile::inspect (lock.getName(), lock.getTarget(), capacity, found, scratch.bytes);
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

    if (mustSave)
    {
        saveUnder (lock, {}, Journals::leave);
        status.keptAs = keptAside;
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
    status.emptyJournalsRemoved.clear();
    SaveOutcome outcome;

    {
        auto lock = lockHistory (file, until, giveUp);
        outcome = saveUnder (lock, newPrints, Journals::take);
    }

    refreshSets();
    return outcome;
}

FingerprintStore::SaveOutcome FingerprintStore::saveUnder (HistoryLocks& lock, const std::vector<Entry>& newPrints,
                                                           Journals journals)
{
    for (;;)
    {
        switch (lock.getState())
        {
            case HistoryLocks::State::givenUp: return {};

            case HistoryLocks::State::timedOut:
            case HistoryLocks::State::unavailable: lockNotHad (lock.getState()); return {};

            case HistoryLocks::State::locked: break;
        }

        const auto saved = saveHoldingLock (lock, newPrints, journals);

        if (saved != Saved::lockLost)
            return { saved != Saved::notCounted, saved == Saved::written };

        lock.takeAgain();
    }
}

void FingerprintStore::addCounted (const std::vector<Entry>& prints)
{
    for (const auto& print : prints)
    {
        add (print.exact, print.shape);
        ++lifetimeCount;
    }
}

void FingerprintStore::takeJournals (const juce::File& name, std::vector<JournalRead>& read,
                                     std::optional<BeforeJournals>& before)
{
    auto& found = scratch.found;

    for (const auto& journal : historyjournal::find (name))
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
                historyfile::keepAside (found, scratch.bytes, historyfile::Keep::move, problem);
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
    status.countFull = false;
}

bool FingerprintStore::notSaved (const juce::String& problem)
{
    setSaving (HistoryStatus::Saving::notSaved, problem);
    return false;
}

bool FingerprintStore::mergeFile (const HistoryLocks& lock)
{
    using Kind = historyfile::Found::Kind;
    auto& found = scratch.found;
    historyfile::inspect (lock.getName(), lock.getTarget(), capacity, found, scratch.bytes);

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
    // A file met again after a save whose write failed is not kept again: keepAside answers the
    // copy that is there.
    juce::String problem;
    const auto kept = historyfile::keepAside (found, scratch.bytes, historyfile::Keep::copy, problem);

    if (kept == juce::File())
        return notSaved ("the unusable file there could not be kept aside: " + problem);

    keptAside = kept;
    return true;
}

bool FingerprintStore::forgetJournals (std::optional<BeforeJournals>& before)
{
    if (! before.has_value())
        return false;

    entries = std::move (before->entries);
    lifetimeCount = before->lifetimeCount;
    unsyncedEntries = before->unsyncedEntries;
    setsStale = true;
    before.reset();
    return true;
}

void FingerprintStore::forgetNewest (size_t count)
{
    const auto dropped = std::min (count, entries.size());
    entries.erase (entries.end() - static_cast<std::ptrdiff_t> (dropped), entries.end());
    lifetimeCount -= std::min<uint64_t> (count, lifetimeCount);
    unsyncedEntries -= std::min (dropped, unsyncedEntries);
    setsStale = true;

    // The oldest entries that the newest pushed out are in the file still: the next merge takes
    // the file whole again.
    synced = false;
}

FingerprintStore::Saved FingerprintStore::countCannotGrow()
{
    setSaving (HistoryStatus::Saving::notSaved, "its print count cannot grow");
    status.countFull = true;
    return Saved::notCounted;
}

FingerprintStore::Saved FingerprintStore::saveHoldingLock (const HistoryLocks& lock, const std::vector<Entry>& newPrints,
                                                           Journals journals)
{
    // The file first, so that the journals are taken over knowing what it holds; the new prints
    // last, after everything the file and the journals hold, so that the last of them has the new
    // lifetime count. A save that writes nothing still counts its new prints, as before.
    if (! mergeFile (lock))
    {
        addCounted (newPrints);
        return Saved::notWritten;
    }

    std::vector<JournalRead> journalsRead;
    std::optional<BeforeJournals> beforeJournals;

    if (journals == Journals::take)
        takeJournals (lock.getName(), journalsRead, beforeJournals);

    // A count past the highest a history holds would make the file unreadable, and the prints after
    // would take numbers given before: nothing is counted, and the file stays as it is.
    if (newPrints.size() > historyfile::largestCount - std::min (lifetimeCount, historyfile::largestCount))
    {
        forgetJournals (beforeJournals);
        return countCannotGrow();
    }

    addCounted (newPrints);

    auto& data = scratch.bytes;
    historyfile::encode (salt, lifetimeCount, entries, data);

    // Where no folder could be locked, a lock file removed or replaced meanwhile has let another
    // saver in: what this save merged and counted is forgotten, and it is done again under locks
    // that hold. Asked last, once the new file is on the disk and just before it takes the
    // history's name, so that the time another saver could slip in is only that of the rename.
    bool lockLost = false;
    const auto outcome = plinkton::storage::writeFile (lock.getTarget(), data.data(), data.size(),
                                                       plinkton::storage::Existing::replace, plinkton::storage::Sync::now,
                                                       [&lock, &lockLost]
                                                       {
                                                           lockLost = ! lock.stillHeld();
                                                           return ! lockLost;
                                                       });

    if (lockLost)
    {
        if (! forgetJournals (beforeJournals))
            forgetNewest (newPrints.size());

        return Saved::lockLost;
    }

    if (! outcome.ok())
    {
        // What the journals held is forgotten and they stay on disk, for the next save that goes
        // through, in this process or another: never counted twice, never lost.
        if (forgetJournals (beforeJournals))
            addCounted (newPrints);

        notSaved (outcome.problem);
        return Saved::notWritten;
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

    return Saved::written;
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
