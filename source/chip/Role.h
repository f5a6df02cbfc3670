#pragma once

#include <cstdint>

namespace plinkton
{
// The four lanes of an arrangement, and the mixer channels, sounds and voices that play them.
// Interfaces that take a role as an int take these values.
enum class Role : int32_t
{
    lead = 0,
    harmony = 1,
    bass = 2,
    drums = 3
};

inline constexpr int numRoles = 4;

constexpr int roleIndex (Role role) noexcept { return static_cast<int> (role); }
} // namespace plinkton
