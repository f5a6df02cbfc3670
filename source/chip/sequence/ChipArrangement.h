#pragma once

#include "generation/Note.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plinkton
{
// A print arranged for the chip voices: one note lane per role (0 lead, 1 harmony, 2 bass,
// 3 drums), each sorted by start, then pitch, and cut to the loop.
struct ChipArrangement
{
    static constexpr int numLanes = 4;

    std::array<std::vector<midiprinter::Note>, numLanes> lanes;
    int32_t bars = 8; // loop length in bars, at least 1
};
} // namespace plinkton
