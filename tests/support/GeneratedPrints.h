#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "generation/GenerationRequest.h"
#include "generation/memory/StoredPrint.h"

#include <vector>

namespace plinkton::test
{
// A loop the generator wrote from the shipped corpus, filled in as the processor keeps a new print,
// with the style index the arranger is given for it.
struct GeneratedPrint
{
    generation::GenerationRequest request;
    generation::StoredPrint print;
    int styleIndex = 0;
};

// One loop per corpus style, each for a fixed request (key, mode, complexity, energy and seed vary
// from style to style), generated once per process. A request the generator cannot serve is
// retried with the processor's next seeds; one that still fails is left out, so callers check the
// count.
const std::vector<GeneratedPrint>& generatedPrints();

// A generated print arranged as the processor arranges it, drums on.
ChipArrangement arrangeWithDrums (const GeneratedPrint& generated);

// The generated print whose arrangement has the most notes, the heaviest load for an engine; an
// empty print when the generator wrote none.
const GeneratedPrint& densestGeneratedPrint();
} // namespace plinkton::test
