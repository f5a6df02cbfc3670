#include "world/level/build/WorldSignature.h"

#include "world/level/WorldRng.h"

#include <cmath>

namespace plinkton::world::detail
{
namespace
{
    // Rounds to the nearest integer, halves away from zero, as a 64-bit word.
    uint64_t roundedWord (float value) noexcept { return static_cast<uint64_t> (std::llround (value)); }

    uint64_t signedWord (int32_t value) noexcept { return static_cast<uint64_t> (static_cast<int64_t> (value)); }

    // The props that shape a world's silhouette: bay cores, sets and large ground props (1000..1999),
    // landmark slots, the background landmark, mid-layer silhouettes and far props (5000..6999).
    bool entersSignature (const PropInstance& prop) noexcept
    {
        return (prop.origin >= 1000 && prop.origin <= 1999) || (prop.origin >= 5000 && prop.origin <= 6999);
    }
} // namespace

uint64_t worldSignature (const PreparedWorld& world) noexcept
{
    uint64_t s = hashCombine (0x7805828B2F5F79F2ull, fnv1a64 (world.layoutKey));
    s = hashCombine (s, signedWord (world.skyVariant));
    s = hashCombine (s, signedWord (world.worldId));

    // Terrain, every segment (back terraces and gaps too), in runs of one kind and top that touch.
    const auto& segments = world.segments;

    for (size_t i = 0; i < segments.size();)
    {
        const TerrainSegment& first = segments[i];
        float width = first.width;
        size_t j = i + 1;

        for (; j < segments.size(); ++j)
        {
            const TerrainSegment& next = segments[j];

            if (next.kind != first.kind || std::abs (next.top - first.top) > positionTolerance
                || std::abs (next.x - (first.x + width)) > positionTolerance)
                break;

            width += next.width;
        }

        s = hashCombine (s, static_cast<uint8_t> (first.kind));
        s = hashCombine (s, roundedWord (first.x * 0.0625f));
        s = hashCombine (s, roundedWord (width * 0.0625f));
        s = hashCombine (s, first.kind == SegmentKind::gap ? 0 : roundedWord (first.top * 0.125f));
        i = j;
    }

    for (const PropInstance& prop : world.props)
    {
        if (! entersSignature (prop))
            continue;

        s = hashCombine (s, prop.origin);
        s = hashCombine (s, signedWord (prop.kitProp));
        s = hashCombine (s, static_cast<uint8_t> (prop.layer));
        s = hashCombine (s, roundedWord (prop.x * 0.015625f));
    }

    return s != 0 ? s : 1;
}
} // namespace plinkton::world::detail
