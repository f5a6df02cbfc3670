#pragma once

// The 64-bit signature that identifies a built world: what the coordinator remembers to recall a
// world or to keep from delivering it again. Internal to world building.

#include "world/level/WorldRecords.h"

#include <cstdint>

namespace plinkton::world::detail
{
// The signature of a finished world (its layout key and sky variant set). Two worlds share it when
// their layout keys, skies, world ids, terrain runs at 16 px (x, width) and 8 px (top) resolution and
// their bay cores, sets, large ground props, landmarks, silhouettes and far props (origin, piece,
// layer, x to 64 px) agree; the other props do not enter it. Never 0.
uint64_t worldSignature (const PreparedWorld& world) noexcept;
} // namespace plinkton::world::detail
