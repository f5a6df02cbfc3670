#pragma once

#include "generation/GenerationEngine.h"
#include "generation/GenerationRequest.h"
#include "generation/Note.h"
#include "generation/Rng.h"

#include <cstdint>
#include <vector>

// One generation candidate: what all candidates of a request share, each candidate's own generator,
// and the candidate's notes from donor choice to the last note pass.
namespace plinkton::generation
{
// What every candidate of one request shares.
struct CandidatePlan
{
    // The working copy of the request: with a style model its complexity and energy hold the target
    // mood, the style's own mood moved by the user's controls.
    GenerationRequest request;
    std::vector<int> sources;                 // corpus indices of the possible donors, in corpus order
    const StyleModel* model = nullptr;        // the style's model, when the corpus has one
    const DarknessPolicy* darkness = nullptr; // the style's darkness limits, when it has any
};

// Prepares the candidates of `request`. False when the request cannot be served: its style index is
// out of range, the corpus has no sources or none of that style.
bool planCandidates (const GenerationEngine& engine, const GenerationRequest& request, CandidatePlan& plan);

// The seed of candidate `index` of round `round`: the request seed advanced by the golden ratio
// constant once per candidate number (1..24 in round 0, 1001..1024 in round 1, ...).
uint64_t candidateSeed (uint64_t requestSeed, int round, int index) noexcept;

// The generator every draw of that candidate comes from.
Rng candidateRng (uint64_t requestSeed, int round, int index) noexcept;

// The candidate's notes: the raw loop and the five note passes, all drawing from `rng`. False, with
// `notes` empty, when both of its motifs came out empty; the candidate is then invalid.
bool buildCandidate (const GenerationEngine& engine, const CandidatePlan& plan, Rng& rng, std::vector<Note>& notes);
} // namespace plinkton::generation
