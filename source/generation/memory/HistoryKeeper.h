#pragma once

#include "generation/memory/FingerprintStore.h"
#include "storage/FileWorker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plinkton::generation
{
// Keeps one instance's fingerprint store on the file worker, so that nothing the message thread
// does waits for the history's lock (another process may hold it for seconds, or stall with it for
// ever) or for the disk.
//
// `open` hands the load to the worker. `record` hands over a new print's fingerprints: the worker
// waits for the lock (at most the time limit), merges what other instances added, appends every
// print handed over meanwhile, counts and numbers them in the order they came and writes the file
// once (records coalesce), then tells each print its number. The history is never written without
// its lock: when the lock is not to be had, the prints stay *pending* here, uncounted, and are told
// so (number 0), so that they can be played and shown all the same. Pending prints are tried again,
// oldest first and before any newer one, with every record, with `retry` (a brief try of the lock,
// which the owner asks for on a timer) and when the keeper goes; when they are saved, each is told
// its number. No print is lost and no number given twice, however long another process holds the
// lock.
//
// Threads: `open`, `record`, `retry`, `hasPending`, `letGo` and the destructor from any thread,
// typically the message thread and the generation job; the callbacks run on the worker, and must
// only post onwards (they never run once the keeper is let go). `waitUntilReadable` blocks its
// caller until the worker has opened the store and no retry is on its way: for the generation job,
// never for the message thread. `store` may be read by a thread that has seen it readable (through
// waitUntilReadable, or a callback's message) while no record or retry of this keeper is on its
// way: the generation job before it hands its print over (its owner asks for no retry while a job
// runs), the message thread between generations.
//
// Shut-down: `letGo` (and the destructor, first) raises the give-up flag, which ends a wait for the
// lock at once, and drops the prints not yet tried, without their callbacks: their generation has
// not reached the user. The destructor then hands the pending prints a last attempt to the worker
// and returns at once: it waits for the lock as long as the limit allows (less while the worker
// ends, see FileWorker), and when the lock is still not to be had it writes them into a journal
// beside the history (HistoryJournal.h), which the next save of any instance takes over; either way
// their numbers are told to nobody. Prints that the history refused because its count cannot grow
// (HistoryStatus::countFull) could never be counted: they go, and no journal keeps them. A save
// that removes an empty journal says so on standard error (HistoryStatus::emptyJournalRemovedLine),
// once. The destructor must come after every reader of `store` has finished (the generation job).
class HistoryKeeper
{
public:
    using Opened = std::function<void (const HistoryStatus&)>;

    // Once with the print's number; or, when it was not to be saved at once, first with 0 (it is
    // pending) and once more with its number when a later attempt has saved it.
    using Recorded = std::function<void (uint64_t printNumber, const HistoryStatus&)>;

    // How long a retry waits for the lock, at most.
    static constexpr int retryLockWaitMs = 50;

    HistoryKeeper (const juce::File& historyFile, int lockTimeoutMs,
                   plinkton::storage::FileWorker& worker = plinkton::storage::FileWorker::shared());
    ~HistoryKeeper();

    HistoryKeeper (const HistoryKeeper&) = delete;
    HistoryKeeper& operator= (const HistoryKeeper&) = delete;

    // Loads the store on the worker (see FingerprintStore), then calls `onOpened` there with its
    // status. Once per keeper.
    void open (Opened onOpened);

    // Blocks until the store is open and no retry is on its way; false when the keeper was let go
    // first.
    bool waitUntilReadable();

    // Hands a print's hashes to the worker, which counts, numbers and saves it, or keeps it pending
    // (see above), and calls `onRecorded` there.
    void record (uint64_t exact, uint64_t shape, Recorded onRecorded);

    // Tries the pending prints again on the worker, waiting for the lock briefly. Nothing when none
    // is pending or a retry is on its way already.
    void retry();

    // Whether prints told 0 are still waiting for their numbers.
    bool hasPending() const;

    // Ends every wait for the lock and drops the prints not yet tried (also done by the destructor).
    void letGo();

    const FingerprintStore& store() const noexcept { return state->store; }
    const juce::File& getFile() const noexcept { return state->store.file; }

private:
    struct Print
    {
        uint64_t exact = 0;
        uint64_t shape = 0;
        Recorded onRecorded;
    };

    enum class Attempt
    {
        record,
        retry,
        last
    };

    // Shared with the tasks on the worker, which may outlive the keeper.
    struct State
    {
        State (const juce::File& file, int lockTimeoutMs);

        FingerprintStore store;
        std::atomic<bool> givenUp { false };
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool opened = false;
        bool retrying = false;         // a retry is on its way
        std::vector<Print> handedOver; // not tried yet, in the order they came
        std::vector<Print> pending;    // told 0, oldest first
    };

    static void save (State& state, plinkton::storage::FileWorker& worker, Attempt attempt);

    std::shared_ptr<State> state;
    plinkton::storage::FileWorker& worker;
    std::string recordKey;
};
} // namespace plinkton::generation
