// The musical visual planner: its worked examples and edge cases, and the guards against huge bar
// counts, note ends past int32 and energies out of range.

#include "PlanFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plinkton;
using namespace plinkton::world;
using namespace plinkton::test::level;

namespace
{
int countAction (const MusicalVisualPlan& plan, VisualAction action)
{
    int count = 0;

    for (const auto& event : plan.events)
        count += event.action == action ? 1 : 0;

    return count;
}

VisualAction leadActionAt (const MusicalVisualPlan& plan, int32_t tick)
{
    const MusicalEvent* event = eventAt (plan, 0, tick);
    EXPECT_NE (event, nullptr) << "no lead event at tick " << tick;
    return event != nullptr ? event->action : VisualAction::none;
}
} // namespace

TEST (MusicalVisualPlanner, NoBarsGiveTheEmptyPlan)
{
    for (const int32_t bars : { 0, -1, -3840 })
    {
        const auto plan = planOf (arrangementOf (bars, { note (0, 240) }, {}, { note (0, 480) }), 0.7f);
        EXPECT_EQ (plan.loopQuarters, 0.0);
        EXPECT_EQ (plan.tempo, 120.0);
        EXPECT_EQ (plan.bars, bars);
        EXPECT_EQ (plan.density, 0.0f);
        EXPECT_EQ (plan.energy, 0.7f);
        EXPECT_TRUE (plan.events.empty());
        EXPECT_TRUE (plan.beats.empty());
        EXPECT_TRUE (plan.holdPoints.empty());
    }

    EXPECT_EQ (planOf (arrangementOf (0, {}), 3.0f).energy, 1.0f);
    EXPECT_EQ (planOf (arrangementOf (0, {}), -2.0f).energy, 0.0f);
}

TEST (MusicalVisualPlanner, LoopLengthAndQuarterGrid)
{
    const auto plan = planOf (arrangementOf (8, {}));
    EXPECT_EQ (plan.loopQuarters, 32.0);
    EXPECT_EQ (plan.tempo, 120.0);
    EXPECT_EQ (plan.bars, 8);
    ASSERT_EQ (plan.beats.size(), 32u);

    for (size_t i = 0; i < plan.beats.size(); ++i)
        EXPECT_EQ (plan.beats[i], static_cast<double> (i));

    EXPECT_EQ (planOf (arrangementOf (1, {})).beats.size(), 4u);
}

TEST (MusicalVisualPlanner, NotesWithin30TicksOfTheOpeningNoteMerge)
{
    // 0, 20 and 35: {0, 20} and {35}, as the harmony lane (no lead actions to disturb it).
    {
        const auto plan = planOf (arrangementOf (1, {}, { note (35, 100, 60, 70), note (0, 200, 64, 50), note (20, 400, 67, 90) }));
        const auto events = laneEvents (plan, 1);
        ASSERT_EQ (events.size(), 2u);
        EXPECT_EQ (events[0].start, 0.0);
        EXPECT_EQ (events[0].weight, 2);
        EXPECT_EQ (events[0].pitch, 67);              // the highest pitch
        EXPECT_EQ (events[0].velocity, 90);           // the highest velocity
        EXPECT_EQ (events[0].length, 420 / 960.0);    // the latest end, 20 + 400
        EXPECT_EQ (events[1].start, 35 / 960.0);
        EXPECT_EQ (events[1].weight, 1);
    }

    // 0, 30 and 31: the 30 is measured from the onset's first note, not from the previous member.
    {
        const auto plan = planOf (arrangementOf (1, {}, { note (0, 100), note (30, 100), note (31, 100) }));
        const auto events = laneEvents (plan, 1);
        ASSERT_EQ (events.size(), 2u);
        EXPECT_EQ (events[0].weight, 2);
        EXPECT_EQ (events[1].start, 31 / 960.0);
        EXPECT_EQ (events[1].weight, 1);
    }

    // Drums keep their lowest pitch.
    {
        const auto plan = planOf (arrangementOf (1, {}, {}, {}, { note (0, 60, 42), note (10, 60, 36), note (20, 60, 38) }));
        const auto events = laneEvents (plan, 3);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].pitch, 36);
        EXPECT_EQ (events[0].weight, 3);
    }
}

TEST (MusicalVisualPlanner, OnsetWeightStopsAt255)
{
    std::vector<generation::Note> chord;

    for (int i = 0; i < 300; ++i)
        chord.push_back (note (i % 31, 100, i % 128, 80));

    const auto plan = planOf (arrangementOf (1, {}, chord));
    const auto events = laneEvents (plan, 1);
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].weight, 255);
    EXPECT_EQ (events[0].pitch, 127);
}

TEST (MusicalVisualPlanner, SkippedNotesProduceNothing)
{
    const int32_t loop = 3840;
    const std::vector<generation::Note> skipped = {
        note (100, 240, 60, 0),                                 // velocity 0
        note (200, 0, 60, 80),                                  // length 0
        note (300, -5, 60, 80),                                 // negative length
        note (loop, 240, 60, 80),                               // at the loop end
        note (loop + 960, 240, 60, 80), note (-1, 240, 60, 80), // negative start
        note (400, 240, 128, 80),                               // pitch above 127
        note (500, 240, 60, 128),                               // velocity above 127
    };

    for (uint8_t lane = 0; lane < 4; ++lane)
    {
        SCOPED_TRACE (testing::Message() << "lane " << int (lane));
        ChipArrangement arrangement;
        arrangement.bars = 1;
        arrangement.lanes[lane] = skipped;
        const auto plan = planOf (arrangement);
        EXPECT_TRUE (plan.events.empty());
        EXPECT_TRUE (plan.holdPoints.empty());
        EXPECT_EQ (plan.density, 0.0f);
    }
}

TEST (MusicalVisualPlanner, LanesNeedNotBeSortedOrCutToTheLoop)
{
    const auto sorted = planOf (arrangementOf (2, { note (0, 240, 60), note (960, 240, 67), note (1920, 240, 60), note (2880, 240, 65) },
                                               { note (0, 1920, 55), note (3840, 4000, 55) }));
    const auto shuffled = planOf (arrangementOf (2, { note (2880, 240, 65), note (960, 240, 67), note (0, 240, 60), note (1920, 240, 60) },
                                                 { note (3840, 4000, 55), note (0, 1920, 55) }));
    EXPECT_EQ (sorted, shuffled);

    // The harmony note crossing the loop end is clipped to it.
    const auto harmony = laneEvents (sorted, 1);
    ASSERT_EQ (harmony.size(), 2u);
    EXPECT_EQ (harmony[1].length, 4.0);
}

TEST (MusicalVisualPlanner, TheScoreOfTheExampleIs83)
{
    // X (bar line 3840, velocity 100, 3 semitones above W, not below Y, 240 ticks, threshold 100)
    // scores 83. Y, 240 ticks later, is a long accented attack whose score is set to 82, 83 or 84:
    // the two are within 480 ticks, so only the higher ranked becomes a major; on a tie the earlier
    // start (X) wins.
    struct Case
    {
        int yVelocity;
        int32_t yLength;
        int yScore;
        bool xWins;
    };

    const Case cases[] = {
        { 120, 3600, 82, true },  // 15 + 15 + 20 + 20 + 12
        { 120, 3840, 83, true },  // 15 + 16 + 20 + 20 + 12; tie, X starts first
        { 121, 3840, 84, false }, // 15 + 16 + 20 + 21 + 12
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "Y scores " << c.yScore);
        const auto plan = planOf (arrangementOf (3, {
                                                        note (960, 240, 60, 80),  // U
                                                        note (1920, 240, 60, 80), // V
                                                        note (2880, 240, 60, 80), // W
                                                        note (3840, 240, 63, 100), // X
                                                        note (4080, c.yLength, 63, c.yVelocity), // Y
                                                    }),
                                  0.2f);
        const VisualAction x = leadActionAt (plan, 3840);
        const VisualAction y = leadActionAt (plan, 4080);

        if (c.xWins)
        {
            EXPECT_NE (x, VisualAction::none);
            EXPECT_EQ (y, VisualAction::none);
        }
        else
        {
            EXPECT_EQ (x, VisualAction::none);
            EXPECT_NE (y, VisualAction::none);
        }
    }
}

// A two-bar lead: flat onsets (pitch 60, no contour) every 960 ticks at `otherVelocity`, and the
// examined one at 4080, off the quarter grid. The jump quota takes flat onsets on the bar lines and
// away from 4080, so an attack there stays an attack.
static MusicalVisualPlan flatLeadWith (int velocityAt4080, int otherVelocity, int32_t lengthAt4080 = 240)
{
    std::vector<generation::Note> lead;

    for (int32_t tick = 0; tick < 7680; tick += 960)
        lead.push_back (note (tick, 240, 60, otherVelocity));

    lead.push_back (note (4080, lengthAt4080, 60, velocityAt4080));
    return planOf (arrangementOf (2, lead), 0.2f);
}

TEST (MusicalVisualPlanner, AccentThresholds)
{
    // Threshold = median + 6 from a median of 95 on, else 100; a short flat onset is an attack only
    // when accented, a long one always.
    struct Case
    {
        int velocity, others;
        int32_t length;
        VisualAction action;
    };

    const Case cases[] = {
        { 99, 90, 240, VisualAction::none },    // median 90: threshold 100
        { 100, 90, 240, VisualAction::attack },
        { 110, 110, 240, VisualAction::none },  // all 110: threshold 116
        { 115, 110, 240, VisualAction::none },
        { 116, 110, 240, VisualAction::attack },
        { 110, 110, 960, VisualAction::attack }, // long
        { 127, 127, 240, VisualAction::none },  // threshold 133: nothing is accented
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "velocity " << c.velocity << " among " << c.others << ", length " << c.length);
        const auto plan = flatLeadWith (c.velocity, c.others, c.length);
        EXPECT_EQ (leadActionAt (plan, 4080), c.action);
        EXPECT_EQ (countAction (plan, VisualAction::attack), c.action == VisualAction::attack ? 1 : 0);
    }
}

TEST (MusicalVisualPlanner, ASingleLeadOnset)
{
    // Short, loud, alone: never accented, so no attack; its gap runs to its own start one loop
    // later, so it holds at its end; the jump quota makes it a jump.
    {
        const auto plan = planOf (arrangementOf (1, { note (960, 240, 60, 127) }), 1.0f);
        ASSERT_EQ (plan.events.size(), 1u);
        EXPECT_EQ (plan.events[0].action, VisualAction::jump);
        EXPECT_TRUE (plan.events[0].hold);
        EXPECT_EQ (plan.holdPoints, std::vector<double> { 1.25 });
    }

    // Held to the loop end: no gap, the hold comes from the last bar line, at the loop end.
    {
        const auto plan = planOf (arrangementOf (1, { note (0, 3840, 60, 80) }), 1.0f);
        ASSERT_EQ (plan.events.size(), 1u);
        EXPECT_TRUE (plan.events[0].hold);
        EXPECT_EQ (plan.holdPoints, std::vector<double> { 4.0 });
    }

    // A gap of more than 2880 ticks at full energy still gives no rest pose: it is the last onset.
    {
        const auto plan = planOf (arrangementOf (8, { note (0, 240, 60, 80) }), 1.0f);
        ASSERT_EQ (plan.events.size(), 1u);
        EXPECT_NE (plan.events[0].action, VisualAction::restPose);
        EXPECT_EQ (plan.holdPoints, std::vector<double> { 0.25 });
    }

    // After the end margin (loop ticks - 481) it can be no major and no jump.
    {
        const auto plan = planOf (arrangementOf (1, { note (3360, 480, 60, 127) }), 1.0f);
        EXPECT_EQ (plan.events[0].action, VisualAction::none);
        const auto kept = planOf (arrangementOf (1, { note (3359, 480, 60, 127) }), 1.0f);
        EXPECT_EQ (kept.events[0].action, VisualAction::jump);
    }
}

TEST (MusicalVisualPlanner, TheMajorsExample)
{
    // Energy 0.4, one bar: A attack at 0 (score 68), B jump at 600 (64), C collect at 1200 (56),
    // D jump at 2400 (52); E at 900 and G at 1800 are no candidates. A is taken; B is skipped (600
    // after the chosen attack); C is taken; D is skipped (the bar holds two majors). B and D end as
    // none. The jump quota (1) then turns the collect C into a jump, without a spacing test.
    const auto plan = planOf (arrangementOf (1, {
                                                    note (0, 240, 60, 127),    // A: accented
                                                    note (600, 240, 72, 80),   // B: rises 12, a peak over E
                                                    note (900, 240, 60, 80),   // E
                                                    note (1200, 240, 64, 80),  // C: rises 4, a peak over G
                                                    note (1800, 240, 55, 80),  // G
                                                    note (2400, 240, 60, 40),  // D: rises 5 (a leap), a peak over A
                                                }),
                              0.4f);
    EXPECT_EQ (leadActionAt (plan, 0), VisualAction::attack);
    EXPECT_EQ (leadActionAt (plan, 600), VisualAction::none);
    EXPECT_EQ (leadActionAt (plan, 900), VisualAction::none);
    EXPECT_EQ (leadActionAt (plan, 1200), VisualAction::jump);
    EXPECT_EQ (leadActionAt (plan, 1800), VisualAction::none);
    EXPECT_EQ (leadActionAt (plan, 2400), VisualAction::none);
}

// Four rising leaps (jumps), 960 ticks apart, in the first of two bars: as many become majors as
// the energy allows per bar.
static int majorsAtEnergy (float energy, MusicalVisualPlan* out = nullptr)
{
    std::vector<generation::Note> lead;

    for (int i = 0; i < 8; ++i)
        lead.push_back (note (i * 480, 240, i % 2 == 0 ? 60 : 65, 80));

    const auto plan = planOf (arrangementOf (2, lead), energy);

    if (out != nullptr)
        *out = plan;

    return countAction (plan, VisualAction::jump) + countAction (plan, VisualAction::collect) + countAction (plan, VisualAction::attack);
}

TEST (MusicalVisualPlanner, FaultEnergyOutOfRangeMajorsPerBarFromTheClampedEnergy)
{
    // 2 below 0.5, 3 up to 1, 4 from 1 on; a value within 0.0000005 below a step counts as it.
    // Taken unclamped, the formula would give 1, 0 or less for negative energies and an undefined
    // conversion for NaN or -inf: the energy is clamped first, and a NaN counts as 0 throughout.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, int> cases[] = {
        { -1.0f, 2 }, { -1000.0f, 2 }, { -inf, 2 }, { std::numeric_limits<float>::quiet_NaN(), 2 }, { 0.0f, 2 }, { 0.49f, 2 },
        { 0.4999996f, 3 }, { 0.5f, 3 }, { 0.99f, 3 }, { 1.0f, 4 }, { 2.0f, 4 }, { inf, 4 },
    };

    for (const auto& [energy, majors] : cases)
    {
        SCOPED_TRACE (testing::Message() << "energy " << energy);
        MusicalVisualPlan plan;
        EXPECT_EQ (majorsAtEnergy (energy, &plan), majors);
        EXPECT_EQ (plan.energy, std::isnan (energy) ? 0.0f : std::clamp (energy, 0.0f, 1.0f));
    }
}

TEST (MusicalVisualPlanner, RestPosesFromEnergyPoint3)
{
    // 0 -> 3360: a gap of 3120 after the first onset's end (240), not the last onset. A NaN energy
    // counts as 0, infinities clamp.
    const auto arrangement = arrangementOf (2, { note (0, 240), note (3360, 240), note (4800, 240) });
    constexpr float inf = std::numeric_limits<float>::infinity();

    for (const auto& [energy, pose] : { std::pair { 0.29f, false }, { 0.3f, true }, { 1.0f, true }, { -inf, false }, { inf, true },
                                        { std::numeric_limits<float>::quiet_NaN(), false } })
    {
        SCOPED_TRACE (testing::Message() << "energy " << energy);
        const auto plan = planOf (arrangement, energy);
        EXPECT_EQ (leadActionAt (plan, 0) == VisualAction::restPose, pose);
        EXPECT_EQ (countAction (plan, VisualAction::restPose), pose ? 1 : 0);
    }

    const auto low = planOf (arrangement, 0.29f);
    const auto high = planOf (arrangement, 0.3f);

    // Both hold at the onset's end (gap of 1920 or more).
    EXPECT_TRUE (eventAt (low, 0, 0)->hold);
    EXPECT_TRUE (eventAt (high, 0, 0)->hold);
    EXPECT_EQ (low.holdPoints.front(), 0.25);

    // A gap of 2879 makes no rest pose.
    const auto short_ = planOf (arrangementOf (2, { note (0, 481), note (3360, 240), note (4800, 240) }), 1.0f);
    EXPECT_NE (leadActionAt (short_, 0), VisualAction::restPose);
}

TEST (MusicalVisualPlanner, JumpQuotaPerBarCount)
{
    // Flat onsets every 960 ticks: no majors of their own; the quota makes min(bars, 6) of them
    // jumps.
    for (const auto& [bars, quota] : { std::pair { 1, 1 }, { 3, 3 }, { 8, 6 }, { 12, 6 } })
    {
        SCOPED_TRACE (testing::Message() << bars << " bars");
        std::vector<generation::Note> lead;

        for (int32_t tick = 0; tick < bars * 3840; tick += 960)
            lead.push_back (note (tick, 240, 60, 80));

        const auto plan = planOf (arrangementOf (bars, lead), 0.5f);
        EXPECT_EQ (countAction (plan, VisualAction::jump), quota);
        EXPECT_EQ (plan.loopQuarters, bars * 4.0);
    }
}

TEST (MusicalVisualPlanner, PromotionTurnsCollectsFirstAndWithoutSpacingTest)
{
    // One bar (quota 1): the collect (a peak, class 0) turns into the jump; the clear flat onsets
    // (class 2) stay.
    const auto plan = planOf (arrangementOf (1, {
                                                    note (0, 240, 60, 99),      // flat, on the bar line
                                                    note (1200, 240, 62, 80),   // collect: rises 2, a peak
                                                    note (1500, 240, 60, 80),
                                                    note (2880, 240, 60, 80),
                                                }),
                              0.5f);
    EXPECT_EQ (leadActionAt (plan, 1200), VisualAction::jump);
    EXPECT_EQ (leadActionAt (plan, 0), VisualAction::none);
    EXPECT_EQ (leadActionAt (plan, 2880), VisualAction::none);

    // Of two collects the one of higher score turns first: the one on a quarter (1920) has 8 more.
    const auto two = planOf (arrangementOf (1, {
                                                   note (0, 240, 60, 80),
                                                   note (1200, 240, 62, 80), // collect
                                                   note (1500, 240, 60, 80),
                                                   note (1920, 240, 62, 80), // collect, on a quarter
                                                   note (2400, 240, 60, 80),
                                               }),
                             0.5f);
    EXPECT_EQ (leadActionAt (two, 1920), VisualAction::jump);
    EXPECT_EQ (leadActionAt (two, 1200), VisualAction::collect);
}

TEST (MusicalVisualPlanner, TheFirstStageAddsNoJumpToABarHoldingOne)
{
    // Two bars (quota 2). Bar 0 holds a jump (a rising leap at 960) and a clear flat onset of high
    // score at 2880; bar 1 a clear flat onset of lower score at 4400. Stage 1 skips bar 0.
    const auto plan = planOf (arrangementOf (2, {
                                                    note (0, 240, 60, 80),
                                                    note (960, 240, 67, 80),    // jump
                                                    note (1440, 240, 60, 80),
                                                    note (2880, 240, 60, 99),   // on a quarter
                                                    note (4400, 240, 60, 80),
                                                }),
                              0.5f);
    EXPECT_EQ (leadActionAt (plan, 960), VisualAction::jump);
    EXPECT_EQ (leadActionAt (plan, 2880), VisualAction::none);
    EXPECT_EQ (leadActionAt (plan, 4400), VisualAction::jump);
}

TEST (MusicalVisualPlanner, AttacksTurnIntoJumpsLastAndSoftestFirst)
{
    // One bar (quota 1), two long attacks and nothing else: the third stage has nothing to do and
    // the fourth turns the softer attack, wherever it stands.
    {
        const auto plan = planOf (arrangementOf (1, { note (0, 960, 60, 100), note (1920, 960, 60, 90) }), 0.0f);
        EXPECT_EQ (leadActionAt (plan, 0), VisualAction::attack);
        EXPECT_EQ (leadActionAt (plan, 1920), VisualAction::jump);
    }
    {
        const auto plan = planOf (arrangementOf (1, { note (0, 960, 60, 90), note (1920, 960, 60, 100) }), 0.0f);
        EXPECT_EQ (leadActionAt (plan, 0), VisualAction::jump);
        EXPECT_EQ (leadActionAt (plan, 1920), VisualAction::attack);
    }

    // With a clear flat onset in a bar that has room, that one jumps and the attack stays.
    {
        const auto plan = planOf (arrangementOf (2, { note (0, 960, 60, 100), note (3000, 240, 60, 80), note (4800, 240, 60, 80) }), 0.0f);
        EXPECT_EQ (leadActionAt (plan, 0), VisualAction::attack);
    }

    // A full bar (two attacks at energy 0): the third stage displaces the weaker attack for a
    // clear flat onset before any attack is converted.
    {
        const auto plan = planOf (arrangementOf (1, { note (0, 960, 60, 100), note (1920, 960, 60, 90), note (3000, 240, 60, 80) }), 0.0f);
        EXPECT_EQ (leadActionAt (plan, 0), VisualAction::attack);
        EXPECT_EQ (leadActionAt (plan, 1920), VisualAction::none);
        EXPECT_EQ (leadActionAt (plan, 3000), VisualAction::jump);
    }
}

TEST (MusicalVisualPlanner, BassAccentsKeep240TicksFromLeadActions)
{
    // The single lead onset at 960 becomes a jump (quota).
    for (const auto& [offset, accent] : { std::pair { 239, false }, { 240, true }, { -239, false }, { -240, true }, { 0, false } })
    {
        SCOPED_TRACE (testing::Message() << "bass " << offset << " ticks from the jump");
        const auto plan = planOf (arrangementOf (1, { note (960, 240, 60, 80) }, {}, { note (960 + offset, 120, 40, 90) }));
        ASSERT_EQ (leadActionAt (plan, 960), VisualAction::jump);
        const auto bass = laneEvents (plan, 2);
        ASSERT_EQ (bass.size(), 1u);
        EXPECT_EQ (bass[0].action, accent ? VisualAction::bassAccent : VisualAction::none);
        EXPECT_FALSE (bass[0].hold);
    }
}

TEST (MusicalVisualPlanner, WithoutALeadEveryBassOnsetIsAnAccent)
{
    const auto plan = planOf (arrangementOf (2, {}, { note (0, 1920, 60) }, { note (0, 480, 40), note (480, 480, 40), note (5000, 480, 40) },
                                             { note (0, 60, 36) }));
    EXPECT_TRUE (plan.holdPoints.empty());
    EXPECT_EQ (plan.density, 0.0f);

    for (const auto& event : laneEvents (plan, 2))
        EXPECT_EQ (event.action, VisualAction::bassAccent);

    for (uint8_t lane : { 1, 3 })
        for (const auto& event : laneEvents (plan, lane))
        {
            EXPECT_EQ (event.action, VisualAction::none);
            EXPECT_FALSE (event.hold);
        }
}

TEST (MusicalVisualPlanner, EqualStartsComeInLaneOrder)
{
    const auto plan = planOf (arrangementOf (1, { note (960, 240, 50) }, { note (960, 240, 70) }, { note (960, 240, 40) },
                                             { note (960, 240, 36) }));
    ASSERT_EQ (plan.events.size(), 4u);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (plan.events[static_cast<size_t> (i)].lane, i);
        EXPECT_EQ (plan.events[static_cast<size_t> (i)].index, i);
    }
}

TEST (MusicalVisualPlanner, DensityOfTwelveActionsInEightBars)
{
    // Six bars with two rising leaps (jumps) each: 12 / (32 x 0.5) = 0.75.
    std::vector<generation::Note> lead;

    for (int bar = 0; bar < 6; ++bar)
        for (int i = 0; i < 4; ++i)
            lead.push_back (note (bar * 3840 + i * 960, 240, i % 2 == 0 ? 60 : 67, 80));

    const auto plan = planOf (arrangementOf (8, lead), 0.0f);
    EXPECT_EQ (countAction (plan, VisualAction::jump), 12);
    EXPECT_EQ (plan.density, 0.75f);
}

TEST (MusicalVisualPlanner, BarLineHoldsAndTheLastHold)
{
    // A lead that ends within 30 ticks past the bar line holds at the line; the last onset holds at
    // the loop end when no gap made it hold.
    const auto plan = planOf (arrangementOf (2, {
                                                    note (0, 960, 60), note (960, 960, 62), note (1920, 960, 64),
                                                    note (2880, 990, 65),     // ends 30 past the bar line
                                                    note (3870, 960, 60), note (4830, 960, 62), note (5790, 960, 64),
                                                    note (6750, 930, 65),     // ends at the loop end
                                                }),
                              0.5f);
    EXPECT_EQ (plan.holdPoints, (std::vector<double> { 4.0, 8.0 }));
    EXPECT_TRUE (eventAt (plan, 0, 2880)->hold);
    EXPECT_TRUE (eventAt (plan, 0, 6750)->hold);

    // 31 ticks past the line: no hold there.
    const auto late = planOf (arrangementOf (2, { note (0, 960), note (960, 960), note (1920, 960), note (2880, 991), note (3871, 960),
                                                  note (4831, 960), note (5791, 960), note (6751, 929) }),
                              0.5f);
    EXPECT_EQ (late.holdPoints, std::vector<double> { 8.0 });
}

TEST (MusicalVisualPlanner, FaultHugeBarCounts)
{
    // Loop ticks = bars x 3840 overflows int32 above 559,240 bars, and the beats would fill
    // millions of entries, for a plan the driver refuses (more than 4096 quarters): bars above
    // 1024 give the plan of bars 0 or less, with the bars as given.
    for (const int32_t bars : { 1025, 559240, 559241, 1 << 30, std::numeric_limits<int32_t>::max() })
    {
        SCOPED_TRACE (testing::Message() << bars << " bars");
        const auto plan = planOf (arrangementOf (bars, { note (0, 240), note (960, 240, 67) }, {}, { note (0, 480, 40) }), 2.0f);
        EXPECT_EQ (plan.loopQuarters, 0.0);
        EXPECT_EQ (plan.bars, bars);
        EXPECT_EQ (plan.energy, 1.0f);
        EXPECT_EQ (plan.tempo, 120.0);
        EXPECT_EQ (plan.density, 0.0f);
        EXPECT_TRUE (plan.events.empty());
        EXPECT_TRUE (plan.beats.empty());
        EXPECT_TRUE (plan.holdPoints.empty());
    }

    // 1024 bars (4096 quarters) is the longest plan.
    const auto longest = planOf (arrangementOf (1024, { note (0, 240), note (960, 240, 67), note (1023 * 3840, 240, 60) }), 0.5f);
    EXPECT_EQ (longest.loopQuarters, 4096.0);
    EXPECT_EQ (longest.beats.size(), 4096u);
    EXPECT_EQ (longest.beats.back(), 4095.0);
    EXPECT_EQ (longest.events.size(), 3u);
}

TEST (MusicalVisualPlanner, FaultNoteEndsPastInt32)
{
    // start + length overflows int32; the end is formed in 64 bits, then clipped to the loop end.
    const int32_t huge = std::numeric_limits<int32_t>::max();

    for (uint8_t lane = 0; lane < 4; ++lane)
    {
        SCOPED_TRACE (testing::Message() << "lane " << int (lane));
        ChipArrangement arrangement;
        arrangement.bars = 2;
        arrangement.lanes[lane] = { note (100, huge, 60, 80), note (3840, huge - 3000, 62, 80) };
        const auto plan = planOf (arrangement);
        const auto events = laneEvents (plan, lane);
        ASSERT_EQ (events.size(), 2u);
        EXPECT_EQ (events[0].length, (7680 - 100) / 960.0);
        EXPECT_EQ (events[1].length, 4.0);
    }

    // A merged onset takes the latest of its clipped ends.
    const auto merged = planOf (arrangementOf (1, {}, { note (0, 240), note (10, huge) }));
    EXPECT_EQ (laneEvents (merged, 1)[0].length, 4.0);
}
