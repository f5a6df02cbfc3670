#include "generation/CandidateGates.h"
#include "generation/CandidateScorer.h"
#include "generation/memory/FingerprintStore.h"
#include "generation/GenerationEngine.h"
#include "generation/Rng.h"
#include "generation/SimilarityContext.h"

#include "support/TestEnvironment.h"

#include "ShippedEngine.h"

#include <benchmark/benchmark.h>

using namespace plinkton::generation;

// Judging one candidate that gets through every gate to the score, the most a candidate can cost:
// the hashes, the duplicate check, both overlaps and the score. The candidates are the shipped
// sources in turn, each in its own key, with every limit open so that none stops early. With the
// argument 1 the recent context holds 128 prints (other sources) and the ledger 50,000 entries,
// as in a long session. A generate call judges up to 72 candidates, so the reported time per
// candidate (in microseconds) times 72 bounds what the gates and the score add to it.
static void BM_JudgeCandidate (benchmark::State& state)
{
    MidiCorpus corpus;
    const auto engine = plinkton::bench::shippedEngine (corpus, state);

    if (engine == nullptr)
        return;

    const bool full = state.range (0) != 0;
    plinkton::test::TempFolder folder;
    FingerprintStore ledger (folder.child (FingerprintStore::fileName));
    SimilarityContext recent;

    if (full)
    {
        Rng rng (7);

        while (ledger.entries.size() < ledger.capacity)
            ledger.add (rng.next(), rng.next());

        for (size_t i = 0; i < recent.capacity; ++i)
        {
            const auto& notes = corpus.sources[(i * 7 + 3) % corpus.sources.size()].notes;
            recent.add (i + 1, i + 1, similarity::ngramSet (notes));
        }
    }

    RoundLimits open;
    open.recentOverlap = 1.0f;
    open.corpusOverlap = 1.0f;
    open.minSectionNotes = 0;

    const GateTables tables { &engine->similarity, nullptr, full ? &recent : nullptr, full ? &ledger : nullptr };
    size_t next = 0, passed = 0, judged = 0;

    for (auto _ : state)
    {
        const auto& source = corpus.sources[next++ % corpus.sources.size()];
        GenerationRequest request;
        request.styleIndex = source.style;
        request.key = source.key;
        request.minor = source.minor;
        request.bars = source.bars;

        const auto verdict = runGates (source.notes, request, open, tables);
        const auto& model = corpus.models[static_cast<size_t> (source.style)];
        const auto evaluation = CandidateScorer::score (source.notes, request, &model, &corpus.models);
        benchmark::DoNotOptimize (evaluation);
        passed += verdict.passed() ? 1 : 0;
        ++judged;
    }

    state.counters["passed_share"] = judged > 0 ? static_cast<double> (passed) / static_cast<double> (judged) : 0.0;
}
BENCHMARK (BM_JudgeCandidate)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
