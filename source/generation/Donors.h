#pragma once

#include "generation/GenerationRequest.h"
#include "generation/MidiCorpus.h"
#include "generation/Motif.h"
#include "generation/Rng.h"

#include <vector>

// Choosing the corpus sources a candidate borrows from and cutting its two-bar motifs out of them.
namespace plinkton::generation
{
// How strongly a source is preferred as a donor: sources with much low-register material and sources
// near the request's mood (its complexity and energy) weigh most. Never 0; the least is 0.35 x 0.05.
float donorWeight (const CorpusSource& source, float bassShare, const GenerationRequest& request) noexcept;

// One source of `sources` (corpus indices, not empty) drawn by donorWeight. `bassShare` is the
// engine's share of low note time per corpus source. Exactly one draw.
int pickDonor (Rng& rng, const MidiCorpus& corpus, const std::vector<int>& sources,
               const GenerationRequest& request, const std::vector<float>& bassShare);

struct DonorPair
{
    int a = -1;
    int b = -1;
};

// Donor A, then donor B by up to four more draws until it differs from A; the fourth is kept even
// when it equals A. A single source serves as both without a second draw.
DonorPair pickDonors (Rng& rng, const MidiCorpus& corpus, const std::vector<int>& sources,
                      const GenerationRequest& request, const std::vector<float>& bassShare);

// The notes of the source's two bars from `startBar`, starts made relative to the window and lengths
// cut at its end. No draws.
Motif extractWindow (const CorpusSource& source, int startBar);

// A window that starts at a phrase mark, tried up to four times until one holds three notes or more;
// otherwise the window from bar 0, however thin. A source without phrase marks gives its bar-0 window
// without a draw.
Motif pickMotif (Rng& rng, const CorpusSource& source);
} // namespace plinkton::generation
