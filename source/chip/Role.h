#pragma once

#include <array>
#include <cstdint>

namespace plinkton
{
// The four lanes of an arrangement, and the mixer channels, sounds and voices that play them.
// A value outside the four (from a lane number that no arrangement has) is no role: interfaces that
// take one ignore it, or answer as for nothing.
enum class Role : int32_t
{
    lead = 0,
    harmony = 1,
    bass = 2,
    drums = 3
};

inline constexpr int numRoles = 4;

inline constexpr std::array<Role, numRoles> allRoles { Role::lead, Role::harmony, Role::bass, Role::drums };

constexpr int roleIndex (Role role) noexcept { return static_cast<int> (role); }

// Whether `role` is one of the four.
constexpr bool isRole (Role role) noexcept { return roleIndex (role) >= 0 && roleIndex (role) < numRoles; }
} // namespace plinkton
