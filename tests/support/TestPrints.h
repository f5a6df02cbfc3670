#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "generation/memory/StoredPrint.h"

namespace plinkton::test
{
// A dense, realistic eight-bar print in A minor standing in for a generated loop: a sixteenth-note
// lead over half-note triads and an eighth-note bass, at high energy (so the drums get a hi-hat on
// every sixteenth). Always the same notes.
midiprinter::StoredPrint denseTestPrint();

// The dense print arranged with drums in the first corpus style.
ChipArrangement denseTestArrangement();
} // namespace plinkton::test
