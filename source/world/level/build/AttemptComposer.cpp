// Composition of one attempt's candidate world, stage by stage: the copies of the request, the coin
// kinds, the terrain, the heights of the steps, cues and coins, the props and the ambient emitters;
// and the second composition around a reserved landmark window.

#include "world/level/build/AttemptComposer.h"

#include "world/level/build/WorldValidator.h"
#include "world/level/props/PropPlacement.h"
#include "world/level/terrain/TerrainBuilder.h"

#include <algorithm>
#include <cmath>

namespace plinkton::world::detail
{
namespace
{
// groundHeightAt starts its best distance here. A surface at this distance or beyond is never
// picked, because a strict less-than is needed and ties are excluded at this value.
constexpr float farAway = 1e9f; // a surface at this distance or more does not count

// std::fmod keeps the sign of x, so a negative remainder is moved up by L: x = -10 and L = 100
// give 90. A zero, negative or NaN length fails the test and gives 0.
float wrapIntoRoute (float x, float L) noexcept
{
    if (! (L > 0.0f))
        return 0.0f;

    const float wrapped = std::fmod (x, L);
    return wrapped < 0.0f ? wrapped + L : wrapped;
}

int32_t positiveModulo (int64_t value, int64_t divisor) noexcept
{
    // The second modulo folds a negative remainder into [0, divisor): -1 with divisor 8 gives (-1
    // + 8) % 8 = 7. The divisor must be positive.
    return static_cast<int32_t> (((value % divisor) + divisor) % divisor);
}

// The index of the step a time falls in: the last whose start is at or before it, else the first.
size_t stepAt (const std::vector<TraversalStep>& steps, double t)
{
    // Needs the steps sorted by t0. With starts 0, 2 and 5, t = 3 makes after point at index 2, so
    // index 1 is returned. A time before every start also gives index 0.
    const auto after = std::upper_bound (steps.begin(), steps.end(), t, [] (double time, const TraversalStep& s) { return time < s.t0; });
    return after == steps.begin() ? 0 : static_cast<size_t> (after - steps.begin()) - 1;
}

// Needs the terrain's surfaces already built. Jump steps keep the heights the timeline gave them;
// every other step gets the ground height under both of its ends.
void setStepHeights (PreparedWorld& world)
{
    for (TraversalStep& step : world.steps)
    {
        if (step.kind == TraversalKind::jump)
            continue;

        step.y0 = groundHeightAt (world, step.x0);
        step.y1 = groundHeightAt (world, step.x1);
    }
}

// With no steps, every cue keeps its y. Otherwise each cue's y is read off the step holding its
// time, so step heights must be set first.
void setCueHeights (PreparedWorld& world, float chipHeight)
{
    if (world.steps.empty())
        return;

    for (ActionCue& cue : world.cues)
    {
        const TraversalStep& step = world.steps[stepAt (world.steps, cue.time)];
        const double span = step.t1 - step.t0;
        // A step of zero length puts its cue at the start, y0.
        const double u = span > 0.0 ? std::clamp ((cue.time - step.t0) / span, 0.0, 1.0) : 0.0;
        const bool jump = step.kind == TraversalKind::jump;
        float y = step.y0 + static_cast<float> (u) * (step.y1 - step.y0);

        // The arc 4·h·u(1−u) is 0 at both ends of the jump and h at u = 0.5. For example,
        // jumpHeight 20 at u = 0.25 subtracts 15.
        if (jump)
            y -= 4.0f * step.jumpHeight * static_cast<float> (u * (1.0 - u));

        if (cue.kind == VisualAction::collect)
        {
            y -= (jump ? 0.6f : 0.55f) * chipHeight;
        }
        else if (cue.kind == VisualAction::attack)
        {
            cue.x += 0.5f * chipHeight;
            y -= 0.5f * chipHeight;
        }

        cue.y = y;
    }
}

// The fast path assumes a cue's id is its index plus one. When that fails, the cues are searched.
// A coin whose cue id matches no cue keeps the position it was given.
void placeCoins (PreparedWorld& world)
{
    for (Collectible& coin : world.collectibles)
    {
        const auto at = static_cast<size_t> (coin.cueId - 1);
        const ActionCue* cue = coin.cueId >= 1 && at < world.cues.size() && world.cues[at].id == coin.cueId ? &world.cues[at] : nullptr;

        if (cue == nullptr)
        {
            const auto found = std::find_if (world.cues.begin(), world.cues.end(), [&] (const ActionCue& c) { return c.id == coin.cueId; });
            cue = found == world.cues.end() ? nullptr : &*found;
        }

        if (cue != nullptr)
        {
            coin.x = cue->x;
            coin.y = cue->y;
        }
    }
}

void addEmitters (const AttemptBuilder& builder, PreparedWorld& world)
{
    const float e = clampedEnergy (world.plan.energy);
    const float L = world.routeLength;
    const float base = world.baseLine;
    // c1 lies in 0..7 even for world id 0, which gives 7. The second emitter's value (5·c1 + 3) %
    // 8 then gives 6.
    const int32_t c1 = positiveModulo (static_cast<int64_t> (world.worldId) - 1, 8);
    // Each emitter draws from its own salt of the "emitters" tag, so its phase is the same on
    // every build of the attempt.
    const auto phase = [&] (uint64_t salt) { return static_cast<float> (builder.rngFor ("emitters", salt).nextDouble()); };

    // The energy terms are 2e + 0.5, e + 0.3 and 0.8e + 0.6. At e = 1 these are 2.5, 1.3 and 1.4.
    world.emitters.push_back ({ 1, static_cast<uint8_t> (c1), 0.0f, 8.0f, L, std::max (base - 70.0f, 8.0f), 2.0f * e + 0.5f, phase (0) });
    world.emitters.push_back ({ 2, static_cast<uint8_t> ((5 * c1 + 3) % 8), 0.0f, base - 20.0f, L, 20.0f, e + 0.3f, phase (1) });

    const auto bridge = std::find_if (world.segments.begin(), world.segments.end(),
                                      [] (const TerrainSegment& s) { return s.kind == SegmentKind::bridge; });

    // Only the first bridge gets a third emitter, which is placed under its deck.
    if (bridge != world.segments.end())
    {
        const float below = bridge->top + bridge->depth;
        world.emitters.push_back ({ 3, 3, bridge->x, below, bridge->width, std::max (pictureHeight - below - 4.0f, 4.0f),
                                    0.8f * e + 0.6f, phase (2) });
    }
}
} // namespace

// Distance is horizontal, and 0 anywhere inside a surface's span. On a tie the surface with the
// larger y wins, so two overlapping surfaces give the larger y. With no surfaces the result is the
// base line.
float groundHeightAt (const PreparedWorld& world, float x0) noexcept
{
    const float x = wrapIntoRoute (x0, world.routeLength);
    float bestDistance = farAway;
    float height = world.baseLine;

    for (const Surface& surface : world.surfaces)
    {
        const float distance = x < surface.x0 ? surface.x0 - x : (x > surface.x1 ? x - surface.x1 : 0.0f);

        if (distance < bestDistance || (distance == bestDistance && distance < farAway && surface.y > height))
        {
            bestDistance = distance;
            height = surface.y;
        }
    }

    return height;
}

// The world is built fresh on each call. The stages must run in this order: terrain before the
// step heights, step heights before the cue heights, and cue heights before the coins, which copy
// the cues' positions.
PreparedWorld compose (AttemptBuilder& builder)
{
    const AttemptContext& attempt = *builder.context;
    PreparedWorld world;
    world.descriptor = attempt.descriptor;
    world.worldId = attempt.descriptor.worldId;
    world.routeLength = attempt.timeline.routeLength;
    world.plan = attempt.plan;

    world.steps = attempt.timeline.steps;
    world.cues = attempt.timeline.cues;
    world.collectibles = attempt.timeline.collectibles;

    // The same kind goes to every coin of the world. World id 1 gives 3 % 3 = 0, world id 0 gives
    // 2, and negative ids also land in 0..2.
    const auto coinKind = static_cast<uint8_t> (positiveModulo (static_cast<int64_t> (world.worldId) + 2, 3));

    for (Collectible& coin : world.collectibles)
        coin.kind = coinKind;

    buildTerrain (builder, world);
    setStepHeights (world);
    setCueHeights (world, chipHeightOf (attempt.kit));
    placeCoins (world);
    placeProps (builder, world);
    addEmitters (builder, world);
    return world;
}

// Runs at most once per builder, because windowReserved blocks a second call. It runs only when
// landmarks are wanted and none stood in open air.
bool reserveLandmarkWindow (AttemptBuilder& builder, PreparedWorld& world)
{
    float a = 0.0f, b = 0.0f;

    if (! builder.landmarkWanted || builder.openAirLandmarks != 0 || builder.windowReserved
        || ! findLandmarkWindow (builder, world, a, b))
        return false;

    builder.windowReserved = true;
    builder.windowX0 = a;
    builder.windowX1 = b;
    // The log is replaced, not appended to, so the recomposed attempt's log starts with the
    // reservation line.
    builder.log = "  landmark window reserved at x " + shortForm (a) + ".." + shortForm (b) + ": no bridge there\n";
    world = compose (builder);
    return true;
}
} // namespace plinkton::world::detail
