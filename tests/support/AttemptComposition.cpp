/*
 * Derives a timeline from the plan and kit and seed words for the chosen attempt, wraps them with
 * the inputs in an attempt context, composes one world through a fresh builder on that context,
 * and copies the builder's layout key onto the result.
 */
#include "support/AttemptComposition.h"

#include "world/level/attempt/AttemptBuilder.h"
#include "world/level/build/AttemptComposer.h"

namespace plinkton::test
{
world::PreparedWorld composeAttempt (const world::WorldDescriptor& descriptor, const world::MusicalVisualPlan& plan,
                                     const world::WorldKit& kit, AttemptChoice choice)
{
    using namespace world::detail;
    const bool fallback = choice.fallbackTemplate || choice.flatTemplate;
    // Either template forces attempt index 0, so `choice.attempt` is ignored then, while the flat
    // flag still travels on separately.
    const int32_t attempt = fallback ? 0 : choice.attempt;
    const Timeline timeline = buildTimeline (plan, kit);
    const SeedWords words = attemptSeedWords (descriptor, attempt, fallback, choice.flatTemplate);
    const AttemptContext context { descriptor, plan, kit, timeline, words.wordA, words.wordB, attempt, fallback, choice.flatTemplate };
    AttemptBuilder builder (context);
    world::PreparedWorld world = compose (builder);
    world.layoutKey = builder.layoutKey;
    return world;
}
} // namespace plinkton::test
