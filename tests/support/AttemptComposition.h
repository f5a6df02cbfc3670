#pragma once

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"

#include <cstdint>

namespace plinkton::test
{
// Which attempt of a build to compose: a seeded attempt with its index, the fallback template or the
// flat safety template.
struct AttemptChoice
{
    int32_t attempt = 0;
    bool fallbackTemplate = false;
    bool flatTemplate = false; // implies the fallback template
};

// Composes one attempt as the build driver does: the timeline of the plan, the attempt's seed words
// from the descriptor, a context and a fresh builder on it, one composition. The world carries the
// builder's layout key; its sky and signature stay unset.
world::PreparedWorld composeAttempt (const world::WorldDescriptor& descriptor, const world::MusicalVisualPlan& plan,
                                     const world::WorldKit& kit, AttemptChoice choice = {});
} // namespace plinkton::test
