// The slot walk of the ground layer: for each 96-px slot in turn a set piece, then a bay of props
// around a core of one cluster (around the slot's large prop, when it has one), one filler in a back
// row behind the bay and an ambient loop beside it.

#include "world/level/props/GroundDressing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace plinkton::world::detail
{
namespace
{
// Walks the ground layer's slots from left to right. Each slot may get a set piece from the
// structural list, then a bay: a core prop (an anchor's, or one stood here) with cluster members
// stacked outward on alternating sides, one filler raised behind it and an ambient loop beside it.
// The walk carries the last set-piece slot, the count of consecutive bays and the last cluster
// from slot to slot, so slots must be visited in increasing order. Each stage draws from a stream
// the builder gives for the stage's name and the slot index.
constexpr int maxBayClusters = 32;
// Chance that the previous bay's cluster has its weight zeroed for this pick, so consecutive bays
// tend to differ.
constexpr float lastClusterAvoidance = 0.65f;
constexpr uint32_t lastBackRowOrigin = 2999; // back-row codes stay below the decal codes
// Tried in order: the back-row filler moves out from its base alternately left and right in 8-px
// steps, up to 32 px.
constexpr std::array<float, 9> backRowOffsets { 0.0f, -8.0f, 8.0f, -16.0f, 16.0f, -24.0f, 24.0f, -32.0f, 32.0f };

bool contains (std::span<const int32_t> values, int32_t value) noexcept
{
    return std::find (values.begin(), values.end(), value) != values.end();
}

// lastSetSlot starts at -10 so slot 0 is free of the set-piece spacing; bayRun counts consecutive
// slots that got a bay; lastCluster stays -1 until a bay stands.
struct SlotWalk
{
    PropPlacement& placement;
    PreparedWorld& world;
    std::span<const QuotaAnchor> anchors;
    float energy = 0.0f;
    float density = 0.0f;
    int32_t lastSetSlot = -10;
    int bayRun = 0;
    int lastCluster = -1;

    void run()
    {
        for (int32_t s = 0; s < placement.slotCount; ++s)
            slot (s);
    }

    void slot (int32_t s)
    {
        Rng rngBay = placement.builder.rngFor ("props.bay", static_cast<uint64_t> (s));
        const bool taken = contains (placement.groundLandmarkSlots, s);
        const float x0 = layerSlotWidth * static_cast<float> (s);
        // The last slot is clipped at the route length and may be narrower than layerSlotWidth;
        // wInt is its width truncated.
        const float x1 = std::min (x0 + layerSlotWidth, placement.L);
        const int wInt = static_cast<int> (x1 - x0);

        if (! placement.structuralGround.empty() && ! taken)
            setPiece (s, x0, x1, wInt);

        const QuotaAnchor* anchor = nullptr;

        // If several anchors fall in [x0, x1), the last one listed wins; a slot with an anchor
        // always gets a bay, skipping the chance draw.
        for (const QuotaAnchor& a : anchors)
            if (x0 <= a.x && a.x < x1)
                anchor = &a;

        if (anchor == nullptr)
        {
            // Example: an untaken slot at density 0.5 gets 0.82, halved to 0.41 after two bays in
            // a row; a taken slot starts from 0.35. A miss resets the run of bays.
            const float chance = (taken ? 0.35f : 0.72f + 0.2f * density) * (bayRun >= 2 ? 0.5f : 1.0f);

            if (drawU (rngBay) >= chance)
            {
                bayRun = 0;
                return;
            }
        }

        // The cluster is drawn even with an anchor, so the same draws are spent; the anchor's own
        // cluster then overrides the pick.
        const int c = chooseCluster (rngBay, anchor);
        const std::vector<int>& members = placement.clusterMembers[static_cast<size_t> (c)];
        Footing centre;
        int core = -1;

        // No prop is placed for an anchor here; its kit prop and position serve as the core and
        // centre.
        if (anchor != nullptr)
        {
            core = anchor->kitProp;
            centre = { anchor->x, anchor->y, true };
        }
        else
        {
            core = placeCore (rngBay, members, s, x0, x1, wInt, centre);

            if (core < 0)
            {
                bayRun = 0;
                return;
            }
        }

        bayRun += 1;
        float leftEdge = 0.0f, rightEdge = 0.0f;
        placeMembers (rngBay, members, core, centre, s, leftEdge, rightEdge);

        if (! placement.fillers.empty())
            backRow (members, core, centre, s);

        if (! placement.groundAmbient.empty())
            ambientLoop (rngBay, s, leftEdge, rightEdge);

        lastCluster = c;
    }

    // Slots fewer than 3 after the last set piece skip; exactly 3 after need a draw under 0.4 +
    // 0.2 * energy; 4 or more always try. Example: last piece at slot 5: slots 6 and 7 skip, 8 is
    // a chance, 9 onward try. lastSetSlot moves only when a piece stands.
    void setPiece (int32_t s, float x0, float x1, int wInt)
    {
        if (s < lastSetSlot + 3)
            return;

        Rng rng = placement.builder.rngFor ("props.set", static_cast<uint64_t> (s));

        if (s < lastSetSlot + 4 && ! (drawU (rng) < 0.4f + 0.2f * energy))
            return;

        std::vector<float> factors;

        for (const int p : placement.structuralGround)
            factors.push_back (placement.factsOf (p).size == PropSize::large ? 1.6f : 1.0f);

        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const int p = placement.pickCandidate (rng, placement.structuralGround, placement.usesGround, factors);
            const PropFacts& f = placement.factsOf (p);
            float x = x0 + 8.0f;

            // The x is drawn inside the widest free window for the prop's clearance over the slot
            // widened by 8 px a side; when none fits the footprint and the slot is at least 17 px
            // wide, a random offset past x0 + 8 is used.
            if (! drawInside (widestWindow (placement, x0 - 8.0f, x1 + 8.0f, f.clearance), f.footprint, rng, x) && wInt >= 17)
                x = x0 + 8.0f + static_cast<float> (rng.uniformInt (wInt - 15));

            if (Footing footing; placement.findFooting (x, p, false, footing))
            {
                // Origin codes per slot s: set piece 1001 + 8s, bay core 1000 + 8s, members 2000 +
                // 8s + k, back row 2500 + 8s, ambient loop 4000 + 8s.
                placement.placeOnFooting (world, 1001 + 8 * static_cast<uint32_t> (s), p, footing, rng, true);
                lastSetSlot = s;
                return;
            }
        }
    }

    // Each cluster weighs the sum of its members' kit weights, negatives counted as 0; only the
    // first maxBayClusters clusters take part.
    int chooseCluster (Rng& rng, const QuotaAnchor* anchor) const
    {
        const size_t total = placement.clusterNames.size();
        const size_t n = std::min<size_t> (total, maxBayClusters);
        std::array<float, maxBayClusters> weights {};

        for (size_t c = 0; c < n; ++c)
            for (const int p : placement.clusterMembers[c])
                weights[c] += std::max (0.0f, placement.kit.props[static_cast<size_t> (p)].weight);

        if (total > 1 && lastCluster >= 0 && drawU (rng) < lastClusterAvoidance)
            weights[static_cast<size_t> (lastCluster)] = 0.0f;

        double sum = 0.0;

        for (size_t c = 0; c < n; ++c)
            sum += weights[c];

        int chosen = 0;

        // Roulette: the first cluster whose weight exceeds what is left of t. Example: weights {2,
        // 0, 3}, t = 2.5: cluster 0 fails (t becomes 0.5), cluster 1 fails, cluster 2 wins. A zero
        // weight never wins; a sum of 0 leaves cluster 0.
        if (sum > 0.0)
        {
            double t = rng.nextDouble() * sum;
            chosen = static_cast<int> (n) - 1;

            for (size_t c = 0; c < n; ++c)
            {
                if (weights[c] > t)
                {
                    chosen = static_cast<int> (c);
                    break;
                }

                t -= weights[c];
            }
        }

        // An anchor whose cluster is not among the first n names keeps the drawn cluster.
        if (anchor != nullptr)
        {
            const juce::String& name = placement.kit.props[static_cast<size_t> (anchor->kitProp)].cluster;

            for (size_t c = 0; c < n; ++c)
                if (placement.clusterNames[c] == name)
                    return static_cast<int> (c);
        }

        return chosen;
    }

    // The bay's core from its cluster's large, then medium, then any members; -1 when none stands.
    int placeCore (Rng& rng, const std::vector<int>& members, int32_t s, float x0, float x1, int wInt, Footing& centre)
    {
        // lists[2] holds every member, large and medium included, as the last resort after the
        // large-only and medium-only tries.
        std::array<std::vector<int>, 3> lists;

        for (const int p : members)
        {
            const PropSize size = placement.factsOf (p).size;

            if (size == PropSize::large)
                lists[0].push_back (p);
            else if (size == PropSize::medium)
                lists[1].push_back (p);

            lists[2].push_back (p);
        }

        for (const std::vector<int>& list : lists)
        {
            if (list.empty())
                continue;

            // One window serves the whole list, taken for its highest clearance; narrow, the
            // narrowest member (first on ties), is the fourth attempt.
            PropClearance maxClearance = 0;
            int narrow = list.front();

            for (const int p : list)
            {
                maxClearance = std::max (maxClearance, placement.factsOf (p).clearance);
                narrow = placement.factsOf (p).width < placement.factsOf (narrow).width ? p : narrow;
            }

            const Window window = widestWindow (placement, x0 - 8.0f, x1 + 8.0f, maxClearance);

            for (int attempt = 0; attempt < 4; ++attempt)
            {
                const int p = attempt < 3 ? placement.pickCandidate (rng, list, placement.usesGround) : narrow;
                const PropFacts& f = placement.factsOf (p);
                float x = 0.0f;

                // With no window fitting the footprint, a large or medium prop gives up the
                // attempt; a small one stands 12 px into the slot, plus a random offset when the
                // slot is at least 25 px wide.
                if (! drawInside (window, f.footprint, rng, x))
                {
                    if (f.size != PropSize::small)
                        continue;

                    x = x0 + 12.0f + (wInt >= 25 ? static_cast<float> (rng.uniformInt (wInt - 23)) : 0.0f);
                }

                if (placement.findFooting (x, p, false, centre))
                {
                    placement.placeOnFooting (world, 1000 + 8 * static_cast<uint32_t> (s), p, centre, rng, true);
                    return p;
                }
            }
        }

        return -1;
    }

    void placeMembers (Rng& rng, const std::vector<int>& members, int core, const Footing& centre, int32_t s,
                       float& leftEdge, float& rightEdge)
    {
        std::vector<float> factors;

        for (const int p : members)
        {
            const PropSize size = placement.factsOf (p).size;
            // Small members weigh 1.5, medium 1.2 and all others 0.6.
            factors.push_back (size == PropSize::small ? 1.5f : (size == PropSize::medium ? 1.2f : 0.6f));
        }

        // bayList counts the core and every pick, stood or not, capping each prop at two per bay.
        std::vector<int> bayList { core };
        const auto countIn = [&bayList] (int p) { return std::count (bayList.begin(), bayList.end(), p); };
        const float hwc = placement.factsOf (core).halfWidth();
        leftEdge = centre.x - hwc;
        rightEdge = centre.x + hwc;
        bool right = drawU (rng) < 0.5f;
        const auto r = static_cast<int> (rng.uniformInt (density > 0.5f ? 4 : 3));

        // The side flips after every turn, including a turn skipped for a repeated prop; r + 1
        // turns are taken.
        for (int k = 0; k <= r; ++k, right = ! right)
        {
            int p = placement.pickCandidate (rng, members, placement.usesGround, factors);

            // A prop already twice in the bay is redrawn once when the cluster has two or more
            // members; a second repeat skips the turn.
            if (countIn (p) >= 2 && members.size() >= 2)
            {
                p = placement.pickCandidate (rng, members, placement.usesGround, factors);

                if (countIn (p) >= 2)
                    continue;
            }

            bayList.push_back (p);
            const auto d = static_cast<float> (rng.uniformInt (9));
            const float hw = placement.factsOf (p).halfWidth();
            // Each member abuts its side's edge, overlapping it by d. Example: rightEdge 100, hw
            // 10, d 3 gives x 107, spanning 97 to 117.
            const float x = right ? rightEdge + hw - d : leftEdge - hw + d;

            if (Footing footing; placement.findFooting (x, p, false, footing))
            {
                placement.placeOnFooting (world, 2000 + 8 * static_cast<uint32_t> (s) + static_cast<uint32_t> (k), p,
                                          footing, rng, true);

                // An edge grows only when the member stands, measured from where findFooting put
                // it.
                if (right)
                    rightEdge = std::max (rightEdge, footing.x + hw);
                else
                    leftEdge = std::min (leftEdge, footing.x - hw);
            }
        }
    }

    // One filler behind the bay, a little above its footing line. Slots whose code would leave the
    // back-row range get none: a higher code reads as a decal, which must stand on its surface.
    void backRow (const std::vector<int>& members, int core, const Footing& centre, int32_t s)
    {
        // Example: slot 62 gets 2996; slot 63 would get 3004, so it and every later slot get no
        // back row.
        const uint32_t origin = 2500 + 8 * static_cast<uint32_t> (s);

        if (origin > lastBackRowOrigin)
            return;

        Rng rng = placement.builder.rngFor ("props.backrow", static_cast<uint64_t> (s));
        const std::vector<int>& fillers = placement.fillers;
        std::vector<int> list;
        float chance = 0.8f;

        // binary_search needs fillers in ascending order. Fillers from the cluster come first at a
        // 0.8 chance; otherwise any filler but the core at 0.5, the core admitted only as the sole
        // filler.
        for (const int p : members)
            if (p != core && std::binary_search (fillers.begin(), fillers.end(), p))
                list.push_back (p);

        if (list.empty())
        {
            chance = 0.5f;

            for (const int p : fillers)
                if (p != core || fillers.size() == 1)
                    list.push_back (p);
        }

        if (! (drawU (rng) < chance))
            return;

        const int p = pickWeighted (placement.builder, rng, list);
        // The filler rises 2 or 3 px by the top bit of one draw; base jitters its x around the
        // core.
        const float dy = 2.0f + static_cast<float> (rng.next() >> 63);
        const float base = centre.x + (static_cast<float> (rng.uniformInt (21)) - 10.0f);
        const float hw = placement.factsOf (p).halfWidth();

        for (const float offset : backRowOffsets)
        {
            const float x = wrapInto (base + offset, placement.L);
            const Run* run = firstCarrier (placement, x - hw, x + hw);

            // The spot needs a carrier run at the bay's top within 0.01 and must stay out of zones
            // barring clearance 3, whatever the prop's own clearance.
            if (run == nullptr || std::abs (run->y - centre.y) > 0.01f || placement.zoneBars (x, hw, 3)
                || placement.copyRuleRefuses (placement.placedGround, placement.L, x, p)
                || placement.clusterSpan (x, hw) > clusterLimit || nearLandmark (placement, x, hw))
                continue;

            addProp (placement.builder, world, origin, p, false, x, centre.y - dy, PropLayer::ground, rng, true);
            placement.placedGround.push_back ({ x, hw, p, placement.factsOf (p).size, false });
            placement.usesGround[static_cast<size_t> (p)] += 1;
            return;
        }
    }

    void ambientLoop (Rng& rng, int32_t s, float leftEdge, float rightEdge)
    {
        // Half the bays get a loop, picked uniformly (kit weights unused) and set 6 px past a
        // randomly chosen edge.
        if (! (drawU (rng) < 0.5f))
            return;

        const std::vector<int>& loops = placement.groundAmbient;
        const int a = loops[rng.uniformInt (static_cast<int> (loops.size()))];
        const float x = drawU (rng) < 0.5f ? rightEdge + 6.0f : leftEdge - 6.0f;
        const float ha = ambientHalfHeight (a);
        const float L = placement.L;
        const float outer = placement.spawnOuter;

        // The unwrapped x is tested against the spawn's outer zone at 0 and at both seam copies,
        // so an edge pushed past either end of the route is caught.
        for (const float centre : { 0.0f, L, -L })
            if (x - ha < centre + outer && x + ha > centre - outer)
                return;

        if (const Run* run = firstCarrier (placement, x - ha, x + ha); run != nullptr)
            addProp (placement.builder, world, 4000 + 8 * static_cast<uint32_t> (s), a, true, wrapInto (x, L), run->y,
                                       PropLayer::ground, rng, false);
    }

    // Half the first frame's height, used as the loop's half extent along x; 8 when there is no
    // frame or its index is outside the kit's frames.
    float ambientHalfHeight (int a) const
    {
        const std::vector<int32_t>& frames = placement.kit.ambient[static_cast<size_t> (a)].frames;
        const int32_t frame = frames.empty() ? -1 : frames.front();

        if (frame < 0 || static_cast<size_t> (frame) >= placement.kit.frames.size())
            return 8.0f;

        return 0.5f * static_cast<float> (placement.kit.frames[static_cast<size_t> (frame)].h);
    }
};

} // namespace

void walkSlots (PropPlacement& placement, PreparedWorld& world, std::span<const QuotaAnchor> anchors)
{
    // Without clusters nothing is walked, set pieces included.
    if (placement.clusterNames.empty())
        return;

    const MusicalVisualPlan& plan = placement.builder.context->plan;
    SlotWalk walk { placement, world, anchors };
    walk.energy = std::clamp (plan.energy, 0.0f, 1.0f);
    walk.density = std::clamp (plan.density, 0.0f, 1.0f);
    walk.run();
}
} // namespace plinkton::world::detail
