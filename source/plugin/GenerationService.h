#pragma once

#include "generation/GenerationEngine.h"
#include "generation/GenerationRequest.h"
#include "generation/GenerationResult.h"
#include "generation/MidiCorpus.h"
#include "generation/memory/HistoryKeeper.h"
#include "generation/memory/PrintHistory.h"
#include "generation/Rng.h"
#include "generation/SimilarityContext.h"
#include "generation/memory/StoredPrint.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace plinkton
{
// The road from one START press to a new current print, without sound or picture. The service owns
// the generation's memory (the fingerprint store and its file, the recent prints, the print
// history) and a worker pool that runs one generation job at a time; the processor owns the
// service, attaches its engine, and does the sound and world work of a new print in the hook it
// hands over at construction.
//
// The print-history file lives on the file worker (HistoryKeeper): the construction hands its load
// over and returns; the message thread learns how it was found when the worker is done
// (isHistoryReady, whenHistoryReady).
//
// One press: generateAsync refuses at once (no engine, or a generation already running) or draws
// the clock and a random number for the seed and queues a job. The job waits until the history is
// open (on the worker, never on the message thread), mixes the history's salt and count into the
// seed, picks a corpus style from it and runs the engine up to four times, each attempt with its
// own stretch of candidate seeds. It hands the first loop found to the history, where the worker
// counts it, saves it (under the history's lock, taking over what other instances counted
// meanwhile) and numbers it with the new count, and only then posts it to the message thread (a
// failure is posted at once and writes nothing). There the completion remembers the print among
// the recent prints and appends it to the history as the current print; then it runs the
// processor's hook, clears the generating flag and only then calls the caller's callback.
//
// A print whose history could not be saved (another process held the lock past the time limit)
// comes all the same, pending: its printNumber is 0 (a real number never is), and it is played,
// exported and shown like any other. While prints are pending, a timer on the message thread asks
// the history to try again (never while a job runs: the job's own print tries them first); when
// they are saved, the numbers come back, each is written into its print in the history (found by
// its exact hash and seed among the prints numbered 0) and the numbered hook runs for it.
//
// Threads: every member function runs on the message thread, and none waits for the history's
// lock or the disk. The job reads the engine, the corpus, the recent prints and the store without
// a lock: the worker writes the store only before the job starts (the load, or a retry, which the
// job waits for) and after it has handed its print over, and the completion writes the recent
// prints after that, before the flag that keeps the next job from starting is cleared.
//
// Shut-down: the destructor lets the history go (a wait for its lock ends at once; a print not yet
// written is dropped, though one written just before stays counted without ever being shown),
// asks a running job to stop (it stops before its next attempt and then posts nothing), waits for
// it as long as it takes, and only then lets completions still on their way find the service gone;
// those then do nothing and never call their callback. The pending prints get a last attempt on the
// file worker as the history goes (see HistoryKeeper); the message thread never waits for it. The
// engine and the corpus must outlive the service.
class GenerationService
{
public:
    // What the service takes from its surroundings. Tests put deterministic ones in place.
    struct Environment
    {
        std::function<uint64_t()> clockTicks;  // raw count of the high-resolution clock
        std::function<uint32_t()> random32;    // one 32-bit draw of the system random source
        // Runs a function on the message thread later; called from the pool thread.
        std::function<void (std::function<void()>)> postToMessageThread;
        // Runs a function on the message thread after at least `ms` milliseconds; called on the
        // message thread. May be empty: pending prints are then tried again only with the next
        // print and as the service goes.
        std::function<void (int ms, std::function<void()>)> postToMessageThreadAfter;
        // Writes one diagnostic line (without its newline); may be empty.
        std::function<void (const juce::String&)> diagnostic;
        // How long the worker waits for the history's lock before a print goes on pending.
        int historyLockTimeoutMs = generation::FingerprintStore::defaultLockTimeoutMs;

        // juce::Time::getHighResolutionTicks, a juce::Random of the calling thread,
        // juce::MessageManager::callAsync, juce::Timer::callAfterDelay and a flushed line on
        // standard error.
        static Environment system();
    };

    // One run of the generator; GenerationEngine::generate in the plug-in.
    using Generator =
        std::function<generation::GenerationResult (const generation::GenerationRequest&, const generation::SimilarityContext*,
                                                    const generation::DuplicateLedger*)>;

    // The user's settings that a request takes over.
    struct UserChoice
    {
        int32_t key = 0;
        bool minor = false;
        float complexity = 0.5f;
        float energy = 0.5f;
    };

    static constexpr int maxAttempts = 4;

    // How often the history is tried again while prints are pending.
    static constexpr int retryIntervalMs = 1000;

    // Attempt j runs with the request seed advanced by j x 4096 golden-ratio steps. A candidate's
    // seed is its attempt's seed advanced by its candidate number (at most largestCandidateNumber)
    // steps, so as long as the stride exceeds every candidate number no two attempts ever share a
    // candidate, and a retry really tries new loops.
    static constexpr uint64_t attemptSeedStride = 4096;
    static_assert (attemptSeedStride > static_cast<uint64_t> (generation::GenerationEngine::largestCandidateNumber));

    static constexpr uint64_t attemptSeed (uint64_t requestSeed, int attempt) noexcept
    {
        return requestSeed + static_cast<uint64_t> (attempt) * attemptSeedStride * generation::Rng::golden;
    }

    // The print that a successful attempt (run with `seed`) makes of its result, before the
    // completion fingerprints and numbers it: the style's id and name from the corpus (none for an
    // index out of range), the request's key, mode, bars, complexity, energy and jitter, the seed,
    // the result's hashes and notes, the corpus's content version.
    static generation::StoredPrint printOf (const generation::MidiCorpus& corpus, const generation::GenerationRequest& request,
                                            uint64_t seed, const generation::GenerationResult& result);

    // Hands the load of the fingerprint store on `historyFile` (see FingerprintStore) to the file
    // worker. `onNewPrint` runs in the completion of every successful generation, after the new
    // print has become current and before the generating flag is cleared; it may be empty.
    GenerationService (const juce::File& historyFile, std::function<void()> onNewPrint,
                       Environment environment = Environment::system());

    // Stops and waits for a running job (see above), never for the history; never calls a pending
    // callback.
    ~GenerationService();

    // What the destructor does first: ends every wait for the history and drops the prints not yet
    // tried, so that none that has not reached the user is counted any more. For an owner that
    // lets other parts go before the service; generation is over for good afterwards. The pending
    // prints get their last attempt when the service goes.
    void closeHistory() { keeper.letGo(); }

    // Runs on the message thread for every pending print that has got its number, after the
    // number has been written into it in the history (the print passed is that one).
    void whenPrintNumbered (std::function<void (const generation::StoredPrint&)> onNumbered);

    // Makes generation available, once, before the first request: the engine runs the attempts,
    // its corpus gives the style names and the content version.
    void attachEngine (const generation::GenerationEngine& engine);

    // The same with any generator over `corpus`; the corpus must outlive the service.
    void attachGenerator (const generation::MidiCorpus& corpus, Generator generator);

    // A generator is attached and its corpus has at least one style.
    bool isEngineReady() const noexcept;

    // Starts one generation or refuses at once. `onDone` (may be empty) runs on the message thread
    // at most once: at once with false when refused, else from the completion with the outcome, and
    // never when the service is destroyed before the completion runs.
    void generateAsync (const UserChoice& choice, std::function<void (bool)> onDone);

    // True from an accepted request until the end of its completion.
    bool isGenerating() const noexcept { return generating.load(); }

    // The print history (see PrintHistory); the caller re-arranges after every change it reports.
    const generation::StoredPrint* getCurrentPrint() const noexcept { return history.getCurrentPrint(); }
    bool canGoPrevious() const noexcept { return history.canGoPrevious(); }
    bool canGoNext() const noexcept { return history.canGoNext(); }
    bool selectPreviousPrint() noexcept { return history.selectPreviousPrint(); }
    bool selectNextPrint() noexcept { return history.selectNextPrint(); }
    bool shiftOctave (int step) noexcept { return history.shiftOctave (step); }
    int32_t getOctaveShift() const noexcept { return history.getOctaveShift(); }

    // Whether a print of this number can still be reached in the history.
    bool historyHolds (uint64_t printNumber) const noexcept
    {
        return std::any_of (history.prints.begin(), history.prints.end(),
                            [printNumber] (const generation::StoredPrint& p) { return p.printNumber == printNumber; });
    }

    // The current print's entry in the plug-in state (see generation::PluginState::writeEntry).
    void writeCurrentPrint (juce::OutputStream& out) const;

    // Appends a restored print to the history, where it becomes current. The recent prints and the
    // fingerprint store do not learn of it.
    void restorePrint (generation::StoredPrint print);

    // The fingerprint store, for reading once the history is ready and while no generation runs.
    const generation::FingerprintStore& getFingerprints() const noexcept { return keeper.store(); }

    // Whether the worker has opened the history and the message thread has heard of it.
    bool isHistoryReady() const noexcept { return historyReady; }

    // Runs `onReady` once on the message thread when the history is ready (at once when it is).
    void whenHistoryReady (std::function<void()> onReady);

    // How the print-history file is kept: how it was found at start-up and how its last save went,
    // as the message thread last heard (a fresh history that saved until it is ready). A save that
    // fails, or cannot have the lock, also writes its line through the environment's
    // `diagnostic` when the status changes to it, and the first save that goes through after such
    // a line says that it is saved again.
    const generation::HistoryStatus& getHistoryStatus() const noexcept { return historyStatus; }

    // The lines for the end of the processor's start-up, once the history is ready: how it was
    // found (the "unreadable" line first) and, when the first save failed, why.
    juce::StringArray historyStartupLines() const;
    const generation::SimilarityContext& getRecentPrints() const noexcept { return recentPrints; }
    const generation::PrintHistory& getHistory() const noexcept { return history; }

private:
    class Job;

    void historyOpened (const generation::HistoryStatus& status);
    void complete (generation::StoredPrint* print, uint64_t printNumber, const generation::HistoryStatus& status,
                   const std::function<void (bool)>& onDone);
    void numbered (uint64_t exactHash, uint64_t seed, uint64_t printNumber, const generation::HistoryStatus& status);
    void heardOf (const generation::HistoryStatus& status);
    void retryWhilePending();

    Environment environment;
    std::function<void()> onNewPrint;

    const generation::MidiCorpus* corpus = nullptr;
    Generator generator;

    generation::HistoryKeeper keeper;
    generation::HistoryStatus historyStatus;
    bool historyReady = false;
    std::function<void()> onHistoryReady;
    juce::String lastSavingLine;          // the last save's line that was written, to write each once
    std::function<void (const generation::StoredPrint&)> onNumbered;
    bool retryScheduled = false;
    generation::SimilarityContext recentPrints;
    generation::PrintHistory history;

    // After everything a job reads, so that its threads are gone before that data is.
    juce::ThreadPool pool;
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
    std::atomic<bool> generating { false };

    JUCE_DECLARE_NON_COPYABLE (GenerationService)
};
} // namespace plinkton
