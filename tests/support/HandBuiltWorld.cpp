/*
 * Lays out worlds for renderer tests. handBuiltWorld fills a PreparedWorld directly from a fixed
 * 512-pixel pattern repeated along the route, taking terrain pieces from the kit by role.
 * builtWorld instead runs a seeded arrangement through the real planner and builder.
 * kitWithBandsAndWater extends the synthetic kit.
 */
#include "support/HandBuiltWorld.h"

#include "support/TestArrangements.h"
#include "world/kit/WorldCatalog.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/plan/MusicalVisualPlanner.h"

#include <vector>

namespace plinkton::test
{
namespace
{
    int firstPieceOfRole (const world::WorldKit& kit, world::TerrainRole role)
    {
        for (size_t i = 0; i < kit.terrain.size(); ++i)
            if (kit.terrain[i].role == role)
                return static_cast<int> (i);

        // Returns -1 when the kit has no piece of that role, and segments then carry -1 as their
        // piece.
        return -1;
    }
} // namespace

world::PreparedWorld handBuiltWorld (const world::WorldKit& kit, int bars, std::uint64_t signature)
{
    using world::SegmentKind;
    using world::TerrainRole;

    world::PreparedWorld w;
    w.worldId = kit.worldId;
    w.descriptor.worldId = w.descriptor.worldIdCheck = kit.worldId;
    w.descriptor.seedA = signature * 3 + 1;
    w.descriptor.seedB = signature * 7 + 2;
    w.signature = signature;
    w.plan.loopQuarters = 4.0 * bars;
    // There are four quarters per bar, so 4 bars give 16 quarters, and the route length scales
    // with them.
    w.routeLength = world::routeScale * static_cast<float> (w.plan.loopQuarters);

    const int top = firstPieceOfRole (kit, TerrainRole::ground_top);
    const int fill = firstPieceOfRole (kit, TerrainRole::ground_fill);

    // The x offsets chain with the widths, 0 plus 160 giving 160 and so on, until the last gap
    // ends at 512, the step of the outer loop.
    const struct
    {
        SegmentKind kind;
        float x, width, top, depth;
        int piece, support;
    } pattern[] = {
        { SegmentKind::ground, 0.0f, 160.0f, 184.0f, 56.0f, top, fill },
        { SegmentKind::gap, 160.0f, 40.0f, 240.0f, 0.0f, -1, -1 },
        { SegmentKind::bridge, 200.0f, 64.0f, 184.0f, 8.0f, firstPieceOfRole (kit, TerrainRole::bridge), -1 },
        { SegmentKind::gap, 264.0f, 16.0f, 240.0f, 0.0f, -1, -1 },
        { SegmentKind::ground, 280.0f, 80.0f, 168.0f, 72.0f, top, fill },
        { SegmentKind::pillar, 360.0f, 16.0f, 176.0f, 64.0f, firstPieceOfRole (kit, TerrainRole::pillar), -1 },
        { SegmentKind::gap, 376.0f, 24.0f, 240.0f, 0.0f, -1, -1 },
        { SegmentKind::platform, 400.0f, 96.0f, 160.0f, 58.0f, firstPieceOfRole (kit, TerrainRole::platform), fill },
        { SegmentKind::gap, 496.0f, 16.0f, 240.0f, 0.0f, -1, -1 },
    };

    std::vector<int> groundProps;

    for (size_t i = 0; i < kit.props.size(); ++i)
        if (kit.props[i].placement == world::Placement::ground)
            groundProps.push_back (static_cast<int> (i));

    constexpr float shift = -8.0f; // the first ground starts before the seam
    int propCount = 0;

    for (float start = 0.0f; start < w.routeLength; start += 512.0f)
    {
        for (const auto& p : pattern)
        {
            // The pattern is cut at the route's end; a segment that starts before the end is kept
            // whole even when it reaches past it.
            if (start + p.x + shift >= w.routeLength)
                break;

            world::TerrainSegment s;
            s.kind = p.kind, s.x = start + p.x + shift, s.width = p.width, s.top = p.top, s.depth = p.depth;
            s.piece = p.piece, s.supportPiece = p.support;
            // Ids start at 1 and follow the order in which segments are pushed.
            s.id = static_cast<std::uint32_t> (w.segments.size() + 1);
            w.segments.push_back (s);

            if (p.kind != SegmentKind::ground || groundProps.empty())
                continue;

            // Props start 12 pixels in and stop 8 short of the end. The first ground, starting at
            // -8 and 160 wide, gets props at 4, 28, 52, 76, 100 and 124.
            for (float x = s.x + 12.0f; x < s.x + s.width - 8.0f; x += 24.0f, ++propCount)
            {
                world::PropInstance prop;
                // propCount runs across all grounds and all runs, so prop kinds cycle through the
                // kit's ground props while mirroring and tint keep alternating over the whole
                // route.
                prop.kitProp = groundProps[static_cast<size_t> (propCount) % groundProps.size()];
                prop.x = x < 0.0f ? x + w.routeLength : x;
                prop.y = p.top;
                prop.mirror = propCount % 2 == 1;
                prop.tint = static_cast<std::uint8_t> (propCount % 4);
                w.props.push_back (prop);
            }
        }
    }

    return w;
}

std::shared_ptr<const world::PreparedWorld> builtWorld (const world::WorldKit& kit, int bars, std::uint64_t seed)
{
    world::WorldDescriptor descriptor;
    descriptor.worldId = descriptor.worldIdCheck = kit.worldId;
    descriptor.seedA = seed;
    descriptor.seedB = seed * 31 + 1;
    // The planner and the builder below both get default options.
    const auto arrangement = seededArrangement (seed, ArrangementShape::sparse, bars);
    const auto plan = world::MusicalVisualPlanner::plan (arrangement, {});
    return world::WorldBuilder::build (descriptor, plan, kit, {}).world;
}

world::WorldKit kitWithBandsAndWater (int worldId, bool glowingWater)
{
    auto kit = world::makeSyntheticKit (worldId);
    kit.mid = { kit.far.frame, true, 0.5f };
    kit.near = { kit.far.frame, false, 0.75f };

    world::KitAmbient water;
    water.placement = world::Placement::water;
    water.role = glowingWater ? "lava pool" : "pond";
    // The frames come from the first ambient loop, so the kit must have at least one.
    water.frames = kit.ambient.front().frames;
    kit.ambient.push_back (water);
    return kit;
}
} // namespace plinkton::test
