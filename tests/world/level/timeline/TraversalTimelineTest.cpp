// The traversal timeline: its worked examples and edge cases.

#include "world/level/plan/PlanFixtures.h"

#include "world/level/timeline/TraversalTimeline.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::world::detail;
using namespace plinkton::test::level;

namespace
{
// Short names for the actions used in the hand-written event lists below.
constexpr auto jump = VisualAction::jump;
constexpr auto collect = VisualAction::collect;
constexpr auto attack = VisualAction::attack;
constexpr auto bass = VisualAction::bassAccent;
constexpr auto rest = VisualAction::restPose;
constexpr auto none = VisualAction::none;

// Sweep is the default style; the attack tests pass other styles explicitly.
Timeline timelineOf (const MusicalVisualPlan& plan, WeaponStyle style = WeaponStyle::sweep)
{
    WorldKit kit;
    kit.weaponStyle = style;
    return buildTimeline (plan, kit);
}

// Kind and time span of a step without x, so whole expected step lists can be compared with ==.
struct StepSpan
{
    TraversalKind kind;
    double t0, t1;

    friend bool operator== (const StepSpan&, const StepSpan&) = default;
};

// Prints the kind as an int so gtest failure messages show comparable numbers.
std::ostream& operator<< (std::ostream& out, const StepSpan& span)
{
    return out << "{" << int (span.kind) << ", " << span.t0 << ", " << span.t1 << "}";
}

std::vector<StepSpan> spansOf (const Timeline& timeline)
{
    std::vector<StepSpan> spans;

    for (const auto& step : timeline.steps)
        spans.push_back ({ step.kind, step.t0, step.t1 });

    return spans;
}

// The first step of the given kind, or nullptr when none exists.
const TraversalStep* stepOfKind (const Timeline& timeline, TraversalKind kind)
{
    for (const auto& step : timeline.steps)
        if (step.kind == kind)
            return &step;

    return nullptr;
}

int countSteps (const Timeline& timeline, TraversalKind kind)
{
    int count = 0;

    for (const auto& step : timeline.steps)
        count += step.kind == kind ? 1 : 0;

    return count;
}

// Velocity 0 gives 0.6 and 127 gives 1.0; velocity 100 gives 0.6 + 0.315 ≈ 0.915.
float baseIntensity (int velocity)
{
    return 0.6f + 0.4f * static_cast<float> (velocity) / 127.0f;
}

constexpr auto run = TraversalKind::run;
constexpr auto idle = TraversalKind::idle;
} // namespace

TEST (TraversalTimeline, TwoDemotedJumpsLeaveRunIdleRun)
{
    // 0.6: window start 0.1 < 0.25; 7.3: window end 7.8 > 7.75.
    const auto timeline = timelineOf (handPlan (8.0, 1, { { 0.6, jump }, { 7.3, jump } }));
    // A jump window spans 0.5 either side of its event and must keep 0.25 from both loop ends;
    // both jumps fail that, so neither shows.
    EXPECT_EQ (timeline.demoted, 2);
    EXPECT_EQ (timeline.promoted, 0);
    // With no shown events the 8-quarter loop is run 0–1, idle 1–3, run 3–8.
    EXPECT_EQ (spansOf (timeline), (std::vector<StepSpan> { { run, 0, 1 }, { idle, 1, 3 }, { run, 3, 8 } }));
    // No step shows an event, so every entry is -1.
    EXPECT_EQ (timeline.stepEvents, (std::vector<int32_t> { -1, -1, -1 }));
    EXPECT_TRUE (timeline.cues.empty());
    EXPECT_TRUE (timeline.jumpSteps.empty());
    EXPECT_EQ (timeline.loopQuarters, 8.0);
    EXPECT_EQ (timeline.routeLength, 256.0f);
    EXPECT_EQ (timeline.segmentBounds, (std::vector<double> { 0.0, 8.0 }));

    // The runs make up for the idle stop: 32 x 8 / 6 px per quarter.
    const float speed = static_cast<float> (32.0 * 8.0 / 6.0);
    EXPECT_EQ (timeline.steps[0].x0, 0.0f);
    EXPECT_EQ (timeline.steps[0].x1, speed);
    EXPECT_EQ (timeline.steps[1].x0, speed);
    EXPECT_EQ (timeline.steps[1].x1, speed);
    EXPECT_EQ (timeline.steps[2].x0, speed);
    EXPECT_EQ (timeline.steps[2].x1, 256.0f);
}

TEST (TraversalTimeline, TouchingJumpWindowsDoNotCollide)
{
    {
        // Windows 1.5–2.5 and 2.5–3.5 only touch, so both jumps stay, after a leading run 0–1.5.
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 3.0, jump } }));
        EXPECT_EQ (timeline.demoted, 0);
        ASSERT_GE (timeline.steps.size(), 3u);
        EXPECT_EQ (spansOf (timeline)[1], (StepSpan { TraversalKind::jump, 1.5, 2.5 }));
        EXPECT_EQ (spansOf (timeline)[2], (StepSpan { TraversalKind::jump, 2.5, 3.5 }));
        EXPECT_EQ (timeline.jumpSteps, (std::vector<int32_t> { 1, 2 }));
        EXPECT_EQ (timeline.stepEvents[1], 0);
        EXPECT_EQ (timeline.stepEvents[2], 1);
    }
    {
        // The window at 2.9 is 2.4–3.4 and overlaps 1.5–2.5 by 0.1, so that jump is demoted.
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 2.9, jump } }));
        EXPECT_EQ (timeline.demoted, 1);
        EXPECT_EQ (countSteps (timeline, TraversalKind::jump), 1);
        EXPECT_EQ (timeline.cues.size(), 1u);
    }
}

TEST (TraversalTimeline, JumpQuota)
{
    // The bars when positive, else ceil(L / 4); held to 1..6.
    struct Case
    {
        int32_t bars;
        double loopQuarters;
        int32_t quota;
    };

    // {0, 10} gives ceil(2.5) = 3, {0, 6} gives 2, {-1, 32} gives 8 held to 6, {1000, 4000} holds
    // to 6, and {0, 1} rounds up to 1.
    const Case cases[] = { { 8, 32.0, 6 }, { 1, 4.0, 1 }, { 3, 12.0, 3 }, { 0, 10.0, 3 }, { -1, 32.0, 6 },
                           { 0, 4.0, 1 }, { 0, 6.0, 2 }, { 0, 1.0, 1 }, { 1000, 4000.0, 6 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "bars " << c.bars << ", L " << c.loopQuarters);
        // No events, so only bars and loop length decide the quota.
        EXPECT_EQ (jumpQuotaOf (handPlan (c.loopQuarters, c.bars, {})), c.quota);
    }
}

TEST (TraversalTimeline, QuotaPromotionPasses)
{
    // Pass 1 passes over 5.9 (1.9 quarters from the jump at 4.0) and promotes 7.0.
    {
        // Entries read as time, action, lane, velocity; two bars give a quota of 2 with one jump,
        // so one promotion is needed, and the louder 5.9 still loses to 7.0, whose window starts
        // at 6.5.
        const auto timeline = timelineOf (handPlan (16.0, 2, { { 4.0, jump }, { 5.9, none, 0, 120 }, { 7.0, none, 0, 60 } }));
        EXPECT_EQ (timeline.promoted, 1);
        EXPECT_EQ (timeline.demoted, 0);
        ASSERT_EQ (timeline.jumpSteps.size(), 2u);
        EXPECT_EQ (timeline.steps[static_cast<size_t> (timeline.jumpSteps[0])].t0, 3.5);
        EXPECT_EQ (timeline.steps[static_cast<size_t> (timeline.jumpSteps[1])].t0, 6.5);
        EXPECT_EQ (timeline.stepEvents[static_cast<size_t> (timeline.jumpSteps[1])], 2);
    }

    // Without the event at 7.0, pass 2 promotes 5.9 (window 5.4 to 6.4).
    {
        // With 5.9 the only candidate, its window is 5.4 to 6.4, 0.5 either side.
        const auto timeline = timelineOf (handPlan (16.0, 2, { { 4.0, jump }, { 5.9, none, 0, 120 } }));
        EXPECT_EQ (timeline.promoted, 1);
        ASSERT_EQ (timeline.jumpSteps.size(), 2u);
        const auto& step = timeline.steps[static_cast<size_t> (timeline.jumpSteps[1])];
        EXPECT_DOUBLE_EQ (step.t0, 5.4);
        EXPECT_DOUBLE_EQ (step.t1, 6.4);
    }

    // Only lead events are candidates: harmony at 7.0 is never promoted.
    {
        // Lane 1 is not a candidate, so the quota stays short.
        const auto timeline = timelineOf (handPlan (16.0, 2, { { 4.0, jump }, { 7.0, none, 1, 60 } }));
        EXPECT_EQ (timeline.promoted, 0);
    }

    // Candidate order: none before collect before attack; louder first among none and collect,
    // softer first among attacks.
    {
        // Quota 1 with no jumps: a none event wins over the collect and the attack, and the louder
        // none at 16.0 (velocity 90, index 3) beats 12.0 at 30.
        const auto timeline = timelineOf (handPlan (32.0, 1, { { 4.0, attack, 0, 50 }, { 8.0, collect, 0, 120 }, { 12.0, none, 0, 30 },
                                                                { 16.0, none, 0, 90 } }));
        EXPECT_EQ (timeline.promoted, 1);
        ASSERT_EQ (timeline.jumpSteps.size(), 1u);
        EXPECT_EQ (timeline.stepEvents[static_cast<size_t> (timeline.jumpSteps[0])], 3);
    }
    {
        // Quota 2 with only two attacks: both become jumps, and neither leaves an attack step.
        const auto timeline = timelineOf (handPlan (32.0, 2, { { 4.0, attack, 0, 90 }, { 12.0, attack, 0, 40 } }));
        EXPECT_EQ (timeline.promoted, 2);
        EXPECT_EQ (countSteps (timeline, TraversalKind::attack), 0); // promoted attacks are not shown
        EXPECT_EQ (countSteps (timeline, TraversalKind::jump), 2);
    }
    {
        // Quota 1: the softer attack at 12.0 (index 1) is promoted, and the attack at 4.0 stays an
        // attack.
        const auto timeline = timelineOf (handPlan (32.0, 1, { { 4.0, attack, 0, 90 }, { 12.0, attack, 0, 40 } }));
        ASSERT_EQ (timeline.jumpSteps.size(), 1u);
        EXPECT_EQ (timeline.stepEvents[static_cast<size_t> (timeline.jumpSteps[0])], 1);
        EXPECT_EQ (countSteps (timeline, TraversalKind::attack), 1);
    }
}

TEST (TraversalTimeline, APromotedCollectIsAJumpWithoutACoin)
{
    // One bar gives a quota of 1, and the only lead event is this collect, so it becomes the jump.
    const auto timeline = timelineOf (handPlan (8.0, 1, { { 4.0, collect } }));
    EXPECT_EQ (timeline.promoted, 1);
    EXPECT_EQ (timeline.demoted, 0);
    ASSERT_NE (stepOfKind (timeline, TraversalKind::jump), nullptr);
    EXPECT_EQ (stepOfKind (timeline, TraversalKind::reach), nullptr);
    ASSERT_EQ (timeline.cues.size(), 1u);
    EXPECT_EQ (timeline.cues[0].kind, VisualAction::jump);
    EXPECT_TRUE (timeline.collectibles.empty());
}

TEST (TraversalTimeline, AttackWindows)
{
    // After a jump at 2.0 (window 1.5 to 2.5).
    {
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 2.55, attack } }));
        EXPECT_EQ (timeline.demoted, 1); // lead 0.05
        EXPECT_EQ (stepOfKind (timeline, TraversalKind::attack), nullptr);
    }

    // An attack starts at most 0.25 before its event, never before the previous window's end: here
    // 2.5, a lead of 0.2. It ends 0.5 after for four styles (3.2) and 0.75 after for throw and
    // yoyo (3.45).
    for (const auto& [style, end] : { std::pair { WeaponStyle::sweep, 3.2 }, { WeaponStyle::thrust, 3.2 }, { WeaponStyle::heavy, 3.2 },
                                      { WeaponStyle::staff, 3.2 }, { WeaponStyle::throw_return, 3.45 }, { WeaponStyle::yoyo, 3.45 } })
    {
        SCOPED_TRACE (testing::Message() << "weapon style " << int (style));
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 2.7, attack } }), style);
        EXPECT_EQ (timeline.demoted, 0);
        const auto* step = stepOfKind (timeline, TraversalKind::attack);
        ASSERT_NE (step, nullptr);
        EXPECT_EQ (step->t0, 2.5);
        EXPECT_DOUBLE_EQ (step->t1, end);
        ASSERT_EQ (timeline.cues.size(), 2u);
        EXPECT_EQ (timeline.cues[1].kind, VisualAction::attack);
        EXPECT_EQ (timeline.cues[1].start, 2.5);
        EXPECT_DOUBLE_EQ (timeline.cues[1].end, end);
    }

    {
        // Tail room 1.3 to 1.5 is only 0.2, so the attack would run into the jump window.
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 1.3, attack } }));
        EXPECT_EQ (timeline.demoted, 1); // tail 0.2 before the jump window at 1.5
    }

    // Inside a window: demoted. Alone: lead min(t, 0.25).
    EXPECT_EQ (timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 2.2, attack } })).demoted, 1);
    {
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 6.0, attack } }));
        const auto* step = stepOfKind (timeline, TraversalKind::attack);
        ASSERT_NE (step, nullptr);
        // Alone, the lead is min(6.0, 0.25) = 0.25, giving 5.75, and the sweep tail ends at 6.5.
        EXPECT_EQ (step->t0, 5.75);
        EXPECT_EQ (step->t1, 6.5);
    }
}

TEST (TraversalTimeline, CueOnlyReaches)
{
    // A collect at 2.2 inside the jump window 1.5 to 2.5.
    {
        // A collect inside a jump window gets no step of its own, only a cue spanning 0.125 either
        // side of its time.
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 2.2, collect } }));
        EXPECT_EQ (timeline.demoted, 0);
        EXPECT_EQ (stepOfKind (timeline, TraversalKind::reach), nullptr);
        ASSERT_EQ (timeline.cues.size(), 2u);
        const ActionCue& cue = timeline.cues[1];
        EXPECT_EQ (cue.id, 2);
        EXPECT_EQ (cue.kind, VisualAction::collect);
        EXPECT_DOUBLE_EQ (cue.start, 2.075);
        EXPECT_DOUBLE_EQ (cue.end, 2.325);
        EXPECT_EQ (cue.time, 2.2);
        EXPECT_EQ (cue.event, 1);

        const auto* jumpStep = stepOfKind (timeline, TraversalKind::jump);
        ASSERT_NE (jumpStep, nullptr);
        // The cue's x is interpolated along the jump step: u = (2.2 − 1.5) / 1.0 = 0.7 of the way.
        const double u = (2.2 - jumpStep->t0) / (jumpStep->t1 - jumpStep->t0);
        EXPECT_EQ (cue.x, static_cast<float> (jumpStep->x0 + (static_cast<double> (jumpStep->x1) - jumpStep->x0) * u));
        EXPECT_GT (cue.x, jumpStep->x0);
        EXPECT_LT (cue.x, jumpStep->x1);
        // The jump came first in time, so it takes cue 1 and the collect cue 2.
        EXPECT_EQ (jumpStep->cueId, 1);

        ASSERT_EQ (timeline.collectibles.size(), 1u);
        EXPECT_EQ (timeline.collectibles[0].id, 1);
        EXPECT_EQ (timeline.collectibles[0].x, cue.x);
        EXPECT_EQ (timeline.collectibles[0].time, 2.2);
        EXPECT_EQ (timeline.collectibles[0].cueId, 2);
        // Coins are built at height 0 with kind 0.
        EXPECT_EQ (timeline.collectibles[0].y, 0.0f);
        EXPECT_EQ (timeline.collectibles[0].kind, 0);
    }

    // A collect at 0.05 in an empty loop: lead 0.05, cue window 0 to 0.175.
    {
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 0.05, collect } }));
        EXPECT_EQ (timeline.demoted, 0);
        EXPECT_EQ (timeline.promoted, 0);
        EXPECT_EQ (stepOfKind (timeline, TraversalKind::reach), nullptr);
        ASSERT_EQ (timeline.cues.size(), 1u);
        EXPECT_EQ (timeline.cues[0].start, 0.0);
        // The start 0.05 − 0.125 is clamped to 0, and the end is 0.05 + 0.125.
        EXPECT_DOUBLE_EQ (timeline.cues[0].end, 0.175);
        EXPECT_EQ (timeline.collectibles.size(), 1u);
    }

    // Near the loop end the cue window ends at L.
    {
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 7.95, collect } }));
        ASSERT_EQ (timeline.cues.size(), 2u);
        // 7.95 + 0.125 = 8.075 is clamped to the loop length.
        EXPECT_EQ (timeline.cues[1].end, 8.0);
    }

    // A collect with room makes a reach step: lead and tail at most 0.25.
    {
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 5.0, collect } }));
        const auto* step = stepOfKind (timeline, TraversalKind::reach);
        ASSERT_NE (step, nullptr);
        // Lead and tail of 0.25 around 5.0 give 4.75 to 5.25.
        EXPECT_EQ (step->t0, 4.75);
        EXPECT_EQ (step->t1, 5.25);
        EXPECT_EQ (timeline.collectibles.size(), 1u);
    }
}

TEST (TraversalTimeline, BassAccentsBoostJumpCues)
{
    // 2.7 after a jump at 2.0 (end 2.5): no land step, not counted; the jump cue gains 0.3.
    {
        // The bass 0.2 after the jump end folds into the jump cue instead of a land step: ≈0.915 +
        // 0.3 ≈ 1.215.
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump, 0, 100 }, { 2.7, bass, 2 } }));
        EXPECT_EQ (timeline.demoted, 0);
        EXPECT_EQ (stepOfKind (timeline, TraversalKind::land), nullptr);
        ASSERT_EQ (timeline.cues.size(), 1u);
        EXPECT_EQ (timeline.cues[0].intensity, std::min (baseIntensity (100) + 0.3f, 1.5f));
        EXPECT_NEAR (timeline.cues[0].intensity, 0.6 + 40.0 / 127.0 + 0.3, 1e-6);
    }

    // Two accents on a jump of velocity 127: 1.5, not 1.6.
    {
        // 1.0 + 0.3 + 0.3 = 1.6, capped at 1.5.
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump, 0, 127 }, { 2.6, bass, 2 }, { 2.75, bass, 2 } }));
        ASSERT_EQ (timeline.cues.size(), 1u);
        EXPECT_EQ (baseIntensity (127), 1.0f);
        EXPECT_EQ (timeline.cues[0].intensity, 1.5f);
    }

    // 0.31 after the end: a landing of its own.
    {
        // 0.31 after the end is too late to fold in, so the jump cue keeps its base intensity.
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump, 0, 100 }, { 2.81, bass, 2 } }));
        EXPECT_NE (stepOfKind (timeline, TraversalKind::land), nullptr);
        EXPECT_EQ (timeline.cues[0].intensity, baseIntensity (100));
    }
}

TEST (TraversalTimeline, LandingsKeepTwoQuartersApart)
{
    // The second accent comes 1.5 quarters after the first, under two, so it is demoted; the kept
    // landing is 5.0 to 5.25.
    const auto timeline = timelineOf (handPlan (8.0, 1, { { 5.0, bass, 2 }, { 6.5, bass, 2 } }));
    EXPECT_EQ (timeline.demoted, 1);
    EXPECT_EQ (countSteps (timeline, TraversalKind::land), 1);
    const auto* step = stepOfKind (timeline, TraversalKind::land);
    ASSERT_NE (step, nullptr);
    EXPECT_EQ (step->t0, 5.0);
    EXPECT_EQ (step->t1, 5.25);
    ASSERT_EQ (timeline.cues.size(), 1u);
    EXPECT_EQ (timeline.cues[0].kind, VisualAction::bassAccent);

    // Exactly two quarters later lands again; past the loop end does not.
    EXPECT_EQ (countSteps (timelineOf (handPlan (8.0, 1, { { 5.0, bass, 2 }, { 7.0, bass, 2 } })), TraversalKind::land), 2);
    // Alone, a landing at 7.8 would end at 8.05, past the loop end.
    EXPECT_EQ (timelineOf (handPlan (8.0, 1, { { 7.8, bass, 2 } })).demoted, 1);
}

TEST (TraversalTimeline, RestPoses)
{
    {
        // A rest pose becomes a victory step from its time to 0.5 later.
        const auto timeline = timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 4.0, rest } }));
        const auto* step = stepOfKind (timeline, TraversalKind::victory);
        ASSERT_NE (step, nullptr);
        EXPECT_EQ (step->t0, 4.0);
        EXPECT_EQ (step->t1, 4.5);
        ASSERT_EQ (timeline.cues.size(), 2u);
        EXPECT_EQ (timeline.cues[1].kind, VisualAction::restPose);
    }

    // 7.6 + 0.5 = 8.1 is past the end, and 1.2 to 1.7 runs into the jump window starting at 1.5.
    EXPECT_EQ (timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 7.6, rest } })).demoted, 1); // past the end
    EXPECT_EQ (timelineOf (handPlan (8.0, 1, { { 2.0, jump }, { 1.2, rest } })).demoted, 1); // overlaps the jump
}

TEST (TraversalTimeline, IdleStopsOfEmptyLoops)
{
    // 3.99 quarters: no stop.
    {
        // Just under 4 quarters is too short for any idle stop, so one run covers the whole route.
        const auto timeline = timelineOf (handPlan (3.99, 1, {}));
        EXPECT_EQ (spansOf (timeline), (std::vector<StepSpan> { { run, 0, 3.99 } }));
        EXPECT_EQ (timeline.steps[0].x1, timeline.routeLength);

        TimelineDraft draft;
        draft.timeline.segmentBounds = { 0.0, 10.0 };
        // A stretch of 3.99 quarters gets no stop; one of exactly 4.0 gets a 1-quarter stop
        // starting at a + 1.
        addIdleStops (draft, 1.0, 4.99);
        EXPECT_TRUE (draft.idleStops.empty());
        addIdleStops (draft, 1.0, 5.0);
        ASSERT_EQ (draft.idleStops.size(), 1u);
        EXPECT_EQ (draft.idleStops[0].start, 2.0);
        EXPECT_EQ (draft.idleStops[0].end, 3.0);
    }

    // 4 quarters: the stop 1 to 2, runs at 32 x 4 / 3 px per quarter.
    {
        const auto timeline = timelineOf (handPlan (4.0, 1, {}));
        // 128 px over 3 running quarters ≈ 42.67 px a quarter.
        EXPECT_EQ (spansOf (timeline), (std::vector<StepSpan> { { run, 0, 1 }, { idle, 1, 2 }, { run, 2, 4 } }));
        const float speed = static_cast<float> (32.0 * 4.0 / 3.0);
        EXPECT_EQ (timeline.steps[0].x1, speed);
        EXPECT_EQ (timeline.steps[1].x0, speed);
        EXPECT_EQ (timeline.steps[1].x1, speed);
        EXPECT_EQ (timeline.steps[2].x1, 128.0f);
    }

    // 32 quarters: stops 1-3, 9-11, 17-19, 25-27; runs at 32 x 32 / 24; the last step ends at 1024.
    {
        const auto timeline = timelineOf (handPlan (32.0, 8, {}));
        // 2-quarter stops every 8 quarters, starting one quarter into each 8-quarter stretch.
        EXPECT_EQ (spansOf (timeline), (std::vector<StepSpan> { { run, 0, 1 }, { idle, 1, 3 }, { run, 3, 9 }, { idle, 9, 11 },
                                                               { run, 11, 17 }, { idle, 17, 19 }, { run, 19, 25 }, { idle, 25, 27 },
                                                               { run, 27, 32 } }));
        // 1024 px over 24 running quarters ≈ 42.67 px a quarter.
        const double speed = 32.0 * 32.0 / 24.0;
        double x = 0.0;

        for (const auto& step : timeline.steps)
        {
            EXPECT_EQ (step.x0, static_cast<float> (x));

            if (step.kind == idle)
            {
                EXPECT_EQ (step.x1, step.x0);
            }
            else
            {
                x += (step.t1 - step.t0) * speed;
            }

            // The last step's x1 is left out because it is set to the route length exactly, where
            // the running float sum might drift.
            if (&step != &timeline.steps.back())
            {
                EXPECT_EQ (step.x1, static_cast<float> (x));
            }
        }

        EXPECT_EQ (timeline.steps.back().x1, 1024.0f);
    }

    // A stretch shorter than 6 quarters gets 1-quarter stops; the first starts at the multiple of
    // 0.5 nearest to a + 1, halves rounded up.
    {
        TimelineDraft draft;
        draft.timeline.segmentBounds = { 0.0, 100.0 };
        addIdleStops (draft, 10.25, 15.25);
        ASSERT_EQ (draft.idleStops.size(), 1u);
        EXPECT_EQ (draft.idleStops[0].start, 11.5); // round(22.5) / 2
        EXPECT_EQ (draft.idleStops[0].end, 12.5);
        EXPECT_EQ (draft.idleStops[0].kind, TraversalKind::idle);
        EXPECT_EQ (draft.idleStops[0].event, -1);
        EXPECT_EQ (draft.idleStops[0].time, 11.5);
    }
}

TEST (TraversalTimeline, SegmentBoundsAndTheIdleShare)
{
    // Hold points 4.0, 4.3, 16.0 and 31.7 in a 32-quarter loop: bounds 0, 4, 16, 32. The 2-quarter
    // stop 1 to 3 in the segment 0 to 4 is refused (2 > 0.35 x 4).
    const auto timeline = timelineOf (handPlan (32.0, 8, {}, { 4.0, 4.3, 16.0, 31.7 }));
    EXPECT_EQ (timeline.segmentBounds, (std::vector<double> { 0.0, 4.0, 16.0, 32.0 }));
    EXPECT_EQ (spansOf (timeline), (std::vector<StepSpan> { { run, 0, 9 }, { idle, 9, 11 }, { run, 11, 17 }, { idle, 17, 19 },
                                                           { run, 19, 25 }, { idle, 25, 27 }, { run, 27, 32 } }));

    // Every segment advances 32 px per quarter of its length: x 128 at 4, 512 at 16.
    const auto& first = timeline.steps[0];
    // The segment 4–16 has 12 quarters with 2 idle: 32 × 12 / 10 = 38.4, so x at 9 is 128 + 5 ×
    // 38.4 = 320.
    const double speed1 = 32.0 * 12.0 / 10.0;
    EXPECT_EQ (first.x1, static_cast<float> (4.0 * 32.0 + 5.0 * speed1));
    // The segment 16–32 runs 12 of 16 quarters, so one quarter past 16 adds ≈42.67.
    EXPECT_NEAR (timeline.steps[2].x1, 512.0 + 32.0 * 16.0 / 12.0, 1e-3);
    EXPECT_EQ (timeline.steps.back().x1, 1024.0f);

    // A 1-quarter stop fits the segment 0 to 4 (1 <= 1.4), a second one there would not.
    TimelineDraft draft;
    draft.timeline.segmentBounds = { 0.0, 4.0, 16.0, 32.0 };
    addIdleStops (draft, 0.0, 4.0);
    ASSERT_EQ (draft.idleStops.size(), 1u);
    EXPECT_EQ (draft.idleStops[0].start, 1.0);
    // A second quarter of idle would make 2, over the 1.4 allowed in the segment 0–4, so nothing
    // is added.
    addIdleStops (draft, 0.0, 4.5);
    EXPECT_EQ (draft.idleStops.size(), 1u);

    // A hold point within 0.5 of the last kept bound, or of the end, is dropped.
    EXPECT_EQ (timelineOf (handPlan (8.0, 2, {}, { 0.5, 1.0, 7.5 })).segmentBounds, (std::vector<double> { 0.0, 1.0, 8.0 }));
}

TEST (TraversalTimeline, CueAndCoinOrder)
{
    // Cues in time order (then event), ids 1, 2, ...; coins in cue order, each naming its cue; each
    // step with a cue names it.
    const auto timeline = timelineOf (handPlan (32.0, 1, { { 20.0, collect }, { 2.0, jump }, { 10.0, collect }, { 6.0, attack },
                                                            { 14.0, bass, 2 }, { 2.2, collect }, { 24.0, rest } }));
    ASSERT_EQ (timeline.cues.size(), 7u);
    const double times[] = { 2.0, 2.2, 6.0, 10.0, 14.0, 20.0, 24.0 };

    for (size_t i = 0; i < timeline.cues.size(); ++i)
    {
        EXPECT_EQ (timeline.cues[i].id, static_cast<int32_t> (i) + 1);
        EXPECT_EQ (timeline.cues[i].time, times[i]);
    }

    ASSERT_EQ (timeline.collectibles.size(), 3u);
    // Collects at 2.2, 10.0 and 20.0 hold cues 2, 4 and 6 once sorted by time.
    const int32_t coinCues[] = { 2, 4, 6 };

    for (size_t i = 0; i < timeline.collectibles.size(); ++i)
    {
        EXPECT_EQ (timeline.collectibles[i].id, static_cast<int32_t> (i) + 1);
        EXPECT_EQ (timeline.collectibles[i].cueId, coinCues[i]);
    }

    for (size_t i = 0; i < timeline.steps.size(); ++i)
    {
        const auto& step = timeline.steps[i];

        if (step.kind == run || step.kind == idle)
        {
            EXPECT_EQ (step.cueId, 0);
            continue;
        }

        ASSERT_GT (step.cueId, 0);
        const ActionCue& cue = timeline.cues[static_cast<size_t> (step.cueId - 1)];
        // A step's cue names the same event and spans exactly the step's times.
        EXPECT_EQ (cue.event, timeline.stepEvents[i]);
        EXPECT_EQ (cue.start, step.t0);
        EXPECT_EQ (cue.end, step.t1);
    }
}

TEST (TraversalTimeline, EventsWithActionOrderByStartThenIndex)
{
    const auto plan = handPlan (8.0, 1, { { 3.0, jump }, { 1.0, jump }, { 1.0, jump }, { 2.0, collect }, { 0.5, jump } });
    // Ordered by start with ties broken by index: 0.5 (index 4), then 1.0 as indexes 1 and 2, then
    // 3.0 (index 0).
    EXPECT_EQ (eventsWithAction (plan, jump), (std::vector<int32_t> { 4, 1, 2, 0 }));
    EXPECT_EQ (eventsWithAction (plan, collect), std::vector<int32_t> { 3 });
    EXPECT_TRUE (eventsWithAction (plan, attack).empty());
}

TEST (TraversalTimeline, WindowTests)
{
    // The second interval, of no length and flagged true, is a cue-only reach.
    const std::vector<Interval> intervals = { { 1.5, 2.5, TraversalKind::jump, 0, 2.0, false },
                                              { 4.0, 4.0, TraversalKind::reach, 1, 4.0, true } };
    EXPECT_TRUE (anyIntervalContains (intervals, 2.0));
    // Containment is strict: a window's ends are not inside it.
    EXPECT_FALSE (anyIntervalContains (intervals, 1.5));
    EXPECT_FALSE (anyIntervalContains (intervals, 2.5));
    EXPECT_FALSE (anyIntervalContains (intervals, 4.0)); // a cue-only reach contains nothing
    EXPECT_FALSE (anyIntervalOverlaps (intervals, 2.5, 3.5)); // touching
    EXPECT_TRUE (anyIntervalOverlaps (intervals, 2.4, 3.5));
    // A cue-only reach still overlaps a range that covers it.
    EXPECT_TRUE (anyIntervalOverlaps (intervals, 3.5, 4.5)); // the cue-only reach lies inside
    // prevEnd gives the latest end at or before t, or 0 when there is none; the end at 4.0 counts
    // for t = 4.0.
    EXPECT_EQ (prevEnd (intervals, 3.0), 2.5);
    EXPECT_EQ (prevEnd (intervals, 2.0), 0.0);
    EXPECT_EQ (prevEnd (intervals, 4.0), 4.0);
    // nextStart gives the earliest start at or after t, else the limit passed in.
    EXPECT_EQ (nextStart (intervals, 3.0, 8.0), 4.0);
    EXPECT_EQ (nextStart (intervals, 4.5, 8.0), 8.0);
    EXPECT_EQ (nextStart (intervals, 1.0, 8.0), 1.5);
    EXPECT_EQ (prevEnd ({}, 3.0), 0.0);
    EXPECT_EQ (nextStart ({}, 3.0, 8.0), 8.0);
}

TEST (TraversalTimeline, AppendStepSkipsStepsOfNoLength)
{
    TimelineDraft draft;
    // Steps no longer than 1e-10 or running backwards are skipped and leave no stepEvents entry.
    appendStep (draft, run, 1.0, 1.0 + 1e-10, -1);
    appendStep (draft, run, 2.0, 1.0, -1);
    EXPECT_TRUE (draft.timeline.steps.empty());
    appendStep (draft, TraversalKind::jump, 1.0, 2.0, 7);
    ASSERT_EQ (draft.timeline.steps.size(), 1u);
    EXPECT_EQ (draft.timeline.stepEvents, std::vector<int32_t> { 7 });
    // The first appended step starts at x 0 with no cue.
    EXPECT_EQ (draft.timeline.steps[0].x0, 0.0f);
    EXPECT_EQ (draft.timeline.steps[0].cueId, 0);
}

TEST (TraversalTimeline, LoopsOfNoLengthGetNoSteps)
{
    // Zero, negative, tiny and above-4096 loop lengths give no steps, yet keep loopQuarters as
    // given.
    for (const double loop : { 0.0, -4.0, 1e-10, 4096.5 })
    {
        SCOPED_TRACE (testing::Message() << "L " << loop);
        const auto timeline = timelineOf (handPlan (loop, 1, {}));
        EXPECT_TRUE (timeline.steps.empty());
        EXPECT_EQ (timeline.loopQuarters, loop);
    }

    // 4096.0 itself still builds steps that end on it.
    EXPECT_EQ (timelineOf (handPlan (4096.0, 1024, {})).steps.back().t1, 4096.0);
}

TEST (TraversalTimeline, StepsJoinExactly)
{
    // An attack whose window starts before the cursor: the steps still join.
    const auto timeline = timelineOf (handPlan (16.0, 4, { { 2.0, jump }, { 2.75, attack }, { 3.0, jump }, { 8.0, rest }, { 8.3, bass, 2 } }));
    ASSERT_FALSE (timeline.steps.empty());
    EXPECT_EQ (timeline.steps.front().t0, 0.0);
    EXPECT_EQ (timeline.steps.back().t1, 16.0);

    for (size_t i = 1; i < timeline.steps.size(); ++i)
        EXPECT_EQ (timeline.steps[i].t0, timeline.steps[i - 1].t1);
}
