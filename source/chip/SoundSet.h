#pragma once

#include "chip/Role.h"

namespace plinkton
{
namespace detail
{
    // For each console (0 the 8-bit, 1 the 16-bit), role (a Role) and
    // sound-menu slot 0..9: the engine sound 0..15 that the slot plays.
    extern const int liteSounds[2][4][10];
} // namespace detail

// The display name of an engine sound: the 16-bit console's row for any console above 0, "?" for a
// role outside 0..3 or a sound outside 0..15. The text lives for the whole program.
const char* engineSoundName (int console, int role, int sound) noexcept;
} // namespace plinkton
