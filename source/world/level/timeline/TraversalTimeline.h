#pragma once

// The traversal timeline: the runner's path through one loop, laid once per build from the plan and
// shared read-only by every attempt, with the working records and inner functions its sources share
// and its tests reach. Internal to world building.

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"

#include <cstdint>
#include <vector>

namespace plinkton::world::detail
{
// The tolerance of every time comparison of the timeline, in quarter notes.
inline constexpr double timeEpsilon = timeTolerance;

// The runner's path through one loop: one per build call, complete before the first attempt and
// shared read-only by every attempt.
struct Timeline
{
    double loopQuarters = 0.0;
    float routeLength = 0.0f;                // 32 x loopQuarters
    std::vector<TraversalStep> steps;       // time order, covering 0 to loopQuarters without gap or overlap
    std::vector<int32_t> stepEvents;        // per step: the plan event it shows; -1 for runs and idle stops
    std::vector<ActionCue> cues;            // cue order: time, then event index
    std::vector<Collectible> collectibles;  // cue order
    std::vector<int32_t> jumpSteps;         // indices in steps of the jump steps, ascending
    std::vector<double> segmentBounds;      // 0, the kept hold points, loopQuarters; strictly ascending
    int32_t demoted = 0;                    // events that got no action window
    int32_t promoted = 0;                   // lead events made jumps by the jump quota
};

// One action window before the steps exist.
struct Interval
{
    double start = 0.0;
    double end = 0.0;
    TraversalKind kind = TraversalKind::run; // the step kind the window becomes
    int32_t event = -1;                      // position of the plan event in events; -1 for an idle stop
    double time = 0.0;                       // the event's start; an idle stop's own start
    bool cueOnly = false;                    // a zero-length reach: a cue and a coin but no step
};

// The working record from which one cue is made.
struct CueSeed
{
    Interval interval;
    int32_t step = -1; // index in steps of the step made from the interval; -1 for a cue-only reach
};

// The timeline under construction: the Timeline itself, the windows recorded so far in recording
// order, and the idle stops placed so far (appended to the windows once the last is placed).
struct TimelineDraft
{
    Timeline timeline;
    std::vector<Interval> intervals;
    std::vector<Interval> idleStops;
};

// The timeline of a plan, for the kit's weapon style. Deterministic, no error exit. The
// caller guarantees 0 < loopQuarters <= 4096; outside that (or for NaN) the timeline has no steps.
Timeline buildTimeline (const MusicalVisualPlan& plan, const WorldKit& kit);

// The positions in plan.events of every event with the given action, ordered by start, then index.
std::vector<int32_t> eventsWithAction (const MusicalVisualPlan& plan, VisualAction action);

// The jump quota of a plan: its bars when positive, else ceil(0.25 x loopQuarters); held to 1..6.
int32_t jumpQuotaOf (const MusicalVisualPlan& plan);

// The tests of the windows recorded so far (cue-only reaches included), each over every interval.
bool anyIntervalContains (const std::vector<Interval>& intervals, double t);
bool anyIntervalOverlaps (const std::vector<Interval>& intervals, double a, double b);
double prevEnd (const std::vector<Interval>& intervals, double t);
double nextStart (const std::vector<Interval>& intervals, double t, double loopQuarters);

// Places the idle stops of the empty stretch a..b into draft.idleStops, within the draft's
// timeline's segmentBounds (algorithm step 9).
void addIdleStops (TimelineDraft& draft, double a, double b);

// Appends a step of the kind from t0 to t1 showing the event, unless it is no longer than timeEpsilon
// (algorithm step 10).
void appendStep (TimelineDraft& draft, TraversalKind kind, double t0, double t1, int32_t event);
} // namespace plinkton::world::detail
