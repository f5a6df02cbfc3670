#pragma once

#include "generation/CandidateGates.h"
#include "generation/CandidateScorer.h"
#include "generation/FixedMidiSequence.h"

#include <array>
#include <cstdint>

namespace plinkton::generation
{
// How many candidates a search tried and how many each gate turned away. A candidate whose score
// fell short of its round's threshold counts only as tried.
struct GenerationCounters
{
    int32_t tried = 0;
    std::array<int32_t, rejectionKinds> rejected {}; // indexed by Rejection, in its order

    int32_t& operator[] (Rejection why) noexcept { return rejected[static_cast<size_t> (why)]; }
    int32_t operator[] (Rejection why) const noexcept { return rejected[static_cast<size_t> (why)]; }
};

// What one generate call gives back: one self-contained block with no heap storage, so that a
// caller can hold it in automatic storage. The caller uses the notes, the seed, the two hashes and
// `ok`; the evaluation, counters, round and time describe the search.
struct GenerationResult
{
    FixedMidiSequence sequence;  // the loop, in canonical order; empty when no loop was found
    uint64_t seed = 0;           // the request's seed (not a candidate's)
    uint64_t shapeHash = 0;      // fingerprints of the loop; 0 when no loop was found
    uint64_t exactHash = 0;
    bool ok = false;             // true only when a loop was found and `sequence` holds all of it
    CandidateEvaluation evaluation; // of the returned loop; all 0 when there is none
    GenerationCounters counters;    // summed over every round that ran
    int32_t lastRound = 0;          // the last round started, 0-based
    double elapsedMs = 0.0;         // wall time of the call; 0 for a request that could not be served
};
} // namespace plinkton::generation
