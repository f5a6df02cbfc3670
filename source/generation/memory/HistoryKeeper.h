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
// does waits for the history's lock (another process may hold it for seconds) or for the disk.
//
// `open` hands the load to the worker. `record` hands over a new print's fingerprints: the worker
// takes the lock, merges what other instances added, appends every print handed over meanwhile,
// counts and numbers them in the order they came and writes the file once (records coalesce), then
// tells each print its number. The lock's guarantees are the store's: no print lost, no number
// twice across processes, at most the store's time limit of waiting before it goes on without.
//
// Threads: `open`, `record` and the destructor from any thread, typically the message thread and
// the generation job; their callbacks run on the worker, and must only post onwards (they never
// run once the keeper is gone). `waitUntilOpened` blocks its caller until the worker has opened the
// store: for the generation job, never for the message thread. `store` may be read by a thread that
// has seen it opened (through waitUntilOpened, or a callback's message) while no record of this
// keeper is on its way: the generation job before it hands its print over, the message thread
// between generations. The destructor never waits: it raises the give-up flag, which ends a wait
// for the lock at once, and a record not yet written is dropped without its callback.
class HistoryKeeper
{
public:
    using Opened = std::function<void (const HistoryStatus&)>;
    using Recorded = std::function<void (uint64_t printNumber, const HistoryStatus&)>;

    HistoryKeeper (const juce::File& historyFile, int lockTimeoutMs,
                   plinkton::storage::FileWorker& worker = plinkton::storage::FileWorker::shared());
    ~HistoryKeeper();

    HistoryKeeper (const HistoryKeeper&) = delete;
    HistoryKeeper& operator= (const HistoryKeeper&) = delete;

    // Loads the store on the worker (see FingerprintStore), then calls `onOpened` there with its
    // status. Once per keeper.
    void open (Opened onOpened);

    // Blocks until the store is open; false when the keeper was let go first.
    bool waitUntilOpened();

    // Hands a print's hashes to the worker, which counts, numbers and saves it (see above) and then
    // calls `onRecorded` there with the print's number and the status after the save.
    void record (uint64_t exact, uint64_t shape, Recorded onRecorded);

    // Ends every wait for the lock and drops what is not yet written (also done by the destructor).
    void letGo();

    const FingerprintStore& store() const noexcept { return state->store; }
    const juce::File& getFile() const noexcept { return state->store.file; }

private:
    struct Pending
    {
        uint64_t exact = 0;
        uint64_t shape = 0;
        Recorded onRecorded;
    };

    // Shared with the tasks on the worker, which may outlive the keeper.
    struct State
    {
        State (const juce::File& file, int lockTimeoutMs);

        FingerprintStore store;
        std::atomic<bool> givenUp { false };
        std::mutex mutex;
        std::condition_variable changed;
        bool opened = false;
        std::vector<Pending> pending;
    };

    static void writePending (State& state);

    std::shared_ptr<State> state;
    plinkton::storage::FileWorker& worker;
    std::string recordKey;
};
} // namespace plinkton::generation
