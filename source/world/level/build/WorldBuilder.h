#pragma once

// The world builder: turns a descriptor, a plan and a kit into one prepared world.

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"

#include <vector>

namespace plinkton::world
{
class WorldBuilder
{
public:
    // The one entry point of world construction. Checks the request, lays the musical timeline once,
    // then recalls the world the descriptor's signature names, or builds seeded attempts until one
    // passes the validator and is not among the recent signatures, else the fallback template and, as
    // the last resort, the flat safety template, delivered whatever the validator says: a valid
    // request always yields a world. Every step leaves a line in the result's log. Pure; never throws.
    static BuildResult build (const WorldDescriptor& descriptor, const MusicalVisualPlan& plan, const WorldKit& kit,
                              const BuildOptions& options);

    // The prop classes that prop placement and the validator use: the kit's ground fillers, whether a
    // kit prop reads as natural, and the free room a placed prop needs (see detail::fillerProps,
    // isNaturalProp and instanceClearance in world/level/props/PropClasses.h).
    static std::vector<int> fillerProps (const WorldKit& kit);
    static bool isNaturalProp (const WorldKit& kit, int index);
    static PropClearance instanceClearance (const WorldKit& kit, const PropInstance& prop);

    // Judges a finished world against its own plan and the kit it was built with: terrain, path,
    // cues, coins, props and emitters, in a fixed order. The report lists the first 64 problems
    // found (every check still runs) and is ok exactly when there was none. Pure; never throws.
    static ValidationReport validate (const PreparedWorld& world, const WorldKit& kit);
};
} // namespace plinkton::world
