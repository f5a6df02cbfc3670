// The layout plan of one attempt's terrain: the base line, one stretch of ground per jump (the
// ground a jump lands on, up to the next jump), each stretch's kind and how it is entered, the
// chasm edges and arc of every jump, and the regions that the segment stage cuts into pieces.

#include "world/level/terrain/TerrainBuilder.h"

#include <algorithm>
#include <cmath>

namespace plinkton::world::detail
{
namespace
{
// The tolerant bounds add 0.01 px of slack so that a height reached by whole steps from an
// in-range height is not rejected over float comparison; the fallback clamp in planTransitions
// uses the exact bounds instead.
constexpr float topMin = 136.0f; // heights of ground lie in 136..210
constexpr float topMax = 210.0f;
constexpr float topMinTolerant = 135.99f;
constexpr float topMaxTolerant = 210.01f;
constexpr float climbPerStretch = 24.0f; // what one remaining stretch can climb or fall back

// Checks only the role, not whether the entry's frame is usable, so it can report a role that
// piecesFor later finds empty.
bool hasRole (const WorldKit& kit, TerrainRole role)
{
    return std::any_of (kit.terrain.begin(), kit.terrain.end(), [role] (const KitTerrain& t) { return t.role == role; });
}

float widthOf (const TraversalStep& jump) noexcept { return jump.x1 - jump.x0; }

// A jump wide enough to carry a chasm or to reach an island.
bool isWideJump (const TraversalStep& jump) noexcept { return widthOf (jump) + 0.01f >= 32.0f; }

// Picks the first of the weights that exceeds what is left of x; past all of them, the fallback.
template <size_t count>
size_t pickByWeight (const double (&weights)[count], double x, size_t fallback) noexcept
{
    // Walks the weights as consecutive bands; with weights {1.8, 0.7, 0, 0.5, 0.6} and x = 2.6,
    // band 0 leaves 0.8, band 1 leaves 0.1, index 2 is skipped and 0.1 < 0.5 picks index 3. The
    // fallback is returned only when x is not below the sum of the positive weights.
    for (size_t k = 0; k < count; ++k)
    {
        // Written as "not greater than zero" so that a NaN weight is skipped as well as a zero or
        // negative one.
        if (! (weights[k] > 0.0))
            continue;

        if (x < weights[k])
            return k;

        x -= weights[k];
    }

    return fallback;
}

// The layout plan under construction: the builder's lists and what every step reads.
struct PlanDraft
{
    // References only: the draft must not outlive the builder, world and context it is made from.
    AttemptBuilder& builder;
    PreparedWorld& world;
    const AttemptContext& context;
    const Timeline& timeline;
    int n = 0;          // stretches: one per jump step
    float energy = 0.0f; // clamped to 0..1

    // No bounds check: i must lie in 0..n-1 and each jumpSteps entry must be a valid index into
    // timeline.steps.
    const TraversalStep& jump (int i) const { return timeline.steps[static_cast<size_t> (timeline.jumpSteps[static_cast<size_t> (i)])]; }

    // Stretch 0 is entered from the base line, every later stretch from the top of the one before
    // it, so tops must be filled in increasing order, as planTransitions does.
    float previousTop (int i) const { return i == 0 ? builder.baseLine : builder.stretchTops[static_cast<size_t> (i - 1)]; }

    // The reach budget of stretch i lets the remaining stretches return to the base line.
    float reach (int i) const { return climbPerStretch * static_cast<float> (n - 1 - i) + 0.01f; }

    // Example with n = 5 and i = 3: reach is 24.01, so y must be in 136..210 and within 24 px of
    // the base line; for the last stretch reach is 0.01 and only the base line itself passes.
    bool admissible (float y, int i) const
    {
        return y >= topMinTolerant && y <= topMaxTolerant && std::abs (y - builder.baseLine) <= reach (i);
    }
};

// Draws a kind for stretches 0..n-2 only; the last stays ground because it closes on the base
// line. Each stretch seeds its own generator from its index, and a stretch reads the kind just
// written for the one before it, so no two platforms are ever adjacent.
void planStretchKinds (PlanDraft& d, bool hasPlatform, bool hasPillar, const MusicalVisualPlan& plan)
{
    const float density = finiteOrZero (plan.density);
    // A negative density gives 0.35; otherwise 0.35 plus half the density capped at 1, so
    // 0.35..0.85 (density 0.4 gives 0.55).
    const double platformWeight = density < 0.0f ? 0.35 : 0.5 * std::min (static_cast<double> (density), 1.0) + 0.35;
    auto& kinds = d.builder.stretchKinds;

    for (int j = 0; j <= d.n - 2; ++j)
    {
        Rng r = d.builder.rngFor ("layout.stretch", static_cast<uint64_t> (j));
        const TraversalStep& here = d.jump (j);
        const TraversalStep& next = d.jump (j + 1);
        // The span from this jump's t1 to the next jump's t0, i.e. the time spent on the stretch.
        const double dur = next.t0 - here.t1;
        const bool afterPlatform = j > 0 && kinds[static_cast<size_t> (j - 1)] == StretchKind::platform;
        const double w1 = dur >= 0.5 && dur <= 4.0 && hasPlatform && ! afterPlatform ? platformWeight : 0.0;
        // An island needs a chasm on each side, so both jumps around it must be wide; its weight
        // grows from 0.25 at energy 0 to 0.95 at energy 1.
        const double w2 = dur >= 0.5 && dur <= 1.5 && hasPillar && isWideJump (here) && isWideJump (next)
                              ? 0.7 * static_cast<double> (d.energy) + 0.25
                              : 0.0;
        StretchKind kind = StretchKind::ground;

        // The fallback template uses a fixed pattern: island at j = 1, 4, 7, …; platform at j = 2,
        // 6, 10, … when no island was chosen there (j = 10 matches both and becomes an island).
        if (d.context.fallbackTemplate)
        {
            if (j >= 1 && j % 3 == 1 && w2 > 0.0)
                kind = StretchKind::island;
            else if (j >= 1 && j % 4 == 2 && w1 > 0.0)
                kind = StretchKind::platform;
        }
        else
        {
            // Ground always holds weight 1; with w1 = 0.55 and w2 = 0 the total is 1.55, and a
            // draw in 1..1.55 gives a platform. When w1 is 0 any draw at or past 1 gives an
            // island.
            const double total = 1.0 + std::max (w1, 0.0) + std::max (w2, 0.0);

            if (total > 0.0)
            {
                const double x = r.nextDouble() * total;

                if (x >= 1.0)
                    kind = x - 1.0 < w1 ? StretchKind::platform : StretchKind::island;
            }
        }

        kinds[static_cast<size_t> (j)] = kind;
    }
}

// The type and height change of the last stretch, which closes the loop on the base line.
TransitionType closingTransition (const PlanDraft& d, int i, StretchKind previous, Rng& r, float& change)
{
    // The last stretch must end on the base line, so its change is fixed; smaller y is higher
    // ground. With N = 154 and base 170 the change is +16, more than 8, so a drop.
    const float N = d.previousTop (i);
    change = d.builder.baseLine - N;
    const float size = std::abs (change);

    if (size < 0.5f)
    {
        // A stretch after an island always gets a gap, since an island needs a chasm on both
        // sides.
        if (previous == StretchKind::island)
            return TransitionType::gap;

        // Even with no height change a wide jump may open a chasm, with chance 0.3 + 0.4 × energy.
        if (isWideJump (d.jump (i)))
            return 0.4f * d.energy + 0.3f > static_cast<float> (r.nextDouble()) ? TransitionType::gap : TransitionType::hold;

        return TransitionType::hold;
    }

    if (size <= 8.01f)
        return previous == StretchKind::island ? TransitionType::gap : TransitionType::step;

    return change < 0.0f ? TransitionType::rise : TransitionType::drop;
}

// A chasm beside an island: a change of -8, 0 or +8 px.
float islandChange (const PlanDraft& d, int i, bool ontoIsland, Rng& r)
{
    // Only the three changes are tried; a change that moves y toward the base line weighs 2.0,
    // holding 1.2 and moving away 1.0. Onto an island the resulting top must stay within 8 px of
    // the base line.
    const float N = d.previousTop (i);
    const float base = d.builder.baseLine;
    constexpr float changes[] = { -8.0f, 0.0f, 8.0f };
    double weights[3] {};

    for (size_t k = 0; k < 3; ++k)
    {
        const float y = N + changes[k];
        const bool allowed = y >= topMinTolerant && y <= topMaxTolerant && std::abs (y - base) <= d.reach (i)
                             && (! ontoIsland || std::abs (y - base) <= 8.01f);

        if (! allowed)
            continue;

        if (k == 1)
            weights[k] = 1.2;
        else
            weights[k] = std::abs (y - base) < std::abs (N - base) ? 2.0 : 1.0;
    }

    // Example N = base + 8 onto an island: −8 lands on the base line (2.0), 0 keeps N (1.2), +8 is
    // 16 px off and excluded. When no change is allowed, −8 is returned and the clamp in
    // planTransitions settles the height.
    const double total = weights[0] + weights[1] + weights[2];

    if (total <= 0.0)
        return changes[0];

    return changes[pickByWeight (weights, r.nextDouble() * total, 2)];
}

// The type and change of a stretch entered from ground: hold, step, rise, drop or gap.
TransitionType groundTransition (const PlanDraft& d, int i, bool force, Rng& r, float& change)
{
    // The weight order hold, step, rise, drop, gap matches the TransitionType values that the cast
    // below relies on. fUp doubles the weight of rising when N lies more than 8 px below the base
    // line (larger y) and halves it when N lies more than 8 px above; fDown does the opposite.
    const float N = d.previousTop (i);
    const float base = d.builder.baseLine;
    const double e = d.energy;
    const double fUp = N > base + 8.0f ? 2.0 : (N < base - 8.0f ? 0.5 : 1.0);
    const double fDown = N < base - 8.0f ? 2.0 : (N > base + 8.0f ? 0.5 : 1.0);
    // At energy 0.5: hold 1.4, step 0.7, rise and drop 0.85 times their factor when their 12 px
    // change is admissible, gap 0.9 for a wide jump.
    const double weights[5] = {
        (1.0 - e) * 0.8 + 1.0,
        0.7,
        d.admissible (N - 12.0f, i) ? (0.7 * e + 0.5) * fUp : 0.0,
        d.admissible (N + 12.0f, i) ? (0.7 * e + 0.5) * fDown : 0.0,
        isWideJump (d.jump (i)) ? 1.2 * e + 0.3 : 0.0,
    };
    double total = 0.0;

    for (const double w : weights)
        total += w > 0.0 ? w : 0.0;

    auto type = TransitionType::hold;

    if (total > 0.0)
        type = static_cast<TransitionType> (pickByWeight (weights, r.nextDouble() * total, 4));

    // The fallback template overrides the draw by stretch index; a pattern entry whose weight is
    // zero becomes hold.
    if (d.context.fallbackTemplate)
    {
        constexpr uint8_t pattern[8] = { 4, 2, 0, 3, 1, 4, 2, 3 }; // gap rise hold drop step gap rise drop
        const uint8_t t = pattern[i % 8];
        type = weights[t] > 0.0 ? static_cast<TransitionType> (t) : TransitionType::hold;
    }

    // Used on the second pass after a flat first result: stretch 0 is forced to change, preferring
    // rise, then drop, then gap.
    if (force && i == 0)
        type = weights[2] > 0.0   ? TransitionType::rise
               : weights[3] > 0.0 ? TransitionType::drop
               : weights[4] > 0.0 ? TransitionType::gap
                                  : TransitionType::hold;

    change = 0.0f;

    switch (type)
    {
        case TransitionType::step:
        {
            // A step heads back toward the base line; on the line a coin decides. If that
            // direction is inadmissible the other is tried, and if both fail the step becomes a
            // hold.
            float dir = N > base + 0.5f ? -1.0f : (N < base - 0.5f ? 1.0f : (static_cast<float> (r.nextDouble()) < 0.5f ? -1.0f : 1.0f));

            if (! d.admissible (N + 8.0f * dir, i))
                dir = -dir;

            change = d.admissible (N + 8.0f * dir, i) ? 8.0f * dir : 0.0f;
            return std::abs (change) > 0.5f ? TransitionType::step : TransitionType::hold;
        }
        case TransitionType::rise:
            // next() >> 62 yields 0..3, so the rise is 12, 16, 20 or 24 px; it shrinks by 4 toward
            // 12 until admissible, and a 12 px rise that still fails is left to the clamp in
            // planTransitions.
            change = -(12.0f + 4.0f * static_cast<float> (r.next() >> 62));

            while (change < -12.0f && ! d.admissible (N + change, i))
                change += 4.0f;

            return type;
        case TransitionType::drop:
            // A drop of 12 to 28 px, shrunk the same way toward 12.
            change = 12.0f + 4.0f * static_cast<float> (r.uniformInt (5));

            while (change > 12.0f && ! d.admissible (N + change, i))
                change -= 4.0f;

            return type;
        case TransitionType::hold:
        case TransitionType::gap:
        case TransitionType::platform:
            break;
    }

    return type;
}

// Fills the transitions and tops of every stretch; may lower stretch kinds to ground.
void planTransitions (PlanDraft& d, bool force)
{
    auto& kinds = d.builder.stretchKinds;

    for (int i = 0; i < d.n; ++i)
    {
        const auto at = static_cast<size_t> (i);
        const float N = d.previousTop (i);
        const StretchKind previous = i == 0 ? StretchKind::ground : kinds[at - 1];
        const bool last = i == d.n - 1;
        Rng r = d.builder.rngFor ("layout.transition", static_cast<uint64_t> (i));

        if (! last)
        {
            // Demotes kinds whose entry fails: an island needs its entry top within 8 px of the
            // base line, a platform needs room for a 16 px climb.
            if (kinds[at] == StretchKind::island && std::abs (N - d.builder.baseLine) > 8.01f)
                kinds[at] = StretchKind::ground;
            else if (kinds[at] == StretchKind::platform && ! d.admissible (N - 16.0f, i))
                kinds[at] = StretchKind::ground;
        }

        const StretchKind kind = kinds[at];
        auto type = TransitionType::hold;
        float change = 0.0f;

        // The flat template holds every stretch on the base line.
        if (d.context.flatTemplate)
        {
            type = TransitionType::hold;
        }
        else if (last)
        {
            type = closingTransition (d, i, previous, r, change);
        }
        else if (kind == StretchKind::platform)
        {
            // A platform climbs 16, 20 or 24 px, shrunk by 4 until admissible; the demotion check
            // above keeps a climb of at least 16 px admissible.
            change = -(16.0f + 4.0f * static_cast<float> (r.uniformInt (3)));

            while (change < -12.0f && ! d.admissible (N + change, i))
                change += 4.0f;

            type = TransitionType::platform;
        }
        else if (previous == StretchKind::platform)
        {
            // Leaving a platform drops 12 to 24 px, shrunk until admissible; if it reaches 0 the
            // transition becomes a hold.
            change = 12.0f + 4.0f * static_cast<float> (r.next() >> 62);

            while (change > 0.0f && ! d.admissible (N + change, i))
                change -= 4.0f;

            type = change > 0.5f ? TransitionType::drop : TransitionType::hold;
        }
        else if (previous == StretchKind::island || kind == StretchKind::island)
        {
            change = islandChange (d, i, kind == StretchKind::island, r);
            type = TransitionType::gap;
        }
        else
        {
            type = groundTransition (d, i, force, r, change);
        }

        float y = N + change;

        // Fallback for heights the choices above could not fit. Example: N = 140 and a 12 px rise
        // give 128, clamped to 136; the real change of 4 px turns the rise into a step. Gap and
        // platform keep their type because their geometry does not depend on the size.
        if (! d.admissible (y, i))
        {
            const float budget = climbPerStretch * static_cast<float> (d.n - 1 - i);
            y = std::clamp (y, d.builder.baseLine - budget, d.builder.baseLine + budget);
            y = std::clamp (y, topMin, topMax);

            if (type != TransitionType::gap && type != TransitionType::platform)
            {
                const float real = std::abs (y - N);
                type = real < 0.5f ? TransitionType::hold
                       : real <= 8.01f ? TransitionType::step
                       : y < N ? TransitionType::rise
                                       : TransitionType::drop;
            }
        }

        d.builder.transitions[at] = type;
        d.builder.stretchTops[at] = y;
    }
}

// True for an empty plan, but the forced retry only runs with two or more stretches.
bool isFlatLayout (const AttemptBuilder& builder)
{
    return std::all_of (builder.transitions.begin(), builder.transitions.end(), [] (TransitionType t) { return t == TransitionType::hold; })
           && std::all_of (builder.stretchKinds.begin(), builder.stretchKinds.end(), [] (StretchKind k) { return k == StretchKind::ground; });
}

// Where under each jump the ground changes, and the chasm under a gap transition.
void planChasmEdges (PlanDraft& d)
{
    for (int i = 0; i < d.n; ++i)
    {
        const auto at = static_cast<size_t> (i);
        const TraversalStep& J = d.jump (i);
        const float prev = d.previousTop (i);
        const float y = d.builder.stretchTops[at];
        const bool gap = d.builder.transitions[at] == TransitionType::gap;
        // The edge sits mid-jump for a gap or hold; otherwise the lower ground reaches 60 % of the
        // way across (a jump from 100 to 140 climbing to higher ground gets its edge at 124).
        const float frac = gap ? 0.5f : (y < prev - 0.5f ? 0.6f : (y > prev + 0.5f ? 0.4f : 0.5f));
        const float b = J.x0 + frac * (J.x1 - J.x0);

        if (gap)
        {
            // The chasm is the jump width less 8, held to 24..28 px and centred on the edge: a 32
            // px jump gives 24 px, b ± 12.
            const float w = std::clamp (J.x1 - J.x0 - 8.0f, 24.0f, 28.0f);
            d.builder.gapLeft[at] = b - w / 2.0f;
            d.builder.gapRight[at] = b + w / 2.0f;
        }
        else
        {
            // Without a gap both edges coincide, marking where one stretch's ground meets the
            // next.
            d.builder.gapLeft[at] = b;
            d.builder.gapRight[at] = b;
        }
    }
}

// The ends and arc of every jump in the world's steps.
void planJumpArcs (PlanDraft& d, const MusicalVisualPlan& plan, float edgeMargin)
{
    for (int i = 0; i < d.n; ++i)
    {
        const auto at = static_cast<size_t> (i);
        const auto stepIndex = static_cast<size_t> (d.timeline.jumpSteps[at]);

        // Jump steps that are out of range in the world's own step list are skipped.
        if (stepIndex >= d.world.steps.size())
            continue;

        TraversalStep& J = d.world.steps[stepIndex];
        const float prev = d.previousTop (i);
        const float y = d.builder.stretchTops[at];

        float pitch = 0.0f, velocity = 0.0f;
        const int32_t event = stepIndex < d.timeline.stepEvents.size() ? d.timeline.stepEvents[stepIndex] : -1;

        if (event >= 0 && static_cast<size_t> (event) < plan.events.size())
        {
            pitch = plan.events[static_cast<size_t> (event)].pitch;
            velocity = plan.events[static_cast<size_t> (event)].velocity;
        }

        // Pitch 48..84 maps to 0..1 and velocity to 0..1, so the musical arc height lies in 16..40
        // px.
        const float p = std::clamp ((pitch - 48.0f) / 36.0f, 0.0f, 1.0f);
        const float v = std::min (velocity / 127.0f, 1.0f);
        const float base = 16.0f + 24.0f * (0.6f * p + 0.4f * v);

        const float w = std::max (J.x1 - J.x0, 1.0f);
        float need = 0.0f;

        if (y < prev - 0.5f)
        {
            // q is the fraction of the jump at which the higher ground begins, less the edge
            // margin; the climb divided by 4q plus 3 px of clearance is the least arc height.
            // Example: a 16 px climb with q = 0.6 needs about 9.7, so the musical height wins; q
            // below 0.05 gives 83, clamped to 40.
            const float q = (d.builder.gapRight[at] - edgeMargin - J.x0) / w;
            const float D = q < 0.05f ? 0.2f : 4.0f * std::min (q, 0.95f);
            need = (prev - y) / D + 3.0f;
        }
        else if (y > prev + 0.5f)
        {
            // For a drop the high ground ends at gapLeft plus the margin, and the divisor shrinks
            // as that edge moves later.
            const float q = (d.builder.gapLeft[at] + edgeMargin - J.x0) / w;
            const float D = q < 0.05f ? 3.8f : 4.0f * (1.0f - std::min (q, 0.95f));
            need = (y - prev) / D + 3.0f;
        }

        J.jumpHeight = std::clamp (std::max (base, need), 16.0f, 40.0f);
        J.y0 = prev;
        J.y1 = y;
    }
}

// Regions abut end to end: leading ground at the base line up to the first edge, then for each
// jump an optional gap and the stretch up to the next jump's left edge, the last running to the
// route length.
std::vector<Region> planRegions (const PlanDraft& d)
{
    const float L = d.timeline.routeLength;
    const AttemptBuilder& b = d.builder;
    std::vector<Region> regions;

    // With no jumps the whole route is one ground region on the base line.
    if (d.n == 0)
    {
        regions.push_back ({ 0.0f, L, SegmentKind::ground, b.baseLine });
        return regions;
    }

    if (b.gapLeft[0] > 0.01f)
        regions.push_back ({ 0.0f, b.gapLeft[0], SegmentKind::ground, b.baseLine });

    for (int i = 0; i < d.n; ++i)
    {
        const auto at = static_cast<size_t> (i);
        const bool last = i == d.n - 1;

        if (b.gapRight[at] > b.gapLeft[at] + 0.01f)
            regions.push_back ({ b.gapLeft[at], b.gapRight[at], SegmentKind::gap, 0.0f });

        const float end = last ? L : b.gapLeft[at + 1];

        if (end > b.gapRight[at] + 0.01f)
        {
            auto kind = SegmentKind::ground;

            // The last stretch is always ground, whatever its recorded kind.
            if (! last && b.stretchKinds[at] == StretchKind::platform)
                kind = SegmentKind::platform;
            else if (! last && b.stretchKinds[at] == StretchKind::island)
                kind = SegmentKind::pillar;

            regions.push_back ({ b.gapRight[at], end, kind, b.stretchTops[at] });
        }
    }

    return regions;
}
} // namespace

std::vector<Region> planTerrain (AttemptBuilder& builder, PreparedWorld& world)
{
    // The builder must already hold its context; each later step reads the outputs of the one
    // before.
    const AttemptContext& context = *builder.context;
    const WorldKit& kit = context.kit;
    PlanDraft d { builder, world, context, context.timeline, static_cast<int> (context.timeline.jumpSteps.size()),
                  clampedEnergy (context.plan.energy) };

    const bool hasPlatform = hasRole (kit, TerrainRole::platform);
    const bool hasPillar = hasRole (kit, TerrainRole::pillar);

    Rng baseRng = builder.rngFor ("layout.base", 0);
    // uniformInt (3) − 1 gives −1, 0 or +1, so the base line moves 8 px either way or stays.
    const float baseLine = context.flatTemplate ? defaultBaseLine
                                                : defaultBaseLine + 8.0f * (static_cast<float> (baseRng.uniformInt (3)) - 1.0f);
    builder.baseLine = std::clamp (baseLine, topMin, topMax);
    world.baseLine = builder.baseLine;

    // Every per-stretch list is sized to n before any step indexes it.
    const auto n = static_cast<size_t> (d.n);
    builder.transitions.assign (n, TransitionType::hold);
    builder.stretchKinds.assign (n, StretchKind::ground);
    builder.stretchTops.assign (n, builder.baseLine);
    builder.gapLeft.assign (n, 0.0f);
    builder.gapRight.assign (n, 0.0f);

    if (d.n >= 2 && ! context.flatTemplate)
        planStretchKinds (d, hasPlatform, hasPillar, context.plan);

    planTransitions (d, false);

    // A non-flat template that came out all holds on ground is planned again with stretch 0 forced
    // to change; the same per-stretch seeds repeat every other draw.
    if (d.n >= 2 && ! context.flatTemplate && isFlatLayout (builder))
        planTransitions (d, true);

    planChasmEdges (d);
    // The edge margin is 0.3 chip heights, 8.4 px for a kit giving no chip height.
    planJumpArcs (d, context.plan, 0.3f * chipHeightOf (kit));
    return planRegions (d);
}

std::string terrainLayoutKey (const AttemptBuilder& builder)
{
    // Two letters per stretch joined by '.', the last stretch's kind letter always 'g'; the base
    // line is truncated to an integer.
    std::string key = "m:";
    const size_t n = builder.transitions.size();

    for (size_t i = 0; i < n; ++i)
    {
        if (i > 0)
            key += '.';

        key += keyLetter (builder.transitions[i]);
        key += i + 1 == n ? 'g' : keyLetter (builder.stretchKinds[i]);
    }

    key += "|b";
    key += std::to_string (static_cast<int> (builder.baseLine));
    return key;
}

void buildTerrain (AttemptBuilder& builder, PreparedWorld& world)
{
    // Order matters: segments need the bridged regions, and the key reads the transitions and base
    // line that planTerrain wrote.
    const std::vector<Region> regions = cutBridges (builder, planTerrain (builder, world));
    buildSegments (builder, world, regions);
    builder.layoutKey = terrainLayoutKey (builder);
}
} // namespace plinkton::world::detail
