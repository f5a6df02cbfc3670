#include "generation/memory/HistoryKeeper.h"

#include <string>

namespace plinkton::generation
{
HistoryKeeper::State::State (const juce::File& file, int lockTimeoutMs)
    : store (file, lockTimeoutMs, FingerprintStore::NotOpened {})
{
    store.setGiveUpFlag (&givenUp);
}

HistoryKeeper::HistoryKeeper (const juce::File& historyFile, int lockTimeoutMs, plinkton::storage::FileWorker& fileWorker)
    : state (std::make_shared<State> (historyFile, lockTimeoutMs)),
      worker (fileWorker),
      recordKey ("history record " + std::to_string (reinterpret_cast<uintptr_t> (state.get())))
{
}

HistoryKeeper::~HistoryKeeper()
{
    letGo();
}

void HistoryKeeper::letGo()
{
    {
        const std::lock_guard lock (state->mutex);
        state->givenUp = true;
    }

    state->changed.notify_all();
}

void HistoryKeeper::open (Opened onOpened)
{
    worker.submit ([s = state, onOpened = std::move (onOpened)]
    {
        if (s->givenUp || ! s->store.open())
            return;

        {
            const std::lock_guard lock (s->mutex);
            s->opened = true;
        }

        s->changed.notify_all();

        if (onOpened && ! s->givenUp)
            onOpened (s->store.getStatus());
    });
}

bool HistoryKeeper::waitUntilOpened()
{
    std::unique_lock lock (state->mutex);
    state->changed.wait (lock, [this] { return state->opened || state->givenUp.load(); });
    return state->opened && ! state->givenUp;
}

void HistoryKeeper::record (uint64_t exact, uint64_t shape, Recorded onRecorded)
{
    {
        const std::lock_guard lock (state->mutex);
        state->pending.push_back ({ exact, shape, std::move (onRecorded) });
    }

    // Every record task writes all that is pending when it runs, so one still waiting stands in
    // for this one.
    worker.submit ([s = state] { writePending (*s); }, recordKey);
}

void HistoryKeeper::writePending (State& state)
{
    std::vector<Pending> batch;

    {
        const std::lock_guard lock (state.mutex);

        if (state.givenUp)
            return;

        batch.swap (state.pending);
    }

    if (batch.empty())
        return;

    auto& store = state.store;

    for (const auto& print : batch)
    {
        store.add (print.exact, print.shape);
        ++store.lifetimeCount;
    }

    // Saving takes over what other instances have counted meanwhile, under the history's lock, so
    // the numbers are read only afterwards: the last print handed over has the new count. A failed
    // save is tried again with the next record, whose save still holds these prints.
    store.save();

    if (state.givenUp)
        return;

    const auto first = store.lifetimeCount - batch.size() + 1;
    const auto status = store.getStatus();

    for (size_t i = 0; i < batch.size(); ++i)
        if (batch[i].onRecorded)
            batch[i].onRecorded (first + i, status);
}
} // namespace plinkton::generation
