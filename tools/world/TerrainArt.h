#pragma once

// A world's terrain tiles, painted from its terrain style: several ground tops and fills (so that
// neighbours differ), both ledges, platforms, a pillar, a bridge, hanging ceilings and blocks.
// Every tile is solid from its lip row down; ground, fill, pillar, bridge and hanging tiles meet
// themselves at their edges.

#include "ChipArt.h"

#include "world/kit/WorldTypes.h"

namespace plinkton::worldauthor
{
struct TileArt
{
    ArtFrame frame;
    world::TerrainRole role;
    bool tileable;
    bool capLeft;
    bool capRight;
};

// The ramps the terrain of the world is painted in (ramp r is entry r - 1).
std::vector<Ramp> terrainRamps (int worldId);

std::vector<TileArt> paintTerrainTiles (int worldId);
} // namespace plinkton::worldauthor
