#include "generation/Candidate.h"

#include "ShippedEngine.h"

#include <benchmark/benchmark.h>

using namespace plinkton::generation;

// One generation builds up to 72 candidates; this is the cost of one candidate's notes (donors,
// motifs, form and the five note passes) before it is judged, in microseconds, with the note count
// of the last one.
static void BM_CandidateBuild (benchmark::State& state)
{
    MidiCorpus corpus;
    const auto engine = plinkton::bench::shippedEngine (corpus, state);

    if (engine == nullptr)
        return;

    GenerationRequest request;
    request.seed = 0x5EED;
    CandidatePlan plan;
    planCandidates (*engine, request, plan);

    std::vector<Note> notes;
    int index = 0;

    for (auto _ : state)
    {
        auto rng = candidateRng (request.seed, 0, index++ % 24);
        buildCandidate (*engine, plan, rng, notes);
        benchmark::DoNotOptimize (notes.data());
    }

    state.counters["notes"] = static_cast<double> (notes.size());
}
BENCHMARK (BM_CandidateBuild)->Unit (benchmark::kMicrosecond);
