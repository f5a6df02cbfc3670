#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "generation/memory/StoredPrint.h"

namespace plinkton
{
// Splits a print into lead, harmony and bass lanes and adds a drum lane drawn from the print's
// seed, energy and style. A pure function: the same print, drums switch and style index always
// give the same arrangement.
namespace ChipArranger
{
    // `styleIndex` is the position of the print's style among the loaded corpus styles (0 when
    // unknown); 1 and 3 get the sparse drum pattern, 2 extra kicks.
    ChipArrangement arrange (const generation::StoredPrint& print, bool drums, int styleIndex);
} // namespace ChipArranger
} // namespace plinkton
