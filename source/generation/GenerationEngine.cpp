/*
 * Turns a request into one loop. The constructor derives per-source bass shares and moods from the
 * corpus once. generate plans the request, then runs rounds of individually seeded candidates:
 * each is built, passed through the gates and scored. The best candidate of the first round that
 * yields one is copied into the fixed result block, sorted and hashed. openGenerationEngine loads
 * the corpus and builds the engine only when the load succeeds.
 */
#include "generation/GenerationEngine.h"

#include "generation/Candidate.h"
#include "generation/Scale.h"
#include "generation/Similarity.h"

#include <algorithm>
#include <chrono>

namespace plinkton::generation
{
namespace
{
    // Length-weighted share of notes at or below lowPitch; one 480-tick note at pitch 40 and one
    // at pitch 70 give 0.5.
    float bassShareOf (const std::vector<Note>& notes) noexcept
    {
        int64_t low = 0, total = 0;

        for (const auto& note : notes)
        {
            total += note.length;

            if (note.pitch <= lowPitch)
                low += note.length;
        }

        // Returns 0 when there is no note time, so the division below never divides by zero.
        if (notes.empty() || total < 1)
            return 0.0f;

        return static_cast<float> (low) / static_cast<float> (total);
    }
} // namespace

SourceMood moodOf (const std::vector<Note>& notes)
{
    if (notes.empty())
        return {};

    std::vector<int32_t> groups;
    groups.reserve (notes.size());
    int64_t lengthSum = 0;

    for (const auto& note : notes)
    {
        // Integer division buckets onsets into 120-tick groups: starts 0, 60 and 119 share group
        // 0, and 120 opens group 1.
        groups.push_back (note.start / 120);
        lengthSum += note.length;
    }

    // Sorting makes equal groups adjacent, so the loop below can count them as runs.
    std::sort (groups.begin(), groups.end());

    int groupCount = 0, fullGroups = 0;

    for (size_t i = 0; i < groups.size();)
    {
        size_t end = i;

        while (end < groups.size() && groups[end] == groups[i])
            ++end;

        ++groupCount;
        // A group counts as full when three or more onsets fall in it.
        fullGroups += end - i >= 3 ? 1 : 0;
        i = end;
    }

    // Example: starts 0, 10, 20 and 240, each 960 ticks long, give groups {0, 0, 0, 2}: x = 1/2 =
    // 0.5 and y = 960/960 = 1.0.
    return { static_cast<float> (fullGroups) / static_cast<float> (groupCount),
             static_cast<float> (lengthSum) / static_cast<float> (notes.size()) / 960.0f };
}

// Only the "trap" style gets a darkness policy; other style names have no entry in the map.
GenerationEngine::GenerationEngine (const MidiCorpus& source)
    : corpus (&source),
      darkness { { "trap", DarknessPolicy { 0.5f, 1.0f, 0.4f, 2.4f } } },
      similarity (SimilarityEngine::build (source))
{
    sourceBassShare.reserve (source.sources.size());
    sourceMoods.reserve (source.sources.size());

    // Both tables follow corpus source order, so entry i describes corpus.sources[i].
    for (const auto& s : source.sources)
    {
        sourceBassShare.push_back (bassShareOf (s.notes));
        sourceMoods.push_back (moodOf (s.notes));
    }
}

GenerationResult GenerationEngine::generate (const GenerationRequest& request, const SimilarityContext* recent,
                                            const DuplicateLedger* ledger) const
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();

    GenerationResult result;
    result.seed = request.seed;

    CandidatePlan plan;

    // When the request cannot be planned, the result keeps ok false and an elapsed time of 0.
    if (! planCandidates (*this, request, plan))
        return result;

    const auto& work = plan.request;
    const GateTables tables { &similarity, plan.darkness, recent, ledger };
    auto& counters = result.counters;

    std::vector<Note> notes, best;
    CandidateEvaluation bestEvaluation;
    bool found = false;

    // The loop ends after the first round that accepts any candidate; later rounds only run when
    // earlier ones found nothing.
    for (int r = 0; r < rounds && ! found; ++r)
    {
        result.lastRound = r;
        const auto limits = roundLimits (*this, r);
        // bestScore starts at 0, so a candidate scoring 0 or less is never kept, even when the
        // threshold allows it.
        float bestScore = 0.0f;

        // Every candidate of the round is judged: the round returns its best, not its first.
        for (int i = 0; i < candidatesPerRound; ++i)
        {
            ++counters.tried;
            // Each candidate gets its own generator from seed, round and index, so a rejected
            // candidate does not shift the draws of the ones after it.
            auto rng = candidateRng (request.seed, r, i);

            if (! buildCandidate (*this, plan, rng, notes))
            {
                ++counters[Rejection::invalid];
                continue;
            }

            const auto verdict = runGates (notes, work, limits, tables);

            if (! verdict.passed())
            {
                // A verdict that did not pass carries its rejection reason, which is counted here.
                ++counters[*verdict.rejection];
                continue;
            }

            auto evaluation = CandidateScorer::score (notes, work, plan.model, &corpus->models);

            // An equal score keeps the earlier candidate.
            if (evaluation.score < limits.scoreThreshold || ! (evaluation.score > bestScore))
                continue;

            // The scorer leaves the overlaps at 0, so they are copied in from the gate verdict.
            evaluation.corpusOverlap = verdict.corpusOverlap;
            evaluation.recentOverlap = verdict.recentOverlap;
            bestScore = evaluation.score;
            bestEvaluation = evaluation;
            best = notes;
            found = true;
        }
    }

    // The time is taken before the final checks and the copy into the result.
    result.elapsedMs = static_cast<double> (std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - started).count())
                       / 1.0e6;

    if (! found)
        return result;

    // The gates already hold an accepted loop to these conditions; checking again keeps the fixed
    // result block from ever carrying a note it should not.
    if (! std::all_of (best.begin(), best.end(), [&] (const Note& note) { return scale::inScale (note.pitch, work.key, work.minor); }))
        return result;

    for (const auto& note : best)
        if (! result.sequence.append (note))
            return result;

    // Sorting by start and then pitch gives the canonical order that the hashes below assume.
    result.sequence.sort();
    result.evaluation = bestEvaluation;
    // The kept list is in repair's order, which is the canonical one, so its hashes are those of
    // the sorted sequence.
    result.shapeHash = similarity::shapeHash (best);
    result.exactHash = similarity::exactHash (best);
    result.ok = true;
    return result;
}

std::unique_ptr<GenerationEngine> openGenerationEngine (MidiCorpus& corpus, const void* image, size_t size,
                                                        juce::String& diagnostic)
{
    juce::String error;

    // A corpus with no styles counts as a failure, because no request could name a style.
    if (! corpus.load (image, size, error) || corpus.styles.empty())
    {
        diagnostic = "PLINKTON corpus FAILED: " + error;
        return {};
    }

    diagnostic = "PLINKTON corpus: " + juce::String (static_cast<int> (corpus.sources.size())) + " sources, "
                 + juce::String (static_cast<int> (corpus.styles.size())) + " stages (content v" + juce::String (corpus.contentVersion) + ")";
    return std::make_unique<GenerationEngine> (corpus);
}
} // namespace plinkton::generation
