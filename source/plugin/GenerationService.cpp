#include "plugin/GenerationService.h"

#include "generation/memory/PluginState.h"
#include "generation/Similarity.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace plinkton
{
//==================================================================================================
GenerationService::Environment GenerationService::Environment::system()
{
    Environment environment;
    environment.clockTicks = [] { return static_cast<uint64_t> (juce::Time::getHighResolutionTicks()); };

    environment.random32 = []
    {
        // JUCE's shared generator is not safe to use from several threads; this one belongs to
        // the calling thread and seeds itself from the system on first use.
        thread_local juce::Random random;
        return static_cast<uint32_t> (random.nextInt());
    };

    environment.postToMessageThread = [] (std::function<void()> function)
    {
        // Without a message manager (the host is shutting down) the completion is dropped.
        juce::MessageManager::callAsync (std::move (function));
    };

    environment.postToMessageThreadAfter = [] (int ms, std::function<void()> function)
    { juce::Timer::callAfterDelay (ms, std::move (function)); };

    environment.diagnostic = [] (const juce::String& line)
    {
        std::fputs ((line + "\n").toRawUTF8(), stderr);
        std::fflush (stderr);
    };

    return environment;
}

//==================================================================================================
// One generation on the pool: up to four attempts, then the print to the history and one message
// to the completion. It never touches the service's memory except to read it, and reads it only
// while the service waits for it.
class GenerationService::Job final : public juce::ThreadPoolJob
{
public:
    // `seedBits` are the request's seed without the history's salt and count.
    Job (GenerationService& owner, const generation::GenerationRequest& requestToRun, uint64_t seedBits,
         std::function<void (bool)> callback)
        : juce::ThreadPoolJob ("PLINKTON generation"),
          service (owner),
          request (requestToRun),
          drawnSeedBits (seedBits),
          alive (owner.aliveToken),
          onDone (std::move (callback))
    {
    }

    JobStatus runJob() override
    {
        auto print = std::make_shared<generation::StoredPrint>();
        bool ok = false;

        if (const auto token = alive.lock(); token != nullptr && service.generator && service.corpus != nullptr)
        {
            // The salt and the count go into the seed, and every candidate is checked against the
            // history: both wait until the worker has opened it. Let go, the service is going.
            if (! service.keeper.waitUntilReadable())
                return jobHasFinished;

            // Salt and count make seeds differ between installations and between prints of one;
            // the clock and the random draw between instances that share both.
            const auto& store = service.keeper.store();
            request.seed = drawnSeedBits ^ store.salt ^ (store.lifetimeCount << 32);
            request.styleIndex = static_cast<int32_t> (generation::Rng (request.seed).next() % service.corpus->styles.size());

            for (int attempt = 0; attempt < maxAttempts && ! ok; ++attempt)
            {
                // Being shut down: the service goes as soon as this returns, so nothing is posted.
                if (shouldExit())
                    return jobHasFinished;

                auto attemptRequest = request;
                attemptRequest.seed = attemptSeed (request.seed, attempt);

                const auto result = service.generator (attemptRequest, &service.recentPrints, &store);

                if (result.ok)
                {
                    *print = printOf (*service.corpus, request, attemptRequest.seed, result);
                    ok = true;
                }
            }
        }

        // From here on only copies: the service may go before the worker has written the print.
        const auto post = service.environment.postToMessageThread;
        const auto owner = &service;

        if (! ok)
        {
            auto failed = [owner, alive = alive, onDone = std::move (onDone)]
            {
                if (alive.lock() != nullptr)
                    owner->complete (nullptr, 0, {}, onDone);
            };

            post (std::move (failed));
            return jobHasFinished;
        }

        // The first call completes the generation; a print that came pending (number 0) hears its
        // number in a second call.
        auto onRecorded = [post, owner, alive = alive, onDone = std::move (onDone), print, exact = print->exactHash,
                           seed = print->seed,
                           completed = false] (uint64_t printNumber, const generation::HistoryStatus& status) mutable
        {
            const bool first = ! std::exchange (completed, true);

            auto arrived = [owner, alive, print, exact, seed, first, printNumber, status, onDone]
            {
                if (alive.lock() == nullptr)
                    return;

                if (first)
                    owner->complete (print.get(), printNumber, status, onDone);
                else
                    owner->numbered (exact, seed, printNumber, status);
            };

            post (std::move (arrived));
        };

        service.keeper.record (print->exactHash, print->shapeHash, std::move (onRecorded));
        return jobHasFinished;
    }

private:
    GenerationService& service;
    generation::GenerationRequest request;
    const uint64_t drawnSeedBits;
    const std::weak_ptr<int> alive;
    std::function<void (bool)> onDone;
};

//==================================================================================================
generation::StoredPrint GenerationService::printOf (const generation::MidiCorpus& corpus,
                                                    const generation::GenerationRequest& request, uint64_t seed,
                                                    const generation::GenerationResult& result)
{
    generation::StoredPrint print;

    if (request.styleIndex >= 0 && static_cast<size_t> (request.styleIndex) < corpus.styles.size())
    {
        const auto& style = corpus.styles[static_cast<size_t> (request.styleIndex)];
        print.styleId = style.id;
        print.styleName = style.name;
    }

    print.key = request.key;
    print.minor = request.minor;
    print.bars = request.bars;
    print.complexity = request.complexity;
    print.energy = request.energy;
    print.jitter = request.jitter;
    print.seed = seed;
    print.shapeHash = result.shapeHash;
    print.exactHash = result.exactHash;
    print.printNumber = 0;
    print.contentVersion = corpus.contentVersion;
    print.octaveShift = 0;

    const auto count = std::clamp (result.sequence.count, 0, generation::FixedMidiSequence::capacity);
    print.notes.assign (result.sequence.notes.begin(), result.sequence.notes.begin() + count);
    return print;
}

GenerationService::GenerationService (const juce::File& historyFile, std::function<void()> newPrintHook,
                                      Environment environmentToUse)
    : environment (std::move (environmentToUse)),
      onNewPrint (std::move (newPrintHook)),
      keeper (historyFile, environment.historyLockTimeoutMs)
{
    keeper.open ([post = environment.postToMessageThread, owner = this, alive = std::weak_ptr<int> (aliveToken)]
                 (const generation::HistoryStatus& status)
    {
        post ([owner, alive, status]
        {
            if (alive.lock() != nullptr)
                owner->historyOpened (status);
        });
    });
}

GenerationService::~GenerationService()
{
    // First the history, so that a job waiting for it to open gives up at once.
    closeHistory();

    // A running job sees shouldExit() before its next attempt; waiting without a time-out matters,
    // because the pool kills a thread that outlives its time-out, mid-way through whatever it does.
    pool.removeAllJobs (true, -1);
    aliveToken.reset();
}

void GenerationService::historyOpened (const generation::HistoryStatus& status)
{
    historyStatus = status;
    historyReady = true;
    lastSavingLine = status.savingLine (keeper.getFile()); // said with the start-up lines

    if (auto hook = std::exchange (onHistoryReady, {}))
        hook();
}

void GenerationService::whenPrintNumbered (std::function<void (const generation::StoredPrint&)> hook)
{
    onNumbered = std::move (hook);
}

void GenerationService::whenHistoryReady (std::function<void()> onReady)
{
    if (historyReady)
    {
        if (onReady)
            onReady();

        return;
    }

    onHistoryReady = std::move (onReady);
}

void GenerationService::attachEngine (const generation::GenerationEngine& engine)
{
    // The attempt seeds are spaced for the engine's default search; a larger one would let
    // attempts share candidates again.
    jassert (static_cast<uint64_t> (generation::GenerationEngine::candidateNumbersPerRound * (engine.rounds - 1)
                                    + engine.candidatesPerRound)
             < attemptSeedStride);

    if (engine.corpus == nullptr)
        return;

    attachGenerator (*engine.corpus,
                     [&engine] (const generation::GenerationRequest& request, const generation::SimilarityContext* recent,
                                const generation::DuplicateLedger* ledger) { return engine.generate (request, recent, ledger); });
}

void GenerationService::attachGenerator (const generation::MidiCorpus& corpusToUse, Generator generatorToUse)
{
    // A job reads both without a lock.
    jassert (! isGenerating());

    corpus = &corpusToUse;
    generator = std::move (generatorToUse);
}

bool GenerationService::isEngineReady() const noexcept
{
    return corpus != nullptr && ! corpus->styles.empty() && generator != nullptr;
}

void GenerationService::generateAsync (const UserChoice& choice, std::function<void (bool)> onDone)
{
    // Without an engine nothing starts; with one, only when no generation runs.
    if (! isEngineReady() || generating.exchange (true))
    {
        if (onDone)
            onDone (false);

        return;
    }

    // The seed's own bits: the clock, then a random draw in bits 16 to 47. The job mixes in the
    // history's salt and count, and picks the style from the seed, once the history is open.
    const uint64_t ticks = environment.clockTicks();
    const uint64_t drawn = environment.random32();

    generation::GenerationRequest request;
    request.key = choice.key;
    request.minor = choice.minor;
    request.bars = 8;
    request.complexity = choice.complexity;
    request.energy = choice.energy;
    request.jitter = 0.3f;

    pool.addJob (new Job (*this, request, ticks ^ (drawn << 16), std::move (onDone)), true);
}

void GenerationService::complete (generation::StoredPrint* print, uint64_t printNumber, const generation::HistoryStatus& status,
                                  const std::function<void (bool)>& onDone)
{
    if (print != nullptr)
    {
        recentPrints.add (generation::similarity::exactHash (print->notes), generation::similarity::shapeHash (print->notes),
                          generation::similarity::ngramSet (print->notes));

        // The worker counted, saved and numbered it, or kept it pending (0) when the lock was not
        // to be had; a failed save is tried again with the next print.
        print->printNumber = printNumber;
        heardOf (status);
        history.add (std::move (*print));

        if (onNewPrint)
            onNewPrint();

        if (printNumber == 0)
            retryWhilePending();
    }

    generating.store (false);

    if (onDone)
        onDone (print != nullptr);
}

void GenerationService::numbered (uint64_t exactHash, uint64_t seed, uint64_t printNumber,
                                  const generation::HistoryStatus& status)
{
    heardOf (status);

    // A state restored meanwhile may hold the same print, pending too: it is the same print.
    for (auto& print : history.prints)
    {
        if (print.printNumber == 0 && print.exactHash == exactHash && print.seed == seed)
        {
            print.printNumber = printNumber;

            if (onNumbered)
                onNumbered (print);
        }
    }
}

// Each line once, when the status changes to it; and once it is saved again, that it is.
void GenerationService::heardOf (const generation::HistoryStatus& status)
{
    historyStatus = status;
    const auto line = status.savingLine (keeper.getFile());

    if (line == lastSavingLine)
        return;

    const auto said = std::exchange (lastSavingLine, line);

    if (! environment.diagnostic)
        return;

    if (line.isNotEmpty())
        environment.diagnostic (line);
    else if (said.isNotEmpty() && status.saving == generation::HistoryStatus::Saving::saved)
        environment.diagnostic (generation::HistoryStatus::savedAgainLine (keeper.getFile()));
}

void GenerationService::retryWhilePending()
{
    if (retryScheduled || ! environment.postToMessageThreadAfter)
        return;

    retryScheduled = true;

    auto tick = [owner = this, alive = std::weak_ptr<int> (aliveToken)]
    {
        if (alive.lock() == nullptr)
            return;

        owner->retryScheduled = false;

        if (! owner->keeper.hasPending())
            return;

        // A running job reads the store, and its own print tries the pending ones first.
        if (! owner->isGenerating())
            owner->keeper.retry();

        owner->retryWhilePending();
    };

    environment.postToMessageThreadAfter (retryIntervalMs, std::move (tick));
}

//==================================================================================================
void GenerationService::writeCurrentPrint (juce::OutputStream& out) const
{
    generation::PluginState::writeEntry (history.getCurrentPrint(), out);
}

juce::StringArray GenerationService::historyStartupLines() const
{
    auto lines = historyStatus.openingLines (keeper.getFile());

    if (const auto line = historyStatus.savingLine (keeper.getFile()); line.isNotEmpty())
        lines.add (line);

    return lines;
}

void GenerationService::restorePrint (generation::StoredPrint print) { history.add (std::move (print)); }
} // namespace plinkton
