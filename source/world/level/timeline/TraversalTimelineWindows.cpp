// The traversal timeline's windows (steps 2 to 9): planned and promoted jumps, attacks, reaches,
// landings, rest poses, the segment bounds and the idle stops.

#include "world/level/timeline/TraversalTimelineMaker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plinkton::world::detail::timeline_detail
{
// 2. Planned jumps.
void TimelineMaker::placeJumps()
{
    // Each planned jump gets a window centred on its onset, jumpHalfWindow to either side, when
    // jumpWindowFits accepts it; step 3's promotions use the same test and the same shape.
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
void TimelineMaker::placeQuotaJumps()
{
    const int32_t quota = jumpQuotaOf (plan);

    if (jumpWindows >= quota)
        return;

    // Promotion rank: plain onsets (0), then collects (1), then attacks (2).
    auto actionClass = [] (VisualAction action) { return action == VisualAction::none ? 0 : (action == VisualAction::collect ? 1 : 2); };
    std::vector<int32_t> candidates;

    for (size_t i = 0; i < events.size(); ++i)
    {
        const MusicalEvent& event = events[i];

        // Only lead-lane onsets with no action, a collect or an attack can be promoted.
        if (event.lane == 0
            && (event.action == VisualAction::none || event.action == VisualAction::collect || event.action == VisualAction::attack))
            candidates.push_back (static_cast<int32_t> (i));
    }

    // Within a class the louder onset goes first, but among attacks the quieter one does; e.g.
    // velocities 90 and 60 sort 90, 60 as plain onsets and 60, 90 as attacks. Earlier start, then
    // lower index, settle ties.
    std::stable_sort (candidates.begin(), candidates.end(), [&] (int32_t ia, int32_t ib)
    {
        const MusicalEvent& a = events[static_cast<size_t> (ia)];
        const MusicalEvent& b = events[static_cast<size_t> (ib)];
        const int classA = actionClass (a.action), classB = actionClass (b.action);

        if (classA != classB) return classA < classB;

        if (a.velocity != b.velocity)
            return classA == 2 ? a.velocity < b.velocity : a.velocity > b.velocity;

        if (a.start != b.start) return a.start < b.start;
        return a.index < b.index;
    });

    // One sweep in rank order that stops once the quota is met, skipping onsets already promoted
    // or whose window does not fit.
    auto pass = [&] (bool spacing)
    {
        for (const int32_t index : candidates)
        {
            if (jumpWindows >= quota)
                return;

            const double t = events[static_cast<size_t> (index)].start;

            if (promotedMark[static_cast<size_t> (index)] || ! jumpWindowFits (t))
                continue;

            // With spacing on, an onset nearer than quotaSpacing to any placed jump's centre,
            // planned or promoted, is passed over.
            if (spacing && std::any_of (draft.intervals.begin(), draft.intervals.end(), [t] (const Interval& interval)
                                        { return interval.kind == TraversalKind::jump && std::abs (interval.time - t) < quotaSpacing; }))
                continue;

            record (t - jumpHalfWindow, t + jumpHalfWindow, TraversalKind::jump, index, t);
            // The mark stops the second pass from promoting an onset twice and makes steps 4 and 5
            // skip it.
            promotedMark[static_cast<size_t> (index)] = true;
            ++draft.timeline.promoted;
        }
    };

    pass (true);

    // Spacing is dropped for a second sweep only when the spaced pass falls short of the quota.
    if (jumpWindows < quota)
        pass (false);
}

// 4. Attacks, shortened to the room the earlier windows leave.
void TimelineMaker::placeAttacks()
{
    for (const int32_t index : eventsWithAction (plan, VisualAction::attack))
    {
        if (promotedMark[static_cast<size_t> (index)])
            continue;

        const double t = events[static_cast<size_t> (index)].start;

        // An onset already inside a window demotes the attack rather than shortening it.
        if (anyIntervalContains (intervals(), t))
        {
            demote();
            continue;
        }

        // Lead reaches back to the previous window's end, capped at leadLimit; tail reaches
        // forward to the next start or L, capped at tailLimit. E.g. a window ending 0.2 before t
        // gives a lead of 0.2 when leadLimit exceeds it.
        const double lead = std::min (t - prevEnd (intervals(), t), leadLimit);
        const double next = nextStart (intervals(), t, L);

        if (lead < leastLead)
        {
            demote();
            continue;
        }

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
void TimelineMaker::placeReaches()
{
    for (const int32_t index : eventsWithAction (plan, VisualAction::collect))
    {
        if (promotedMark[static_cast<size_t> (index)])
            continue;

        const double t = events[static_cast<size_t> (index)].start;

        if (t < 0.0 || t > L)
        {
            demote();
            continue;
        }

        // An onset inside a window, or lacking leastLead before it or leastReachTail after it,
        // still keeps a zero-length cue at t (last argument true).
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
void TimelineMaker::placeLandings()
{
    // Starting at -2.0 lets an accent at time 0 pass a spacing of up to 2; only placed landings
    // move it, so demoted accents never block later ones.
    double lastLanding = -2.0;

    for (const int32_t index : eventsWithAction (plan, VisualAction::bassAccent))
    {
        const double t = events[static_cast<size_t> (index)].start;

        // Accents from timeEpsilon before a jump window's end to jumpBoostReach after it belong to
        // that jump and are skipped with no window and no demotion.
        const bool boostsJump = std::any_of (draft.intervals.begin(), draft.intervals.end(), [t] (const Interval& interval)
                                             { return interval.kind == TraversalKind::jump && interval.end - timeEpsilon <= t
                                                      && t <= interval.end + jumpBoostReach; });

        if (boostsJump)
            continue;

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
void TimelineMaker::placeVictories()
{
    for (const int32_t index : eventsWithAction (plan, VisualAction::restPose))
    {
        const double t = events[static_cast<size_t> (index)].start;

        // All or nothing: the whole victoryLength must end by L and overlap no window.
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
void TimelineMaker::makeSegmentBounds()
{
    // Sorts a copy and keeps points more than boundGap past the last kept bound and before L -
    // boundGap; e.g. boundGap 0.5, L 16 and points 3.3, 0.2, 3, 15.8 give 0, 3, 16.
    std::vector<double>& bounds = draft.timeline.segmentBounds;
    std::vector<double> holdPoints = plan.holdPoints;
    std::sort (holdPoints.begin(), holdPoints.end());
    bounds.push_back (0.0);

    for (const double point : holdPoints)
        if (point < L - boundGap && point > bounds.back() + boundGap)
            bounds.push_back (point);

    bounds.push_back (L);
}

// 9. Idle stops in the long empty stretches between the windows.
void TimelineMaker::placeIdleStops()
{
    // The cursor holds the furthest window end so far; the max keeps a window nested in an earlier
    // one from moving it back, so only real gaps reach addIdleStops.
    double cursor = 0.0;

    for (const auto& window : orderedWindows (draft.intervals, false))
    {
        addIdleStops (draft, cursor, window.start);
        cursor = std::max (cursor, window.end);
    }

    addIdleStops (draft, cursor, L);
    // Stops join the intervals only after the sweep, so the sweep sees windows alone.
    draft.intervals.insert (draft.intervals.end(), draft.idleStops.begin(), draft.idleStops.end());
}
} // namespace plinkton::world::detail::timeline_detail
