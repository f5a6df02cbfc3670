/*
 * Builds the shared geometry from the prepared world. walkableRuns merges abutting route segments
 * into runs and opens the pair that joins across the loop seam; exclusionZones lays zones around
 * the spawn at 0, jump landings, coins and attacks, sized from the chip height; freeWindows and
 * blockedStretches turn those zones into free or covered intervals per clearance. Each function
 * reads only its arguments and returns a fresh vector.
 */
#include "world/level/terrain/LevelGeometry.h"

#include <algorithm>
#include <cmath>

namespace plinkton::world::detail
{
namespace
{
    bool withinTolerance (float a, float b) noexcept { return std::abs (a - b) <= positionTolerance; }

    // The half widths of the spawn zones, from the chip height (28 when the kit gives none).
    struct SpawnHalfWidths
    {
        float inner;
        float outer;
    };

    SpawnHalfWidths spawnHalfWidths (int chipHeight) noexcept
    {
        // Example: chip height 28 (or none) gives a = 8.4, inner 16.4 and outer 32.8.
        const float a = 0.3f * static_cast<float> (chipHeight > 0 ? chipHeight : 28);
        return { 8.0f + a, (a + a) + 16.0f };
    }
} // namespace

std::vector<Run> walkableRuns (const PreparedWorld& world)
{
    std::vector<Run> runs;

    for (const TerrainSegment& segment : world.segments)
    {
        // Segments are merged in stored order, so that order must run along x.
        if (segment.kind == SegmentKind::gap || segment.id >= firstTerraceId)
            continue;

        if (! runs.empty())
        {
            Run& last = runs.back();

            // A segment extends the previous run only when kind, top and the meeting ends all
            // agree within tolerance; otherwise it starts a run closed at both ends.
            if (last.kind == segment.kind && withinTolerance (last.y, segment.top) && withinTolerance (last.x1, segment.x))
            {
                last.x1 = segment.x + segment.width;
                continue;
            }
        }

        runs.push_back ({ segment.x, segment.x + segment.width, segment.top, segment.kind, true, true });
    }

    if (! runs.empty())
    {
        Run& first = runs.front();
        Run& last = runs.back();

        // With a single run, first and last are the same run, so both its ends open.
        if (first.kind == last.kind && withinTolerance (first.y, last.y) && first.x0 <= positionTolerance
            && withinTolerance (last.x1, world.routeLength))
        {
            last.closedRight = false;
            first.closedLeft = false;
        }
    }

    return runs;
}

std::vector<Zone> exclusionZones (const PreparedWorld& world, const WorldKit& kit)
{
    const auto [spawnInner, spawnOuter] = spawnHalfWidths (kit.chipHeight);
    // Clearance 1 keeps out of the outer width, 2 and 3 the inner, 4 and 5 the outer; no zone
    // built here bars clearance 0.
    std::vector<Zone> zones {
        { -spawnOuter, spawnOuter, 1, 1 },
        { -spawnInner, spawnInner, 2, 3 },
        { -spawnOuter, spawnOuter, 4, 5 },
    };

    for (const TraversalStep& step : world.steps)
    {
        if (step.kind != TraversalKind::jump)
            continue;

        // Clearance 5 keeps off the whole jump plus 8 px; 1, 4 and 5 keep 24 px off the landing; 2
        // to 5 keep the inner spawn width around it.
        zones.push_back ({ step.x0 - 8.0f, step.x1 + 8.0f, 5, 5 });
        zones.push_back ({ step.x1 - 24.0f, step.x1 + 24.0f, 4, 5 });
        zones.push_back ({ step.x1 - 24.0f, step.x1 + 24.0f, 1, 1 });
        zones.push_back ({ step.x1 - spawnInner, step.x1 + spawnInner, 2, 5 });
    }

    for (const Collectible& coin : world.collectibles)
    {
        zones.push_back ({ coin.x - 24.0f, coin.x + 24.0f, 5, 5 });
        zones.push_back ({ coin.x - 12.0f, coin.x + 12.0f, 4, 5 });
        zones.push_back ({ coin.x - 6.0f, coin.x + 6.0f, 2, 5 });
    }

    for (const ActionCue& cue : world.cues)
        if (cue.kind == VisualAction::attack)
            zones.push_back ({ cue.x - 10.0f, cue.x + 10.0f, 5, 5 });

    return zones;
}

std::vector<Window> freeWindows (std::span<const Zone> zones, float x0, float x1, PropClearance clearance, float L)
{
    std::vector<Window> blocked;

    for (const Zone& zone : zones)
    {
        if (clearance < zone.minClearance || clearance > zone.maxClearance)
            continue;

        for (const float shift : { 0.0f, -L, L })
        {
            const float start = std::max (x0, zone.x0 + shift);
            const float end = std::min (x1, zone.x1 + shift);

            if (end > start)
                blocked.push_back ({ start, end });
        }
    }

    std::sort (blocked.begin(), blocked.end(),
               [] (const Window& a, const Window& b) { return a.start < b.start || (a.start == b.start && a.end < b.end); });

    std::vector<Window> windows;
    float cursor = x0;

    // A window opens only where a block starts strictly past the cursor, so touching blocks leave
    // none. Example: [0, 100] with blocks [10, 20], [20, 30], [50, 60] gives [0, 10], [30, 50],
    // [60, 100].
    for (const Window& interval : blocked)
    {
        if (interval.start > cursor)
            windows.push_back ({ cursor, interval.start });

        cursor = std::max (cursor, interval.end);
    }

    if (x1 > cursor)
        windows.push_back ({ cursor, x1 });

    return windows;
}

std::array<std::vector<Window>, 6> blockedStretches (std::span<const Zone> zones)
{
    std::array<std::vector<Window>, 6> blocked;

    for (PropClearance clearance = 0; clearance < 6; ++clearance)
    {
        std::vector<Window> spans;

        for (const Zone& zone : zones)
            if (zone.minClearance <= clearance && clearance <= zone.maxClearance)
                spans.push_back ({ zone.x0, zone.x1 });

        std::sort (spans.begin(), spans.end(), [] (const Window& a, const Window& b) { return a.start < b.start; });
        std::vector<Window>& merged = blocked[clearance];

        for (const Window& span : spans)
        {
            // Zones are taken unshifted; strict < keeps touching stretches apart. Example: [0,
            // 10], [5, 12], [12, 20] become [0, 12] and [12, 20].
            if (! merged.empty() && span.start < merged.back().end)
                merged.back().end = std::max (merged.back().end, span.end);
            else
                merged.push_back (span);
        }
    }

    return blocked;
}
} // namespace plinkton::world::detail
