#pragma once

// The composition of one attempt's world from its stages (terrain, heights, coins, props, emitters)
// and the second composition around a reserved landmark window. Internal to world building.

#include "world/level/WorldRecords.h"
#include "world/level/attempt/AttemptBuilder.h"

namespace plinkton::world::detail
{
// The attempt's candidate world, composed stage by stage into a fresh world.
PreparedWorld compose (AttemptBuilder& builder);

// When the kit's ground landmarks found no open air and a window exists: reserves it, restarts the
// log with the reservation and composes the world again. True when it recomposed.
bool reserveLandmarkWindow (AttemptBuilder& builder, PreparedWorld& world);

// The height of the terrain nearest to x (wrapped into the route): the nearest surface's, the lower
// one on a tie, else the base line.
float groundHeightAt (const PreparedWorld& world, float x) noexcept;
} // namespace plinkton::world::detail
