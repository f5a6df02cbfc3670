#pragma once

#include "generation/GenerationRequest.h"
#include "generation/Motif.h"
#include "generation/Rng.h"

#include <array>

namespace plinkton::generation
{
// A small key-aware variation of a motif. The request supplies the key and mode. Each operator makes
// a fixed number of draws (listed with it), because generated loops are frozen by hash.
using MutationOp = void (*) (Motif&, Rng&, const GenerationRequest&);

// The final note steps one degree: down on an odd coin, up on an even one. Draws: one coin, none
// when empty.
void opFinalNoteShift (Motif& motif, Rng& rng, const GenerationRequest& request);

// With five notes or more, removes one note at random. Draws: one, none below five notes.
void opDropOnset (Motif& motif, Rng& rng, const GenerationRequest& request);

// The final note lasts at least until one sixteenth before the motif's end. Draws: none.
void opExtendFinal (Motif& motif, Rng& rng, const GenerationRequest& request);

// Every note moves two beats (odd coin) or one beat (even coin) later within its own bar, wrapping
// to the bar's start and cut at the bar's end; then the notes are ordered by start. Draws: one coin,
// even when empty.
void opRotateRhythm (Motif& motif, Rng& rng, const GenerationRequest& request);

// Every note steps one degree, down on an odd coin, up on an even one. Draws: one coin, even when
// empty.
void opDiatonicTranspose (Motif& motif, Rng& rng, const GenerationRequest& request);

// One random note moves an octave down (odd coin) or up (even coin). Draws: two, none when empty.
void opOctaveShiftOneNote (Motif& motif, Rng& rng, const GenerationRequest& request);

// Appends a repeat of a random note one to three sixteenths later, starting no later than one
// sixteenth before the end. Draws: two, none when empty.
void opAddOnset (Motif& motif, Rng& rng, const GenerationRequest& request);

inline constexpr std::array<MutationOp, 7> mutationOps {
    opFinalNoteShift, opDropOnset, opExtendFinal, opRotateRhythm,
    opDiatonicTranspose, opOctaveShiftOneNote, opAddOnset
};

// One mutation: picks an operator with below(7), then runs it with the same generator.
void mutateMotif (Motif& motif, Rng& rng, const GenerationRequest& request);
} // namespace plinkton::generation
