/*
 * Runs SceneEvaluator::evaluate on a small hand-built course and checks the SceneState it gives
 * for each beat. The checks cover the wrapped playhead, Chip's position, ground and camera, the
 * pose chosen while playing or stopped, collectibles, the effects raised by notes, cues, landings,
 * coins and lights, the shake, and that evaluating a warm state allocates nothing. Course builds a
 * 16-quarter world and a ten-animation kit; tests edit its members and then call at(), which
 * evaluates into a fresh SceneState. Effects are looked up by kind with countOf and findEffect.
 * Most expected numbers follow from the course's 32 pixels a quarter. The last test repeats the
 * range and allocation checks on a world composed from a seeded arrangement and a synthetic kit.
 */
#include "world/scene/SceneEvaluator.h"

#include "support/AttemptComposition.h"
#include "support/RealtimeCheck.h"
#include "support/TestArrangements.h"
#include "world/kit/WorldCatalog.h"
#include "world/level/plan/MusicalVisualPlanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// Kit animation indices of the course below.
enum Anim
{
    // The values equal the positions pushed in Course(), so the same names serve as kit animation
    // indices, chip slots and expected results.
    idle, run, jumpPrep, jumpRise, jumpApex, jumpFall, land, attack, skid, rest
};

// A 16-quarter course of 512 pixels at 32 pixels a quarter: run, a level jump, run, an attack whose
// cue hits at 8.5, run, a jump down 16 pixels, run.
struct Course
{
    PreparedWorld world;
    WorldKit kit;

    // Frame counts and rates line up with Anim: idle has 4 frames at 8 fps, run 8 frames, attack 6
    // frames with its contact at 3, and rest 2 frames at 2 fps. Only frame 1 has a size, and
    // addLight uses it. Step x is the beat × 32, so Chip is at 64 at beat 2. The jump down ends at
    // 416, over the second surface, which runs from 400 to 512 at y 200.
    Course()
    {
        kit.chipHeight = 28;
        kit.frames.resize (3);
        kit.frames[1].w = 8, kit.frames[1].h = 16, kit.frames[1].px = 4, kit.frames[1].py = 16;
        const int counts[] = { 4, 8, 2, 2, 2, 2, 3, 6, 2, 2 };
        const float rates[] = { 8, 10, 10, 10, 10, 10, 10, 12, 10, 2 };

        for (int a = 0; a < 10; ++a)
        {
            KitAnimation animation;
            animation.frames.assign (static_cast<size_t> (counts[a]), 0);
            animation.fps = rates[a];
            kit.animations.push_back (animation);
        }

        kit.animations[attack].contacts.push_back ({ 3, "contact" });
        auto& slots = kit.chipAnimations;
        slots.idle = idle, slots.run = run, slots.jumpPrep = jumpPrep, slots.jumpRise = jumpRise;
        slots.jumpApex = jumpApex, slots.jumpFall = jumpFall, slots.land = land, slots.attack = attack;
        slots.skid = skid, slots.rest = rest;

        world.routeLength = 512.0f;
        world.baseLine = 184.0f;
        world.plan.loopQuarters = 16.0;
        world.plan.tempo = 120.0;
        addStep (TraversalKind::run, 0, 4, 184, 184);
        addStep (TraversalKind::jump, 4, 5, 184, 184).jumpHeight = 32.0f;
        addStep (TraversalKind::run, 5, 8, 184, 184);
        addStep (TraversalKind::attack, 8, 9, 184, 184).cueId = 1;
        addStep (TraversalKind::run, 9, 12, 184, 184);
        addStep (TraversalKind::jump, 12, 13, 184, 200).jumpHeight = 20.0f;
        addStep (TraversalKind::run, 13, 16, 200, 200);
        world.surfaces = { { 0.0f, 400.0f, 184.0f, 0 }, { 400.0f, 512.0f, 200.0f, 1 } };
        // Id 1 is also what addCue would assign here, and the effect ids below are built from it
        // as 1 × 8 + k.
        addCue (VisualAction::attack, 7.75, 8.5, 9.0).id = 1;
    }

    // The returned reference points into world.steps and holds only until the next emplace_back,
    // so callers set a field on it straight away, as the jump steps do.
    TraversalStep& addStep (TraversalKind kind, double t0, double t1, float y0, float y1)
    {
        TraversalStep step;
        step.kind = kind, step.t0 = t0, step.t1 = t1;
        step.x0 = static_cast<float> (t0 * 32.0), step.x1 = static_cast<float> (t1 * 32.0);
        step.y0 = y0, step.y1 = y1;
        return world.steps.emplace_back (step);
    }

    ActionCue& addCue (VisualAction kind, double start, double time, double end)
    {
        ActionCue cue;
        // Cue ids count up from 1 in the order cues are added.
        cue.id = static_cast<int32_t> (world.cues.size()) + 1;
        cue.kind = kind, cue.start = start, cue.time = time, cue.end = end, cue.intensity = 1.0f;
        return world.cues.emplace_back (cue);
    }

    MusicalEvent& addEvent (uint8_t lane, double start, uint8_t pitch = 72, uint8_t velocity = 100)
    {
        MusicalEvent e;
        // index starts as the event's position, and some tests overwrite it to show which field an
        // effect id comes from.
        e.index = static_cast<int32_t> (world.plan.events.size());
        e.lane = lane, e.start = start, e.pitch = pitch, e.velocity = velocity;
        return world.plan.events.emplace_back (e);
    }

    Collectible& addCoin (float x, double time)
    {
        Collectible coin;
        // Coin ids count up from 1 in order, and every coin floats at y 160.
        coin.id = static_cast<int32_t> (world.collectibles.size()) + 1;
        coin.x = x, coin.y = 160.0f, coin.time = time;
        return world.collectibles.emplace_back (coin);
    }

    // A ground prop whose kit entry has this role and frame 1 (8 x 16, pivot at the bottom middle).
    PropInstance& addLight (const juce::String& role, float x, uint32_t origin)
    {
        // Each call appends its own KitProp, so each light refers to a separate kit entry by
        // index. origin is what the glow's id is built from in HarmonyPulseAndLampGlow.
        KitProp kitProp;
        kitProp.frame = 1, kitProp.role = role;
        kit.props.push_back (kitProp);
        PropInstance prop;
        prop.kitProp = static_cast<int32_t> (kit.props.size()) - 1;
        prop.x = x, prop.y = 184.0f, prop.origin = origin;
        return world.props.emplace_back (prop);
    }

    // The default wall clock is 1 second, well before the 20-second switch to resting, and each
    // call returns a freshly filled state.
    SceneState at (double beat, bool playing = true, double wallSeconds = 1.0) const
    {
        SceneState state;
        SceneEvaluator::evaluate (world, kit, beat, playing, wallSeconds, state);
        return state;
    }
};

int countOf (const SceneState& state, EffectKind kind)
{
    int n = 0;

    for (const auto& e : state.effects)
        n += e.kind == kind ? 1 : 0;

    return n;
}

// Returns the first effect of that kind, or nullptr. The pointer is only valid while that state is
// alive.
const EffectInstance* findEffect (const SceneState& state, EffectKind kind)
{
    for (const auto& e : state.effects)
        if (e.kind == kind)
            return &e;

    return nullptr;
}

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

// Beats wrap into 0..16, so 35 becomes 3 and -0.25 becomes 15.75. A beat or wall clock that is not
// finite counts as 0. heroX is checked against a run at the wrapped beat, with a non-finite clock
// replaced by 0, and the hero and shake values must stay finite.
TEST (SceneEvaluator, PlayheadIsWrappedAndNonFiniteInputCountsAsZero)
{
    const Course course;
    const struct { double beat; double wall; double expected; } cases[] = {
        { 16.0, 1.0, 0.0 }, { -0.25, 1.0, 15.75 }, { 35.0, 1.0, 3.0 },
        { notANumber, 1.0, 0.0 }, { infinity, 1.0, 0.0 }, { -infinity, notANumber, 0.0 }, { 8.5, infinity, 8.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "beat " << c.beat << " wall " << c.wall);
        const SceneState state = course.at (c.beat, true, c.wall);
        EXPECT_DOUBLE_EQ (state.beat, c.expected);
        EXPECT_TRUE (std::isfinite (state.heroX) && std::isfinite (state.shakeX) && std::isfinite (state.shakeY));
        EXPECT_EQ (state.heroX, course.at (c.expected, true, std::isfinite (c.wall) ? c.wall : 0.0).heroX);
    }

    // A clock that is not finite poses like a clock at 0.
    const SceneState stopped = course.at (3.0, false, notANumber);
    EXPECT_EQ (stopped.animation, idle);
    EXPECT_EQ (stopped.frame, 0);
}

// While playing, x is beat × 32, and a jump arcs up to jumpHeight at its midpoint: beat 4.5 gives
// x 144 and y 184 - 32 = 152. Stopped, Chip is never shown in the air. Before a jump's midpoint he
// stands at the step's start, and from the midpoint on at its end, on that end's ground. The
// camera trails him by 154 pixels.
TEST (SceneEvaluator, ChipOnTheSteps)
{
    const Course course;
    const struct { double beat; bool playing; float x, y, groundY; } cases[] = {
        { 2.0, true, 64, 184, 184 },
        { 4.5, true, 144, 152, 184 },    // the middle of the level jump: the arc's top
        { 4.4, false, 128, 184, 184 },   // stopped in the first half of a jump: at its start
        { 4.5, false, 160, 184, 184 },   // and from its middle on at its end
        { 12.49, false, 384, 184, 184 },
        { 12.5, false, 416, 200, 200 },  // the jump down ends on the lower surface
        { 15.9, true, 508.8f, 200, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "beat " << c.beat << (c.playing ? " playing" : " stopped"));
        const SceneState state = course.at (c.beat, c.playing);
        EXPECT_NEAR (state.heroX, c.x, 1e-3);
        EXPECT_NEAR (state.heroY, c.y, 1e-3);
        EXPECT_EQ (state.groundY, c.groundY);
        EXPECT_NEAR (state.airHeight, c.groundY - c.y, 1e-3);
        EXPECT_FLOAT_EQ (state.cameraX, state.heroX - 154.0f);
        EXPECT_TRUE (state.facingRight);
    }
}

TEST (SceneEvaluator, EquallyNearSurfacesGiveTheLowerOne)
{
    Course course;
    course.world.surfaces = { { 0.0f, 44.0f, 170.0f, 0 }, { 84.0f, 512.0f, 190.0f, 1 } };
    // When two surfaces are equally near, the one with the larger y wins.
    EXPECT_EQ (course.at (2.0).groundY, 190.0f); // Chip at 64, 20 pixels from each

    course.world.surfaces.clear();
    EXPECT_EQ (course.at (2.0).groundY, 184.0f); // no surfaces: the base line
}

// Stopped at 8.5, the wall clock chooses the pose: idle at 8 fps before 20 seconds, and rest at 2
// fps from 20 seconds on. A negative clock gives idle frame 0.
TEST (SceneEvaluator, PosesWhileStopped)
{
    Course course;
    const struct { double wall; int animation; int frame; } withRest[] = {
        { 19.9, idle, 3 },                // floor (19.9 x 8) mod 4
        { 20.0, rest, 0 },
        { 20.6, rest, 1 },
        { -5.0, idle, 0 },
        { 3.0e9 + 0.25, rest, 0 },        // a clock of decades still counts frames in 64 bits
    };

    for (const auto& c : withRest)
    {
        SCOPED_TRACE (testing::Message() << "wall " << c.wall);
        const SceneState state = course.at (8.5, false, c.wall);
        EXPECT_EQ (state.animation, c.animation);
        EXPECT_EQ (state.frame, c.frame);
    }

    // Rest at 8 fps and then a missing rest slot show that frames are still counted correctly on a
    // huge clock. Without a rest slot, Chip idles even after 20 seconds.
    course.kit.animations[rest].fps = 8.0f;
    EXPECT_EQ (course.at (8.5, false, 3.0e9 + 0.25).frame, 0); // (2.4e10 + 2) mod 2
    course.kit.animations[idle].fps = 8.0f;
    course.kit.chipAnimations.rest = -1;
    EXPECT_EQ (course.at (8.5, false, 3.0e9 + 0.25).frame, 2); // idle: (2.4e10 + 2) mod 4
    EXPECT_EQ (course.at (8.5, false, 25.0).animation, idle);
}

// Running frames follow distance, not time: 8 frames every 48 pixels, 6 pixels each, so x 24 is
// frame 4 and x 47.9 is frame 7. In the last 0.1 beat before a jump, Chip already shows jumpPrep.
// The attack climbs from frame 0 at the step's start to contact frame 3 on the cue's hit at 8.5,
// then goes on to frame 5 by the cue's end. 8.25 is half way to the hit, which gives frame 1.
TEST (SceneEvaluator, PosesWhilePlaying)
{
    const Course course;
    const struct { const char* what; double beat; int animation; int frame; } cases[] = {
        { "run at 0", 0.0, run, 0 },
        { "run at 24", 0.75, run, 4 },
        { "run at 47.9, the last frame", 47.9 / 32.0, run, 7 },
        { "run at 48, the cycle starts again", 1.5, run, 0 },
        { "run just before a jump", 3.9, jumpPrep, 0 },
        { "jump prep", 4.05, jumpPrep, 0 },
        { "jump rise", 4.3, jumpRise, 1 },
        { "jump apex", 4.5, jumpApex, 1 },
        { "jump fall", 4.7, jumpFall, 1 },
        { "jump landing", 4.95, land, 2 },
        { "attack swing starts", 8.0, attack, 0 },
        { "attack halfway to the hit", 8.25, attack, 1 },
        { "attack on the hit", 8.5, attack, 3 },
        { "attack follow-through", 8.99, attack, 5 },
        { "skid after the jump down", 13.1, skid, 0 },
        { "run after the skid", 13.25, run, 6 },   // at 424: 40 pixels into the cycle
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const SceneState state = course.at (c.beat);
        EXPECT_EQ (state.animation, c.animation);
        EXPECT_EQ (state.frame, c.frame);
    }
}

// With the hit at the step's start there is no wind-up. 8.5 is half way from the hit to the cue's
// end at 9.0, and gives frame 4.
TEST (SceneEvaluator, AttackCueOnTheStepStartShowsTheContactFrameAtOnce)
{
    Course course;
    course.world.cues[0].time = 8.0;
    EXPECT_EQ (course.at (8.0).frame, 3);
    EXPECT_EQ (course.at (8.5).frame, 4);
}

// An animation with no frames falls back to idle. With no animations at all, the idle slot is
// still reported, with frame 0. With no steps, Chip sits at x 0 on the base line, and no
// collectibles or effects come out even though a coin exists.
TEST (SceneEvaluator, MissingAnimationsFallBackToIdle)
{
    Course course;
    course.kit.animations[run].frames.clear();
    EXPECT_EQ (course.at (1.0).animation, idle);
    EXPECT_EQ (course.at (1.0).frame, 0);

    course.kit.animations.clear();
    const SceneState state = course.at (1.0);
    EXPECT_EQ (state.animation, idle); // the slot, even though the kit has no such animation
    EXPECT_EQ (state.frame, 0);

    course.world.steps.clear();
    course.addCoin (10.0f, 1.0);
    const SceneState empty = course.at (1.0);
    EXPECT_EQ (empty.heroX, 0.0f);
    EXPECT_EQ (empty.cameraX, -154.0f);
    EXPECT_EQ (empty.heroY, 184.0f);
    EXPECT_TRUE (empty.collectibles.empty());
    EXPECT_TRUE (empty.effects.empty());
}

// The first contact named "contact" gives the frame, and contacts with other names are ignored. If
// that contact lies past the last frame, or there is none, the result is the middle frame, frame
// count / 2, so 4 frames give 2 and 3 give 1. An index out of range, or an animation with no
// frames, gives 0.
TEST (SceneEvaluator, ContactFrame)
{
    Course course;
    course.kit.animations[skid].frames.clear();
    course.kit.animations[land].contacts = { { 5, "contact" }, { 1, "step" } };
    course.kit.animations[run].contacts = { { 1, "step" }, { 6, "contact" }, { 2, "contact" } };
    const struct { int animation; int expected; } cases[] = {
        { -1, 0 }, { 10, 0 }, { skid, 0 }, // unknown or empty
        { attack, 3 },
        { land, 1 },  // its only contact lies beyond its three frames
        { run, 6 },   // the first contact
        { idle, 2 },  // none: the middle
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "animation " << c.animation);
        EXPECT_EQ (SceneEvaluator::contactFrame (course.kit, c.animation), c.expected);
    }
}

TEST (SceneEvaluator, LightTierOfRole)
{
    // Matching is case-sensitive, and "campfire" stays at 0 although "fire" alone gives 2.
    const struct { const char* role; int tier; } cases[] = {
        { "", 0 }, { "lamp", 2 }, { "Lamp", 0 }, { "fire", 2 }, { "Fire", 0 }, { "campfire", 0 },
        { "lighthouse", 2 }, { "streetlight", 2 }, { "neon sign", 2 }, { "watchtower", 1 },
        { "search", 1 }, { "tree", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.role);
        EXPECT_EQ (lightTierOfRole (c.role), c.tier);
    }
}

// A lane-0 note at 2.0 makes Chip flash the attack's contact frame 3 at 2.05. It does not when a
// cue covers the note, when a cue ended 0.1 beats before it, or when another lane-0 note struck
// 0.2 beats before it. A note 0.5 beats earlier does not stop the strike. Without a strike Chip is
// running, at frame 2 for x 65.6.
TEST (SceneEvaluator, StrikeRule)
{
    const struct { const char* what; double cueStart, cueEnd; double second; bool strikes; } cases[] = {
        { "a lone lead note", 0, 0, -1, true },
        { "a note inside a cue", 1.9, 2.1, -1, false },
        { "a note just after a cue", 1.5, 1.9, -1, false },
        { "a note just after a strike", 0, 0, 1.8, false },
        { "a note well after a strike", 0, 0, 1.5, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Course course;

        // cueEnd > 0 marks the cases that have a cue, whose hit sits at its start. second >= 0
        // marks the cases with an earlier note.
        if (c.cueEnd > 0)
            course.addCue (VisualAction::jump, c.cueStart, c.cueStart, c.cueEnd);

        if (c.second >= 0)
            course.addEvent (0, c.second);

        course.addEvent (0, 2.0);
        course.addEvent (1, 2.02); // other lanes never strike
        const SceneState state = course.at (2.05);
        EXPECT_EQ (state.animation, c.strikes ? attack : run);
        EXPECT_EQ (state.frame, c.strikes ? 3 : 2);
        EXPECT_EQ (course.at (2.3).animation, run); // the flash is over
    }
}

// While a coin is within reach, beatsSince is the beat minus the coin's time. Coin 2 is 11 beats
// behind at beat 12, so it counts toward its next pass, 12 - 1 - 16 = -5, and is not collected,
// while coin 3, 2 beats behind, still is. Stopped, nothing is collected, and the coin at beat 10
// already counts as the next pass's coin: 10.2 - 10 - 16 = -15.8.
TEST (SceneEvaluator, Collectibles)
{
    Course course;
    course.addCoin (300.0f, 10.0);
    course.addCoin (20.0f, 1.0);
    course.addCoin (330.0f, 10.0);
    const struct { const char* what; double beat; bool playing; size_t coin; bool collected; float since; } cases[] = {
        { "0.3 beats ahead", 9.7, true, 0, false, -0.3f },
        { "0.2 beats after", 10.2, true, 0, true, 0.2f },
        { "stopped", 10.2, false, 0, false, -15.8f },
        { "half a beat before it comes round", 9.6, true, 0, false, -0.4f },
        { "left far behind", 12.0, true, 1, false, -5.0f },
        { "behind but within reach", 12.0, true, 2, true, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const SceneState state = course.at (c.beat, c.playing, 0.5);
        ASSERT_EQ (state.collectibles.size(), 3u);
        const CollectibleState& coin = state.collectibles[c.coin];
        EXPECT_EQ (coin.id, c.coin + 1);
        EXPECT_EQ (coin.collected, c.collected);
        EXPECT_NEAR (coin.beatsSince, c.since, 1e-5);
        EXPECT_FLOAT_EQ (coin.bob, 2.0f * std::sin (0.7f * static_cast<float> (coin.id) + 2.0f));
    }

    // The burst's id is coin id × 8 + 1. It sits at the coin's x and rises (dirY -1), and 0.2
    // beats after the coin gives progress 0.4.
    const SceneState taken = course.at (10.2);
    const EffectInstance* burst = findEffect (taken, EffectKind::coinBurst);
    ASSERT_NE (burst, nullptr);
    EXPECT_EQ (burst->id, 1u * 8 + 1);
    EXPECT_NEAR (burst->progress, 0.4f, 1e-5);
    EXPECT_EQ (burst->x, 300.0f);
    EXPECT_EQ (burst->dirY, -1.0f);
}

// Note effect ids are 300000, 310000 and 320000 plus the event's index. Setting index to 5 shows
// the id comes from that field, not from the event's position. Over the 0.5 beats before the note,
// the incoming note flies from 180 pixels ahead of Chip to 14 ahead. On the note, a ring and a
// burst are left at Chip's position plus 14, and the ring lasts 0.35 beats.
TEST (SceneEvaluator, NoteEffectsKeepTheirIdsAndFlyIn)
{
    Course course;
    course.addEvent (2, 1.0);
    course.addEvent (0, 2.0, 72, 127).index = 5;

    for (double beat : { 1.8, 1.9 })
    {
        SCOPED_TRACE (beat);
        const SceneState state = course.at (beat);
        const EffectInstance* note = findEffect (state, EffectKind::incomingNote);
        ASSERT_NE (note, nullptr);
        EXPECT_EQ (note->id, 300005u);
        EXPECT_NEAR (note->progress, 1.0 - (2.0 - beat) / 0.5, 1e-5);
        EXPECT_FLOAT_EQ (note->x, state.heroX + 180.0f + (14.0f - 180.0f) * note->progress);
        EXPECT_EQ (note->dirX, -1.0f);
        EXPECT_NEAR (note->size, (0.6f + 0.4f) * (4.0f + 7.0f * 0.25f), 1e-5);
    }

    for (double beat : { 2.0, 2.2 })
    {
        SCOPED_TRACE (beat);
        const SceneState state = course.at (beat);
        ASSERT_EQ (countOf (state, EffectKind::noteRing), 1);
        const EffectInstance& ring = *findEffect (state, EffectKind::noteRing);
        const EffectInstance& burst = *findEffect (state, EffectKind::noteBurst);
        EXPECT_EQ (ring.id, 310005u);
        EXPECT_EQ (burst.id, 320005u);
        EXPECT_FLOAT_EQ (ring.x, 64.0f + 14.0f);                   // where Chip was at the note
        EXPECT_FLOAT_EQ (ring.y, 184.0f - 0.55f * 28.0f - 4.2f); // pitch 72 sits 4.2 higher
        EXPECT_NEAR (ring.progress, (beat - 2.0) / 0.35, 1e-5);
    }

    EXPECT_EQ (countOf (course.at (2.4), EffectKind::noteRing), 0);
}

TEST (SceneEvaluator, AnIncomingNoteWaitsForHalfTheGapBeforeIt)
{
    Course course;
    course.addEvent (0, 2.0);
    course.addEvent (0, 2.5);
    // Returns -1 when no incoming note with that id is present at the beat.
    const auto incoming = [&] (double beat, uint32_t id)
    {
        const SceneState state = course.at (beat);

        for (const auto& e : state.effects)
            if (e.kind == EffectKind::incomingNote && e.id == id)
                return e.progress;

        return -1.0f;
    };

    EXPECT_EQ (incoming (2.2, 300001u), -1.0f);        // 0.3 beats ahead, beyond its window of 0.25
    EXPECT_NEAR (incoming (2.3, 300001u), 0.2f, 1e-5); // 1 - 0.2 / 0.25
    EXPECT_NEAR (incoming (1.75, 300000u), 0.5f, 1e-5); // the first note counts from a loop earlier: half a beat
}

// A swept weapon leaves a slash, id cue × 8 + 2, only at the hit, placed 0.6 × 14 ahead of Chip
// and 14 above him. With a yoyo, the weapon, id cue × 8 + 3, is out from the cue's start to its
// end. Its progress is u = (beat - 7.75) / 1.25, so 0.4 at 8.25 and 0.6 at 8.5. Its x follows
// sin(π u) × 28, and dirX turns from +1 to -1 once past the middle.
TEST (SceneEvaluator, AttackCueEffects)
{
    Course course;
    const SceneState swept = course.at (8.5);
    const EffectInstance* slash = findEffect (swept, EffectKind::slash);
    ASSERT_NE (slash, nullptr);
    EXPECT_EQ (slash->id, 1u * 8 + 2);
    EXPECT_FLOAT_EQ (slash->x, swept.heroX + 0.6f * 14.0f);
    EXPECT_FLOAT_EQ (slash->y, swept.heroY - 14.0f);
    EXPECT_EQ (slash->progress, 0.0f);
    EXPECT_EQ (findEffect (swept, EffectKind::weapon), nullptr); // a swept weapon is not thrown
    EXPECT_EQ (findEffect (course.at (8.75), EffectKind::slash), nullptr);

    course.kit.weaponStyle = WeaponStyle::yoyo;
    const struct { double beat; float u; float dirX; } cases[] = { { 8.25, 0.4f, 1.0f }, { 8.5, 0.6f, -1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beat);
        const SceneState state = course.at (c.beat);
        const EffectInstance* weapon = findEffect (state, EffectKind::weapon);
        ASSERT_NE (weapon, nullptr);
        EXPECT_EQ (weapon->id, 1u * 8 + 3);
        EXPECT_NEAR (weapon->progress, c.u, 1e-6);
        EXPECT_NEAR (weapon->x, state.heroX + std::sin (3.14159265f * c.u) * 28.0f, 1e-4);
        EXPECT_EQ (weapon->dirX, c.dirX);
    }

    EXPECT_EQ (findEffect (course.at (9.5), EffectKind::weapon), nullptr);
}

// 30 equal cues give 30 slashes, and 30 coins collected at 2.0 give 30 bursts. The slashes come
// first in the list, so the cap of 48 keeps every slash and only the first 18 coin bursts.
TEST (SceneEvaluator, OnlyTheFirst48EffectsAppear)
{
    Course course;
    course.world.cues.clear();

    for (int k = 0; k < 30; ++k)
        course.addCue (VisualAction::attack, 1.9, 2.0, 2.1);

    for (int k = 0; k < 30; ++k)
        course.addCoin (70.0f, 2.0);

    const SceneState state = course.at (2.1);
    ASSERT_EQ (state.effects.size(), 48u);
    EXPECT_EQ (countOf (state, EffectKind::slash), 30);
    EXPECT_EQ (state.effects[29].id, 30u * 8 + 2);
    EXPECT_EQ (state.effects[47].kind, EffectKind::coinBurst);
    EXPECT_EQ (state.effects[47].id, 18u * 8 + 1);
}

// The landing puff at 13.1 belongs to the jump down, read as id 100004 + 4 × step 5. It sits at
// that step's end, x 416, at full strength. Step 4 made into a land step raises dust with id
// 100004 + 4 × 4 + 1, half way through by 9.15.
TEST (SceneEvaluator, LandingEffectsAndRunningDust)
{
    Course course;
    course.world.steps[4].kind = TraversalKind::land;
    course.addEvent (3, 13.0, 36);
    const SceneState puff = course.at (13.1);
    const EffectInstance* landing = findEffect (puff, EffectKind::landingPuff);
    ASSERT_NE (landing, nullptr);
    EXPECT_EQ (landing->id, 100004u + 4 * 5);
    EXPECT_EQ (landing->strength, 1.0f); // landed lower than it took off
    EXPECT_EQ (landing->x, 416.0f);

    const EffectInstance* running = findEffect (puff, EffectKind::dust);
    ASSERT_NE (running, nullptr);
    EXPECT_EQ (running->id, 200006u);
    EXPECT_FLOAT_EQ (running->x, 408.0f); // the 24-pixel grid line behind Chip at 419.2
    EXPECT_NEAR (running->strength, 0.8f, 1e-5);

    const SceneState landed = course.at (9.15);
    const EffectInstance* dust = findEffect (landed, EffectKind::dust);
    ASSERT_NE (dust, nullptr);
    EXPECT_EQ (dust->id, 100004u + 4 * 4 + 1);
    EXPECT_NEAR (dust->progress, 0.5f, 1e-5);
}

// A lane-1 note at 2.0 pulses the harmony from 1 down to 0 over half a beat, 0.5 at 2.25, and
// gives nothing before it. The glow goes to one light, with id 300000 + its origin. It sits at the
// prop's x - 0.5, 0.22 of the frame's height below the frame's top, and its strength equals the
// pulse.
TEST (SceneEvaluator, HarmonyPulseAndLampGlow)
{
    Course course;
    course.addEvent (1, 2.0);
    course.addLight ("tower", 130.0f, 7);
    course.addLight ("lamp", 200.0f, 8);
    course.addLight ("lantern", 80.0f, 9); // where Chip was at the onset

    const struct { double beat; float pulse; bool glow; } cases[] = {
        { 2.0, 1.0f, true }, { 2.25, 0.5f, true }, { 2.5, 0.0f, false }, { 1.9, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beat);
        const SceneState state = course.at (c.beat);
        EXPECT_NEAR (state.harmonyPulse, c.pulse, 1e-5);
        const EffectInstance* glow = findEffect (state, EffectKind::lampGlow);
        ASSERT_EQ (glow != nullptr, c.glow);

        if (glow != nullptr)
        {
            EXPECT_EQ (glow->id, 300008u); // the lamp outranks the nearer tower
            EXPECT_FLOAT_EQ (glow->x, 199.5f);
            EXPECT_FLOAT_EQ (glow->y, 184.0f - 16.0f + 0.22f * 16.0f);
            EXPECT_NEAR (glow->strength, c.pulse, 1e-5);
        }
    }

    // The drum pulse follows the last drum onset of the previous pass.
    course.addEvent (3, 15.9, 36);
    EXPECT_NEAR (course.at (0.1).drumPulse, 0.6f, 1e-5);

}

TEST (SceneEvaluator, NoGlowOnALampChipStandsInFrontOf)
{
    Course course;
    // With the dash, Chip is at 225 at beat 2.25 and at 245 at 2.45. The glow is still shown at
    // the first of these and gone at the second, although the pulse would still be 0.1.
    course.world.steps[0].x1 = 400.0f; // a dash of 100 pixels a beat
    course.addEvent (1, 2.0);
    course.addLight ("lamp", 260.0f, 8); // 60 pixels ahead at the onset

    EXPECT_NE (findEffect (course.at (2.25), EffectKind::lampGlow), nullptr);
    EXPECT_EQ (findEffect (course.at (2.45), EffectKind::lampGlow), nullptr);
}

TEST (SceneEvaluator, NothingSpawnedOrShakenWhileStopped)
{
    Course course;
    course.addEvent (0, 8.5).action = VisualAction::attack;
    course.addEvent (1, 8.4);
    course.addEvent (3, 8.45, 36);
    course.addCoin (270.0f, 8.4);
    course.addLight ("lamp", 400.0f, 1);

    // The same beat and clock while playing gives effects and shake, so the stopped state below is
    // empty because it is stopped.
    const SceneState playing = course.at (8.5, true, 0.3);
    EXPECT_FALSE (playing.effects.empty());
    EXPECT_NE (playing.shakeY, 0.0f);

    const SceneState stopped = course.at (8.5, false, 0.3);
    EXPECT_TRUE (stopped.effects.empty());
    EXPECT_EQ (stopped.shakeX, 0.0f);
    EXPECT_EQ (stopped.shakeY, 0.0f);
    EXPECT_EQ (stopped.harmonyPulse, 0.0f);
    EXPECT_EQ (stopped.drumPulse, 0.0f);
}

// Eight lead notes and eight drum hits at 8.5 are stacked. Over ten seconds of 60 fps clocks, the
// shake must stay within ±1 across and ±4 up and down, and must come close to both limits.
TEST (SceneEvaluator, ShakeStaysWithinItsBounds)
{
    Course course;

    for (int k = 0; k < 8; ++k)
        course.addEvent (0, 8.5, 60, 90), course.addEvent (3, 8.5, 36);

    float widestX = 0.0f, widestY = 0.0f;

    for (int frame = 0; frame < 600; ++frame)
    {
        const SceneState state = course.at (8.5, true, frame / 60.0);
        ASSERT_LE (std::abs (state.shakeX), 1.0f);
        ASSERT_LE (std::abs (state.shakeY), 4.0f);
        widestX = std::max (widestX, std::abs (state.shakeX));
        widestY = std::max (widestY, std::abs (state.shakeY));
    }

    EXPECT_GT (widestX, 0.9f);
    EXPECT_GT (widestY, 3.6f);

    // The same clock gives the same shake; a quiet moment gives none.
    EXPECT_EQ (course.at (8.5, true, 2.0).shakeX, course.at (8.5, true, 2.0).shakeX);
    EXPECT_EQ (course.at (3.0, true, 2.0).shakeY, 0.0f);
}

TEST (SceneEvaluator, AllocatesNothingOnceWarm)
{
    Course course;

    for (int k = 0; k < 64; ++k)
        course.addEvent (static_cast<uint8_t> (k % 4), k * 0.25, static_cast<uint8_t> (36 + k % 40));

    for (int k = 0; k < 10; ++k)
        course.addCoin (static_cast<float> (k * 50), k * 1.5);

    course.addLight ("lamp", 200.0f, 3);
    // The first evaluate lets the state grow to its working size, before the allocation count
    // starts.
    SceneState state;
    SceneEvaluator::evaluate (course.world, course.kit, 0.0, true, 0.0, state);

    const test::RealtimeCheck check;

    // 400 frames cover beats 0 to 19.95, so the playhead wraps once, and every seventh frame is
    // stopped.
    for (int frame = 0; frame < 400; ++frame)
        SceneEvaluator::evaluate (course.world, course.kit, frame * 0.05, frame % 7 != 0, frame / 60.0, state);

    EXPECT_EQ (check.allocations(), 0);
}

TEST (SceneEvaluator, ComposedWorldFramesStayInRangeWithoutAllocating)
{
    // The planner's output for a seeded arrangement of dense sixteenths is composed into a world
    // for the synthetic kit.
    const WorldKit kit = makeSyntheticKit (4);
    const ChipArrangement arrangement = test::seededArrangement (11, test::ArrangementShape::denseSixteenths, 8);
    WorldDescriptor descriptor;
    descriptor.worldId = descriptor.worldIdCheck = 4;
    descriptor.seedA = 0xABC, descriptor.seedB = 0xDEF;
    const PreparedWorld built = test::composeAttempt (descriptor, MusicalVisualPlanner::plan (arrangement, {}), kit);
    ASSERT_FALSE (built.steps.empty());

    SceneState state;
    SceneEvaluator::evaluate (built, kit, 0.0, true, 0.0, state);
    const test::RealtimeCheck check;
    size_t mostEffects = 0;

    // 1000 frames reach beat 33.97, passing several times through whatever loop length the
    // composed world has.
    for (int frame = 0; frame < 1000; ++frame)
    {
        const double beat = frame * 0.034;
        SceneEvaluator::evaluate (built, kit, beat, true, frame / 60.0, state);
        ASSERT_TRUE (state.heroX >= 0.0f && state.heroX < built.routeLength) << "beat " << beat;
        ASSERT_GE (state.frame, 0);

        // A negative animation is skipped here because it would be used as an index into
        // kit.animations.
        if (state.animation >= 0)
        {
            ASSERT_LT (state.frame, static_cast<int> (kit.animations[static_cast<size_t> (state.animation)].frames.size()));
        }

        ASSERT_EQ (state.collectibles.size(), built.collectibles.size());
        ASSERT_LE (std::abs (state.shakeY), 4.0f);
        mostEffects = std::max (mostEffects, state.effects.size());
    }

    EXPECT_EQ (check.allocations(), 0);
    // At some point more than 4 effects must appear at once, but never more than the cap of 48.
    EXPECT_GT (mostEffects, 4u);
    EXPECT_LE (mostEffects, 48u);
}
