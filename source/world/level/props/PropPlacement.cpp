// Prop placement: the set-up of one placeProps call, the prop writer, the candidate pickers, the
// spacing rules and the ground footing search, and the order in which the props end up.

#include "world/level/props/PropPlacement.h"

#include "world/level/props/PropClasses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace plinkton::world::detail
{
namespace
{
constexpr size_t maxPickCandidates = 64;
constexpr int maxPaletteExamined = 254;
constexpr float clusterGap = 48.0f;      // props this close join one group
// Across the loop seam the validator measures a gap by other float steps than the shifted span
// here, so a gap of 48 px may read either side of it: such a gap joins the group.
constexpr float clusterJoinMargin = 0.01f;
constexpr float clusterLimit = 192.01f;  // the widest group a prop may grow
constexpr float footingReach = 40.0f;    // a try stands a prop only this near a run
constexpr float footingStep = 12.0f;
constexpr float sameSmallDistance = 14.0f;
constexpr float naturalUseDamping = 0.35f; // an earlier use of a natural prop counts this much against it

bool isValidFrame (const WorldKit& kit, int32_t frame) noexcept
{
    return frame >= 0 && static_cast<size_t> (frame) < kit.frames.size();
}

PropFacts propFactsOf (const WorldKit& kit, int p, std::span<const int> fillers)
{
    const KitProp& prop = kit.props[static_cast<size_t> (p)];
    PropFacts facts;
    facts.validFrame = isValidFrame (kit, prop.frame);

    if (facts.validFrame)
    {
        const FrameRect& frame = kit.frames[static_cast<size_t> (prop.frame)];
        facts.width = static_cast<float> (frame.w);
        facts.height = static_cast<float> (frame.h);
    }

    facts.natural = isNaturalProp (kit, p);
    facts.naturalWord = containsAnyWord (prop.role, kNaturalWords);
    facts.size = prop.size;
    facts.footprint = facts.width * (prop.size == PropSize::large && facts.natural ? 0.2f : 0.5f);

    if (! facts.natural)
        facts.repeatSpacing = prop.size == PropSize::small ? 160.0f : 256.0f;

    switch (prop.size)
    {
        case PropSize::small: facts.clearance = 0; break;
        case PropSize::medium: facts.clearance = std::binary_search (fillers.begin(), fillers.end(), p) ? 3 : 4; break;
        case PropSize::large: facts.clearance = facts.natural ? 2 : 4; break;
        case PropSize::landmark: facts.clearance = 5; break;
    }

    return facts;
}

// The silhouette tint: 1 + the index of the darkest of the first 254 palette colours; 0 without any.
uint8_t silhouetteTint (const WorldKit& kit) noexcept
{
    const int count = static_cast<int> (std::min<size_t> (kit.palette.size(), maxPaletteExamined));
    int darkest = -1;
    double least = std::numeric_limits<double>::infinity();

    for (int i = 0; i < count; ++i)
    {
        const juce::Colour colour = kit.palette[static_cast<size_t> (i)];
        const double r = colour.getRed() / 255.0;
        const double g = colour.getGreen() / 255.0;
        const double b = colour.getBlue() / 255.0;
        const double brightness = std::sqrt (0.241 * r * r + 0.691 * g * g + 0.068 * b * b);

        if (brightness < least)
        {
            least = brightness;
            darkest = i;
        }
    }

    return static_cast<uint8_t> (darkest + 1);
}

float usesOf (std::span<const int32_t> uses, int p) noexcept
{
    return p >= 0 && static_cast<size_t> (p) < uses.size() ? static_cast<float> (uses[static_cast<size_t> (p)]) : 0.0f;
}
} // namespace

float wrappedDistance (float a, float b, float period) noexcept
{
    // Positions asked about may lie a period or more away from the placed ones (a mid-layer x before
    // wrapping): the difference is wrapped first, so the distance never turns negative.
    const float apart = std::abs (a - b);
    const float d = period > 0.0f && apart >= period ? std::fmod (apart, period) : apart;
    return std::min (d, period - d);
}

float wrapInto (float x, float period) noexcept
{
    if (! (period > 0.0f))
        return 0.0f;

    const float wrapped = std::fmod (x, period);
    return wrapped < 0.0f ? wrapped + period : wrapped;
}

// ---- The prop writer and the weighted pick ----

void addProp (const AttemptBuilder& builder, PreparedWorld& world, uint32_t origin, int kitProp, bool ambient, float x,
              float y, PropLayer layer, Rng& rng, bool tint)
{
    PropInstance prop;
    prop.origin = origin;
    prop.kitProp = kitProp;
    prop.ambient = ambient;
    prop.y = y;
    prop.layer = layer;
    prop.parallax = layerParallax (layer, world.routeLength);
    prop.x = wrapInto (x, world.routeLength * prop.parallax);
    prop.mirror = static_cast<float> (rng.nextDouble()) < 0.5f;
    prop.phase = static_cast<float> (rng.nextDouble());

    if (tint && static_cast<float> (rng.nextDouble()) < 0.3f)
        prop.tint = static_cast<uint8_t> (1 + rng.uniformInt (3));

    const WorldKit& kit = builder.context->kit;

    if (layer == PropLayer::mid && ! ambient && kitProp >= 0 && static_cast<size_t> (kitProp) < kit.props.size()
        && kit.props[static_cast<size_t> (kitProp)].placement != Placement::floating)
        prop.tint = silhouetteTint (kit);

    world.props.push_back (prop);
}

int pickWeighted (const AttemptBuilder& builder, Rng& rng, std::span<const int> candidates, std::span<const float> factors)
{
    if (candidates.empty())
        return -1;

    const WorldKit& kit = builder.context->kit;
    const size_t n = std::min (candidates.size(), maxPickCandidates);
    std::array<float, maxPickCandidates> weights {};
    double sum = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        const int c = candidates[i];
        const bool known = c >= 0 && static_cast<size_t> (c) < kit.props.size();
        float w = std::max (0.0f, known ? kit.props[static_cast<size_t> (c)].weight : 0.0f);

        if (i < factors.size())
            w *= std::max (0.0f, factors[i]);

        weights[i] = w;
        sum += w;
    }

    if (! (sum > 0.0))
        return candidates[0];

    double t = rng.nextDouble() * sum;

    for (size_t i = 0; i < n; ++i)
    {
        if (weights[i] > t)
            return candidates[i];

        t -= weights[i];
    }

    return candidates[n - 1];
}

// ---- Set-up ----

namespace
{
// The weight factors the set-up gives the members of its weighted candidate lists.
struct CandidateWeights
{
    // structureCandidates, the mid layer's silhouettes: landmarks standing on the ground or in the
    // background, other background props, and large or structural ground props, these times their
    // height factor, clamp (h / 32, 0.5, 2). Without any, every medium ground prop at the fallback.
    float groundLandmark = 0.5f;
    float backgroundLandmark = 1.0f;
    float background = 1.5f;
    float structureOrTree = 1.6f;
    float otherLarge = 0.7f;
    float mediumFallback = 1.0f;

    // farCandidates: background props, and medium ground structures and trees.
    float farBackground = 1.5f;
    float farStructure = 1.0f;
    float farTree = 0.6f;

    // smallGround: these over the frame's area (at least 160).
    float smallNatural = 160.0f;
    float smallOther = 80.0f;

    // lowGround: ground props at most 64 px high.
    float lowNatural = 2.0f;
    float lowStructural = 0.3f;
    float lowOther = 1.0f;
};

constexpr CandidateWeights candidateWeights;

// What the candidate lists read of a kit prop's role.
struct RoleWords
{
    bool structural = false;   // names a structure: a tower, a sign, a lamp...
    bool natural = false;      // names a natural thing (the decal step reads it too)
    bool treeLike = false;     // names a tree or a palm
    bool readableFace = false; // names a thing with a face the eye reads: a sign, a clock...
};

RoleWords roleWordsOf (const KitProp& prop, const PropFacts& facts)
{
    return { isStructuralRole (prop.role), facts.naturalWord,
             containsWord (prop.role, "tree") || containsWord (prop.role, "palm"), isReadableFaceRole (prop.role) };
}

// The route's values: its slots, zones, runs and their merged stretches, the spawn's reach and the
// far and mid layers' periods.
void measureRoute (PropPlacement& placement, const PreparedWorld& world)
{
    const float L = placement.L;
    const WorldKit& kit = placement.kit;
    placement.slotCount = std::max (1, static_cast<int32_t> (std::ceil (L / layerSlotWidth - 0.0001f)));
    placement.zones = exclusionZones (world, kit);
    placement.runs = walkableRuns (world);
    // Inverted zones (never made) would not merge into stretches; they keep the plain test.
    placement.stretchesReady = std::all_of (placement.zones.begin(), placement.zones.end(),
                                            [] (const Zone& zone) { return zone.x0 <= zone.x1; });

    if (placement.stretchesReady)
        placement.blocked = blockedStretches (placement.zones);
    const float third = 0.3f * static_cast<float> (kit.chipHeight > 0 ? kit.chipHeight : 28);
    placement.spawnOuter = (third + third) + 16.0f;
    placement.farParallax = world::farParallax (L);
    placement.farPeriod = placement.farParallax * L;
    placement.halfRoute = 0.5f * L;
}

// Adds the prop to structureCandidates when it can stand as a silhouette of the mid layer.
void classifyAsStructure (PropPlacement& placement, int p, const KitProp& prop, const PropFacts& facts,
                          const RoleWords& words)
{
    const CandidateWeights& weights = candidateWeights;
    const bool ground = prop.placement == Placement::ground;
    const bool background = prop.placement == Placement::background;
    const auto add = [&] (float weight)
    {
        placement.structureCandidates.push_back (p);
        placement.structureWeights.push_back (weight);
    };

    if (prop.size == PropSize::landmark)
    {
        if (ground || background)
            add (ground ? weights.groundLandmark : weights.backgroundLandmark);
    }
    else if (background)
    {
        add (weights.background);
    }
    else if (ground && ! words.readableFace
             && (prop.size == PropSize::large || (prop.size == PropSize::medium && (words.structural || words.treeLike))))
    {
        add ((words.structural || words.treeLike ? weights.structureOrTree : weights.otherLarge)
             * std::clamp (facts.height / 32.0f, 0.5f, 2.0f));
    }
}

// Adds the prop to farCandidates when it fits the far layer's period without showing twice on one
// screen.
void classifyAsFar (PropPlacement& placement, int p, const KitProp& prop, const PropFacts& facts, const RoleWords& words)
{
    const CandidateWeights& weights = candidateWeights;
    const bool farFits = placement.farPeriod > 0.0f && facts.width <= placement.farPeriod - pictureWidth + 0.01f;

    if (! farFits)
        return;

    if (prop.placement == Placement::background)
    {
        placement.farCandidates.push_back (p);
        placement.farWeights.push_back (weights.farBackground);
    }
    else if (prop.placement == Placement::ground && prop.size == PropSize::medium && (words.treeLike || words.structural)
             && ! words.readableFace)
    {
        placement.farCandidates.push_back (p);
        placement.farWeights.push_back (words.structural ? weights.farStructure : weights.farTree);
    }
}

// Adds a prop that is no landmark to the list of its placement and, on the ground, to the ground
// lists of its size and height.
void classifyByPlacement (PropPlacement& placement, int p, const KitProp& prop, const PropFacts& facts,
                          const RoleWords& words)
{
    const CandidateWeights& weights = candidateWeights;

    switch (prop.placement)
    {
        case Placement::hanging: placement.hangingProps.push_back (p); break;
        case Placement::floating: placement.floatingProps.push_back (p); break;
        case Placement::water: placement.waterProps.push_back (p); break;
        case Placement::background: placement.backgroundProps.push_back (p); break;
        case Placement::ground: break;
    }

    if (prop.placement != Placement::ground)
        return;

    placement.groundProps.push_back (p);

    if (prop.size == PropSize::small)
    {
        placement.smallGround.push_back (p);
        placement.smallWeights.push_back ((words.natural ? weights.smallNatural : weights.smallOther)
                                          / std::max (160.0f, std::max (1.0f, facts.width * facts.height)));
    }

    if ((prop.size == PropSize::medium || prop.size == PropSize::large) && words.structural)
        placement.structuralGround.push_back (p);

    if (prop.size == PropSize::large)
        placement.largeGround.push_back (p);

    if (facts.height <= 64.0f)
    {
        placement.lowGround.push_back (p);
        placement.lowWeights.push_back (words.natural ? weights.lowNatural
                                                      : (words.structural ? weights.lowStructural : weights.lowOther));
    }
}

// The candidate lists of the kit's props with a valid frame, in kit order.
void classifyProps (PropPlacement& placement)
{
    const WorldKit& kit = placement.kit;
    const auto propCount = static_cast<int> (kit.props.size());

    for (int p = 0; p < propCount; ++p)
    {
        const PropFacts& facts = placement.factsOf (p);

        if (! facts.validFrame)
            continue;

        const KitProp& prop = kit.props[static_cast<size_t> (p)];
        const RoleWords words = roleWordsOf (prop, facts);

        if (prop.size == PropSize::landmark)
            placement.landmarkProps.push_back (p);

        classifyAsStructure (placement, p, prop, facts, words);
        classifyAsFar (placement, p, prop, facts, words);

        if (prop.size != PropSize::landmark)
            classifyByPlacement (placement, p, prop, facts, words);
    }

    if (placement.structureCandidates.empty())
    {
        for (const int p : placement.groundProps)
        {
            if (kit.props[static_cast<size_t> (p)].size == PropSize::medium)
            {
                placement.structureCandidates.push_back (p);
                placement.structureWeights.push_back (candidateWeights.mediumFallback);
            }
        }
    }
}

// The kit's ambient loops with at least one frame, by placement.
void listAmbientLoops (PropPlacement& placement)
{
    const WorldKit& kit = placement.kit;

    for (size_t i = 0; i < kit.ambient.size(); ++i)
    {
        const KitAmbient& loop = kit.ambient[i];

        if (loop.frames.empty())
            continue;

        const auto index = static_cast<int> (i);

        switch (loop.placement)
        {
            case Placement::ground:
            case Placement::background: placement.groundAmbient.push_back (index); break;
            case Placement::hanging: placement.hangingAmbient.push_back (index); break;
            case Placement::floating: placement.floatingAmbient.push_back (index); break;
            case Placement::water: placement.waterAmbient.push_back (index); break;
        }
    }
}

// The ground props grouped by their cluster text (exactly equal; the empty text is a group too), in
// order of first appearance.
void groupClusters (PropPlacement& placement)
{
    for (const int p : placement.groundProps)
    {
        const juce::String& name = placement.kit.props[static_cast<size_t> (p)].cluster;
        const auto found = std::find (placement.clusterNames.begin(), placement.clusterNames.end(), name);

        if (found == placement.clusterNames.end())
        {
            placement.clusterNames.push_back (name);
            placement.clusterMembers.push_back ({ p });
        }
        else
        {
            placement.clusterMembers[static_cast<size_t> (found - placement.clusterNames.begin())].push_back (p);
        }
    }
}

// The bookkeeping every pass starts from: no uses yet, the copy caps, the runs' reach across the seam
// and no landmark slot taken.
void startBookkeeping (PropPlacement& placement)
{
    const float L = placement.L;
    const auto zeros = std::vector<int32_t> (placement.kit.props.size(), 0);
    placement.usesGround = placement.usesMid = placement.usesFar = placement.usesWater = placement.usesHanging =
        placement.usesFore = placement.landmarkUses = zeros;
    placement.capNatural = std::max (1, static_cast<int32_t> (std::lround (8.0f * L / 1024.0f)));
    placement.capManMade = std::max (1, static_cast<int32_t> (std::lround (3.0f * L / 1024.0f)));

    if (! placement.runs.empty())
    {
        placement.wrapLeft = placement.runs.back().closedRight ? 0.0f : L - placement.runs.back().x0;
        placement.wrapRight = placement.runs.front().closedLeft ? 0.0f : placement.runs.front().x1;
    }

    placement.builder.landmarkSlots.clear();
}

// The landmarks split by placement and the large structures, the ground ones of each narrowest first.
void listLandmarksAndBigStructures (PropPlacement& placement)
{
    const WorldKit& kit = placement.kit;

    for (const int p : placement.landmarkProps)
        (kit.props[static_cast<size_t> (p)].placement == Placement::ground ? placement.landmarkGround
                                                                            : placement.landmarkOther)
            .push_back (p);

    for (const int p : placement.largeGround)
        if (isStructuralRole (kit.props[static_cast<size_t> (p)].role))
            placement.bigStructures.push_back (p);

    const auto narrower = [&placement] (int a, int b) { return placement.factsOf (a).width < placement.factsOf (b).width; };
    std::stable_sort (placement.landmarkGround.begin(), placement.landmarkGround.end(), narrower);
    std::stable_sort (placement.bigStructures.begin(), placement.bigStructures.end(), narrower);
}
} // namespace

PropPlacement::PropPlacement (AttemptBuilder& attemptBuilder, const PreparedWorld& world)
    : builder (attemptBuilder), kit (attemptBuilder.context->kit), L (world.routeLength)
{
    measureRoute (*this, world);
    fillers = fillerProps (kit);
    facts.reserve (kit.props.size());

    for (int p = 0; p < static_cast<int> (kit.props.size()); ++p)
        facts.push_back (propFactsOf (kit, p, fillers));

    classifyProps (*this);
    listAmbientLoops (*this);
    groupClusters (*this);
    startBookkeeping (*this);
    listLandmarksAndBigStructures (*this);
}

// ---- Pickers ----

int PropPlacement::pickCandidate (Rng& rng, std::span<const int> candidates, std::span<const int32_t> uses,
                                  std::span<const float> factors) const
{
    if (candidates.empty())
        return -1;

    const size_t n = std::min (candidates.size(), maxPickCandidates);
    std::array<float, maxPickCandidates> damped {};

    for (size_t i = 0; i < n; ++i)
    {
        const int c = candidates[i];
        const bool natural = c >= 0 && static_cast<size_t> (c) < facts.size() && factsOf (c).natural;
        const float factor = i < factors.size() ? factors[i] : 1.0f;
        damped[i] = factor / (1.0f + usesOf (uses, c) * (natural ? naturalUseDamping : 1.0f));
    }

    return pickWeighted (builder, rng, candidates.first (n), std::span<const float> (damped.data(), n));
}

int PropPlacement::pickAllowed (Rng& rng, std::span<const int> candidates, std::span<const float> factors,
                                std::span<const PlacedProp> placed, std::span<const int32_t> uses, float period, float x,
                                int exclude) const
{
    // Only the first 64 allowed candidates can take part in the pick.
    std::array<int, maxPickCandidates> allowed {};
    std::array<float, maxPickCandidates> allowedFactors {};
    size_t count = 0;

    for (size_t i = 0; i < candidates.size() && count < maxPickCandidates; ++i)
    {
        const int c = candidates[i];

        if (c == exclude || copyRuleRefuses (placed, period, x, c))
            continue;

        allowed[count] = c;
        allowedFactors[count] = i < factors.size() ? factors[i] : 1.0f;
        ++count;
    }

    if (count == 0)
        return -1;

    return pickCandidate (rng, std::span<const int> (allowed.data(), count), uses,
                          std::span<const float> (allowedFactors.data(), count));
}

// ---- Spacing rules ----

bool PropPlacement::copyRuleRefuses (std::span<const PlacedProp> placed, float period, float x, int p) const
{
    const PropFacts& f = factsOf (p);

    if (f.natural && f.size == PropSize::small)
        return false;

    const int32_t cap = f.natural ? capNatural : capManMade;
    int32_t count = 0;

    for (const PlacedProp& entry : placed)
    {
        if (entry.kitProp != p)
            continue;

        if (++count >= cap || f.repeatSpacing > wrappedDistance (entry.x, x, period))
            return true;
    }

    return false;
}

bool PropPlacement::neighbourRuleRefuses (float x, int p) const
{
    const PropFacts& f = factsOf (p);
    const float hw = f.halfWidth();

    for (const PlacedProp& e : placedGround)
    {
        const float d = wrappedDistance (e.x, x, L);
        const bool same = e.kitProp == p;

        if (f.size == PropSize::small || e.size == PropSize::small)
        {
            if (same && d < sameSmallDistance)
                return true;

            continue;
        }

        const float g = (hw + e.halfWidth) - d;

        if (g > 0.8f * std::min (hw, e.halfWidth) || (g > -6.0f && same) || (g > -clusterGap && e.landmark))
            return true;
    }

    return false;
}

float PropPlacement::clusterSpan (float x, float hw) const
{
    float start = x - hw;
    float end = x + hw;
    std::vector<bool> absorbed (placedGround.size(), false);

    for (bool grown = true; grown;)
    {
        grown = false;

        for (size_t i = 0; i < placedGround.size(); ++i)
        {
            const PlacedProp& e = placedGround[i];

            if (absorbed[i] || e.size == PropSize::small)
                continue;

            const float m = 0.5f * (start + end);
            float ex = e.x;

            if (ex - m > 0.5f * L)
                ex -= L;
            else if (m - ex > 0.5f * L)
                ex += L;

            const float a = ex - e.halfWidth;
            const float b = ex + e.halfWidth;

            if (std::max (start - b, a - end) < clusterGap + clusterJoinMargin)
            {
                absorbed[i] = true;
                grown = true;
                start = std::min (start, a);
                end = std::max (end, b);
            }
        }
    }

    return end - start;
}

bool PropPlacement::groundRulesRefuse (float x, int p) const
{
    const PropFacts& f = factsOf (p);
    return copyRuleRefuses (placedGround, L, x, p) || neighbourRuleRefuses (x, p)
           || (f.size != PropSize::small && clusterSpan (x, f.halfWidth()) > clusterLimit);
}

bool PropPlacement::zoneBars (float c, float fw, PropClearance clearance) const
{
    if (stretchesReady && clearance < blocked.size())
    {
        const std::vector<Window>& stretches = blocked[clearance];

        for (const float shift : { 0.0f, -L, L })
        {
            const float at = c + shift;
            const float lo = at - fw;
            const auto first = std::upper_bound (stretches.begin(), stretches.end(), lo,
                                                 [] (float x, const Window& w) { return x < w.end; });

            if (first != stretches.end() && at + fw > first->start)
                return true;
        }

        return false;
    }

    for (const Zone& zone : zones)
    {
        if (zone.minClearance > clearance || clearance > zone.maxClearance)
            continue;

        for (const float shift : { 0.0f, -L, L })
        {
            const float at = c + shift;

            if (zone.x1 > at - fw && at + fw > zone.x0)
                return true;
        }
    }

    return false;
}

// ---- Footings ----

bool PropPlacement::findFooting (float x, int p, bool allowPlatforms, Footing& out) const
{
    const PropFacts& f = factsOf (p);
    const float fw = f.footprint;
    const int tries = f.clearance == 5 ? 12 : 8;

    for (int k = 0; k <= tries; ++k)
    {
        const float offset = footingStep * static_cast<float> ((k + 1) / 2) * (k % 2 == 1 ? -1.0f : 1.0f);
        const float cx = wrapInto (x + offset, L);
        const Run* nearest = nullptr;
        float nearestPosition = 0.0f;
        float nearestDistance = footingReach;

        for (const Run& run : runs)
        {
            if (run.kind == SegmentKind::bridge || (run.kind == SegmentKind::platform && ! allowPlatforms))
                continue;

            const float lo = reachLeft (run) + 1.0f + fw;
            const float hi = reachRight (run) - 1.0f - fw;

            if (lo > hi)
                continue;

            const float c = std::clamp (cx, lo, hi);
            const float distance = std::abs (c - cx);

            if (distance < nearestDistance)
            {
                nearest = &run;
                nearestPosition = c;
                nearestDistance = distance;
            }
        }

        // Zones are tested at the wrapped position, as the validator judges the prop.
        const float c = wrapInto (nearestPosition, L);

        if (nearest == nullptr || zoneBars (c, fw, f.clearance) || groundRulesRefuse (c, p))
            continue;

        out = { c, nearest->y, true };
        return true;
    }

    return false;
}

void PropPlacement::placeOnFooting (PreparedWorld& world, uint32_t origin, int p, const Footing& footing, Rng& rng,
                                    bool tint)
{
    addProp (builder, world, origin, p, false, footing.x, footing.y, PropLayer::ground, rng, tint);
    placedGround.push_back ({ footing.x, factsOf (p).halfWidth(), p, factsOf (p).size, false });
    usesGround[static_cast<size_t> (p)] += 1;
}

void PropPlacement::recordPlaced (std::vector<PlacedProp>& placed, std::vector<int32_t>& uses, float period, float x,
                                  int p) const
{
    placed.push_back ({ wrapInto (x, period), factsOf (p).halfWidth(), p, factsOf (p).size, false });
    uses[static_cast<size_t> (p)] += 1;
}

// ---- The whole placement ----

void sortProps (std::vector<PropInstance>& props)
{
    std::stable_sort (props.begin(), props.end(), [] (const PropInstance& a, const PropInstance& b)
    {
        if (a.layer != b.layer)
            return a.layer < b.layer;
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return a.origin < b.origin;
    });
}

void placeProps (AttemptBuilder& builder, PreparedWorld& world)
{
    PropPlacement placement (builder, world);
    placeLandmarks (placement, world);
    placeBackgroundLandmark (placement, world);
    dressGround (placement, world);
    dressLayers (placement, world);
    sortProps (world.props);
}
} // namespace plinkton::world::detail
