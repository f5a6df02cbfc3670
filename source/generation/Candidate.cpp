/*
 * Turns a request into a plan shared by all its candidates, then builds each candidate's notes
 * from its own seeded generator. planCandidates must run first: it picks the donor sources of the
 * requested style, may narrow them by the style's darkness limits, and with a style model pulls
 * complexity and energy toward the style's means. buildCandidate then reads only the plan's
 * working request, not the caller's.
 */
#include "generation/Candidate.h"

#include "generation/LoopForm.h"
#include "generation/NotePasses.h"

#include <algorithm>

namespace plinkton::generation
{
namespace
{
    // A darkness filter that would leave fewer donors than this is not applied.
    constexpr size_t minFilteredSources = 8;

    float clamp01 (float value) noexcept
    {
        return std::clamp (value, 0.0f, 1.0f);
    }
} // namespace

bool planCandidates (const GenerationEngine& engine, const GenerationRequest& request, CandidatePlan& plan)
{
    // The plan is reset before any check, so a failed call leaves no donors, model or darkness
    // from an earlier plan.
    plan = {};
    plan.request = request;

    if (engine.corpus == nullptr)
        return false;

    const auto& corpus = *engine.corpus;

    if (request.styleIndex < 0 || request.styleIndex >= static_cast<int> (corpus.styles.size()) || corpus.sources.empty())
        return false;

    for (size_t i = 0; i < corpus.sources.size(); ++i)
        if (corpus.sources[i].style == request.styleIndex)
            plan.sources.push_back (static_cast<int> (i));

    if (plan.sources.empty())
        return false;

    const auto style = static_cast<size_t> (request.styleIndex);

    // Darkness policies are keyed by the style's id, not by its index.
    if (const auto entry = engine.darkness.find (corpus.styles[style].id); entry != engine.darkness.end())
    {
        plan.darkness = &entry->second;
        std::vector<int> lighter;

        for (const int i : plan.sources)
        {
            // sourceMoods is indexed by corpus index, so it needs an entry for every source.
            const auto& mood = engine.sourceMoods[static_cast<size_t> (i)];

            // A source is dropped only when both coordinates reach the policy's source thresholds.
            if (! (mood.x >= plan.darkness->sourceX && mood.y >= plan.darkness->sourceY))
                lighter.push_back (i);
        }

        // With 20 sources of the style and only 5 lighter ones, the filter is dropped and all 20
        // stay donors.
        if (lighter.size() >= minFilteredSources)
            plan.sources = std::move (lighter);
    }

    if (style < corpus.models.size())
    {
        plan.model = &corpus.models[style];
        const auto& model = *plan.model;
        // The user's control moves the style mean by 0.6 per unit off 0.5: mean 0.4 and control
        // 0.9 give 0.4 + 0.6 × 0.4 = 0.64, and control 0.5 leaves the mean as it is.
        plan.request.complexity = clamp01 (model[StyleModel::complexityMean] + 0.6f * (request.complexity - 0.5f));
        plan.request.energy = clamp01 (model[StyleModel::energyMean] + 0.6f * (request.energy - 0.5f));
    }

    return true;
}

uint64_t candidateSeed (uint64_t requestSeed, int round, int index) noexcept
{
    // The +1 keeps candidate 0 of round 0 off the bare request seed.
    const auto number = static_cast<uint64_t> (static_cast<int64_t> (round * GenerationEngine::candidateNumbersPerRound + index + 1));
    // Unsigned arithmetic, so the sum wraps modulo 2^64.
    return requestSeed + number * Rng::golden;
}

Rng candidateRng (uint64_t requestSeed, int round, int index) noexcept
{
    return Rng (Rng::mix (candidateSeed (requestSeed, round, index)));
}

bool buildCandidate (const GenerationEngine& engine, const CandidatePlan& plan, Rng& rng, std::vector<Note>& notes)
{
    // Any partial notes are cleared, so a false return always leaves `notes` empty.
    if (engine.corpus == nullptr || ! buildRawLoop (rng, *engine.corpus, plan.sources, plan.request, engine.sourceBassShare, notes))
    {
        notes.clear();
        return false;
    }

    // `plan.model` may be null here.
    runNotePasses (notes, rng, plan.request, plan.model);
    return true;
}
} // namespace plinkton::generation
