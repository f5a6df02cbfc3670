// Properties of plans and timelines over 1,000 seeded arrangements and the generated loops, their
// determinism (repeated and on several threads at once) and the frozen digests.

#include "support/TestArrangements.h"
#include "support/WorldDigest.h"
#include "world/level/plan/MusicalVisualPlanner.h"
#include "world/level/timeline/TraversalTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::world::detail;

namespace
{
// Seed count shared by the property test, the shape coverage test and the frozen digest, so
// changing it changes the frozen value as well.
constexpr int arrangementCount = 1000;

float energyFor (uint64_t seed)
{
    // Ten energies picked by seed % 10 (seed 13 gives 0.29), including values below 0 and above 1
    // so the planner also sees out-of-range energy, and close neighbours such as 0.29 and 0.3.
    constexpr float energies[] = { -0.5f, 0.0f, 0.2f, 0.29f, 0.3f, 0.49f, 0.5f, 0.75f, 1.0f, 1.5f };
    return energies[seed % 10];
}

WeaponStyle styleFor (uint64_t seed)
{
    // Cycles through the enum values 0 to 5 by seed; seed 7 gives value 1.
    return static_cast<WeaponStyle> (seed % 6);
}

MusicalVisualPlan planFor (const ChipArrangement& arrangement, float energy)
{
    // Every other planner option keeps its default, so plans differ across seeds only by
    // arrangement and energy.
    PlannerOptions options;
    options.energy = energy;
    return MusicalVisualPlanner::plan (arrangement, options);
}

Timeline timelineFor (const MusicalVisualPlan& plan, WeaponStyle style)
{
    // A default kit apart from the weapon style, so timelines differ only by plan and style.
    WorldKit kit;
    kit.weaponStyle = style;
    return buildTimeline (plan, kit);
}

bool isMajor (VisualAction action)
{
    // The actions that lead spacing counts as major; the rest pose is added alongside them where
    // the checks need it.
    return action == VisualAction::jump || action == VisualAction::collect || action == VisualAction::attack;
}

// An ASSERT failure inside this helper returns only from the helper, not from the test, so callers
// must look at HasFailure themselves.
void checkPlan (const ChipArrangement& arrangement, const MusicalVisualPlan& plan)
{
    ASSERT_GE (arrangement.bars, 1);
    ASSERT_LE (arrangement.bars, 64);
    // Four quarters a bar: 8 bars give a loop of 32.0 quarters, and plan times are measured in
    // quarters.
    const double loop = arrangement.bars * 4.0;
    EXPECT_EQ (plan.loopQuarters, loop);
    // One beat entry per quarter of the loop.
    EXPECT_EQ (plan.beats.size(), static_cast<size_t> (arrangement.bars) * 4);
    EXPECT_GE (plan.density, 0.0f);
    EXPECT_LE (plan.density, 1.0f);

    // Events in plan order with sequential indexes.
    for (size_t i = 0; i < plan.events.size(); ++i)
    {
        const MusicalEvent& e = plan.events[i];
        // Each event's index equals its position in the plan, so cues and steps can refer to
        // events by index.
        EXPECT_EQ (e.index, static_cast<int32_t> (i));
        EXPECT_GE (e.start, 0.0);
        EXPECT_LT (e.start, loop);
        EXPECT_GT (e.length, 0.0);
        // An event never crosses the loop end; start + length may land exactly on it.
        EXPECT_LE (e.start + e.length, loop);
        EXPECT_LE (e.lane, 3);
        EXPECT_LE (e.pitch, 127);
        EXPECT_GE (e.velocity, 1);
        EXPECT_LE (e.velocity, 127);
        EXPECT_GE (e.weight, 1);

        // Only lane 0, the lead, may hold or carry an action, apart from bass accents on lane 2.
        if (e.lane != 0)
        {
            EXPECT_FALSE (e.hold);
            EXPECT_TRUE (e.action == VisualAction::none || (e.lane == 2 && e.action == VisualAction::bassAccent));
        }

        if (i > 0)
        {
            const MusicalEvent& p = plan.events[i - 1];
            // Order is start ascending, then lane ascending, then pitch descending within one
            // lane; equal pitches at the same start and lane pass.
            const bool ordered = p.start < e.start || (p.start == e.start && (p.lane < e.lane || (p.lane == e.lane && p.pitch >= e.pitch)));
            EXPECT_TRUE (ordered) << "event " << i;
        }
    }

    // Lead spacing: no two onsets under 480 ticks apart both carry a jump, collect, attack or rest
    // pose; nothing but a rest pose starts under 960 ticks after an attack.
    std::vector<MusicalEvent> lead;

    // Lead events stay in plan order, so their starts ascend.
    for (const auto& e : plan.events)
        if (e.lane == 0)
            lead.push_back (e);

    for (size_t i = 0; i < lead.size(); ++i)
        for (size_t j = i + 1; j < lead.size(); ++j)
        {
            // Quarters become 960 ticks each, rounded, so float error in the starts cannot tip the
            // 480 and 960 comparisons; start 1.5 gives 1440.
            const long long distance = std::llround (lead[j].start * 960.0) - std::llround (lead[i].start * 960.0); // ticks

            // Starts ascend, so once j is a full quarter after i every later j is too, and the
            // inner loop can stop.
            if (distance >= 960)
                break;

            const bool iActs = isMajor (lead[i].action) || lead[i].action == VisualAction::restPose;
            const bool jActs = isMajor (lead[j].action) || lead[j].action == VisualAction::restPose;

            // Under half a quarter apart, at most one of the two may act.
            if (distance < 480)
            {
                EXPECT_FALSE (iActs && jActs) << "lead onsets at " << lead[i].start << " and " << lead[j].start;
            }

            // For a quarter after an attack no jump, collect or attack may follow; a rest pose
            // may.
            if (lead[i].action == VisualAction::attack)
            {
                EXPECT_FALSE (isMajor (lead[j].action)) << "major " << lead[j].start << " after the attack at " << lead[i].start;
            }
        }

    // Hold points ascending without duplicates; the last one the last lead end or the loop end.
    for (size_t i = 1; i < plan.holdPoints.size(); ++i)
        EXPECT_LT (plan.holdPoints[i - 1], plan.holdPoints[i]);

    // A plan without lead notes has no hold points at all.
    if (lead.empty())
    {
        EXPECT_TRUE (plan.holdPoints.empty());
    }
    else
    {
        ASSERT_FALSE (plan.holdPoints.empty());
        const double last = plan.holdPoints.back();
        const double lastEnd = lead.back().start + lead.back().length; // in ticks exactly: quarters carry rounding
        // The last hold point either equals the end of the last lead note in ticks or is the loop
        // end itself.
        EXPECT_TRUE (std::llround (last * 960.0) == std::llround (lastEnd * 960.0) || last == loop) << last;
        EXPECT_TRUE (lead.back().hold);
    }

    for (const double point : plan.holdPoints)
    {
        // Hold points lie in (0, L]; a point at 0 is never allowed.
        EXPECT_GT (point, 0.0);
        EXPECT_LE (point, loop);
    }
}

void checkTimeline (const MusicalVisualPlan& plan, const Timeline& timeline)
{
    // Loop length in quarters; the route is 32 px per quarter, so a 32-quarter loop gives 1024 px.
    const double L = plan.loopQuarters;
    EXPECT_EQ (timeline.loopQuarters, L);
    EXPECT_EQ (timeline.routeLength, static_cast<float> (32.0 * L));
    ASSERT_FALSE (timeline.steps.empty());
    ASSERT_EQ (timeline.stepEvents.size(), timeline.steps.size());

    // Steps tile 0..L exactly; x runs from 0 to the route length and never backwards; idle stops
    // keep one x.
    EXPECT_EQ (timeline.steps.front().t0, 0.0);
    // Exact equality: the last step must end on L itself with no float drift, and the route
    // likewise ends exactly at routeLength.
    EXPECT_EQ (timeline.steps.back().t1, L);
    EXPECT_EQ (timeline.steps.front().x0, 0.0f);
    EXPECT_EQ (timeline.steps.back().x1, timeline.routeLength);

    for (size_t i = 0; i < timeline.steps.size(); ++i)
    {
        const TraversalStep& step = timeline.steps[i];
        EXPECT_LT (step.t0, step.t1) << "step " << i;
        EXPECT_LE (step.x0, step.x1) << "step " << i;
        // A skid step never appears in a built timeline.
        EXPECT_NE (step.kind, TraversalKind::skid);

        if (step.kind == TraversalKind::idle)
        {
            EXPECT_EQ (step.x0, step.x1);
        }

        if (i > 0)
        {
            EXPECT_EQ (step.t0, timeline.steps[i - 1].t1) << "step " << i;
            EXPECT_EQ (step.x0, timeline.steps[i - 1].x1) << "step " << i;
        }

        const bool showsEvent = step.kind != TraversalKind::run && step.kind != TraversalKind::idle;
        // Run and idle steps show no event and hold -1 in stepEvents; every other kind names the
        // event it shows.
        EXPECT_EQ (timeline.stepEvents[i] >= 0, showsEvent) << "step " << i;

        // cueId is a 1-based index into cues, and 0 means the step has no cue.
        if (step.cueId != 0)
        {
            ASSERT_GE (step.cueId, 1);
            ASSERT_LE (step.cueId, static_cast<int32_t> (timeline.cues.size()));
            EXPECT_EQ (timeline.cues[static_cast<size_t> (step.cueId - 1)].event, timeline.stepEvents[i]);
        }
        else
        {
            // A step that shows an event must carry a cue.
            EXPECT_FALSE (showsEvent) << "step " << i << " shows an event without a cue";
        }
    }

    // Jump steps.
    std::vector<int32_t> jumps;

    for (size_t i = 0; i < timeline.steps.size(); ++i)
        if (timeline.steps[i].kind == TraversalKind::jump)
            jumps.push_back (static_cast<int32_t> (i));

    // jumpSteps must list exactly the indexes of the jump steps, in step order.
    EXPECT_EQ (timeline.jumpSteps, jumps);

    // Segment bounds strictly ascending from 0 to L.
    ASSERT_GE (timeline.segmentBounds.size(), 2u);
    // Segment bounds always include both 0 and L, so every loop has at least one segment.
    EXPECT_EQ (timeline.segmentBounds.front(), 0.0);
    EXPECT_EQ (timeline.segmentBounds.back(), L);

    for (size_t i = 1; i < timeline.segmentBounds.size(); ++i)
        EXPECT_LT (timeline.segmentBounds[i - 1], timeline.segmentBounds[i]);

    // Cues: ids sequential, in time then event order, windows within the loop.
    for (size_t i = 0; i < timeline.cues.size(); ++i)
    {
        const ActionCue& cue = timeline.cues[i];
        // Cue ids are 1-based positions, matching the cueId convention used by steps and coins.
        EXPECT_EQ (cue.id, static_cast<int32_t> (i) + 1);
        EXPECT_LE (cue.start, cue.time);
        EXPECT_LE (cue.time, cue.end);
        EXPECT_GE (cue.start, 0.0);
        EXPECT_LE (cue.end, L);
        EXPECT_GE (cue.x, 0.0f);
        EXPECT_LE (cue.x, timeline.routeLength);
        // Intensity stays in 0.6 to 1.5: the velocity base spans 0.6 to 1.0 and bass boosts are
        // capped at 1.5.
        EXPECT_GE (cue.intensity, 0.6f);
        EXPECT_LE (cue.intensity, 1.5f);
        ASSERT_GE (cue.event, 0);
        ASSERT_LT (cue.event, static_cast<int32_t> (plan.events.size()));
        EXPECT_EQ (cue.velocity, plan.events[static_cast<size_t> (cue.event)].velocity);

        if (i > 0)
        {
            const ActionCue& p = timeline.cues[i - 1];
            // Cues are ordered by time, and by event index when times are equal.
            EXPECT_TRUE (p.time < cue.time || (p.time == cue.time && p.event <= cue.event));
        }
    }

    // Coins: one per collect cue, ids sequential, each naming its cue.
    size_t collects = 0;

    for (const auto& cue : timeline.cues)
        collects += cue.kind == VisualAction::collect ? 1 : 0;

    // Exactly one coin for each collect cue; a collect promoted to a jump has a jump cue and so no
    // coin.
    ASSERT_EQ (timeline.collectibles.size(), collects);

    for (size_t i = 0; i < timeline.collectibles.size(); ++i)
    {
        const Collectible& coin = timeline.collectibles[i];
        EXPECT_EQ (coin.id, static_cast<int32_t> (i) + 1);
        ASSERT_GE (coin.cueId, 1);
        ASSERT_LE (coin.cueId, static_cast<int32_t> (timeline.cues.size()));
        const ActionCue& cue = timeline.cues[static_cast<size_t> (coin.cueId - 1)];
        EXPECT_EQ (cue.kind, VisualAction::collect);
        // A coin sits exactly where and when its cue does.
        EXPECT_EQ (coin.x, cue.x);
        EXPECT_EQ (coin.time, cue.time);

        if (i > 0)
        {
            // Coins follow cue order strictly, so no cue has two coins.
            EXPECT_GT (coin.cueId, timeline.collectibles[i - 1].cueId);
        }
    }

    EXPECT_GE (timeline.demoted, 0);
    EXPECT_GE (timeline.promoted, 0);
    // Promotions never exceed 6, the largest jump quota.
    EXPECT_LE (timeline.promoted, 6);
}

// The digest of the plans and timelines of the seeded arrangements from `first`, `count` of them.
uint64_t digestOfSeeds (uint64_t first, int count)
{
    // Folds in each seed's plan, then its timeline, in seed order.
    test::Digest digest;

    for (uint64_t seed = first; seed < first + static_cast<uint64_t> (count); ++seed)
    {
        const auto plan = planFor (test::seededArrangement (seed), energyFor (seed));
        test::add (digest, plan);

        // Loops of no length build timelines without steps, which checkTimeline would reject, so
        // they are left out of the digest.
        if (plan.loopQuarters > 0.0)
            test::add (digest, timelineFor (plan, styleFor (seed)));
    }

    return digest.value();
}
} // namespace

TEST (PlanAndTimelineProperties, SeededArrangements)
{
    for (uint64_t seed = 0; seed < arrangementCount; ++seed)
    {
        // Every failure message carries the seed, so a failing arrangement can be rebuilt alone.
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        const ChipArrangement arrangement = test::seededArrangement (seed);
        const MusicalVisualPlan plan = planFor (arrangement, energyFor (seed));
        checkPlan (arrangement, plan);
        checkTimeline (plan, timelineFor (plan, styleFor (seed)));

        // Stop at the first failing seed so one fault does not print up to 1,000 traces.
        if (testing::Test::HasFailure())
            break;
    }
}

TEST (PlanAndTimelineProperties, GeneratedLoops)
{
    const auto& arrangements = test::generatedArrangements();
    ASSERT_FALSE (arrangements.empty());

    for (size_t i = 0; i < arrangements.size(); ++i)
    {
        // Low, middle and high energy for each generated loop.
        for (const float energy : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "loop " << i << ", energy " << energy);
            const MusicalVisualPlan plan = planFor (arrangements[i], energy);
            checkPlan (arrangements[i], plan);
            const Timeline timeline = timelineFor (plan, WeaponStyle::sweep);
            checkTimeline (plan, timeline);

            // A real loop asks for something: jumps on the route, and the quota met or nearly.
            EXPECT_FALSE (timeline.jumpSteps.empty());
        }
    }
}

TEST (PlanAndTimelineProperties, SeededArrangementsCoverTheirShapes)
{
    // The generator gives every shape, 1 to 64 bars, notes to skip and notes crossing the loop end.
    int shapes[test::arrangementShapeCount] = {};
    // minBars starts above the largest possible bar count of 64, and maxBars below the smallest,
    // so the first seed sets both.
    int minBars = 1000, maxBars = 0, emptyLead = 0, leadOnly = 0;

    for (uint64_t seed = 0; seed < arrangementCount; ++seed)
    {
        const auto a = test::seededArrangement (seed);
        minBars = std::min (minBars, a.bars);
        maxBars = std::max (maxBars, a.bars);
        emptyLead += a.lanes[0].empty() ? 1 : 0;
        // Counts arrangements whose lead lane has notes; together with emptyLead it adds up to the
        // seed count.
        leadOnly += ! a.lanes[0].empty() ? 1 : 0;
    }

    for (int shape = 0; shape < test::arrangementShapeCount; ++shape)
    {
        // Fixed seed 7 and argument 8, so each shape is built the same way on every run.
        const auto a = test::seededArrangement (7, static_cast<test::ArrangementShape> (shape), 8);
        size_t notes = 0;

        for (const auto& lane : a.lanes)
            notes += lane.size();

        shapes[shape] = static_cast<int> (notes);
        EXPECT_GT (notes, 0u) << shape;
    }

    EXPECT_EQ (minBars, 1);
    EXPECT_EQ (maxBars, 64);
    EXPECT_GT (emptyLead, 100);
    EXPECT_GT (leadOnly, 100);
    // The dense sixteenths shape must yield more than 256 notes.
    EXPECT_GT (shapes[static_cast<int> (test::ArrangementShape::denseSixteenths)], 8 * 16 * 2);
}

TEST (PlanAndTimelineDeterminism, RepeatedCallsGiveEqualDigests)
{
    const uint64_t once = digestOfSeeds (0, 200);
    EXPECT_EQ (digestOfSeeds (0, 200), once);
    // Another seed range must give a different digest, so a digest that ignored its input would
    // fail here.
    EXPECT_NE (digestOfSeeds (1, 200), once);

    for (const auto& arrangement : test::generatedArrangements())
    {
        const auto plan = planFor (arrangement, 0.6f);
        const auto again = planFor (arrangement, 0.6f);
        EXPECT_EQ (test::digestOf (plan), test::digestOf (again));
        // Equal plans must also build equal timelines.
        EXPECT_EQ (test::digestOf (timelineFor (plan, WeaponStyle::yoyo)), test::digestOf (timelineFor (again, WeaponStyle::yoyo)));
    }
}

TEST (PlanAndTimelineDeterminism, ThreadsAgree)
{
    // The reference is computed on the main thread before any worker starts.
    const uint64_t expected = digestOfSeeds (0, 300);
    constexpr int threadCount = 8;
    // Sized before the threads start, so the vector never reallocates while they write, and each
    // thread writes only its own slot.
    std::vector<uint64_t> digests (threadCount, 0);
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&digests, t] { digests[static_cast<size_t> (t)] = digestOfSeeds (0, 300); });

    // Every thread is joined before its result is read.
    for (auto& thread : threads)
        thread.join();

    for (const uint64_t digest : digests)
        EXPECT_EQ (digest, expected);
}

TEST (PlanAndTimelineDeterminism, FrozenDigests)
{
    // The plans and timelines of the first 1,000 seeded arrangements, frozen. A change here changes
    // what every world of a loop looks like: say so in the change, and update the value only then.
    EXPECT_EQ (digestOfSeeds (0, arrangementCount), 0x77023E84E8F421CAull);
}
