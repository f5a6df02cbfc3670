#pragma once

// Hand-made kits and worlds for the prop placement tests: props with chosen roles and frame sizes,
// a route of chosen segments, and a placement set-up on them.

#include "world/level/terrain/TerrainFixtures.h"
#include "world/level/WorldFixtures.h"
#include "world/level/props/PropPlacement.h"

#include <initializer_list>
#include <optional>

namespace plinkton::test::level
{
// Appends a prop with its own frame of the given size (no frame when the width is negative) and
// returns its index.
inline int addKitProp (world::WorldKit& kit, const char* role, world::Placement placement, world::PropSize size,
                       int w, int h, const char* cluster = "", float weight = 1.0f)
{
    int frame = -1;

    if (w >= 0)
    {
        frame = static_cast<int> (kit.frames.size());
        kit.frames.push_back ({ role, 0, 0, w, h, 0, h });
    }

    kit.props.push_back ({ role, frame, role, placement, size, weight, cluster });
    return static_cast<int> (kit.props.size()) - 1;
}

// The inputs of one attempt with a hand-made world: the route and its segments are set directly, and
// the plan's loop length only decides the number of landmark slots.
struct PlacementFixture
{
    AttemptFixture attempt;
    world::PreparedWorld world;
    std::optional<world::detail::AttemptContext> context;
    std::optional<world::detail::AttemptBuilder> builder;

    PlacementFixture()
    {
        attempt.kit = {};
        attempt.plan.loopQuarters = 8.0;
    }

    // A route of the given length with the segments laid left to right from x 0.
    void setRoute (float length, std::initializer_list<std::tuple<world::SegmentKind, float, float>> segments)
    {
        world.routeLength = length;
        world.segments.clear();
        float x = 0.0f;
        uint32_t id = 1;

        for (const auto& [kind, width, top] : segments)
        {
            world.segments.push_back (segmentOf (kind, x, width, top, id++));
            x += width;
        }
    }

    // A fresh builder on the fixture's attempt and the set-up of one placement with it.
    world::detail::PropPlacement placement()
    {
        builder.reset();
        context.emplace (attempt.context());
        builder.emplace (*context);
        return world::detail::PropPlacement (*builder, world);
    }
};
} // namespace plinkton::test::level
