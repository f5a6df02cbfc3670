#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "generation/DuplicateLedger.h"
#include "generation/GenerationRequest.h"
#include "generation/GenerationResult.h"
#include "generation/SimilarityContext.h"
#include "generation/memory/StoredPrint.h"

namespace plinkton::test
{
// A dense, realistic eight-bar print in A minor standing in for a generated loop: a sixteenth-note
// lead over half-note triads and an eighth-note bass, at high energy (so the drums get a hi-hat on
// every sixteenth). Always the same notes.
generation::StoredPrint denseTestPrint();

// The dense print arranged with drums in the first corpus style.
ChipArrangement denseTestArrangement();

// A generator's run that finds its loop at once, for what surrounds the generator (the helper's
// instances, benchmarks):
// sixteen notes whose pitches follow the seed, with the engine's fingerprints.
generation::GenerationResult instantLoop (const generation::GenerationRequest& request, const generation::SimilarityContext*,
                                          const generation::DuplicateLedger*);
} // namespace plinkton::test
