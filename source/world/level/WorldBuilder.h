#pragma once

// The world builder: turns a descriptor, a plan and a kit into one prepared world.

#include "world/WorldTypes.h"

#include <vector>

namespace plinkton::world
{
class WorldBuilder
{
public:
    // The kit's ground fillers: the valid-framed, ground-placed medium props that read as natural,
    // or that a vegetation cluster groups, as indices into the kit's props in ascending order.
    static std::vector<int> fillerProps (const WorldKit& kit);

    // Whether the kit prop reads as natural: a plant, a rock, a tree, water on water... A structural
    // role is never natural; an index outside the kit's props is not natural either.
    static bool isNaturalProp (const WorldKit& kit, int index);
};
} // namespace plinkton::world
