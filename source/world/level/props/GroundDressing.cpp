// The ground layer's dressing after the landmarks: large props spread over windows of about 192 px,
// then the slot walk (SlotWalk.cpp), then fillers at a regular step and small decals at a step that
// follows their size. Also the helpers the passes share.

#include "world/level/props/GroundDressing.h"

#include <algorithm>
#include <cmath>

namespace plinkton::world::detail
{
// The strict > keeps the first of equally wide windows. Starting from the empty window at from
// means that result stands when there is no window.
Window widestWindow (const PropPlacement& placement, float from, float to, PropClearance clearance)
{
    Window widest { from, from };

    for (const Window& window : freeWindows (placement.zones, from, to, clearance, placement.L))
        if (window.end - window.start > widest.end - widest.start)
            widest = window;

    return widest;
}

// On false, x is left untouched, so the caller's preset x still stands. largePass presets the
// window's middle.
bool drawInside (const Window& window, float fp, Rng& rng, float& x)
{
    const float slack = (window.end - window.start) - 2.0f * fp;

    if (slack < 0.0f)
        return false;

    // x lies between window.start + fp and window.end - fp, offset by slack scaled by drawU.
    x = window.start + fp + slack * drawU (rng);
    return true;
}

namespace
{
bool reachCarries (const PropPlacement& placement, const Run& run, float a, float b) noexcept
{
    // The span is tried as it stands and shifted by one loop length each way, so spans across the
    // seam can be carried. A 0.01 tolerance absorbs float error at the reach ends.
    for (const float shift : { 0.0f, -placement.L, placement.L })
        if (placement.reachLeft (run) - 0.01f <= a + shift && b + shift <= placement.reachRight (run) + 0.01f)
            return true;

    return false;
}
} // namespace

const Run* firstCarrier (const PropPlacement& placement, float a, float b) noexcept
{
    for (const Run& run : placement.runs)
        if (run.kind != SegmentKind::bridge && reachCarries (placement, run, a, b))
            return &run;

    return nullptr;
}

bool nearLandmark (const PropPlacement& placement, float x, float hw) noexcept
{
    // landmarkGap is negative, so a prop counts as near when the distance is below the summed half
    // widths plus 48. Example: half widths 10 and 20 make a distance below 78 near.
    return std::any_of (placement.placedGround.begin(), placement.placedGround.end(), [&] (const PlacedProp& e)
    {
        return e.landmark && (hw + e.halfWidth) - wrappedDistance (e.x, x, placement.L) > landmarkGap;
    });
}

namespace
{
constexpr float largeWindowWidth = 192.0f;
constexpr int maxPositions = 500;            // filler and decal positions
constexpr float routeEndMargin = 4.0f;

// Whether a large or landmark-size prop already stands in [start, end).
bool largePieceStands (const PropPlacement& placement, float start, float end) noexcept
{
    // Only the prop's x is tested, against the half-open range.
    return std::any_of (placement.placedGround.begin(), placement.placedGround.end(), [&] (const PlacedProp& e)
    {
        return (e.size == PropSize::large || e.size == PropSize::landmark) && start <= e.x && e.x < end;
    });
}

// ---- Large pass ----

// Whether the exhaustive scan may stand p at x, and on which run.
const Run* scanAdmits (const PropPlacement& placement, int p, float x)
{
    const PropFacts& f = placement.factsOf (p);
    const float fp = f.footprint;
    const float hw = f.halfWidth();
    const Run* run = firstCarrier (placement, x - fp, x + fp);

    if (run == nullptr || run->kind != SegmentKind::ground || placement.zoneBars (x, fp, f.clearance)
        || placement.copyRuleRefuses (placement.placedGround, placement.L, x, p))
        return nullptr;

    for (const PlacedProp& e : placement.placedGround)
    {
        if (e.size == PropSize::small)
            continue;

        // g is the footprint overlap, negative for a gap. The same prop needs a gap of at least 6.
        // A prop that is not natural refuses an overlap above 0.8 of the smaller half width.
        // Landmarks keep the landmarkGap.
        const float g = (hw + e.halfWidth) - wrappedDistance (e.x, x, placement.L);

        if ((e.kitProp == p && g > -6.0f) || (! placement.factsOf (e.kitProp).natural && g > 0.8f * std::min (hw, e.halfWidth))
            || (e.landmark && g > landmarkGap))
            return nullptr;
    }

    // The widest group last: it is the costliest test.
    return placement.clusterSpan (x, hw) > clusterLimit ? nullptr : run;
}

// The admissible position of p in [start, end) farthest from every jump landing, the first on a tie.
bool scanWindow (const PropPlacement& placement, const PreparedWorld& world, int p, float start, float end, Footing& out)
{
    const float fp = placement.factsOf (p).footprint;
    float bestScore = -1.0f;

    // Positions step by 1 px from start + fp up to end - fp.
    for (int k = 0;; ++k)
    {
        const float x = (start + fp) + static_cast<float> (k);

        if (x > end - fp)
            break;

        const Run* run = scanAdmits (placement, p, x);

        if (run == nullptr)
            continue;

        // The score is the distance to the nearest jump landing. It is L when there are no jumps.
        float score = placement.L;

        for (const TraversalStep& step : world.steps)
            if (step.kind == TraversalKind::jump)
                score = std::min (score, wrappedDistance (step.x1, x, placement.L));

        // The strict > keeps the first of equal scores. bestScore stays -1, so the result is
        // false, when no position is admitted.
        if (score > bestScore)
        {
            bestScore = score;
            out = { x, run->y, true };
        }
    }

    return bestScore >= 0.0f;
}

void largePass (PropPlacement& placement, PreparedWorld& world, std::vector<QuotaAnchor>& anchors)
{
    if (placement.largeGround.empty())
        return;

    const float L = placement.L;
    // Windows come from rounding L / largeWindowWidth, with at least one. Example: L 1000 gives 5
    // windows of 200.
    const int windows = std::max (1, static_cast<int> (std::round (L / largeWindowWidth)));
    const float w = L / static_cast<float> (windows);
    std::vector<float> factors;

    // Natural props are weighted 1.5, the others 1.
    for (const int p : placement.largeGround)
        factors.push_back (placement.factsOf (p).natural ? 1.5f : 1.0f);

    for (int i = 0; i < windows; ++i)
    {
        const float start = w * static_cast<float> (i);
        // The last window ends exactly at L, so float sums cannot leave a sliver uncovered.
        const float end = i == windows - 1 ? L : start + w;

        // A window that already holds a large or landmark prop gets no other.
        if (largePieceStands (placement, start, end))
            continue;

        // Each window has its own stream, keyed by its index, so one window's draws do not shift
        // another's.
        Rng rng = placement.builder.rngFor ("props.large", static_cast<uint64_t> (i));
        const uint32_t origin = 1002 + 16 * static_cast<uint32_t> (i);
        bool placed = false;

        // Up to three random tries come first. After that comes the exhaustive scan, with the
        // first pick tried before the rest in largeGround order.
        for (int attempt = 0; attempt < 3 && ! placed; ++attempt)
        {
            const int p = placement.pickCandidate (rng, placement.largeGround, placement.usesGround, factors);
            const float fp = placement.factsOf (p).footprint;
            float x = 0.5f * (start + end);
            drawInside (widestWindow (placement, start, end, placement.factsOf (p).clearance), fp, rng, x);
            Footing footing;

            // A footing that drifts out of the window is rejected, and another try follows.
            if (placement.findFooting (x, p, false, footing) && start <= footing.x && footing.x < end)
            {
                placement.placeOnFooting (world, origin, p, footing, rng, true);
                anchors.push_back ({ footing.x, footing.y, p });
                placed = true;
            }
        }

        if (placed)
            continue;

        const int first = placement.pickCandidate (rng, placement.largeGround, placement.usesGround, factors);
        std::vector<int> order { first };

        for (const int p : placement.largeGround)
            if (p != first)
                order.push_back (p);

        for (const int p : order)
        {
            if (Footing footing; scanWindow (placement, world, p, start, end, footing))
            {
                footing.x = wrapInto (footing.x, L);
                placement.placeOnFooting (world, origin, p, footing, rng, true);
                anchors.push_back ({ footing.x, footing.y, p });
                break;
            }
        }
    }
}

// ---- Fillers and decals ----

// Where a filler that found no footing at x may still stand: snapped beside the nearest placed
// prop that is not small, when that prop lies within the snap distance.
bool snapBeside (const PropPlacement& placement, Rng& rng, int p, float x, float snap, Footing& out)
{
    const PlacedProp* nearest = nullptr;
    float nearestOffset = 0.0f;
    const float L = placement.L;

    for (const PlacedProp& entry : placement.placedGround)
    {
        if (entry.size == PropSize::small)
            continue;

        // The offset is wrapped to within half a loop, so the nearest prop can lie across the
        // seam.
        float e = x - entry.x;

        if (e > 0.5f * L)
            e -= L;
        else if (e < -0.5f * L)
            e += L;

        if (nearest == nullptr || std::abs (e) < std::abs (nearestOffset))
        {
            nearest = &entry;
            nearestOffset = e;
        }
    }

    // The negated test also rejects a NaN offset.
    if (nearest == nullptr || ! (std::abs (nearestOffset) < snap))
        return false;

    const auto v = static_cast<float> (rng.uniformInt (7));
    const float hw = placement.factsOf (p).halfWidth();
    // The prop goes on the side of the nearest prop where x lies, edge to edge, pulled inward by
    // v.
    const float at = nearestOffset >= 0.0f ? nearest->x + nearest->halfWidth + hw - v : nearest->x - nearest->halfWidth - hw + v;
    return placement.findFooting (at, p, true, out);
}

void fillerPass (PropPlacement& placement, PreparedWorld& world)
{
    const std::vector<int>& fillers = placement.fillers;

    if (fillers.empty())
        return;

    const auto count = static_cast<int> (fillers.size());
    Rng start = placement.builder.rngFor ("props.filler", 0);
    float x = 8.0f + static_cast<float> (start.uniformInt (33));
    // With fewer than three fillers, both the steps and the snap distance grow by 1.6, so the snap
    // distance becomes 115.2.
    const float k = count < 3 ? 1.6f : 1.0f;
    const float snap = 72.0f * k;
    int last = -1;

    for (int j = 0; j < maxPositions && x < placement.L - routeEndMargin; ++j)
    {
        Rng rng = placement.builder.rngFor ("props.filler", static_cast<uint64_t> (j + 1));
        int p = placement.pickCandidate (rng, fillers, placement.usesGround);

        // A repeated pick is replaced by the next filler in list order, wrapping at the end.
        if (p == last && count >= 2)
        {
            const auto at = std::find (fillers.begin(), fillers.end(), last) - fillers.begin();
            p = fillers[static_cast<size_t> ((at + 1) % count)];
        }

        Footing footing;

        if (placement.findFooting (x, p, true, footing) || snapBeside (placement, rng, p, x, snap, footing))
        {
            placement.placeOnFooting (world, 3500 + static_cast<uint32_t> (j), p, footing, rng, true);
            last = p;
        }

        // Each step is 40 plus a drawn share of 32, scaled by k.
        x += (40.0f + 32.0f * drawU (rng)) * k;
    }
}

void decalPass (PropPlacement& placement, PreparedWorld& world)
{
    const std::vector<int>& decals = placement.smallGround;

    if (decals.empty())
        return;

    Rng start = placement.builder.rngFor ("props.decal", 0);
    float x = 4.0f + static_cast<float> (start.uniformInt (21));
    // Sparse decal sets, and substitution when there are at most two decals and fillers exist.
    const float f = decals.size() == 1 ? 2.0f : 3.0f;
    const bool substitution = decals.size() <= 2 && ! placement.fillers.empty();

    for (int j = 0; j < maxPositions && x < placement.L - routeEndMargin; ++j)
    {
        Rng rng = placement.builder.rngFor ("props.decal", static_cast<uint64_t> (j + 1));
        const int p = placement.pickCandidate (rng, decals, placement.usesGround, placement.smallWeights);
        Footing footing;

        if (placement.findFooting (x, p, true, footing))
        {
            placement.placeOnFooting (world, 3000 + static_cast<uint32_t> (j), p, footing, rng, true);
        }
        else if (substitution && drawU (rng) < 0.5f)
        {
            const int q = placement.pickCandidate (rng, placement.fillers, placement.usesGround);

            if (placement.findFooting (x, q, true, footing))
                placement.placeOnFooting (world, 3250 + static_cast<uint32_t> (j), q, footing, rng, true);
        }

        // The step follows p's size even when p found no footing or a filler stood in. The area
        // over 160 is clamped to [1, 2], and a frame that is not valid counts as 160.
        const PropFacts& facts = placement.factsOf (p);
        const float area = facts.validFrame ? std::max (1.0f, facts.width * facts.height) : 160.0f;
        const float s = std::clamp (area / 160.0f, 1.0f, 2.0f);
        const float g = facts.naturalWord ? 1.0f : f;
        x += (20.0f + 20.0f * drawU (rng)) * g * s;
    }
}
} // namespace

void dressGround (PropPlacement& placement, PreparedWorld& world)
{
    std::vector<QuotaAnchor> anchors;
    // largePass must run first because it fills the anchors the slot walk builds bays around.
    // Fillers and decals then fill what is left.
    largePass (placement, world, anchors);
    walkSlots (placement, world, anchors);
    fillerPass (placement, world);
    decalPass (placement, world);
}
} // namespace plinkton::world::detail
