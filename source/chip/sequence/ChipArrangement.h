#pragma once

#include "chip/Role.h"
#include "generation/Note.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plinkton
{
// A print arranged for the chip voices: one note lane per Role, each sorted by start, then pitch,
// and cut to the loop.
struct ChipArrangement
{
    static constexpr int numLanes = numRoles;

    std::array<std::vector<generation::Note>, numLanes> lanes;
    int32_t bars = 8; // loop length in bars, at least 1
};
} // namespace plinkton
