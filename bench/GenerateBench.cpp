#include "generation/memory/FingerprintStore.h"
#include "generation/GenerationEngine.h"
#include "generation/Rng.h"
#include "generation/SimilarityContext.h"

#include "support/TestEnvironment.h"

#include "ShippedEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace plinkton::generation;

// One generate call for a typical request (the plug-in's defaults, a new seed each time), timed by
// the call itself. With the argument 1 the recent context holds the 128 loops generated just before
// in the same style, key and mode and the ledger 50,000 entries, as in a long session. Target: a
// median under 20 ms on one core.
static void BM_Generate (benchmark::State& state)
{
    MidiCorpus corpus;
    const auto engine = plinkton::bench::shippedEngine (corpus, state);

    if (engine == nullptr)
        return;

    const bool full = state.range (0) != 0;
    plinkton::test::TempFolder folder;
    FingerprintStore ledger (folder.child (FingerprintStore::fileName));
    SimilarityContext recent;
    auto result = std::make_unique<GenerationResult>();

    GenerationRequest request;
    request.styleIndex = 0;
    request.key = 0;
    request.minor = false;
    Rng seeds (0xBE7C4);

    if (full)
    {
        while (ledger.entries.size() < ledger.capacity)
            ledger.add (seeds.next(), seeds.next());

        for (int made = 0; made < 128;)
        {
            request.seed = seeds.next();
            *result = engine->generate (request, &recent, &ledger);

            if (result->ok)
            {
                const std::vector<Note> notes (result->sequence.notes.begin(), result->sequence.notes.begin() + result->sequence.count);
                recent.add (result->exactHash, result->shapeHash, similarity::ngramSet (notes));
                ledger.add (result->exactHash, result->shapeHash);
                ++made;
            }
        }
    }

    std::vector<double> times;
    int successes = 0;

    for (auto _ : state)
    {
        request.seed = seeds.next();
        *result = engine->generate (request, full ? &recent : nullptr, full ? &ledger : nullptr);
        times.push_back (result->elapsedMs);
        successes += result->ok ? 1 : 0;
        benchmark::DoNotOptimize (result->exactHash);
    }

    std::sort (times.begin(), times.end());

    if (! times.empty())
    {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["max_ms"] = times.back();
        state.counters["success"] = static_cast<double> (successes) / static_cast<double> (times.size());
    }
}
BENCHMARK (BM_Generate)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
