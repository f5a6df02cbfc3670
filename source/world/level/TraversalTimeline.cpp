// The traversal timeline: action windows, jump quota, idle stops, steps with their x positions,
// cues and coins, from one musical visual plan.

#include "world/level/WorldBuilderDetail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plinkton::world::detail
{
namespace
{
    constexpr double jumpHalfWindow = 0.5;     // a jump's window is t - 0.5 to t + 0.5
    constexpr double loopEdge = 0.25;          // a jump window keeps this far from both loop ends
    // Just under 2, so a promoted jump centred exactly two quarters from another jump still passes
    // the strict less-than test in pass 1.
    constexpr double quotaSpacing = 1.999999999; // pass 1 keeps promoted jumps this far from other jumps
    constexpr double leadLimit = 0.25;         // an attack's or reach's lead is at most this
    constexpr double leastLead = 0.1;          // below it an attack is demoted, a collect cue-only
    constexpr double attackTail = 0.5;         // an attack's tail limit
    constexpr double longAttackTail = 0.75;    // with throw_return or yoyo
    constexpr double leastAttackTail = 0.25;
    constexpr double reachTail = 0.25;
    constexpr double leastReachTail = 0.1;
    constexpr double landLength = 0.25;        // a landing's window is t to t + 0.25
    constexpr double landingSpacing = 2.0;     // least distance between two landings
    constexpr double jumpBoostReach = 0.3;     // a bass accent up to 0.3 after a jump's end boosts its cue
    constexpr double victoryLength = 0.5;      // a rest pose's window is t to t + 0.5
    constexpr double cueOnlyHalf = 0.125;      // a cue-only reach's cue window is t -/+ 0.125
    constexpr double boundGap = 0.5;           // a kept hold point keeps this far from its neighbours
    constexpr double idleShare = 0.35;         // idle stops fill at most this share of a segment
    constexpr double idleStride = 8.0;         // idle stops of one stretch start 8 quarters apart
    // Added to a jump cue's intensity once for each bass accent just after its end, so several
    // accents stack until boostCap stops them.
    constexpr float boost = 0.3f;
    constexpr float boostCap = 1.5f;

    // The length of the intersection of [a0, a1] and [b0, b1], or 0 when they are apart: (1, 3, 2,
    // 5) gives min(3, 5) - max(1, 2) = 1.
    double overlapOf (double a0, double a1, double b0, double b1)
    {
        return std::max (0.0, std::min (a1, b1) - std::max (a0, b0));
    }

    // The index of the first segment (bounds[k] to bounds[k + 1]) that may overlap a span from t on:
    // the last k whose bound is at or before t, or 0.
    size_t firstSegmentFrom (const std::vector<double>& bounds, double t)
    {
        // With bounds {0, 4, 8}, t = 4 finds 8 at position 2 and returns segment 1; any t below 0
        // finds the first bound and returns 0.
        const auto it = std::upper_bound (bounds.begin(), bounds.end(), t);
        return it == bounds.begin() ? 0 : static_cast<size_t> (it - bounds.begin()) - 1;
    }

    // Run, idle and skid steps map to none, so makesCue is false for them and they never get a
    // cue.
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

        return VisualAction::none;
    }

    bool makesCue (TraversalKind kind)
    {
        return cueKindOf (kind) != VisualAction::none;
    }

    // The intervals that become steps (not cue-only), ordered by start and, for the steps, by event.
    std::vector<Interval> orderedWindows (const std::vector<Interval>& intervals, bool byEvent)
    {
        std::vector<Interval> windows;

        for (const auto& interval : intervals)
            if (! interval.cueOnly)
                windows.push_back (interval);

        // A stable sort: with byEvent false, windows with equal starts keep their recorded order;
        // with byEvent true, ties go to the lower event index.
        std::stable_sort (windows.begin(), windows.end(), [byEvent] (const Interval& a, const Interval& b)
        {
            if (a.start != b.start) return a.start < b.start;
            return byEvent && a.event < b.event;
        });

        return windows;
    }

    // Builds the timeline in a fixed order of passes over one draft. Each placement pass tests
    // against the intervals recorded by the passes before it, so earlier kinds win any contest for
    // room. Later passes read the steps, windows and cues left by earlier ones.
    class TimelineMaker
    {
    public:
        // The plan and its events are held by reference, so the plan must outlive the maker.
        // tailLimit is 0.75 for the throw_return and yoyo styles and 0.5 otherwise. promotedMark
        // has one flag per event.
        TimelineMaker (const MusicalVisualPlan& planIn, const WorldKit& kit)
            : plan (planIn),
              events (planIn.events),
              L (planIn.loopQuarters),
              tailLimit (kit.weaponStyle == WeaponStyle::throw_return || kit.weaponStyle == WeaponStyle::yoyo ? longAttackTail
                                                                                                               : attackTail),
              promotedMark (planIn.events.size(), false)
        {
        }

        Timeline make()
        {
            Timeline& timeline = draft.timeline;
            timeline.loopQuarters = L;
            // 32 px per quarter, so a 16-quarter loop gives a route of 512.
            timeline.routeLength = static_cast<float> (32.0 * L);

            // A non-positive, NaN or over-large length returns a timeline with only loopQuarters
            // and routeLength set, and no steps or cues.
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

            // jumpSteps lists the positions of the jump steps in step order.
            for (size_t i = 0; i < timeline.steps.size(); ++i)
                if (timeline.steps[i].kind == TraversalKind::jump)
                    timeline.jumpSteps.push_back (static_cast<int32_t> (i));

            // Cues need the placed steps for their x positions, and coins are made from the
            // finished cues, so these three calls must stay last.
            makeCues();
            boostJumpCues();
            makeCollectibles();
            // This moves out of the draft, so make is meant to run once per maker.
            return std::move (timeline);
        }

    private:
        const MusicalVisualPlan& plan;
        const std::vector<MusicalEvent>& events;
        const double L;
        const double tailLimit;
        // Marks events that pass 3 turned into jumps, so the attack and reach passes skip them
        // instead of placing or demoting them.
        std::vector<bool> promotedMark;
        TimelineDraft draft;
        // Counts every jump interval recorded, planned or promoted, and is compared with the
        // quota.
        int32_t jumpWindows = 0;
        std::vector<Interval> stepWindows; // the windows in step order (step 10)

        std::vector<Interval>& intervals() { return draft.intervals; }

        void record (double start, double end, TraversalKind kind, int32_t event, double time, bool cueOnly = false)
        {
            draft.intervals.push_back ({ start, end, kind, event, time, cueOnly });

            if (kind == TraversalKind::jump)
                ++jumpWindows;
        }

        void demote() { ++draft.timeline.demoted; }

        // The window [t - 0.5, t + 0.5] must start no earlier than 0.25 and end no later than L -
        // 0.25, and must not overlap a recorded interval. For L = 16, t must lie between 0.75 and
        // 15.25.
        bool jumpWindowFits (double t) const
        {
            return ! (t - jumpHalfWindow < loopEdge) && ! (t + jumpHalfWindow > L - loopEdge)
                   && ! anyIntervalOverlaps (draft.intervals, t - jumpHalfWindow, t + jumpHalfWindow);
        }

        // 2. Planned jumps.
        void placeJumps()
        {
            // Planned jumps come in time order, so of two jumps too close together the earlier one
            // is placed and the later one is demoted.
            for (const int32_t index : eventsWithAction (plan, VisualAction::jump))
            {
                const double t = events[static_cast<size_t> (index)].start;

                if (jumpWindowFits (t))
                    record (t - jumpHalfWindow, t + jumpHalfWindow, TraversalKind::jump, index, t);
                else
                    demote();
            }
        }

        // 3. Lead onsets promoted to jumps until the quota is met.
        void placeQuotaJumps()
        {
            // The quota lies from 1 to 6; if the planned jumps already meet it, nothing is
            // promoted.
            const int32_t quota = jumpQuotaOf (plan);

            if (jumpWindows >= quota)
                return;

            // Sort classes: plain onsets first, then collects, then attacks.
            auto actionClass = [] (VisualAction action) { return action == VisualAction::none ? 0 : (action == VisualAction::collect ? 1 : 2); };
            std::vector<int32_t> candidates;

            for (size_t i = 0; i < events.size(); ++i)
            {
                const MusicalEvent& event = events[i];

                // Only lane 0 events with no action, a collect or an attack are candidates;
                // planned jumps, bass accents and rest poses never are.
                if (event.lane == 0
                    && (event.action == VisualAction::none || event.action == VisualAction::collect || event.action == VisualAction::attack))
                    candidates.push_back (static_cast<int32_t> (i));
            }

            std::stable_sort (candidates.begin(), candidates.end(), [&] (int32_t ia, int32_t ib)
            {
                const MusicalEvent& a = events[static_cast<size_t> (ia)];
                const MusicalEvent& b = events[static_cast<size_t> (ib)];
                const int classA = actionClass (a.action), classB = actionClass (b.action);

                if (classA != classB) return classA < classB;

                // Within a class the loudest onset comes first, except among attacks, where the
                // quietest is promoted first.
                if (a.velocity != b.velocity)
                    return classA == 2 ? a.velocity < b.velocity : a.velocity > b.velocity;

                if (a.start != b.start) return a.start < b.start;
                return a.index < b.index;
            });

            // Walks the ranked candidates, stopping as soon as the quota is met. A candidate is
            // skipped if it was already promoted, if its window does not fit, or, with spacing on,
            // if any jump centre lies within quotaSpacing of it.
            auto pass = [&] (bool spacing)
            {
                for (const int32_t index : candidates)
                {
                    if (jumpWindows >= quota)
                        return;

                    const double t = events[static_cast<size_t> (index)].start;

                    if (promotedMark[static_cast<size_t> (index)] || ! jumpWindowFits (t))
                        continue;

                    if (spacing && std::any_of (draft.intervals.begin(), draft.intervals.end(), [t] (const Interval& interval)
                                                { return interval.kind == TraversalKind::jump && std::abs (interval.time - t) < quotaSpacing; }))
                        continue;

                    record (t - jumpHalfWindow, t + jumpHalfWindow, TraversalKind::jump, index, t);
                    promotedMark[static_cast<size_t> (index)] = true;
                    ++draft.timeline.promoted;
                }
            };

            // The spaced pass runs first. The unspaced pass then fills any remaining quota, and
            // promotedMark keeps it from promoting an event twice.
            pass (true);

            if (jumpWindows < quota)
                pass (false);
        }

        // 4. Attacks, shortened to the room the earlier windows leave.
        void placeAttacks()
        {
            for (const int32_t index : eventsWithAction (plan, VisualAction::attack))
            {
                // Promoted events are already jumps; they are neither placed again nor counted as
                // demoted.
                if (promotedMark[static_cast<size_t> (index)])
                    continue;

                const double t = events[static_cast<size_t> (index)].start;

                // An attack whose time lies strictly inside an earlier window is dropped.
                if (anyIntervalContains (intervals(), t))
                {
                    demote();
                    continue;
                }

                // The lead is the room back to the latest end at or before t, capped at 0.25.
                // prevEnd gives 0 when there is none, so an attack at 0.05 has a lead of 0.05 and
                // is demoted. With a previous end of 3.0 and t = 3.2, the lead is 0.2.
                const double lead = std::min (t - prevEnd (intervals(), t), leadLimit);
                const double next = nextStart (intervals(), t, L);

                if (lead < leastLead)
                {
                    demote();
                    continue;
                }

                // Continuing that example: if the next window starts at 3.6, the tail is min(0.4,
                // tailLimit), giving the window [3.0, 3.6]. A window starting exactly at t gives a
                // tail of 0 and a demotion.
                const double tail = std::min (next - t, tailLimit);

                if (tail < leastAttackTail)
                {
                    demote();
                    continue;
                }

                record (t - lead, t + tail, TraversalKind::attack, index, t);
            }
        }

        // 5. Collects: a reach window, or a cue-only reach where none fits.
        void placeReaches()
        {
            for (const int32_t index : eventsWithAction (plan, VisualAction::collect))
            {
                if (promotedMark[static_cast<size_t> (index)])
                    continue;

                const double t = events[static_cast<size_t> (index)].start;

                // Collects outside the loop are demoted, not made cue-only.
                if (t < 0.0 || t > L)
                {
                    demote();
                    continue;
                }

                // A cue-only reach is recorded as the point [t, t]. orderedWindows drops it, so it
                // never becomes a step. It stays in the list, though, so later overlap, prevEnd
                // and nextStart tests for landings and rest poses still see it at t.
                bool cueOnly = anyIntervalContains (intervals(), t);
                double lead = 0.0, tail = 0.0;

                if (! cueOnly)
                {
                    lead = std::min (t - prevEnd (intervals(), t), leadLimit);
                    tail = std::min (nextStart (intervals(), t, L) - t, reachTail);
                    cueOnly = lead < leastLead || tail < leastReachTail;
                }

                if (cueOnly)
                    record (t, t, TraversalKind::reach, index, t, true);
                else
                    record (t - lead, t + tail, TraversalKind::reach, index, t);
            }
        }

        // 6. Bass accents land, at least two quarters apart; one just after a jump boosts its cue.
        void placeLandings()
        {
            // Starting at -2 lets a landing at 0 pass the spacing test, since 0 - (-2) is not
            // below 2.
            double lastLanding = -2.0;

            for (const int32_t index : eventsWithAction (plan, VisualAction::bassAccent))
            {
                const double t = events[static_cast<size_t> (index)].start;

                // An accent at or within 0.3 after a jump's end is neither placed nor demoted;
                // boostJumpCues strengthens that jump's cue instead.
                const bool boostsJump = std::any_of (draft.intervals.begin(), draft.intervals.end(), [t] (const Interval& interval)
                                                     { return interval.kind == TraversalKind::jump && interval.end - timeEpsilon <= t
                                                              && t <= interval.end + jumpBoostReach; });

                if (boostsJump)
                    continue;

                // Only placed landings move lastLanding, so demoted accents do not push later ones
                // away. After a landing at 4.0, an accent at 5.5 is demoted (1.5 < 2) and one at
                // 6.0 may be placed. The last test demotes a landing when the next window starts
                // before it would end.
                if (anyIntervalContains (intervals(), t) || t - lastLanding < landingSpacing || t + landLength > L
                    || t + landLength - timeEpsilon > nextStart (intervals(), t, L))
                {
                    demote();
                    continue;
                }

                record (t, t + landLength, TraversalKind::land, index, t);
                lastLanding = t;
            }
        }

        // 7. Rest poses.
        void placeVictories()
        {
            for (const int32_t index : eventsWithAction (plan, VisualAction::restPose))
            {
                const double t = events[static_cast<size_t> (index)].start;

                // A rest pose must fit inside the loop, and [t, t + 0.5] must not be inside or
                // overlap any recorded interval.
                if (t + victoryLength > L || anyIntervalContains (intervals(), t)
                    || anyIntervalOverlaps (intervals(), t, t + victoryLength))
                {
                    demote();
                    continue;
                }

                record (t, t + victoryLength, TraversalKind::victory, index, t);
            }
        }

        // 8. 0, the hold points that keep half a quarter from their neighbours and the end, L.
        void makeSegmentBounds()
        {
            std::vector<double>& bounds = draft.timeline.segmentBounds;
            // Sorts a copy, so the plan's hold points keep their order.
            std::vector<double> holdPoints = plan.holdPoints;
            std::sort (holdPoints.begin(), holdPoints.end());
            bounds.push_back (0.0);

            // Each point is tested against the last kept bound. For L = 16 and points {0.3, 8,
            // 8.2, 15.7}: 0.3 is too close to 0, 8 is kept, 8.2 is too close to 8, and 15.7 is too
            // close to L, giving {0, 8, 16}. The bounds always hold at least 0 and L.
            for (const double point : holdPoints)
                if (point < L - boundGap && point > bounds.back() + boundGap)
                    bounds.push_back (point);

            bounds.push_back (L);
        }

        // 9. Idle stops in the long empty stretches between the windows.
        void placeIdleStops()
        {
            // The cursor is the latest end among the windows so far, so overlapping windows leave
            // no false gap. Only the stretches from the cursor to the next start, and from the
            // last end to L, get idle stops.
            double cursor = 0.0;

            for (const auto& window : orderedWindows (draft.intervals, false))
            {
                addIdleStops (draft, cursor, window.start);
                cursor = std::max (cursor, window.end);
            }

            addIdleStops (draft, cursor, L);
            // Idle stops join the intervals only after every gap is filled, so they become steps
            // in makeSteps but play no part in the earlier placement tests.
            draft.intervals.insert (draft.intervals.end(), draft.idleStops.begin(), draft.idleStops.end());
        }

        // 10. The steps: every window and run steps between them, joined exactly.
        void makeSteps()
        {
            std::vector<TraversalStep>& steps = draft.timeline.steps;
            stepWindows = orderedWindows (draft.intervals, true);
            double cursor = 0.0;

            for (const auto& window : stepWindows)
            {
                // A window that starts before the cursor is cut to begin there; appendStep drops
                // it if nothing is left. A run fills only gaps longer than timeEpsilon.
                const double s = std::max (cursor, window.start);

                if (s > cursor + timeEpsilon)
                    appendStep (draft, TraversalKind::run, cursor, s, -1);

                appendStep (draft, window.kind, s, window.end, window.event);
                cursor = std::max (cursor, window.end);
            }

            if (cursor < L - timeEpsilon)
                appendStep (draft, TraversalKind::run, cursor, L, -1);

            if (steps.empty())
                return;

            // Gaps no wider than timeEpsilon got no run, so this chaining closes them: the steps
            // cover [0, L] with each t0 equal to the previous t1.
            steps.front().t0 = 0.0;
            steps.back().t1 = L;

            for (size_t i = 1; i < steps.size(); ++i)
                steps[i].t0 = steps[i - 1].t1;
        }

        // 11. x along the route: 32 px per quarter over every segment, the runs of a segment faster
        // to make up for its idle stops, which keep one x.
        void placeSteps()
        {
            std::vector<TraversalStep>& steps = draft.timeline.steps;
            const std::vector<double>& bounds = draft.timeline.segmentBounds;

            if (steps.empty())
                return;

            // The segment bounds always hold 0 and L, so there is at least one segment.
            const size_t segmentCount = bounds.size() - 1;
            std::vector<double> idle (segmentCount, 0.0);

            // Adds up, per segment, the idle time that falls inside it, splitting an idle step
            // that spans a bound.
            for (const auto& step : steps)
                if (step.kind == TraversalKind::idle)
                    for (size_t k = firstSegmentFrom (bounds, step.t0); k < segmentCount && bounds[k] < step.t1; ++k)
                        idle[k] += overlapOf (step.t0, step.t1, bounds[k], bounds[k + 1]);

            std::vector<double> speed (segmentCount, 0.0);

            for (size_t k = 0; k < segmentCount; ++k)
            {
                const double length = bounds[k + 1] - bounds[k];
                // Each segment's non-idle time covers 32 px per quarter of the whole segment. With
                // length 8 and 2 idle, the speed is 256 / 6 ≈ 42.67, and 6 quarters of running
                // give 256. The 5% floor caps the speed at 640 px per quarter.
                speed[k] = 32.0 * length / std::max (0.05 * length, length - idle[k]);
            }

            double sum = 0.0;

            // Idle steps add nothing, so their x0 equals their x1. Other steps add their time in
            // each segment times that segment's speed.
            for (auto& step : steps)
            {
                step.x0 = static_cast<float> (sum);

                if (step.kind != TraversalKind::idle)
                    for (size_t k = firstSegmentFrom (bounds, step.t0); k < segmentCount && bounds[k] < step.t1; ++k)
                        sum += overlapOf (step.t0, step.t1, bounds[k], bounds[k + 1]) * speed[k];

                step.x1 = static_cast<float> (sum);
            }

            // The last x1 is pinned to the route length to absorb float drift; an idle last step
            // is pinned too, so it stays flat at the end.
            steps.back().x1 = draft.timeline.routeLength;

            if (steps.back().kind == TraversalKind::idle)
                steps.back().x0 = draft.timeline.routeLength;
        }

        // The x at a time: in the last step whose t0 is at or before it (the first when there is
        // none), interpolated in double precision; 0 without steps.
        float xAt (double time) const
        {
            const std::vector<TraversalStep>& steps = draft.timeline.steps;

            if (steps.empty())
                return 0.0f;

            // upper_bound finds the first step starting after the time, so the one before it is
            // the containing step. A time past a step's t1 clamps to its x1. For t0 = 2, t1 = 4,
            // x0 = 64, x1 = 128, time 3 gives u = 0.5 and x = 96; a zero-span step gives its x0.
            const auto after = std::upper_bound (steps.begin(), steps.end(), time,
                                                 [] (double t, const TraversalStep& step) { return t < step.t0; });
            const TraversalStep& step = after == steps.begin() ? steps.front() : *(after - 1);
            const double span = step.t1 - step.t0;
            const double u = span > 0.0 ? std::clamp ((time - step.t0) / span, 0.0, 1.0) : 0.0;
            return static_cast<float> (static_cast<double> (step.x0) + (static_cast<double> (step.x1) - step.x0) * u);
        }

        // 13. One cue per step with an action and per cue-only reach, in time order.
        void makeCues()
        {
            Timeline& timeline = draft.timeline;
            std::vector<CueSeed> seeds;

            // The first window in step order of each event.
            std::vector<int32_t> firstWindowOf (events.size(), -1);

            // Maps each event to the position of its first window in stepWindows, which lines up
            // with step order because makeSteps walked the same list.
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

                // If the event's first window has the step's kind, that window is used directly.
                // Otherwise the first window with the same event and kind is found by a linear
                // search, and a step with no such window gets no cue.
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

            // Cue-only reaches get cues with no step, marked by -1.
            for (const auto& interval : draft.intervals)
                if (interval.cueOnly)
                    seeds.push_back ({ interval, -1 });

            // Cues are ordered by their event time, then by event index, which also sets their
            // ids.
            std::stable_sort (seeds.begin(), seeds.end(), [] (const CueSeed& a, const CueSeed& b)
            {
                if (a.interval.time != b.interval.time) return a.interval.time < b.interval.time;
                return a.interval.event < b.interval.event;
            });

            for (const auto& seed : seeds)
            {
                const Interval& interval = seed.interval;
                // Each seed comes from a window recorded for an event, so its event index is
                // valid; run and idle steps, which have no event, make no cue.
                const MusicalEvent& event = events[static_cast<size_t> (interval.event)];
                ActionCue cue;
                // Ids start at 1 and follow time order.
                cue.id = static_cast<int32_t> (timeline.cues.size()) + 1;
                cue.kind = cueKindOf (interval.kind);
                cue.start = interval.start;
                cue.end = interval.end;

                if (interval.cueOnly)
                {
                    // A cue-only cue spans the time plus or minus 0.125, clamped into [0, L]: a
                    // reach at 0.05 gives [0, 0.175].
                    cue.start = interval.time - cueOnlyHalf;
                    cue.end = interval.time + cueOnlyHalf;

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
                // Maps velocity 0 to 127 onto 0.6 to 1.0: velocity 64 gives about 0.80, and 127
                // gives 1.0.
                cue.intensity = 0.6f + 0.4f * static_cast<float> (event.velocity) / 127.0f;
                timeline.cues.push_back (cue);

                // Links the step to its cue; cue-only cues have no step to link.
                if (seed.step >= 0)
                    timeline.steps[static_cast<size_t> (seed.step)].cueId = cue.id;
            }
        }

        // 14. A bass accent just after a jump's end strengthens its cue, up to 1.5.
        void boostJumpCues()
        {
            // Every bass accent event is checked here, placed or not, with the same end-plus-0.3
            // test as placeLandings. Each match adds 0.3, so a cue at 1.0 with two accents after
            // it reaches 1.5.
            for (const int32_t index : eventsWithAction (plan, VisualAction::bassAccent))
            {
                const double t = events[static_cast<size_t> (index)].start;

                for (auto& cue : draft.timeline.cues)
                    if (cue.kind == VisualAction::jump && cue.end - timeEpsilon <= t && t <= cue.end + jumpBoostReach)
                        cue.intensity = std::min (cue.intensity + boost, boostCap);
            }
        }

        // 15. One coin per collect cue.
        void makeCollectibles()
        {
            Timeline& timeline = draft.timeline;

            // Collect cues include the cue-only reaches, so every planned collect that was not
            // demoted or promoted gets a coin. Coin ids start at 1 in cue order.
            for (const auto& cue : timeline.cues)
            {
                if (cue.kind != VisualAction::collect)
                    continue;

                Collectible coin;
                coin.id = static_cast<int32_t> (timeline.collectibles.size()) + 1;
                coin.x = cue.x;
                coin.y = 0.0f;
                coin.time = cue.time;
                coin.cueId = cue.id;
                coin.kind = 0;
                timeline.collectibles.push_back (coin);
            }
        }
    };
} // namespace

// Returns positions in plan.events, not the events' index fields. They are ordered by start time,
// then by index, and the sort is stable.
std::vector<int32_t> eventsWithAction (const MusicalVisualPlan& plan, VisualAction action)
{
    std::vector<int32_t> positions;

    for (size_t i = 0; i < plan.events.size(); ++i)
        if (plan.events[i].action == action)
            positions.push_back (static_cast<int32_t> (i));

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
    // Bars are used when positive; otherwise a quarter of the loop, rounded up. With no bars and a
    // 10-quarter loop, ceil(2.5) = 3; 8 bars clamp to 6; anything below 2 gives 1.
    const double quota = plan.bars > 0 ? static_cast<double> (plan.bars) : std::ceil (0.25 * plan.loopQuarters);

    if (! (quota >= 2.0)) // below 2, or NaN
        return 1;

    return quota > 6.0 ? 6 : static_cast<int32_t> (quota);
}

// The time must lie past the start and before the end by more than timeEpsilon: [3, 3.5] contains
// 3.2 but not 3.0 or 3.5, so a window may begin where another ends.
bool anyIntervalContains (const std::vector<Interval>& intervals, double t)
{
    return std::any_of (intervals.begin(), intervals.end(), [t] (const Interval& interval)
                        { return interval.start < t - timeEpsilon && t < interval.end - timeEpsilon; });
}

// Spans that only touch, or overlap by no more than timeEpsilon, do not count as overlapping.
bool anyIntervalOverlaps (const std::vector<Interval>& intervals, double a, double b)
{
    return std::any_of (intervals.begin(), intervals.end(), [a, b] (const Interval& interval)
                        { return a < interval.end - timeEpsilon && b - timeEpsilon > interval.start; });
}

// The latest end at or before t, or 0 if there is none. Windows that contain t end after it and
// are ignored.
double prevEnd (const std::vector<Interval>& intervals, double t)
{
    double value = 0.0;

    for (const auto& interval : intervals)
        if (interval.end > value && interval.end <= t + timeEpsilon)
            value = interval.end;

    return value;
}

// The earliest start at or after t, or the loop length if there is none.
double nextStart (const std::vector<Interval>& intervals, double t, double loopQuarters)
{
    double value = loopQuarters;

    for (const auto& interval : intervals)
        if (interval.start >= t - timeEpsilon && interval.start < value)
            value = interval.start;

    return value;
}

void addIdleStops (TimelineDraft& draft, double a, double b)
{
    // Gaps under 4 quarters get no stops; stops last 2 quarters in gaps of 6 or more, and 1
    // otherwise.
    if (b - a < 4.0)
        return;

    const double d = b - a >= 6.0 ? 2.0 : 1.0;
    const std::vector<double>& bounds = draft.timeline.segmentBounds;
    const size_t segmentCount = bounds.size() < 2 ? 0 : bounds.size() - 1;

    // The first stop starts one quarter into the gap, rounded to the nearest half: a = 3.3 gives
    // floor(9.1) / 2 = 4.5. Later stops follow every 8 quarters, and each ends at least a quarter
    // before b. For a gap from 0 to 16 in one segment, stops go at [1, 3] and [9, 11].
    for (double s = std::floor (2.0 * (a + 1.0) + 0.5) / 2.0; s + d <= b - 1.0 + timeEpsilon; s += idleStride)
    {
        bool refused = false;

        for (size_t k = firstSegmentFrom (bounds, s); k < segmentCount && bounds[k] < s + d && ! refused; ++k)
        {
            // The stop's own overlap first, then those of the stops placed so far, in placing order.
            const double p = bounds[k], c = bounds[k + 1];
            double idle = overlapOf (s, s + d, p, c);

            // A segment the stop only touches at a bound is not checked.
            if (! (idle > 0.0))
                continue;

            // This adds up every stop placed so far in the draft, from any gap, that falls inside
            // the segment.
            for (const auto& stop : draft.idleStops)
                idle += overlapOf (stop.start, stop.end, p, c);

            // A stop is refused if its own idle time plus that of the earlier stops would exceed
            // 35% of any segment it touches. A 16-quarter segment allows 5.6, so the two stops
            // above (4 in all) fit.
            refused = idle > idleShare * (c - p);
        }

        if (! refused)
            draft.idleStops.push_back ({ s, s + d, TraversalKind::idle, -1, s, false });
    }
}

void appendStep (TimelineDraft& draft, TraversalKind kind, double t0, double t1, int32_t event)
{
    // Steps no longer than timeEpsilon are dropped; stepEvents is kept parallel with steps.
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
    // The maker is a temporary here, so the plan reference stays valid for the whole build.
    return TimelineMaker (plan, kit).make();
}
} // namespace plinkton::world::detail
