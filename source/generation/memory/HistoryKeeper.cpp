#include "generation/memory/HistoryKeeper.h"

#include "generation/memory/HistoryJournal.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace plinkton::generation
{
namespace
{
    void sayOnStandardError (const juce::String& line) { std::fputs ((line + "\n").toRawUTF8(), stderr); }
} // namespace

HistoryKeeper::State::State (const juce::File& file, int lockTimeoutMs)
    : store (file, lockTimeoutMs, FingerprintStore::NotOpened {})
{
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

    // After a record still on its way, which may leave prints pending.
    worker.submit ([s = state, w = &worker] { save (*s, *w, Attempt::last); });
}

void HistoryKeeper::letGo()
{
    {
        const std::lock_guard lock (state->mutex);
        state->givenUp = true;
        state->handedOver.clear();
    }

    state->changed.notify_all();
}

void HistoryKeeper::open (Opened onOpened)
{
    auto load = [s = state, w = &worker, onOpened = std::move (onOpened)]
    {
        if (s->givenUp || ! s->store.open (w->lockDeadline (s->store.getLockTimeoutMs()), &s->givenUp))
            return;

        {
            const std::lock_guard lock (s->mutex);
            s->opened = true;
        }

        s->changed.notify_all();

        if (onOpened && ! s->givenUp)
            onOpened (s->store.getStatus());
    };

    worker.submit (std::move (load));
}

bool HistoryKeeper::waitUntilReadable()
{
    std::unique_lock lock (state->mutex);
    state->changed.wait (lock, [this] { return (state->opened && ! state->retrying) || state->givenUp.load(); });
    return state->opened && ! state->givenUp;
}

void HistoryKeeper::record (uint64_t exact, uint64_t shape, Recorded onRecorded)
{
    {
        const std::lock_guard lock (state->mutex);

        if (state->givenUp)
            return;

        state->handedOver.push_back ({ exact, shape, std::move (onRecorded) });
    }

    // Every record task tries all that is pending and handed over when it runs, so one still
    // waiting stands in for this one.
    worker.submit ([s = state, w = &worker] { save (*s, *w, Attempt::record); }, recordKey);
}

void HistoryKeeper::retry()
{
    {
        const std::lock_guard lock (state->mutex);

        if (state->givenUp || state->retrying || state->pending.empty())
            return;

        state->retrying = true;
    }

    auto retryOnce = [s = state, w = &worker]
    {
        save (*s, *w, Attempt::retry);

        {
            const std::lock_guard lock (s->mutex);
            s->retrying = false;
        }

        s->changed.notify_all();
    };

    worker.submit (std::move (retryOnce));
}

bool HistoryKeeper::hasPending() const
{
    const std::lock_guard lock (state->mutex);
    return ! state->pending.empty();
}

void HistoryKeeper::save (State& state, plinkton::storage::FileWorker& worker, Attempt attempt)
{
    // Only tasks on the worker change `pending`, so this one reads it without the lock.
    std::vector<Print> fresh;

    if (attempt == Attempt::record)
    {
        const std::lock_guard lock (state.mutex);
        fresh.swap (state.handedOver);
    }

    if (state.givenUp && attempt != Attempt::last)
        return;

    std::vector<FingerprintStore::Entry> prints;

    for (const auto* list : { &state.pending, &fresh })
        for (const auto& print : *list)
            prints.push_back ({ print.exact, print.shape });

    if (prints.empty())
        return;

    // A retry only looks whether the lock is free by now; the last attempt is not given up.
    auto& store = state.store;
    const int limit = attempt == Attempt::retry ? std::min (store.getLockTimeoutMs(), retryLockWaitMs) : store.getLockTimeoutMs();
    const auto outcome = store.save (prints, worker.lockDeadline (limit), attempt == Attempt::last ? nullptr : &state.givenUp);
    const auto status = store.getStatus();

    for (const auto& journal : status.emptyJournalsRemoved)
        sayOnStandardError (HistoryStatus::emptyJournalRemovedLine (journal));

    if (outcome.counted)
    {
        // Counted last, in the order they came: the newest has the new count.
        std::vector<Print> numbered;

        {
            const std::lock_guard lock (state.mutex);
            numbered.swap (state.pending);
        }

        numbered.insert (numbered.end(), std::make_move_iterator (fresh.begin()), std::make_move_iterator (fresh.end()));
        const auto first = store.lifetimeCount - numbered.size() + 1;

        if (! state.givenUp)
            for (size_t i = 0; i < numbered.size(); ++i)
                if (numbered[i].onRecorded)
                    numbered[i].onRecorded (first + i, status);

        return;
    }

    if (attempt == Attempt::last)
    {
        // Not lost: the next save of any instance takes them over. Prints that the history's count
        // has no room for could never be counted there: they go, never numbered.
        juce::String problem;

        if (! status.countFull && historyjournal::write (store.file, prints, problem) == juce::File())
            sayOnStandardError (HistoryStatus::notSetAsideLine (store.file, prints.size(), problem));

        const std::lock_guard lock (state.mutex);
        state.pending.clear();
        return;
    }

    // Given up while it waited: the new prints never reached the user.
    if (state.givenUp || fresh.empty())
        return;

    // Pending before they are told, so that whoever hears of them finds them pending.
    size_t from = 0;

    {
        const std::lock_guard lock (state.mutex);
        from = state.pending.size();
        state.pending.insert (state.pending.end(), std::make_move_iterator (fresh.begin()),
                              std::make_move_iterator (fresh.end()));
    }

    for (size_t i = from; i < state.pending.size(); ++i)
        if (state.pending[i].onRecorded)
            state.pending[i].onRecorded (0, status);
}
} // namespace plinkton::generation
