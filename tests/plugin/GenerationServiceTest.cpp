// The generation service: refusals, the seed and the request, the attempts and their seeds, the
// completion's bookkeeping and its order, shut-down during a job, and the print's entry in the
// plug-in state. A scripted generator stands in for the engine, so outcomes are chosen per attempt.

#include "plugin/GenerationService.h"

#include "generation/Candidate.h"
#include "generation/ShippedCorpus.h"
#include "generation/memory/PluginState.h"
#include "generation/Similarity.h"
#include "support/TestEnvironment.h"
#include "support/TestPrints.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

using namespace plinkton::generation;
using plinkton::GenerationService;
using plinkton::test::TempFolder;

namespace
{
// A corpus with three styles and no sources: all the service reads of it.
MidiCorpus threeStyleCorpus()
{
    MidiCorpus corpus;
    corpus.contentVersion = 7;
    corpus.styles = { { "meadow", "Meadow" }, { "caves", "Caves" }, { "castle", "Castle" } };
    return corpus;
}

// The loop the scripted generator writes for a seed: sixteen notes whose pitches follow the seed,
// with the engine's fingerprints.
std::vector<Note> loopFor (uint64_t seed)
{
    Rng rng (seed);
    std::vector<Note> notes;

    for (int32_t i = 0; i < 16; ++i)
        notes.push_back ({ i * 480, 240, static_cast<uint8_t> (48 + rng.below (36)), static_cast<uint8_t> (60 + rng.below (60)) });

    return notes;
}

// Stands in for the engine: records every attempt and answers as the test decides, optionally
// holding an attempt until the test lets it go.
struct ScriptedGenerator
{
    struct Call
    {
        GenerationRequest request;
        const SimilarityContext* recent = nullptr;
        const DuplicateLedger* ledger = nullptr;
    };

    std::function<bool (int call)> succeeds = [] (int) { return true; };
    bool holdEachCall = false;
    bool holdUntilStopped = false; // held until its job is asked to stop, instead of until released
    juce::WaitableEvent started;
    juce::WaitableEvent release { true };

    GenerationResult run (const GenerationRequest& request, const SimilarityContext* recent, const DuplicateLedger* ledger)
    {
        int call = 0;

        {
            const std::lock_guard lock (mutex);
            call = static_cast<int> (calls.size());
            calls.push_back ({ request, recent, ledger });
        }

        started.signal();

        if (holdEachCall)
            release.wait (20000);

        if (holdUntilStopped)
            if (const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob())
                while (! job->shouldExit())
                    juce::Thread::sleep (1);

        GenerationResult result;
        result.seed = request.seed;

        if (! succeeds (call))
            return result;

        const auto notes = loopFor (request.seed);
        std::copy (notes.begin(), notes.end(), result.sequence.notes.begin());
        result.sequence.count = static_cast<int32_t> (notes.size());
        result.exactHash = similarity::exactHash (notes);
        result.shapeHash = similarity::shapeHash (notes);
        result.ok = true;
        return result;
    }

    std::vector<Call> recorded()
    {
        const std::lock_guard lock (mutex);
        return calls;
    }

private:
    std::mutex mutex;
    std::vector<Call> calls;
};

// Completions posted by the job, run by the test on the message thread when it chooses.
struct PostQueue
{
    void post (std::function<void()> function)
    {
        {
            const std::lock_guard lock (mutex);
            functions.push_back (std::move (function));
        }

        posted.notify_all();
    }

    // Waits for the next posted function and runs it; false when none came in time.
    bool runNext (int timeoutMs = 20000)
    {
        std::function<void()> function;

        {
            std::unique_lock lock (mutex);

            if (! posted.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return ! functions.empty(); }))
                return false;

            function = std::move (functions.front());
            functions.pop_front();
        }

        function();
        return true;
    }

    size_t size()
    {
        const std::lock_guard lock (mutex);
        return functions.size();
    }

private:
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> functions;
};

constexpr uint64_t fixedClock = 0x0123456789ABCDEFull;
constexpr uint32_t fixedRandom = 0xC0FFEE42u;

GenerationService::Environment scriptedEnvironment (const std::shared_ptr<PostQueue>& queue,
                                                    uint64_t clock = fixedClock, uint32_t random = fixedRandom)
{
    GenerationService::Environment environment;
    environment.clockTicks = [clock] { return clock; };
    environment.random32 = [random] { return random; };
    environment.postToMessageThread = [queue] (std::function<void()> function) { queue->post (std::move (function)); };
    return environment;
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Everything a generation may change, to compare before and after.
struct Snapshot
{
    size_t historySize = 0;
    int32_t current = -1;
    size_t recentSize = 0;
    size_t storeSize = 0;
    uint64_t lifetimeCount = 0;
    juce::MemoryBlock file;

    static Snapshot of (const GenerationService& service)
    {
        return { service.getHistory().prints.size(), service.getHistory().current,
                 service.getRecentPrints().entries.size(), service.getFingerprints().entries.size(),
                 service.getFingerprints().lifetimeCount, fileBytes (service.getFingerprints().file) };
    }

    bool operator== (const Snapshot&) const = default;
};

class GenerationServiceTest : public ::testing::Test
{
protected:
    // A service with the scripted generator. With `openFirst` (for environments that post into
    // `queue`) the test waits until its history is open, so that the queue then holds only what
    // generations post.
    std::unique_ptr<GenerationService> makeService (GenerationService::Environment environment, std::function<void()> hook = {},
                                                    bool openFirst = true)
    {
        auto service = std::make_unique<GenerationService> (historyFile, std::move (hook), std::move (environment));
        service->attachGenerator (corpus, [g = generator] (const GenerationRequest& request, const SimilarityContext* recent,
                                                           const DuplicateLedger* ledger) { return g->run (request, recent, ledger); });

        if (openFirst)
            openHistory (*service);

        return service;
    }

    // Runs what the file worker posts until the service has heard that its history is open.
    void openHistory (GenerationService& service)
    {
        while (! service.isHistoryReady())
            ASSERT_TRUE (queue->runNext());
    }

    TempFolder folder;
    juce::File historyFile = folder.child ("data").getChildFile (FingerprintStore::fileName);
    MidiCorpus corpus = threeStyleCorpus();
    std::shared_ptr<ScriptedGenerator> generator = std::make_shared<ScriptedGenerator>();
    std::shared_ptr<PostQueue> queue = std::make_shared<PostQueue>();
    const GenerationService::UserChoice choice { 9, true, 0.25f, 0.75f };
};
} // namespace

TEST_F (GenerationServiceTest, RetriesStepTheSeedByWholeCandidateRanges)
{
    // The clock is chosen so that the request seed lies just below 2^64 and the attempts wrap.
    const auto salt = FingerprintStore (historyFile).salt;
    auto service = makeService (scriptedEnvironment (queue, salt ^ 0xFFFFFFFFFFFFFFF0ull, 0));
    generator->succeeds = [] (int call) { return call == 3; };

    std::optional<bool> outcome;
    service->generateAsync (choice, [&] (bool ok) { outcome = ok; });
    ASSERT_TRUE (queue->runNext());
    ASSERT_EQ (outcome, true);

    // Attempt j runs with the request seed + j x 4096 x golden, modulo 2^64.
    const uint64_t requestSeed = 0xFFFFFFFFFFFFFFF0ull;
    const uint64_t stride = 0x779B97F4A7C15000ull; // 4096 x 0x9E3779B97F4A7C15 mod 2^64
    const auto calls = generator->recorded();
    ASSERT_EQ (calls.size(), 4u);

    for (size_t j = 0; j < calls.size(); ++j)
    {
        EXPECT_EQ (calls[j].request.seed, requestSeed + j * stride) << "attempt " << j;
        EXPECT_EQ (calls[j].recent, &service->getRecentPrints());
        EXPECT_EQ (calls[j].ledger, &service->getFingerprints());
    }

    EXPECT_LT (calls[1].request.seed, requestSeed); // wrapped

    // The print keeps the seed of the attempt that found it, so that seed alone gives the loop back.
    const auto* print = service->getCurrentPrint();
    ASSERT_NE (print, nullptr);
    EXPECT_EQ (print->seed, requestSeed + 3 * stride);
    EXPECT_EQ (print->notes, loopFor (print->seed));
}

TEST_F (GenerationServiceTest, RequestTakesTheMixedSeedAndTheUserChoice)
{
    auto service = makeService (scriptedEnvironment (queue));

    // The user's choice (key 9 minor, complexity 0.25, energy 0.75), eight bars and jitter 0.3.
    const auto expectChoiceOf = [] (const auto& x)
    {
        EXPECT_EQ (x.key, 9);
        EXPECT_TRUE (x.minor);
        EXPECT_EQ (x.bars, 8);
        EXPECT_EQ (x.complexity, 0.25f);
        EXPECT_EQ (x.energy, 0.75f);
        EXPECT_EQ (x.jitter, 0.3f);
    };

    // Two prints, so that the second seed also mixes in a lifetime count of 1.
    for (uint64_t count = 0; count < 2; ++count)
    {
        const auto salt = service->getFingerprints().salt;
        ASSERT_EQ (service->getFingerprints().lifetimeCount, count);

        service->generateAsync (choice, {});
        ASSERT_TRUE (queue->runNext());

        const auto request = generator->recorded().back().request;
        const uint64_t seed = salt ^ fixedClock ^ (count << 32) ^ (uint64_t { fixedRandom } << 16);
        EXPECT_EQ (request.seed, seed);
        EXPECT_EQ (request.styleIndex, static_cast<int32_t> (Rng (seed).next() % 3));
        expectChoiceOf (request);

        // The print: the style at that index, the request as sent, the corpus's content version.
        const auto& print = *service->getCurrentPrint();
        const auto& style = corpus.styles[static_cast<size_t> (request.styleIndex)];
        EXPECT_EQ (print.styleId, style.id);
        EXPECT_EQ (print.styleName, style.name);
        expectChoiceOf (print);
        EXPECT_EQ (print.seed, seed);
        EXPECT_EQ (print.exactHash, similarity::exactHash (print.notes));
        EXPECT_EQ (print.shapeHash, similarity::shapeHash (print.notes));
        EXPECT_EQ (print.printNumber, count + 1);
        EXPECT_EQ (print.contentVersion, 7);
        EXPECT_EQ (print.octaveShift, 0);
    }
}

TEST_F (GenerationServiceTest, AttemptsNeverShareACandidateSeed)
{
    // Four attempts of three rounds of 24 candidates: 288 different candidate generators, wherever
    // the request seed lies.
    for (const uint64_t requestSeed : std::vector<uint64_t> { 0, 1, 0xFFFFFFFFFFFFFFFFull, 0x9E3779B97F4A7C15ull,
                                                              0x0123456789ABCDEFull })
    {
        std::set<uint64_t> seeds;

        for (int attempt = 0; attempt < GenerationService::maxAttempts; ++attempt)
            for (int round = 0; round < GenerationEngine::defaultRounds; ++round)
                for (int index = 0; index < GenerationEngine::defaultCandidatesPerRound; ++index)
                    seeds.insert (candidateSeed (GenerationService::attemptSeed (requestSeed, attempt), round, index));

        EXPECT_EQ (seeds.size(), 288u) << requestSeed;
    }
}

TEST_F (GenerationServiceTest, FourFailuresChangeNothing)
{
    int hookCalls = 0;
    auto service = makeService (scriptedEnvironment (queue), [&] { ++hookCalls; });

    // One print first, so that there is something to leave alone.
    service->generateAsync (choice, {});
    ASSERT_TRUE (queue->runNext());
    ASSERT_EQ (hookCalls, 1);

    const auto before = Snapshot::of (*service);
    ASSERT_EQ (before.historySize, 1u);
    ASSERT_EQ (before.file.getSize(), 40u + 16u);

    generator->succeeds = [] (int) { return false; };
    std::optional<bool> outcome;
    bool generatingInCallback = true;
    service->generateAsync (choice, [&] (bool ok) { outcome = ok; generatingInCallback = service->isGenerating(); });
    ASSERT_TRUE (queue->runNext());

    EXPECT_EQ (outcome, false);
    EXPECT_FALSE (generatingInCallback);
    EXPECT_EQ (generator->recorded().size(), 1u + 4u);
    EXPECT_EQ (hookCalls, 1);
    EXPECT_TRUE (Snapshot::of (*service) == before);

    // And the service takes the next request.
    generator->succeeds = [] (int) { return true; };
    service->generateAsync (choice, [&] (bool ok) { outcome = ok; });
    ASSERT_TRUE (queue->runNext());
    EXPECT_EQ (outcome, true);
    EXPECT_EQ (service->getHistory().prints.size(), 2u);
}

TEST_F (GenerationServiceTest, FreshStoreNumbersItsPrintsFromOne)
{
    // The plug-in's own clock, random source and message queue.
    std::vector<std::string> steps;
    std::unique_ptr<GenerationService> service;
    service = makeService (GenerationService::Environment::system(), [&]
    {
        // The hook sees the new print in place and the generation not yet over.
        const auto* print = service->getCurrentPrint();
        steps.push_back ("hook " + std::to_string (print != nullptr ? print->printNumber : 0)
                         + (service->isGenerating() ? " generating" : " idle"));
    }, false);

    for (int i = 0; i < 2; ++i)
    {
        bool done = false;
        service->generateAsync (choice, [&] (bool ok)
        {
            steps.push_back (std::string ("done ") + (ok ? "ok" : "failed") + (service->isGenerating() ? " generating" : " idle"));
            done = true;
        });
        ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return done; }));
    }

    EXPECT_EQ (steps, (std::vector<std::string> { "hook 1 generating", "done ok idle", "hook 2 generating", "done ok idle" }));

    const auto& history = service->getHistory();
    ASSERT_EQ (history.prints.size(), 2u);
    EXPECT_EQ (history.prints[0].printNumber, 1u);
    EXPECT_EQ (history.prints[1].printNumber, 2u);
    EXPECT_EQ (history.current, 1);

    // Each print is remembered among the recent prints by its own notes' fingerprints.
    const auto& recent = service->getRecentPrints().entries;
    ASSERT_EQ (recent.size(), 2u);

    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (recent[i].exact, history.prints[i].exactHash);
        EXPECT_EQ (recent[i].shape, history.prints[i].shapeHash);
        EXPECT_EQ (recent[i].ngrams, similarity::ngramSet (history.prints[i].notes));
    }

    // The file holds both, as another instance would read it.
    EXPECT_EQ (historyFile.getSize(), 40 + 2 * 16);
    const FingerprintStore reread (historyFile);
    EXPECT_EQ (reread.lifetimeCount, 2u);
    EXPECT_EQ (reread.salt, service->getFingerprints().salt);
    ASSERT_EQ (reread.entries.size(), 2u);

    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (reread.entries[i].exact, history.prints[i].exactHash);
        EXPECT_EQ (reread.entries[i].shape, history.prints[i].shapeHash);
    }
}

TEST_F (GenerationServiceTest, PrintNumberFollowsOtherInstancesCounts)
{
    // Two instances share the file; each number is taken after the save has merged the other's count.
    auto first = makeService (scriptedEnvironment (queue));
    auto second = makeService (scriptedEnvironment (queue, fixedClock ^ 1));

    for (auto* service : { first.get(), second.get(), first.get() })
    {
        service->generateAsync (choice, {});
        ASSERT_TRUE (queue->runNext());
    }

    EXPECT_EQ (first->getHistory().prints[0].printNumber, 1u);
    EXPECT_EQ (second->getHistory().prints[0].printNumber, 2u);
    EXPECT_EQ (first->getHistory().prints[1].printNumber, 3u);
    EXPECT_EQ (FingerprintStore (historyFile).entries.size(), 3u);
}

TEST_F (GenerationServiceTest, RefusesAtOnce)
{
    // Without a generator, or with a corpus that has no style to pick from.
    MidiCorpus noStyles;

    for (const bool attach : { false, true })
    {
        GenerationService service (historyFile, {}, scriptedEnvironment (queue));
        openHistory (service);

        if (attach)
            service.attachGenerator (noStyles, [] (const GenerationRequest&, const SimilarityContext*, const DuplicateLedger*)
                                     { return GenerationResult {}; });

        std::optional<bool> outcome;
        service.generateAsync (choice, [&] (bool ok) { outcome = ok; });
        EXPECT_EQ (outcome, false);
        EXPECT_FALSE (service.isEngineReady());
        EXPECT_FALSE (service.isGenerating());
        service.generateAsync (choice, {}); // an empty callback is allowed
    }

    // While a generation runs: the second request is answered at once, the first goes on.
    generator->holdEachCall = true;
    auto service = makeService (scriptedEnvironment (queue));
    std::vector<std::string> outcomes;

    service->generateAsync (choice, [&] (bool ok) { outcomes.push_back (ok ? "first ok" : "first failed"); });
    EXPECT_TRUE (service->isGenerating());
    ASSERT_TRUE (generator->started.wait (20000));

    service->generateAsync (choice, [&] (bool ok) { outcomes.push_back (ok ? "second ok" : "second failed"); });
    EXPECT_EQ (outcomes, std::vector<std::string> { "second failed" });
    EXPECT_TRUE (service->isGenerating());

    generator->release.signal();
    ASSERT_TRUE (queue->runNext());
    EXPECT_EQ (outcomes, (std::vector<std::string> { "second failed", "first ok" }));
    EXPECT_EQ (generator->recorded().size(), 1u);
    EXPECT_EQ (queue->size(), 0u);
}

TEST_F (GenerationServiceTest, DestroyedDuringAJobNeverCallsBack)
{
    // The first attempt is held and fails; the service is destroyed meanwhile. The job must stop
    // before its next attempt and post nothing, and the destructor must wait for it.
    generator->holdUntilStopped = true;
    generator->succeeds = [] (int) { return false; };
    auto service = makeService (scriptedEnvironment (queue));

    bool called = false;
    service->generateAsync (choice, [&] (bool) { called = true; });
    ASSERT_TRUE (generator->started.wait (20000));

    service.reset();

    EXPECT_EQ (generator->recorded().size(), 1u);
    EXPECT_EQ (queue->size(), 0u);
    EXPECT_FALSE (called);
}

TEST_F (GenerationServiceTest, CompletionArrivingAfterDestructionDoesNothing)
{
    // The job has posted its completion, but the service goes before the message thread runs it.
    bool called = false;
    auto service = makeService (scriptedEnvironment (queue), [&] { called = true; });
    service->generateAsync (choice, [&] (bool) { called = true; });

    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return queue->size() == 1; }));
    const auto fileBefore = fileBytes (historyFile);
    service.reset();

    ASSERT_TRUE (queue->runNext());
    EXPECT_FALSE (called);
    EXPECT_EQ (fileBytes (historyFile), fileBefore);
}

TEST_F (GenerationServiceTest, CurrentPrintEntryOfThePluginState)
{
    GenerationService service (historyFile, {}, scriptedEnvironment (queue));
    openHistory (service);

    // Without a current print: one byte 0, which reads back as no print.
    {
        juce::MemoryOutputStream out;
        service.writeCurrentPrint (out);
        ASSERT_EQ (out.getDataSize(), 1u);
        EXPECT_EQ (static_cast<const uint8_t*> (out.getData())[0], 0);

        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        std::optional<StoredPrint> print;
        EXPECT_TRUE (PluginState::readEntry (in, print));
        EXPECT_FALSE (print.has_value());
    }

    // A restored print becomes current without reaching the recent prints or the store.
    const auto store = fileBytes (historyFile);
    auto original = plinkton::test::denseTestPrint();
    original.printNumber = 41;
    service.restorePrint (original);
    EXPECT_EQ (service.getCurrentPrint()->printNumber, 41u);
    EXPECT_TRUE (service.getRecentPrints().entries.empty());
    EXPECT_TRUE (service.getFingerprints().entries.empty());
    EXPECT_EQ (fileBytes (historyFile), store);

    // The current print's entry is the print's own.
    juce::MemoryOutputStream out, expected;
    service.writeCurrentPrint (out);
    PluginState::writeEntry (&original, expected);
    EXPECT_EQ (out.getMemoryBlock(), expected.getMemoryBlock());
}

TEST (GenerationServiceWithEngine, ShippedEngineMakesNumberedPrintsThatTheirSeedsReproduce)
{
    TempFolder folder;
    const auto& corpus = plinkton::test::shippedCorpus();
    const GenerationEngine engine (corpus);
    GenerationService service (folder.child (FingerprintStore::fileName), {});
    service.attachEngine (engine);
    ASSERT_TRUE (service.isEngineReady());

    for (int i = 0; i < 2; ++i)
    {
        std::optional<bool> outcome;
        service.generateAsync ({ 2, false, 0.6f, 0.4f }, [&] (bool ok) { outcome = ok; });
        ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return outcome.has_value(); }, 60000));
        ASSERT_EQ (outcome, true);
    }

    const auto& prints = service.getHistory().prints;
    ASSERT_EQ (prints.size(), 2u);
    EXPECT_EQ (prints[0].printNumber, 1u);
    EXPECT_EQ (prints[1].printNumber, 2u);
    EXPECT_EQ (FingerprintStore (folder.child (FingerprintStore::fileName)).entries.size(), 2u);

    // Nothing was remembered before the first print, so its seed and settings alone write it again.
    const auto& first = prints[0];
    GenerationRequest request;
    const auto style = std::find_if (corpus.styles.begin(), corpus.styles.end(), [&] (const auto& s) { return s.id == first.styleId; });
    ASSERT_NE (style, corpus.styles.end());
    request.styleIndex = static_cast<int32_t> (style - corpus.styles.begin());
    request.key = first.key;
    request.minor = first.minor;
    request.bars = first.bars;
    request.complexity = first.complexity;
    request.energy = first.energy;
    request.jitter = first.jitter;
    request.seed = first.seed;

    const auto again = engine.generate (request, nullptr, nullptr);
    ASSERT_TRUE (again.ok);
    EXPECT_EQ (std::vector<Note> (again.sequence.notes.begin(), again.sequence.notes.begin() + again.sequence.count), first.notes);
    EXPECT_EQ (again.exactHash, first.exactHash);
    EXPECT_EQ (again.shapeHash, first.shapeHash);
    EXPECT_EQ (first.styleName, style->name);
    EXPECT_EQ (first.contentVersion, corpus.contentVersion);
}
