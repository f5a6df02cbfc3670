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

    // The kit's ground fillers: the valid-framed, ground-placed medium props that read as natural,
    // or that a vegetation cluster groups, as indices into the kit's props in ascending order.
    static std::vector<int> fillerProps (const WorldKit& kit);

    // Whether the kit prop reads as natural: a plant, a rock, a tree, water on water... A structural
    // role is never natural; an index outside the kit's props is not natural either.
    static bool isNaturalProp (const WorldKit& kit, int index);

    // How much free room a placed prop needs, 0..5. The origin code of a landmark slot piece placed
    // under a relaxed rule decides first (5100.. gives 4, 5200.. gives 1, 5300.. gives 0); otherwise
    // the kit prop's size does: small 0, medium 3 for a filler else 4, large 2 when natural else 4,
    // landmark 5, and 5 for an index outside the kit's props. An ambient instance is classed as the
    // kit prop of the same index.
    static PropClearance instanceClearance (const WorldKit& kit, const PropInstance& prop);

    // Judges a finished world against its own plan and the kit it was built with: terrain, path,
    // cues, coins, props and emitters, in a fixed order. The report lists the first 64 problems
    // found (every check still runs) and is ok exactly when there was none. Pure; never throws.
    static ValidationReport validate (const PreparedWorld& world, const WorldKit& kit);
};
} // namespace plinkton::world
