#pragma once

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"

#include <cstdint>
#include <memory>

namespace plinkton::test
{
// A world laid out by hand over any kit that has the synthetic kit's terrain roles: a repeating
// 512-pixel run of ground with a step, gaps, a bridge, a pillar and a platform, shifted so that the
// first ground crosses the loop's seam, with a ground prop every 24 pixels of ground (mirrored and
// tinted in turn). For picture tests and benchmarks of the renderer that need a world of a known shape.
world::PreparedWorld handBuiltWorld (const world::WorldKit& kit, int bars, std::uint64_t signature = 0x5eed);

// A world as the world builder makes it for a seeded sparse arrangement of `bars` bars drawn with
// `kit`: run, jump and attack steps, cues, coins and props, as the world view meets them. Never empty.
std::shared_ptr<const world::PreparedWorld> builtWorld (const world::WorldKit& kit, int bars, std::uint64_t seed = 7);

// The synthetic kit of a world with its far picture also used for the mid and near bands, and an
// ambient loop on water (glowing when asked) drawn from its first ambient loop's frames.
world::WorldKit kitWithBandsAndWater (int worldId, bool glowingWater);
} // namespace plinkton::test
