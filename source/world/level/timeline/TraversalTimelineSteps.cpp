// The traversal timeline's steps (steps 10 to 15): the steps joined without gap, their x along
// the route, the cues, the boost of jump cues and the coins.

#include "world/level/timeline/TraversalTimelineMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plinkton::world::detail::timeline_detail
{
// 10. The steps: every window and run steps between them, joined exactly.
void TimelineMaker::makeSteps()
{
    std::vector<TraversalStep>& steps = draft.timeline.steps;
    // byEvent orders windows that share a start by event, which makes the step order
    // deterministic.
    stepWindows = orderedWindows (draft.intervals, true);
    double cursor = 0.0;

    for (const auto& window : stepWindows)
    {
        // A window that starts before the cursor is clipped to start there. A gap longer than
        // timeEpsilon is filled with a run.
        const double s = std::max (cursor, window.start);

        if (s > cursor + timeEpsilon)
            appendStep (draft, TraversalKind::run, cursor, s, -1);

        appendStep (draft, window.kind, s, window.end, window.event);
        // The max keeps the cursor from moving back. A window that ends inside the previous one
        // gets s > end, so appendStep drops it.
        cursor = std::max (cursor, window.end);
    }

    if (cursor < L - timeEpsilon)
        appendStep (draft, TraversalKind::run, cursor, L, -1);

    if (steps.empty())
        return;

    // This closes the gaps of up to timeEpsilon left by skipped runs and dropped steps. The first
    // step starts at 0, the last ends at L, and each t0 takes the previous t1, so the steps tile
    // 0..L exactly.
    steps.front().t0 = 0.0;
    steps.back().t1 = L;

    for (size_t i = 1; i < steps.size(); ++i)
        steps[i].t0 = steps[i - 1].t1;
}

// 11. x along the route: 32 px per quarter over every segment, the runs of a segment faster
// to make up for its idle stops, which keep one x.
void TimelineMaker::placeSteps()
{
    std::vector<TraversalStep>& steps = draft.timeline.steps;
    const std::vector<double>& bounds = draft.timeline.segmentBounds;

    if (steps.empty())
        return;

    // This relies on segmentBounds holding at least two entries.
    const size_t segmentCount = bounds.size() - 1;
    std::vector<double> idle (segmentCount, 0.0);

    for (const auto& step : steps)
        if (step.kind == TraversalKind::idle)
            for (size_t k = firstSegmentFrom (bounds, step.t0); k < segmentCount && bounds[k] < step.t1; ++k)
                idle[k] += overlapOf (step.t0, step.t1, bounds[k], bounds[k + 1]);

    std::vector<double> speed (segmentCount, 0.0);

    for (size_t k = 0; k < segmentCount; ++k)
    {
        const double length = bounds[k + 1] - bounds[k];
        // Example: a segment of 8 quarters with 2 idle quarters gives 32 x 8 / 6 ≈ 42.67 px per
        // quarter, so the 6 moving quarters still cover 256 px. The 0.05 floor caps the speed at
        // 640 px per quarter when idle time fills almost the whole segment.
        speed[k] = 32.0 * length / std::max (0.05 * length, length - idle[k]);
    }

    double sum = 0.0;

    for (auto& step : steps)
    {
        step.x0 = static_cast<float> (sum);

        // Idle steps add nothing, so their x0 equals their x1.
        if (step.kind != TraversalKind::idle)
            for (size_t k = firstSegmentFrom (bounds, step.t0); k < segmentCount && bounds[k] < step.t1; ++k)
                sum += overlapOf (step.t0, step.t1, bounds[k], bounds[k + 1]) * speed[k];

        step.x1 = static_cast<float> (sum);
    }

    // The last x1 is pinned to routeLength to absorb rounding. If the last step is idle, its x0 is
    // pinned too, so it stays still.
    steps.back().x1 = draft.timeline.routeLength;

    if (steps.back().kind == TraversalKind::idle)
        steps.back().x0 = draft.timeline.routeLength;
}

// The x at a time: in the last step whose t0 is at or before it (the first when there is
// none), interpolated in double precision; 0 without steps.
float TimelineMaker::xAt (double time) const
{
    const std::vector<TraversalStep>& steps = draft.timeline.steps;

    if (steps.empty())
        return 0.0f;

    // The comparator finds the first step starting after time. This relies on the steps being in
    // t0 order, as makeSteps leaves them.
    const auto after = std::upper_bound (steps.begin(), steps.end(), time,
                                         [] (double t, const TraversalStep& step) { return t < step.t0; });
    const TraversalStep& step = after == steps.begin() ? steps.front() : *(after - 1);
    const double span = step.t1 - step.t0;
    // A zero-length step gives u = 0. The clamp holds times outside a step to its ends, so a time
    // before 0 maps to the first step's x0.
    const double u = span > 0.0 ? std::clamp ((time - step.t0) / span, 0.0, 1.0) : 0.0;
    return static_cast<float> (static_cast<double> (step.x0) + (static_cast<double> (step.x1) - step.x0) * u);
}

// 13. One cue per step with an action and per cue-only reach, in time order.
void TimelineMaker::makeCues()
{
    Timeline& timeline = draft.timeline;
    std::vector<CueSeed> seeds;

    // The first window in step order of each event.
    std::vector<int32_t> firstWindowOf (events.size(), -1);

    for (size_t w = 0; w < stepWindows.size(); ++w)
    {
        const int32_t event = stepWindows[w].event;

        if (event >= 0 && static_cast<size_t> (event) < events.size() && firstWindowOf[static_cast<size_t> (event)] < 0)
            firstWindowOf[static_cast<size_t> (event)] = static_cast<int32_t> (w);
    }

    for (size_t i = 0; i < timeline.steps.size(); ++i)
    {
        const TraversalKind kind = timeline.steps[i].kind;

        if (! makesCue (kind))
            continue;

        const int32_t event = timeline.stepEvents[i];
        const Interval* window = nullptr;

        // The fast path uses the event's first window when its kind matches the step's. Otherwise
        // a linear search looks for a window with the same event and kind. If neither matches, the
        // step gets no cue.
        if (event >= 0 && static_cast<size_t> (event) < events.size() && firstWindowOf[static_cast<size_t> (event)] >= 0
            && stepWindows[static_cast<size_t> (firstWindowOf[static_cast<size_t> (event)])].kind == kind)
        {
            window = &stepWindows[static_cast<size_t> (firstWindowOf[static_cast<size_t> (event)])];
        }
        else
        {
            for (const auto& candidate : stepWindows)
            {
                if (candidate.event == event && candidate.kind == kind)
                {
                    window = &candidate;
                    break;
                }
            }
        }

        if (window != nullptr)
            seeds.push_back ({ *window, static_cast<int32_t> (i) });
    }

    // Cue-only reaches join the seeds with step -1, so no step is linked to their cues.
    for (const auto& interval : draft.intervals)
        if (interval.cueOnly)
            seeds.push_back ({ interval, -1 });

    // Ties on time fall back to event position; the stable sort keeps seed order after that.
    std::stable_sort (seeds.begin(), seeds.end(), [] (const CueSeed& a, const CueSeed& b)
    {
        if (a.interval.time != b.interval.time) return a.interval.time < b.interval.time;
        return a.interval.event < b.interval.event;
    });

    for (const auto& seed : seeds)
    {
        const Interval& interval = seed.interval;
        const MusicalEvent& event = events[static_cast<size_t> (interval.event)];
        ActionCue cue;
        // Cue ids count from 1 in the sorted order.
        cue.id = static_cast<int32_t> (timeline.cues.size()) + 1;
        cue.kind = cueKindOf (interval.kind);
        cue.start = interval.start;
        cue.end = interval.end;

        if (interval.cueOnly)
        {
            cue.start = interval.time - cueOnlyHalf;
            cue.end = interval.time + cueOnlyHalf;

            // Example: time 0.05 gives -0.075, which is clamped to 0, and an end of 0.175. The
            // negated tests also clamp NaN.
            if (! (cue.start > 0.0))
                cue.start = 0.0;

            if (! (cue.end < L))
                cue.end = L;
        }

        cue.time = interval.time;
        cue.x = xAt (cue.time);
        cue.y = 0.0f;
        cue.velocity = event.velocity;
        cue.event = event.index;
        // Velocity 0 gives intensity 0.6, and velocity 127 gives 1.0.
        cue.intensity = 0.6f + 0.4f * static_cast<float> (event.velocity) / 127.0f;
        timeline.cues.push_back (cue);

        if (seed.step >= 0)
            timeline.steps[static_cast<size_t> (seed.step)].cueId = cue.id;
    }
}

// 14. A bass accent just after a jump's end strengthens its cue, up to 1.5.
void TimelineMaker::boostJumpCues()
{
    for (const int32_t index : eventsWithAction (plan, VisualAction::bassAccent))
    {
        const double t = events[static_cast<size_t> (index)].start;

        // Every accent in range adds its own boost. Example: a jump cue at 1.0 with two accents
        // rises to 1.3, then to 1.5 (1.6 is capped).
        for (auto& cue : draft.timeline.cues)
            if (cue.kind == VisualAction::jump && cue.end - timeEpsilon <= t && t <= cue.end + jumpBoostReach)
                cue.intensity = std::min (cue.intensity + boost, boostCap);
    }
}

// 15. One coin per collect cue.
void TimelineMaker::makeCollectibles()
{
    Timeline& timeline = draft.timeline;

    for (const auto& cue : timeline.cues)
    {
        if (cue.kind != VisualAction::collect)
            continue;

        Collectible coin;
        // Coin ids count from 1 in cue order. Each coin takes its cue's x, time and id.
        coin.id = static_cast<int32_t> (timeline.collectibles.size()) + 1;
        coin.x = cue.x;
        coin.y = 0.0f;
        coin.time = cue.time;
        coin.cueId = cue.id;
        coin.kind = 0;
        timeline.collectibles.push_back (coin);
    }
}
} // namespace plinkton::world::detail::timeline_detail
