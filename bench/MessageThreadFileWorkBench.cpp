#include "generation/memory/FingerprintStore.h"
#include "plugin/GenerationService.h"
#include "plugin/PluginSession.h"
#include "storage/FileLock.h"

#include "support/PostedQueue.h"
#include "support/TestPrints.h"
#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

double msSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// The message thread as a queue the benchmark drains itself; each posted function's time counts as
// one step, the longest is kept.
struct TimedQueue
{
    std::function<void (std::function<void()>)> poster()
    {
        return [this] (std::function<void()> f)
        {
            queue.poster() ([this, f = std::move (f)]
            {
                const auto start = Clock::now();
                f();
                longest = std::max (longest, msSince (start));
            });
        };
    }

    void runSome()
    {
        queue.waitFor (1);
        queue.runPending();
    }

    plinkton::test::PostedQueue queue;
    double longest = 0.0;
};

} // namespace

// One START to its completion on a history of 50,000 prints (the file is 800 KB), with a generator
// that finds its loop at once, so that what is left is the bookkeeping. Every step the message
// thread runs for it (the request, each message posted to it) is timed on its own. Counter max_ms:
// the longest step over all iterations. Target: under 16 ms, i.e. no step waits for the history's
// lock or the disk (the save and its syncs belong to the file worker).
static void BM_GenerationMessageThreadSteps (benchmark::State& state)
{
    plinkton::test::TempFolder folder;
    const auto file = folder.child (plinkton::generation::FingerprintStore::fileName);

    {
        plinkton::generation::FingerprintStore full (file);

        for (uint64_t i = 0; i < 50000; ++i)
            full.add (i, i + 1000000);

        full.save();
    }

    TimedQueue queue;
    auto environment = plinkton::GenerationService::Environment::system();
    environment.postToMessageThread = queue.poster();
    plinkton::generation::MidiCorpus corpus;
    corpus.styles = { { "bench", "Bench" } };
    std::unique_ptr<plinkton::GenerationService> service;

    const auto generateOnce = [&]
    {
        bool done = false;
        const auto start = Clock::now();
        service->generateAsync ({}, [&done] (bool) { done = true; });
        queue.longest = std::max (queue.longest, msSince (start));

        while (! done)
            queue.runSome();
    };

    {
        const auto start = Clock::now();
        service = std::make_unique<plinkton::GenerationService> (file, std::function<void()>(), environment);
        state.counters["construct_ms"] = msSince (start);
    }

    service->attachGenerator (corpus, plinkton::test::instantLoop);
    generateOnce(); // the history opened, the first save behind
    queue.longest = 0.0;

    for (auto _ : state)
        generateOnce();

    state.counters["max_ms"] = queue.longest;
    service.reset();
}
BENCHMARK (BM_GenerationMessageThreadSteps)->Unit (benchmark::kMillisecond)->Iterations (50);

// The plug-in's message-thread side made while another instance holds the history's lock (for
// longer than the lock's time limit): what a host's scan or a new instance waits for. Target: as
// long as without the lock (the corpus is most of it), far below the lock's 10 s limit.
static void BM_ConstructionWithTheHistoryLockHeld (benchmark::State& state)
{
    plinkton::test::TempFolder folder;
    const plinkton::test::ScopedVariable data ("XDG_DATA_HOME", folder.child ("data").getFullPathName().toStdString());
    const auto history =
        folder.child ("data/Quorvane/PLINKTON Lite").getChildFile (plinkton::generation::FingerprintStore::fileName);
    history.getParentDirectory().createDirectory();
    const plinkton::storage::FileLock held (history.getSiblingFile (history.getFileName() + ".lock"), 0);

    TimedQueue queue;
    auto environment = plinkton::GenerationService::Environment::system();
    environment.postToMessageThread = queue.poster();
    auto player = std::make_unique<plinkton::ChipPlayer>();

    for (auto _ : state)
    {
        const auto session = std::make_unique<plinkton::PluginSession> (*player, environment);
        benchmark::DoNotOptimize (session.get());
    }

    state.counters["locked"] = held.isLocked() ? 1 : 0;
}
BENCHMARK (BM_ConstructionWithTheHistoryLockHeld)->Unit (benchmark::kMillisecond)->Iterations (1);
