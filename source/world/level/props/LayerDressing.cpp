// The layers beside the ground: silhouettes of structures on the mid layer, at most two props on the
// far layer, props or loops floating on the mid layer, props and loops hung under bridges and set in
// the water of chasms, and props rising from the picture's bottom edge on the fore layer.

#include "world/level/props/PropPlacement.h"

#include <algorithm>
#include <cmath>

namespace plinkton::world::detail
{
namespace
{
// Dresses the layers beside the ground with props and ambient loops in five passes, which
// dressLayers runs in a fixed order. Most passes spread positions evenly over their layer's
// period, with an offset drawn from a stream keyed by the position's index. They pick a kit prop
// with pickAllowed against that layer's placed list and use counts, add it with addProp and record
// it with recordPlaced. The silhouette and floating passes share the mid layer's lists, so
// floating picks see the silhouettes already placed. SegmentPass walks the terrain segments,
// hanging items under bridges and setting water items in bridges and gaps, and carries prevHang
// from one bridge to the next.
constexpr float silhouetteWidth = 68.0f;
constexpr float farWidth = 256.0f;
constexpr float farLift = 40.0f;     // far props stand this far above the base line
constexpr float foreWidth = 200.0f;
constexpr float narrowBridge = 16.0f; // a bridge this narrow hangs nothing

// Null for a negative or out-of-range index; callers treat that as no frame.
const FrameRect* frameAt (const WorldKit& kit, int32_t frame) noexcept
{
    return frame >= 0 && static_cast<size_t> (frame) < kit.frames.size() ? &kit.frames[static_cast<size_t> (frame)] : nullptr;
}

// The pivot y of a kit prop's frame; 0 without a frame.
float propPivot (const WorldKit& kit, int p) noexcept
{
    const FrameRect* frame = frameAt (kit, kit.props[static_cast<size_t> (p)].frame);
    return frame != nullptr ? static_cast<float> (frame->py) : 0.0f;
}

// The pivot y of an ambient loop's first frame; 0 without one.
float loopPivot (const WorldKit& kit, int a) noexcept
{
    // Only the first frame's pivot is read.
    const std::vector<int32_t>& frames = kit.ambient[static_cast<size_t> (a)].frames;
    const FrameRect* frame = frames.empty() ? nullptr : frameAt (kit, frames.front());
    return frame != nullptr ? static_cast<float> (frame->py) : 0.0f;
}

void silhouettePass (PropPlacement& placement, PreparedWorld& world)
{
    if (placement.structureCandidates.empty())
        return;

    const float period = placement.halfRoute;
    // Cells of about 68 px over the half route: a half route of 680 gives 10 cells of 68, each
    // position falling in the first 40.8 px of its cell.
    const int n = std::max (1, static_cast<int> (std::round (period / silhouetteWidth)));
    const float w = period / static_cast<float> (n);
    const float jitter = 0.6f * w;
    int prev = -1;

    for (int i = 0; i < n; ++i)
    {
        Rng rng = placement.builder.rngFor ("props.silhouette", static_cast<uint64_t> (i));
        const float x = wrapInto (drawU (rng) * jitter + static_cast<float> (i) * w, period);
        const auto pick = [&] (int exclude)
        {
            return placement.pickAllowed (rng, placement.structureCandidates, placement.structureWeights,
                                          placement.placedMid, placement.usesMid, period, x, exclude);
        };
        // Excluding the previous pick keeps neighbours different; when that leaves nothing, the
        // same piece may repeat.
        int p = pick (prev);

        if (p < 0)
            p = pick (-1);

        if (p < 0)
            continue;

        // Each silhouette adds its own draw from uniformInt(7) to chasmFloor + 2, so the bases
        // vary.
        const float y = world.chasmFloor + 2.0f + static_cast<float> (rng.uniformInt (7));
        addProp (placement.builder, world, 6000 + static_cast<uint32_t> (i), p, false, x, y, PropLayer::mid, rng, true);
        placement.recordPlaced (placement.placedMid, placement.usesMid, period, x, p);
        prev = p;
    }
}

void farPass (PropPlacement& placement, PreparedWorld& world)
{
    const float period = placement.farPeriod;

    // The negated test also returns on a NaN period.
    if (placement.farCandidates.empty() || ! (period > 0.0f))
        return;

    // One far prop unless the period rounds to two widths: 300 gives round(1.17) = 1, so one; 400
    // gives round(1.56) = 2, so two.
    const int count = std::round (period / farWidth) < 2.0f ? 1 : 2;
    const float w = period / static_cast<float> (count);
    const float jitter = 0.5f * w;

    for (int i = 0; i < count; ++i)
    {
        Rng rng = placement.builder.rngFor ("props.far", static_cast<uint64_t> (i));
        const float x = wrapInto (drawU (rng) * jitter + static_cast<float> (i) * w, period);

        // One kit prop stands on the far layer once at most.
        std::vector<int> unused;
        std::vector<float> weights;

        for (size_t c = 0; c < placement.farCandidates.size(); ++c)
        {
            const int p = placement.farCandidates[c];

            if (placement.usesFar[static_cast<size_t> (p)] == 0)
            {
                unused.push_back (p);
                // weights stays index-aligned with unused, taken from farWeights at the
                // candidate's index c.
                weights.push_back (placement.farWeights[c]);
            }
        }

        const int p = placement.pickAllowed (rng, unused, weights, placement.placedFar, placement.usesFar, period, x, -1);

        if (p < 0)
            continue;

        // Far props stand at the builder's base line less farLift.
        addProp (placement.builder, world, 6500 + static_cast<uint32_t> (i), p, false, x, placement.builder.baseLine - farLift,
                                   PropLayer::far, rng, true);
        placement.recordPlaced (placement.placedFar, placement.usesFar, period, x, p);
    }
}

void floatingPass (PropPlacement& placement, PreparedWorld& world, float energy)
{
    const std::vector<int>& props = placement.floatingProps;
    const std::vector<int>& loops = placement.floatingAmbient;

    if (props.empty() && loops.empty())
        return;

    const float period = placement.halfRoute;
    // With energy clamped to [0, 1] this gives 2 to 4 items: 0.4 gives 2, 0.5 gives 3, 1 gives 4.
    const int count = static_cast<int> (energy * 2.0f) + 2;
    const int spread = static_cast<int> (period / static_cast<float> (count));
    // The jitter range is the spacing between items, but at least 2: a 700 px period with 4 items
    // gives 175.
    const int b = spread >= 3 ? spread : 2;

    for (int i = 0; i < count; ++i)
    {
        Rng rng = placement.builder.rngFor ("props.floating", static_cast<uint64_t> (i));
        const auto j = static_cast<float> (rng.uniformInt (b));
        // Example: period 700, 4 items, i 2 and jitter 30 give x 380.
        const float x = wrapInto (static_cast<float> (i) * period / static_cast<float> (count) + j, period);
        const float y = 24.0f + static_cast<float> (rng.uniformInt (57));

        // With loops too, the odd positions take loops.
        if (! props.empty() && (loops.empty() || i % 2 == 0))
        {
            const int p = placement.pickAllowed (rng, props, {}, placement.placedMid, placement.usesMid, period, x, -1);

            if (p >= 0)
            {
                addProp (placement.builder, world, 8000 + static_cast<uint32_t> (i), p, false, x, y, PropLayer::mid, rng, false);
                placement.recordPlaced (placement.placedMid, placement.usesMid, period, x, p);
                continue;
            }
        }

        // Also reached when the prop pick fails, so a loop fills that position. Loops cycle by i,
        // so with two loops every odd position takes the second.
        if (! loops.empty())
            addProp (placement.builder, world, 4600 + static_cast<uint32_t> (i), loops[static_cast<size_t> (i) % loops.size()],
                                       true, x, y, PropLayer::mid, rng, false);
    }
}

// Under a bridge and in a chasm: hanging props and a loop under a bridge's deck, a water prop and a
// loop on the chasm's water. The last hanging prop is not repeated under the next bridge.
struct SegmentPass
{
    PropPlacement& placement;
    PreparedWorld& world;
    // The last hanging prop placed, kept across segments so the next bridge avoids it; -1 before
    // any.
    int prevHang = -1;

    void run()
    {
        for (size_t g = 0; g < world.segments.size(); ++g)
        {
            // The segment index g seeds the stream and offsets the origins, so each segment draws
            // from its own stream.
            const TerrainSegment& segment = world.segments[g];

            if (segment.kind == SegmentKind::bridge || segment.kind == SegmentKind::gap)
                dress (segment, static_cast<uint32_t> (g));
        }
    }

    // Gives the y from which hung items hang: for a gap the chasm floor, for a bridge its top plus
    // the larger of its depth and its terrain art's height. Example: top 100, depth 8 and art 14
    // px high give 114.
    float ceilingOf (const TerrainSegment& segment) const
    {
        if (segment.kind != SegmentKind::bridge)
            return world.chasmFloor;

        const WorldKit& kit = placement.kit;
        const bool known = segment.piece >= 0 && static_cast<size_t> (segment.piece) < kit.terrain.size();
        const FrameRect* art = known ? frameAt (kit, kit.terrain[static_cast<size_t> (segment.piece)].frame) : nullptr;
        return segment.top + std::max (segment.depth, art != nullptr ? static_cast<float> (art->h) : 0.0f);
    }

    void dress (const TerrainSegment& segment, uint32_t g)
    {
        AttemptBuilder& builder = placement.builder;
        const WorldKit& kit = placement.kit;
        const float L = placement.L;
        Rng rng = builder.rngFor ("props.hanging", g);
        const bool bridge = segment.kind == SegmentKind::bridge;
        const float ceiling = ceilingOf (segment);
        const float middle = segment.x + 0.5f * segment.width;

        if (bridge && ! placement.hangingProps.empty() && segment.width > narrowBridge)
            hangProps (rng, segment, g, ceiling);

        // The 50% draw comes before the width test, so a narrow bridge still consumes it and the
        // segment's later draws keep their order.
        if (bridge && ! placement.hangingAmbient.empty() && drawU (rng) < 0.5f && segment.width > narrowBridge)
        {
            const std::vector<int>& loops = placement.hangingAmbient;
            const int a = loops[rng.uniformInt (static_cast<int> (loops.size()))];
            addProp (builder, world, 4800 + g, a, true, middle, ceiling + loopPivot (kit, a), PropLayer::ground, rng, false);
        }

        const float waterLine = world.chasmFloor + 4.0f;

        if (! placement.waterProps.empty())
        {
            std::vector<int> candidates;

            for (const int p : placement.waterProps)
                if (! bridge || waterLine - propPivot (kit, p) >= ceiling - 0.01f)
                    candidates.push_back (p);

            const float x = wrapInto (middle, L);

            if (! candidates.empty())
            {
                const int p = placement.pickAllowed (rng, candidates, {}, placement.placedWater, placement.usesWater, L, x, -1);

                if (p >= 0)
                {
                    addProp (builder, world, 8400 + g, p, false, x, waterLine, PropLayer::ground, rng, false);
                    placement.recordPlaced (placement.placedWater, placement.usesWater, L, x, p);
                }
            }
        }

        if (! placement.waterAmbient.empty())
        {
            const std::vector<int>& loops = placement.waterAmbient;
            const int a = loops[rng.uniformInt (static_cast<int> (loops.size()))];
            // The loop sits on the larger of the ceiling and the chasm floor, 12 px left of the
            // middle; a gap's ceiling is the floor itself, and bridge width is not tested here.
            const float line = std::max (ceiling, world.chasmFloor);
            addProp (builder, world, 4400 + g, a, true, middle - 12.0f, line + loopPivot (kit, a), PropLayer::ground, rng, false);
        }
    }

    void hangProps (Rng& rng, const TerrainSegment& segment, uint32_t g, float ceiling)
    {
        // Draws a count from uniformInt(3); each prop sits 6 px in from the left end plus a draw
        // over wi - 11, so a 40 px bridge gives 6 + uniformInt(29).
        const auto count = static_cast<int> (rng.uniformInt (3));
        const int wi = static_cast<int> (segment.width);
        std::vector<float> positions;

        for (int n = 0; n < count; ++n)
            positions.push_back (segment.x + static_cast<float> (wi >= 13 ? 6 + static_cast<int> (rng.uniformInt (wi - 11)) : 6));

        // Sorting runs the positions left to right, so index c follows position and prevHang ends
        // on the rightmost prop.
        std::sort (positions.begin(), positions.end());

        for (size_t c = 0; c < positions.size(); ++c)
        {
            const float x = positions[c];
            std::vector<int> candidates;

            for (const int p : placement.hangingProps)
                if (p != prevHang || placement.hangingProps.size() == 1)
                    candidates.push_back (p);

            const float L = placement.L;
            const int p = placement.pickAllowed (rng, candidates, {}, placement.placedHanging, placement.usesHanging, L, x, -1);

            if (p < 0)
                continue;

            // Origins step by 4 per segment index g, plus c.
            addProp (placement.builder, world, 8200 + 4 * g + static_cast<uint32_t> (c), p, false, x,
                                       ceiling + propPivot (placement.kit, p), PropLayer::ground, rng, false);
            placement.recordPlaced (placement.placedHanging, placement.usesHanging, L, x, p);
            prevHang = p;
        }
    }
};

void forePass (PropPlacement& placement, PreparedWorld& world)
{
    if (placement.lowGround.empty())
        return;

    // The period is 1.25 route lengths, in cells of about 200 px: L 800 gives 1000 and 5 cells of
    // 200, each prop falling 20 to 140 px into its cell.
    const float period = 1.25f * placement.L;
    const int n = std::max (1, static_cast<int> (period / foreWidth));
    const float w = period / static_cast<float> (n);

    for (int i = 0; i < n; ++i)
    {
        Rng rng = placement.builder.rngFor ("props.fore", static_cast<uint64_t> (i));
        const float x = wrapInto ((0.6f * drawU (rng) + 0.1f) * w + static_cast<float> (i) * w, period);
        const int p = placement.pickAllowed (rng, placement.lowGround, placement.lowWeights, placement.placedFore,
                                             placement.usesFore, period, x, -1);
        const FrameRect* frame = p >= 0 ? frameAt (placement.kit, placement.kit.props[static_cast<size_t> (p)].frame) : nullptr;

        // Skips a failed pick and a prop without a frame, since the lift needs the frame's height.
        if (frame == nullptr)
            continue;

        // The prop's top rises 4 to 20 px above the picture's bottom edge.
        const int lift = std::clamp (static_cast<int> (static_cast<float> (frame->h) * 0.45f), 4, 20);
        // Example: a 30 px frame lifts 13; a 100 px one lifts 45, held to 20; a 6 px one lifts 2,
        // raised to 4. Subtracting the pivot puts the frame's top at pictureHeight less the lift.
        const auto y = static_cast<float> (static_cast<int> (pictureHeight) + frame->py - lift);
        addProp (placement.builder, world, 7000 + static_cast<uint32_t> (i), p, false, x, y, PropLayer::fore, rng, true);
        placement.recordPlaced (placement.placedFore, placement.usesFore, period, x, p);
    }
}
} // namespace

void dressLayers (PropPlacement& placement, PreparedWorld& world)
{
    // Order matters: the silhouettes and floating items share the mid layer's placed list and use
    // counts, so the silhouettes claim it first.
    silhouettePass (placement, world);
    farPass (placement, world);
    // The plan's energy is clamped to [0, 1] before floatingPass derives its count.
    floatingPass (placement, world, std::clamp (placement.builder.context->plan.energy, 0.0f, 1.0f));
    SegmentPass { placement, world }.run();
    forePass (placement, world);
}
} // namespace plinkton::world::detail
