#pragma once

// Internal to the traversal timeline (TraversalTimeline.cpp, TraversalTimelineWindows.cpp,
// TraversalTimelineSteps.cpp): its constants, its small helpers and the TimelineMaker that runs
// its steps in turn. Nothing outside source/world/level/timeline/ includes this header.

#include "world/level/timeline/TraversalTimeline.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plinkton::world::detail::timeline_detail
{
inline constexpr double jumpHalfWindow = 0.5;     // a jump's window is t - 0.5 to t + 0.5
inline constexpr double loopEdge = 0.25;          // a jump window keeps this far from both loop ends
inline constexpr double quotaSpacing = 1.999999999; // pass 1 keeps promoted jumps this far from other jumps
inline constexpr double leadLimit = 0.25;         // an attack's or reach's lead is at most this
inline constexpr double leastLead = 0.1;          // below it an attack is demoted, a collect cue-only
inline constexpr double attackTail = 0.5;         // an attack's tail limit
inline constexpr double longAttackTail = 0.75;    // with throw_return or yoyo
inline constexpr double leastAttackTail = 0.25;
inline constexpr double reachTail = 0.25;
inline constexpr double leastReachTail = 0.1;
inline constexpr double landLength = 0.25;        // a landing's window is t to t + 0.25
inline constexpr double landingSpacing = 2.0;     // least distance between two landings
inline constexpr double jumpBoostReach = 0.3;     // a bass accent up to 0.3 after a jump's end boosts its cue
inline constexpr double victoryLength = 0.5;      // a rest pose's window is t to t + 0.5
inline constexpr double cueOnlyHalf = 0.125;      // a cue-only reach's cue window is t -/+ 0.125
inline constexpr double boundGap = 0.5;           // a kept hold point keeps this far from its neighbours
inline constexpr double idleShare = 0.35;         // idle stops fill at most this share of a segment
inline constexpr double idleStride = 8.0;         // idle stops of one stretch start 8 quarters apart
inline constexpr float boost = 0.3f;
inline constexpr float boostCap = 1.5f;

// The length of the overlap of the spans a0..a1 and b0..b1; 0 when they do not overlap.
double overlapOf (double a0, double a1, double b0, double b1);

// The index of the first segment (bounds[k] to bounds[k + 1]) that may overlap a span from t on:
// the last k whose bound is at or before t, or 0.
size_t firstSegmentFrom (const std::vector<double>& bounds, double t);

// The action a step of the kind cues; none for runs, idle stops and skids.
VisualAction cueKindOf (TraversalKind kind);
bool makesCue (TraversalKind kind);

// The intervals that become steps (not cue-only), ordered by start and, for the steps, by event.
std::vector<Interval> orderedWindows (const std::vector<Interval>& intervals, bool byEvent);

// The builder of one timeline: make() runs steps 2 to 15 in turn. Steps 2 to 9 (the windows) are in
// TraversalTimelineWindows.cpp, steps 10 to 15 (steps, x, cues and coins) in TraversalTimelineSteps.cpp.
class TimelineMaker
{
public:
    TimelineMaker (const MusicalVisualPlan& planIn, const WorldKit& kit)
        : plan (planIn),
          events (planIn.events),
          L (planIn.loopQuarters),
          tailLimit (kit.weaponStyle == WeaponStyle::throw_return || kit.weaponStyle == WeaponStyle::yoyo ? longAttackTail
                                                                                                           : attackTail),
          promotedMark (planIn.events.size(), false)
    {
    }

    Timeline make();

private:
    const MusicalVisualPlan& plan;
    const std::vector<MusicalEvent>& events;
    const double L;
    const double tailLimit;
    std::vector<bool> promotedMark;
    TimelineDraft draft;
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

    bool jumpWindowFits (double t) const
    {
        return ! (t - jumpHalfWindow < loopEdge) && ! (t + jumpHalfWindow > L - loopEdge)
               && ! anyIntervalOverlaps (draft.intervals, t - jumpHalfWindow, t + jumpHalfWindow);
    }

    // 2. Planned jumps.
    void placeJumps();

    // 3. Lead onsets promoted to jumps until the quota is met.
    void placeQuotaJumps();

    // 4. Attacks, shortened to the room the earlier windows leave.
    void placeAttacks();

    // 5. Collects: a reach window, or a cue-only reach where none fits.
    void placeReaches();

    // 6. Bass accents land, at least two quarters apart; one just after a jump boosts its cue.
    void placeLandings();

    // 7. Rest poses.
    void placeVictories();

    // 8. 0, the hold points that keep half a quarter from their neighbours and the end, L.
    void makeSegmentBounds();

    // 9. Idle stops in the long empty stretches between the windows.
    void placeIdleStops();

    // 10. The steps: every window and run steps between them, joined exactly.
    void makeSteps();

    // 11. x along the route: 32 px per quarter over every segment, the runs of a segment faster
    // to make up for its idle stops, which keep one x.
    void placeSteps();

    // The x at a time: in the last step whose t0 is at or before it (the first when there is
    // none), interpolated in double precision; 0 without steps.
    float xAt (double time) const;

    // 13. One cue per step with an action and per cue-only reach, in time order.
    void makeCues();

    // 14. A bass accent just after a jump's end strengthens its cue, up to 1.5.
    void boostJumpCues();

    // 15. One coin per collect cue.
    void makeCollectibles();
};
} // namespace plinkton::world::detail::timeline_detail
