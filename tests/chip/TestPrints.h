#pragma once

#include "generation/StoredPrint.h"

namespace plinkton::test
{
// A stand-in for a generated loop until the generator exists, as busy as a loop gets: eight bars
// with a lead note on every sixteenth, a three-note chord and a bass note on every eighth, at full
// energy (so the arranger adds its busiest drums: a hi-hat on every sixteenth).
midiprinter::StoredPrint denseTestPrint();
} // namespace plinkton::test
