// The traversal timeline: action windows, jump quota, idle stops, steps with their x positions,
// cues and coins, from one musical visual plan. This file holds the timeline's helpers, the order
// of its steps (TimelineMaker::make) and the functions the builder shares; the windows are in
// TraversalTimelineWindows.cpp, the steps, cues and coins in TraversalTimelineSteps.cpp.

#include "world/level/timeline/TraversalTimelineMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plinkton::world::detail::timeline_detail
{
// Example: spans 1..3 and 2..5 give min(3, 5) - max(1, 2) = 1. Disjoint spans 1..2 and 3..4 give
// -1, which the max turns into 0.
double overlapOf (double a0, double a1, double b0, double b1)
{
    return std::max (0.0, std::min (a1, b1) - std::max (a0, b0));
}

// The index of the first segment (bounds[k] to bounds[k + 1]) that may overlap a span from t on:
// the last k whose bound is at or before t, or 0.
size_t firstSegmentFrom (const std::vector<double>& bounds, double t)
{
    // upper_bound finds the first bound strictly after t, so the bound before it starts the
    // segment holding t. Example: bounds {0, 4, 8, 16} with t = 5 stop at 8, so k = 1 (segment
    // 4..8). A bound equal to t is passed over, so t = 4 also gives k = 1. A t before the first
    // bound, or empty bounds, gives 0.
    const auto it = std::upper_bound (bounds.begin(), bounds.end(), t);
    return it == bounds.begin() ? 0 : static_cast<size_t> (it - bounds.begin()) - 1;
}

VisualAction cueKindOf (TraversalKind kind)
{
    switch (kind)
    {
        case TraversalKind::jump: return VisualAction::jump;
        case TraversalKind::attack: return VisualAction::attack;
        case TraversalKind::reach: return VisualAction::collect;
        case TraversalKind::land: return VisualAction::bassAccent;
        case TraversalKind::victory: return VisualAction::restPose;
        case TraversalKind::run:
        case TraversalKind::idle:
        case TraversalKind::skid: break;
    }

    // Runs, idle stops and skids leave the switch here, so makesCue rejects them.
    return VisualAction::none;
}

bool makesCue (TraversalKind kind)
{
    return cueKindOf (kind) != VisualAction::none;
}

// The intervals that become steps (not cue-only), ordered by start and, for the steps, by event.
std::vector<Interval> orderedWindows (const std::vector<Interval>& intervals, bool byEvent)
{
    // Cue-only reaches are left out because they get a cue but never a step.
    std::vector<Interval> windows;

    for (const auto& interval : intervals)
        if (! interval.cueOnly)
            windows.push_back (interval);

    // The sort is stable, so windows that tie on start (and on event when byEvent is set) keep
    // their recording order.
    std::stable_sort (windows.begin(), windows.end(), [byEvent] (const Interval& a, const Interval& b)
    {
        if (a.start != b.start) return a.start < b.start;
        return byEvent && a.event < b.event;
    });

    return windows;
}

Timeline TimelineMaker::make()
{
    // The passes share this draft, and the order matters. addIdleStops reads segmentBounds, so
    // makeSegmentBounds must run before placeIdleStops. xAt reads the x of the steps, so
    // placeSteps must run before makeCues. Coins copy collect cues, so makeCollectibles runs last.
    Timeline& timeline = draft.timeline;
    // loopQuarters and routeLength are set before the range check, so a rejected L still returns
    // them, just with no steps.
    timeline.loopQuarters = L;
    timeline.routeLength = static_cast<float> (32.0 * L);

    // The negated test also rejects NaN, because every comparison with NaN is false.
    if (! (L > 0.0 && L <= 4096.0))
        return std::move (timeline);

    placeJumps();
    placeQuotaJumps();
    placeAttacks();
    placeReaches();
    placeLandings();
    placeVictories();
    makeSegmentBounds();
    placeIdleStops();
    makeSteps();
    placeSteps();

    // jumpSteps is filled once the steps are final, so its indices ascend and stay valid.
    for (size_t i = 0; i < timeline.steps.size(); ++i)
        if (timeline.steps[i].kind == TraversalKind::jump)
            timeline.jumpSteps.push_back (static_cast<int32_t> (i));

    makeCues();
    boostJumpCues();
    makeCollectibles();
    return std::move (timeline);
}
} // namespace plinkton::world::detail::timeline_detail

namespace plinkton::world::detail
{
using namespace timeline_detail;

std::vector<int32_t> eventsWithAction (const MusicalVisualPlan& plan, VisualAction action)
{
    std::vector<int32_t> positions;

    for (size_t i = 0; i < plan.events.size(); ++i)
        if (plan.events[i].action == action)
            positions.push_back (static_cast<int32_t> (i));

    // The sort orders positions in plan.events by start, then by the event's own index. Being
    // stable, it keeps plan order on a full tie.
    std::stable_sort (positions.begin(), positions.end(), [&plan] (int32_t ia, int32_t ib)
    {
        const MusicalEvent& a = plan.events[static_cast<size_t> (ia)];
        const MusicalEvent& b = plan.events[static_cast<size_t> (ib)];
        if (a.start != b.start) return a.start < b.start;
        return a.index < b.index;
    });

    return positions;
}

int32_t jumpQuotaOf (const MusicalVisualPlan& plan)
{
    // Example: bars 0 with loopQuarters 10 gives ceil(2.5) = 3. Bars 9 gives 9, which is held to 6
    // below.
    const double quota = plan.bars > 0 ? static_cast<double> (plan.bars) : std::ceil (0.25 * plan.loopQuarters);

    if (! (quota >= 2.0)) // below 2, or NaN
        return 1;

    return quota > 6.0 ? 6 : static_cast<int32_t> (quota);
}

bool anyIntervalContains (const std::vector<Interval>& intervals, double t)
{
    // The test is strict, with a tolerance: t must lie more than timeEpsilon inside both edges. A
    // time at an edge, or any zero-length interval, is never contained.
    return std::any_of (intervals.begin(), intervals.end(), [t] (const Interval& interval)
                        { return interval.start < t - timeEpsilon && t < interval.end - timeEpsilon; });
}

bool anyIntervalOverlaps (const std::vector<Interval>& intervals, double a, double b)
{
    // Spans that only touch, or that overlap by no more than timeEpsilon, do not count as
    // overlapping.
    return std::any_of (intervals.begin(), intervals.end(), [a, b] (const Interval& interval)
                        { return a < interval.end - timeEpsilon && b - timeEpsilon > interval.start; });
}

double prevEnd (const std::vector<Interval>& intervals, double t)
{
    // Gives the latest end at or before t (within the tolerance), or 0 when no window ends that
    // early.
    double value = 0.0;

    for (const auto& interval : intervals)
        if (interval.end > value && interval.end <= t + timeEpsilon)
            value = interval.end;

    return value;
}

double nextStart (const std::vector<Interval>& intervals, double t, double loopQuarters)
{
    // Gives the earliest start at or after t (within the tolerance), or loopQuarters when no
    // window starts that late.
    double value = loopQuarters;

    for (const auto& interval : intervals)
        if (interval.start >= t - timeEpsilon && interval.start < value)
            value = interval.start;

    return value;
}

void addIdleStops (TimelineDraft& draft, double a, double b)
{
    // Stretches shorter than 4 quarters get no stops. Stretches of 4 to under 6 get 1-quarter
    // stops, and longer ones get 2-quarter stops.
    if (b - a < 4.0)
        return;

    const double d = b - a >= 6.0 ? 2.0 : 1.0;
    const std::vector<double>& bounds = draft.timeline.segmentBounds;
    const size_t segmentCount = bounds.size() < 2 ? 0 : bounds.size() - 1;

    // The first stop starts at a + 1, rounded to the nearest half quarter. Later ones follow every
    // idleStride while the stop still ends a quarter before b. Example: a = 2.3, b = 9 gives d = 2
    // and s = floor(7.1) / 2 = 3.5. That stop ends at 5.5 <= 8, so it is placed; the next s = 11.5
    // fails.
    for (double s = std::floor (2.0 * (a + 1.0) + 0.5) / 2.0; s + d <= b - 1.0 + timeEpsilon; s += idleStride)
    {
        bool refused = false;

        for (size_t k = firstSegmentFrom (bounds, s); k < segmentCount && bounds[k] < s + d && ! refused; ++k)
        {
            // The stop's own overlap first, then those of the stops placed so far, in placing order.
            const double p = bounds[k], c = bounds[k + 1];
            double idle = overlapOf (s, s + d, p, c);

            // Segments the stop only touches add nothing and are not checked.
            if (! (idle > 0.0))
                continue;

            // draft.idleStops keeps growing across calls, so this sum counts stops from earlier
            // stretches too.
            for (const auto& stop : draft.idleStops)
                idle += overlapOf (stop.start, stop.end, p, c);

            // Example: segment 0..8 allows 0.35 x 8 = 2.8 idle quarters. A 2-quarter stop alone is
            // accepted. With an earlier 1-quarter stop in the segment, the total is 3 > 2.8, so
            // the stop is refused.
            refused = idle > idleShare * (c - p);
        }

        if (! refused)
            draft.idleStops.push_back ({ s, s + d, TraversalKind::idle, -1, s, false });
    }
}

void appendStep (TimelineDraft& draft, TraversalKind kind, double t0, double t1, int32_t event)
{
    // A step no longer than timeEpsilon is dropped from both steps and stepEvents, so the two
    // vectors stay index-aligned.
    if (t1 - t0 <= timeEpsilon)
        return;

    TraversalStep step;
    step.kind = kind;
    step.t0 = t0;
    step.t1 = t1;
    draft.timeline.steps.push_back (step);
    draft.timeline.stepEvents.push_back (event);
}

Timeline buildTimeline (const MusicalVisualPlan& plan, const WorldKit& kit)
{
    return TimelineMaker (plan, kit).make();
}
} // namespace plinkton::world::detail
