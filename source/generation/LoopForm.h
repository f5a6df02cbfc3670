#pragma once

#include "generation/GenerationRequest.h"
#include "generation/MidiCorpus.h"
#include "generation/Motif.h"
#include "generation/Rng.h"

#include <vector>

// The raw loop of one candidate: two donor motifs in the requested key, varied and laid out as four
// two-bar sections A | A'' | X' | C with a cadence on the last note. Every note descends from a note
// of one of the two donors.
namespace plinkton::generation
{
// Where the four sections start in the loop.
inline constexpr int sectionAStart = 0;
inline constexpr int sectionRepeatStart = 2 * ticksPerBar;
inline constexpr int sectionContrastStart = 4 * ticksPerBar;
inline constexpr int sectionClosingStart = 6 * ticksPerBar;

struct LoopSections
{
    Motif a;        // motif A after its mutation
    Motif repeat;   // A'': A with two more mutations
    Motif contrast; // X': A's first bar answered by B, mutated
    Motif closing;  // C: X' mutated, ending on the tonic
};

// An empty motif takes a copy of the other, then each is moved from its own donor's key and mode
// into the request's. False when both are empty: such a candidate is invalid.
bool keyMotifs (Motif& a, const CorpusSource& donorA, Motif& b, const CorpusSource& donorB,
                const GenerationRequest& request);

// Moves B by whole octaves towards A's register when their upper median pitches lie 7 semitones or
// more apart (an empty motif counts as pitch 60).
void alignRegister (Motif& b, const Motif& a);

// The contrast section before its mutation: A's first bar, then B's first bar in the second bar
// (B's second bar when its first is empty; A's second bar a step up or down per note, one coin each,
// when B is empty). A'' when all of that is empty.
Motif contrastSection (const Motif& a, const Motif& repeat, const Motif& b, Rng& rng, const GenerationRequest& request);

// The final note moves to the nearer tonic at or above its octave's tonic (a tie goes down, so it
// may rise by up to 11 semitones) and lasts at least to the end of the section.
void applyCadence (Motif& closing, const GenerationRequest& request);

// The four sections from the two keyed motifs: A's mutation, B's alignment, A'' with two mutations,
// X' and C with one each, then the cadence. Draws in that order.
LoopSections buildSections (Motif a, Motif b, Rng& rng, const GenerationRequest& request);

// The sections one after another, each moved to its place in the eight bars.
std::vector<Note> layOutLoop (const LoopSections& sections);

// The whole raw loop: donors, motifs, key, sections and layout, drawing from `rng` in that order.
// `sources` are the corpus indices the candidate may borrow from (none gives false without a draw),
// `bassShare` the engine's per-source share of low note time. False, with `loop` empty, when both
// motifs came out empty.
bool buildRawLoop (Rng& rng, const MidiCorpus& corpus, const std::vector<int>& sources,
                   const GenerationRequest& request, const std::vector<float>& bassShare, std::vector<Note>& loop);
} // namespace plinkton::generation
