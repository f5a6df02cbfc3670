/*
 * Works out what the world shows at one beat of the loop. The beat is wrapped into the loop, Chip
 * is placed along the traversal steps, and the nearest surface becomes the ground. A pose is then
 * chosen: from the step kind and beat while playing, from wall time while stopped. Each
 * collectible is marked collected or pending, and addMotion adds pulses and effects only while
 * playing. The strike rule replays every lead note over one whole loop first, so that the busy
 * time carried across the wrap is known before the current note is judged.
 */
#include "world/scene/SceneEvaluator.h"

#include "world/scene/SceneDetail.h"

#include <algorithm>
#include <cmath>

namespace plinkton::world
{
using namespace scene;

namespace
{
// The frame reached after `count` frames of an animation of n frames, looping or held on the last.
int loopingFrame (double count, int n) noexcept
{
    // A NaN count fails `count >= 0.0`, so NaN and infinity both give frame 0. Example: count 7.6
    // with n = 3 floors to 7, and 7 mod 3 is frame 1.
    if (n <= 0 || ! (count >= 0.0) || ! std::isfinite (count))
        return 0;

    return static_cast<int> (std::fmod (std::floor (count), static_cast<double> (n)));
}

int oneShotFrame (double count, int n) noexcept
{
    if (n <= 0 || ! (count >= 0.0))
        return 0;

    // Counts past the last frame hold on frame n - 1 instead of wrapping.
    return count >= static_cast<double> (n - 1) ? n - 1 : static_cast<int> (std::floor (count));
}

// ---- The strike rule: a lone lead note that no cue accounts for flashes the attack pose ----

bool strikes (const Frame& f) noexcept
{
    const auto& events = f.world.plan.events;
    const auto& cues = f.world.cues;
    // `candidate` stays at events.size() unless some lead note began less than 0.12 quarters ago,
    // measured across the loop's wrap.
    size_t candidate = events.size();
    double nearest = 0.12;

    for (size_t k = 0; k < events.size(); ++k)
    {
        if (! isLead (events[k]))
            continue;

        const double since = f.wrap (f.beat - events[k].start);

        if (since < nearest)
            nearest = since, candidate = k;
    }

    if (candidate == events.size())
        return false;

    const auto byEnd = [] (const ActionCue& a, const ActionCue& b) noexcept { return a.end < b.end; };
    // Busy time starts at the latest cue end moved back one loop, so cues near the loop's end can
    // block notes at its start.
    double busyUntil = (cues.empty() ? -1e9 : std::max_element (cues.begin(), cues.end(), byEnd)->end) - f.L;

    // Replays one lead event; true when it strikes.
    const auto replay = [&] (const MusicalEvent& e) noexcept
    {
        bool covered = false;

        for (const auto& cue : cues)
        {
            // A cue covers a note when the note starts inside the cue's span, with epsilon slack.
            // Cues that end between the busy time and the note push the busy time forward.
            if (cue.start <= e.start + epsilon && e.start <= cue.end + epsilon)
                covered = true;
            else if (cue.end > busyUntil && cue.end < e.start)
                busyUntil = cue.end;
        }

        // A note within a quarter of the last busy time does not strike.
        if (covered || e.start - busyUntil < 0.249999999)
            return false;

        const TraversalKind kind = f.world.steps[stepAt (f.world.steps, e.start)].kind;

        if (kind != TraversalKind::run && kind != TraversalKind::idle)
            return false;

        // A strike keeps Chip busy for 0.12 quarters, so a following note that close cannot strike
        // again.
        busyUntil = e.start + 0.12;
        return true;
    };

    // This warm-up pass only settles busyUntil; its results are discarded.
    for (const auto& e : events)
        if (isLead (e))
            replay (e);

    // The warm-up ran over the whole loop, so its busy time is moved back one loop before the real
    // pass.
    busyUntil -= f.L;
    bool struck = false;

    // The candidate is a lead note, so it is the last one replayed, and `struck` ends up as its
    // result.
    for (size_t k = 0; k <= candidate; ++k)
        if (isLead (events[k]))
            struck = replay (events[k]);

    return struck;
}

// ---- Poses ----

struct Pose
{
    int animation = -1;
    int frame = 0;
};

Pose stoppedPose (const Frame& f, double wallSeconds) noexcept
{
    const ChipAnimations& slots = f.kit.chipAnimations;
    Pose pose;
    // The rest animation replaces idle after 20 seconds of wall time, but only if the kit has one.
    pose.animation = slots.rest >= 0 && wallSeconds >= 20.0 ? slots.rest : slots.idle;
    pose.frame = loopingFrame (std::max (0.0, wallSeconds) * f.fpsOf (pose.animation), f.framesOf (pose.animation));
    return pose;
}

Pose playingPose (const Frame& f, const Spot& at, float heroX) noexcept
{
    const ChipAnimations& slots = f.kit.chipAnimations;
    const auto& steps = f.world.steps;
    const TraversalStep& step = steps[at.step];
    const double elapsed = std::max (0.0, f.beat - step.t0);

    // Elapsed quarters times 60 / tempo gives seconds. Example: at tempo 120, one quarter is 0.5
    // s, which is frame 5 of a 10 fps animation.
    const auto oneShot = [&] (int a) noexcept
    { return Pose { a, oneShotFrame (elapsed * f.fpsOf (a) * 60.0 / f.tempo, f.framesOf (a)) }; };
    const auto looping = [&] (int a) noexcept
    { return Pose { a, loopingFrame (elapsed * f.fpsOf (a) * 60.0 / f.tempo, f.framesOf (a)) }; };
    const auto strike = [&]() noexcept
    { return slots.attack >= 0 && ! f.world.plan.events.empty() && strikes (f); };
    const Pose attackPose { slots.attack, SceneEvaluator::contactFrame (f.kit, slots.attack) };

    switch (step.kind)
    {
        case TraversalKind::idle:
            return strike() ? attackPose : looping (slots.idle);

        case TraversalKind::jump:
            // The jump's progress u from 0 to 1 picks prep, rise, apex, fall, then land for the
            // last 8%.
            return oneShot (at.u < 0.1    ? slots.jumpPrep
                            : at.u < 0.4  ? slots.jumpRise
                            : at.u < 0.6  ? slots.jumpApex
                            : at.u < 0.92 ? slots.jumpFall
                                          : slots.land);

        case TraversalKind::attack:
        {
            // With no cue matching the step's cueId, the hit falls at the step's midpoint.
            double hit = step.t0 + (step.t1 - step.t0) / 2.0;

            for (const auto& cue : f.world.cues)
                if (cue.id == step.cueId)
                {
                    hit = cue.time;
                    break;
                }

            const int n = f.framesOf (slots.attack);
            const int c = attackPose.frame;
            const double windUp = std::max (epsilon, hit - step.t0);
            const double followThrough = std::max (epsilon, step.t1 - hit);
            double frame = 0.0;

            // The swing reaches its contact frame exactly on the cue.
            if (f.beat < hit)
                frame = c <= 0 ? 0.0 : std::min<double> (c, std::floor (c * (f.beat - step.t0) / windUp));
            else
                frame = c + std::min<double> (n - c - 1, std::floor ((n - c) * (f.beat - hit) / followThrough));

            return { slots.attack, static_cast<int> (std::max (0.0, frame)) };
        }

        case TraversalKind::reach: return oneShot (slots.reach);
        case TraversalKind::land: return oneShot (slots.land);
        case TraversalKind::skid: return oneShot (slots.skid);
        case TraversalKind::victory: return oneShot (slots.victory);
        case TraversalKind::run: break;
    }

    // In the last 0.12 quarters before a jump, Chip holds the first prep frame.
    if (at.step + 1 < steps.size() && steps[at.step + 1].kind == TraversalKind::jump && step.t1 - f.beat < 0.12
        && slots.jumpPrep >= 0)
        return { slots.jumpPrep, 0 };

    if (strike())
        return attackPose;

    if (at.step > 0)
    {
        const TraversalStep& before = steps[at.step - 1];

        // A skid follows only a jump that ends more than 12 pixels below its start, during the
        // first 0.2 quarters.
        if (before.kind == TraversalKind::jump && before.y1 > before.y0 + 12.0f && f.beat - step.t0 < 0.2 && slots.skid >= 0)
            return { slots.skid, 0 };
    }

    const int n = f.framesOf (slots.run);
    const float m = wrapInto (heroX, 48.0f);
    // The run cycle repeats every 48 pixels of route. Example: n = 6 and heroX = 130 give m = 34,
    // and floor(6 * 34 / 48) is frame 4.
    return { slots.run, n > 0 ? static_cast<int> (std::floor (static_cast<float> (n) * m / 48.0f)) % n : 0 };
}
} // namespace

int lightTierOfRole (const juce::String& role) noexcept
{
    if (role.isEmpty())
        return 0;

    // Light words are checked before structure words, so a role matching both gets tier 2.
    // `contains` matches case-sensitively, and "fire" must match the whole role.
    for (const char* word : { "lamp", "light", "lantern", "candle", "torch", "beacon", "neon" })
        if (role.contains (word))
            return 2;

    if (role == "fire")
        return 2;

    for (const char* word :
         { "window", "structure", "building", "tower", "machine", "sign", "gate", "arch", "furnace", "shrine" })
        if (role.contains (word))
            return 1;

    return 0;
}

int SceneEvaluator::contactFrame (const WorldKit& kit, int animation) noexcept
{
    if (animation < 0 || animation >= static_cast<int> (kit.animations.size()))
        return 0;

    const KitAnimation& a = kit.animations[static_cast<size_t> (animation)];
    const auto n = static_cast<int> (a.frames.size());

    if (n == 0)
        return 0;

    // The first in-range marker of type "contact" wins; without one, the middle frame n / 2 is
    // used.
    for (const auto& contact : a.contacts)
        if (contact.type == "contact" && contact.frame >= 0 && contact.frame < n)
            return contact.frame;

    return n / 2;
}

void SceneEvaluator::evaluate (const PreparedWorld& world, const WorldKit& kit, double beat, bool playing,
                               double wallSeconds, SceneState& state) noexcept
{
    if (! std::isfinite (beat))
        beat = 0.0;

    if (! std::isfinite (wallSeconds))
        wallSeconds = 0.0;

    Frame f { world, kit };
    f.W = world.routeLength;
    // Without a loop length in the plan, one quarter is taken per 32 pixels of route.
    f.L = world.plan.loopQuarters > 0.0 ? world.plan.loopQuarters : static_cast<double> (f.W) / 32.0;
    f.h = kit.chipHeight > 0 ? static_cast<float> (kit.chipHeight) : 28.0f;
    f.hh = f.h / 2.0f;
    f.tempo = world.plan.tempo > 1.0 ? world.plan.tempo : 120.0;
    f.beat = f.L > 0.0 ? f.wrap (beat) : beat;

    // Reserving before clearing keeps the vectors' capacity across frames.
    state.effects.reserve (static_cast<size_t> (maxSceneEffects));
    state.collectibles.reserve (world.collectibles.size());
    state.effects.clear();
    state.collectibles.clear();
    state.harmonyPulse = state.shakeX = state.shakeY = state.drumPulse = 0.0f;
    state.beat = f.beat;
    state.playing = playing;
    state.facingRight = true;

    // With no steps, Chip idles at the route's start on the base line.
    if (world.steps.empty())
    {
        state.heroX = 0.0f;
        state.cameraX = -cameraLead;
        state.heroY = state.groundY = world.baseLine;
        state.airHeight = 0.0f;
        state.animation = kit.chipAnimations.idle;
        state.frame = 0;
        return;
    }

    const Spot at = placeAt (world.steps, f.beat, playing);
    const float heroX = f.W > 0.0f ? wrapInto (at.x, f.W) : at.x;
    const float heroY = at.y;

    float groundY = world.baseLine;
    float nearest = 1e9f;
    bool onSurface = false;

    for (const auto& surface : world.surfaces)
    {
        const float d = heroX < surface.x0 ? surface.x0 - heroX : heroX > surface.x1 ? heroX - surface.x1 : 0.0f;

        // The first surface is always taken. A surface under Chip has distance 0, and ties go to
        // the larger y.
        if (d < nearest || (d == nearest && (! onSurface || surface.y > groundY)))
            nearest = d, groundY = surface.y, onSurface = true;
    }

    Pose pose = playing ? playingPose (f, at, heroX) : stoppedPose (f, wallSeconds);

    // Any pose whose animation is missing or has no frames falls back to idle, frame 0.
    if (! f.valid (pose.animation) || f.framesOf (pose.animation) == 0)
        pose = { kit.chipAnimations.idle, 0 };

    state.heroX = heroX;
    state.heroY = heroY;
    state.animation = pose.animation;
    state.frame = pose.frame;
    state.groundY = groundY;
    state.airHeight = std::max (0.0f, groundY - heroY);
    state.cameraX = heroX - cameraLead;

    const float reach = f.W > 0.0f ? std::min (f.W / 2.0f, 178.0f) : 178.0f;

    for (const auto& coin : world.collectibles)
    {
        const double since = f.wrap (f.beat - coin.time);
        const float dx = wrapInto (heroX - coin.x + 4.0f, f.W);
        // A coin counts as collected from its time until half a quarter before the loop returns to
        // it, and only once Chip is within `reach` pixels past it, or half a quarter has gone by.
        // Pending coins store a negative time, the quarters until their collection.
        const bool collected = playing && since < f.L - 0.5 && (since < 0.5 || dx < reach);
        const auto id = static_cast<uint32_t> (coin.id);
        // The bob's phase differs by id, so coins do not rise and fall together.
        const float bob = 2.0f * std::sin (0.7f * static_cast<float> (id) + 4.0f * static_cast<float> (wallSeconds));
        state.collectibles.push_back ({ id, collected, static_cast<float> (collected ? since : since - f.L), bob });
    }

    if (playing)
        addMotion (f, at.step, wallSeconds, state);
}
} // namespace plinkton::world
