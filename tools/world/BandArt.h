#pragma once

// A world's parallax bands: far mountains in the haze, mid hills and near thickets, each a fully
// opaque picture (its top row meets the sky above it, its bottom row the band below), mirrored as
// it repeats.

#include "ChipArt.h"

#include "world/kit/WorldTypes.h"

namespace plinkton::worldauthor
{
struct BandArt
{
    ArtFrame frame;   // named "<layer>_band"
    world::KitLayer world::WorldKit::*layer;
    float parallax;
};

// The ramps the bands are painted in: the world's eight palette colours, then its sky's horizon.
std::vector<Ramp> bandRamps (int worldId);

std::vector<BandArt> paintBands (int worldId);
} // namespace plinkton::worldauthor
