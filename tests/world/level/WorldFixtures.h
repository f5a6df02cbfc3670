#pragma once

// Small builders of world pieces for the table tests of the geometry queries and the signature.

#include "world/level/WorldRecords.h"

#include <cstdint>

namespace plinkton::test::level
{
// A terrain segment; a gap's top is always 240.
inline world::TerrainSegment segmentOf (world::SegmentKind kind, float x, float width, float top, uint32_t id = 1)
{
    world::TerrainSegment segment;
    segment.kind = kind;
    segment.x = x;
    segment.width = width;
    segment.top = kind == world::SegmentKind::gap ? world::gapTop : top;
    segment.id = id;
    return segment;
}

inline world::PropInstance propOf (uint32_t origin, int32_t kitProp, world::PropLayer layer, float x)
{
    world::PropInstance prop;
    prop.origin = origin;
    prop.kitProp = kitProp;
    prop.layer = layer;
    prop.x = x;
    return prop;
}
} // namespace plinkton::test::level
