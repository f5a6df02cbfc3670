#include "world/scene/SceneEvaluator.h"

#include "world/level/WorldRng.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace plinkton::world
{
namespace
{
constexpr double epsilon = 1e-9;
constexpr float cameraLead = 154.0f; // Chip stands this far right of the frame's left edge

bool isLead (const MusicalEvent& e) noexcept { return e.lane == 0; }

// v modulo m taken into [0, m); 0 when m is not above 0.
double wrapInto (double v, double m) noexcept
{
    if (! (m > 0.0))
        return 0.0;

    double r = std::fmod (v, m);

    if (r < 0.0)
        r += m;

    return r < m ? r : 0.0;
}

float wrapInto (float v, float m) noexcept
{
    if (! (m > 0.0f))
        return 0.0f;

    float r = std::fmod (v, m);

    if (r < 0.0f)
        r += m;

    return r < m ? r : 0.0f;
}

// v wrapped into [0, m), then moved into (-m/2, m/2].
float signedWrap (float v, float m) noexcept
{
    const float d = wrapInto (v, m);
    return d > m * 0.5f ? d - m : d;
}

// The frame reached after `count` frames of an animation of n frames, looping or held on the last.
int loopingFrame (double count, int n) noexcept
{
    if (n <= 0 || ! (count >= 0.0) || ! std::isfinite (count))
        return 0;

    return static_cast<int> (std::fmod (std::floor (count), static_cast<double> (n)));
}

int oneShotFrame (double count, int n) noexcept
{
    if (n <= 0 || ! (count >= 0.0))
        return 0;

    return count >= static_cast<double> (n - 1) ? n - 1 : static_cast<int> (std::floor (count));
}

// A clock value as the 64-bit frame count it gives, taken modulo 2^64 so that no value is out of range.
uint64_t wrappedCount (double v) noexcept
{
    constexpr double twoTo64 = 18446744073709551616.0;
    const double f = std::floor (v);

    if (f >= 0.0)
        return static_cast<uint64_t> (std::fmod (f, twoTo64));

    return uint64_t { 0 } - static_cast<uint64_t> (std::fmod (-f, twoTo64));
}

// The first output of a SplitMix64 generator seeded with s, as a double in [0, 1).
double noise (uint64_t s) noexcept
{
    return static_cast<double> (mix64 (s + golden) >> 11) * 0x1.0p-53;
}

// The values every step reads.
struct Frame
{
    const PreparedWorld& world;
    const WorldKit& kit;
    double L = 0.0;      // loop length in quarters
    float W = 0.0f;      // route length in pixels
    float h = 28.0f;     // Chip's height
    float hh = 14.0f;
    double tempo = 120.0;
    double beat = 0.0;

    double wrap (double v) const noexcept { return wrapInto (v, L); }

    bool valid (int a) const noexcept { return a >= 0 && a < static_cast<int> (kit.animations.size()); }

    int framesOf (int a) const noexcept
    {
        return valid (a) ? static_cast<int> (kit.animations[static_cast<size_t> (a)].frames.size()) : 0;
    }

    double fpsOf (int a) const noexcept { return valid (a) ? kit.animations[static_cast<size_t> (a)].fps : 0.0; }
};

// The step that holds `time`: the last one with t0 <= time, or the first when time lies before it.
size_t stepAt (const std::vector<TraversalStep>& steps, double time) noexcept
{
    const auto after = std::upper_bound (steps.begin(), steps.end(), time,
                                         [] (double t, const TraversalStep& s) { return t < s.t0; });
    return after == steps.begin() ? 0 : static_cast<size_t> (after - steps.begin()) - 1;
}

struct Spot
{
    float x = 0.0f;
    float y = 0.0f;
    size_t step = 0;
    double u = 0.0;
};

// Chip's feet at `time`, not wrapped into the route. `moving` draws a jump as its arc; otherwise
// Chip stands at the jump's start or end, whichever is nearer in time.
Spot placeAt (const std::vector<TraversalStep>& steps, double time, bool moving) noexcept
{
    Spot p;
    p.step = stepAt (steps, time);
    const TraversalStep& s = steps[p.step];
    p.u = s.t1 > s.t0 ? std::clamp ((time - s.t0) / (s.t1 - s.t0), 0.0, 1.0) : 0.0;
    p.x = static_cast<float> (s.x0 + (s.x1 - s.x0) * p.u);
    p.y = static_cast<float> (s.y0 + (s.y1 - s.y0) * p.u);

    if (s.kind == TraversalKind::jump)
    {
        if (moving)
            p.y += static_cast<float> (s.jumpHeight * -4.0 * p.u * (1.0 - p.u));
        else if (p.u >= 0.5)
            p.x = s.x1, p.y = s.y1;
        else
            p.x = s.x0, p.y = s.y0;
    }

    return p;
}

// Appends one effect while fewer than 48 are held; never grows the vector.
void pushEffect (SceneState& state, uint32_t id, EffectKind kind, float x, float y, float progress, float strength,
                 float dirX, float dirY, uint8_t lane, float size) noexcept
{
    auto& effects = state.effects;

    if (effects.size() >= static_cast<size_t> (maxSceneEffects) || effects.size() >= effects.capacity())
        return;

    effects.push_back ({ id, kind, x, y, progress, strength, dirX, dirY, lane, size });
}

// ---- The strike rule: a lone lead note that no cue accounts for flashes the attack pose ----

bool strikes (const Frame& f) noexcept
{
    const auto& events = f.world.plan.events;
    const auto& cues = f.world.cues;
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

    double busyUntil = -1e9;

    if (! cues.empty())
        busyUntil = std::max_element (cues.begin(), cues.end(), [] (const ActionCue& a, const ActionCue& b) { return a.end < b.end; })->end;

    busyUntil -= f.L;

    // Replays one lead event; true when it strikes.
    const auto replay = [&] (const MusicalEvent& e) noexcept
    {
        bool covered = false;

        for (const auto& cue : cues)
        {
            if (cue.start <= e.start + epsilon && e.start <= cue.end + epsilon)
                covered = true;
            else if (cue.end > busyUntil && cue.end < e.start)
                busyUntil = cue.end;
        }

        if (covered || e.start - busyUntil < 0.249999999)
            return false;

        const TraversalKind kind = f.world.steps[stepAt (f.world.steps, e.start)].kind;

        if (kind != TraversalKind::run && kind != TraversalKind::idle)
            return false;

        busyUntil = e.start + 0.12;
        return true;
    };

    for (const auto& e : events)
        if (isLead (e))
            replay (e);

    busyUntil -= f.L;
    bool struck = false;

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
            return oneShot (at.u < 0.1    ? slots.jumpPrep
                            : at.u < 0.4  ? slots.jumpRise
                            : at.u < 0.6  ? slots.jumpApex
                            : at.u < 0.92 ? slots.jumpFall
                                          : slots.land);

        case TraversalKind::attack:
        {
            double hit = step.t0 + (step.t1 - step.t0) / 2.0;

            for (const auto& cue : f.world.cues)
                if (cue.id == step.cueId)
                {
                    hit = cue.time;
                    break;
                }

            const int n = f.framesOf (slots.attack);
            const int c = attackPose.frame;
            double frame = 0.0;

            if (f.beat < hit)
                frame = c <= 0 ? 0.0 : std::min<double> (c, std::floor (c * (f.beat - step.t0) / std::max (epsilon, hit - step.t0)));
            else
                frame = c + std::min<double> (n - c - 1, std::floor ((n - c) * (f.beat - hit) / std::max (epsilon, step.t1 - hit)));

            return { slots.attack, static_cast<int> (std::max (0.0, frame)) };
        }

        case TraversalKind::reach: return oneShot (slots.reach);
        case TraversalKind::land: return oneShot (slots.land);
        case TraversalKind::skid: return oneShot (slots.skid);
        case TraversalKind::victory: return oneShot (slots.victory);
        case TraversalKind::run: break;
    }

    if (at.step + 1 < steps.size() && steps[at.step + 1].kind == TraversalKind::jump && step.t1 - f.beat < 0.12
        && slots.jumpPrep >= 0)
        return { slots.jumpPrep, 0 };

    if (strike())
        return attackPose;

    if (at.step > 0)
    {
        const TraversalStep& before = steps[at.step - 1];

        if (before.kind == TraversalKind::jump && before.y1 > before.y0 + 12.0f && f.beat - step.t0 < 0.2 && slots.skid >= 0)
            return { slots.skid, 0 };
    }

    const int n = f.framesOf (slots.run);
    const float m = wrapInto (heroX, 48.0f);
    return { slots.run, n > 0 ? static_cast<int> (std::floor (static_cast<float> (n) * m / 48.0f)) % n : 0 };
}

// ---- Pulses and the lamp ----

struct Pulse
{
    float value = 0.0f;
    double onset = 0.0; // the onset the pulse follows
};

Pulse lanePulse (const Frame& f, uint8_t lane) noexcept
{
    // The latest onset up to the playhead, else the lane's last one, which lies in the previous pass.
    constexpr double none = -std::numeric_limits<double>::infinity();
    double latest = none, largest = none;

    for (const auto& e : f.world.plan.events)
    {
        if (e.lane != lane)
            continue;

        largest = std::max (largest, e.start);

        if (e.start <= f.beat + epsilon)
            latest = std::max (latest, e.start);
    }

    if (largest == none)
        return {};

    const double last = latest != none ? latest : largest;

    const double age = last > f.beat + epsilon ? f.beat + f.L - last : f.beat - last;
    return { static_cast<float> (std::clamp (1.0 - 2.0 * age, 0.0, 1.0)), last };
}

struct Lamp
{
    bool found = false;
    uint32_t origin = 0;
    float x = 0.0f;
    float y = 0.0f;
};

Lamp chooseLamp (const Frame& f, double onset, float heroX, float heroY) noexcept
{
    Lamp best;

    if (! (f.W > 0.0f))
        return best;

    const float noteX = placeAt (f.world.steps, f.wrap (onset), true).x;
    const float reach = f.kit.chipHeight > 0 ? 0.3f * static_cast<float> (f.kit.chipHeight) + 10.0f : 18.4f;
    int bestTier = 0;
    float bestDistance = 0.0f;

    for (const auto& prop : f.world.props)
    {
        if (prop.layer != PropLayer::ground || prop.kitProp < 0)
            continue;

        const auto index = static_cast<size_t> (prop.kitProp);
        int frameIndex = -1;
        const juce::String* role = nullptr;
        Placement placement = Placement::ground;

        if (prop.ambient)
        {
            if (index >= f.kit.ambient.size() || f.kit.ambient[index].frames.empty())
                continue;

            const auto& loop = f.kit.ambient[index];
            frameIndex = loop.frames.front(), role = &loop.role, placement = loop.placement;
        }
        else
        {
            if (index >= f.kit.props.size())
                continue;

            const auto& kitProp = f.kit.props[index];
            frameIndex = kitProp.frame, role = &kitProp.role, placement = kitProp.placement;
        }

        if (frameIndex < 0 || frameIndex >= static_cast<int> (f.kit.frames.size()))
            continue;

        const FrameRect& frame = f.kit.frames[static_cast<size_t> (frameIndex)];
        const int tier = lightTierOfRole (*role);

        if (frame.w <= 0 || frame.h <= 0 || tier == 0)
            continue;

        const float middle = static_cast<float> (frame.w - 1) * 0.5f - static_cast<float> (frame.px);
        const float x = prop.mirror ? prop.x - middle : prop.x + middle;
        const float k = placement == Placement::hanging ? 0.72f : tier == 1 ? 0.42f : 0.22f;
        const float y = prop.y - static_cast<float> (frame.py) + k * static_cast<float> (frame.h);

        const float onScreen = wrapInto (x - (noteX - cameraLead), f.W);

        if (onScreen < 37.6f || onScreen > 428.0f)
            continue;

        const float d = signedWrap (x - noteX, f.W);

        if (-reach < d && d < reach + 25.6f)
            continue;

        if (! best.found || tier > bestTier || (tier == bestTier && std::abs (d) < bestDistance))
        {
            best = { true, prop.origin, x, y };
            bestTier = tier, bestDistance = std::abs (d);
        }
    }

    if (best.found && std::abs (signedWrap (best.x - heroX, f.W)) < reach && heroY - f.h - 10.0f < best.y
        && best.y < heroY + 10.0f)
        best.found = false;

    return best;
}

// ---- Effects ----

struct NoteLook
{
    float offset = 0.0f; // higher notes sit higher
    float velocity = 0.0f;
    float size = 0.0f;
};

NoteLook noteLook (const MusicalEvent& e) noexcept
{
    const float pitch = static_cast<float> (e.pitch);
    const float v = static_cast<float> (e.velocity) / 127.0f;
    const float low = std::clamp ((84.0f - pitch) / 48.0f, 0.0f, 1.0f);
    return { std::clamp ((pitch - 60.0f) * 0.35f, -14.0f, 14.0f), v, (0.6f + 0.4f * v) * (4.0f + 7.0f * low) };
}

void pushCueEffects (const Frame& f, SceneState& state) noexcept
{
    const bool thrown = f.kit.weaponStyle == WeaponStyle::throw_return || f.kit.weaponStyle == WeaponStyle::yoyo;

    for (const auto& cue : f.world.cues)
    {
        if (cue.kind != VisualAction::attack)
            continue;

        const auto id = static_cast<uint32_t> (cue.id) * 8u;
        const double age = f.wrap (f.beat - cue.time);

        if (age < 0.25)
            pushEffect (state, id + 2, EffectKind::slash, state.heroX + 0.6f * f.hh, state.heroY - 0.5f * f.h,
                        static_cast<float> (age * 4.0), cue.intensity, 1.0f, 0.0f, 0, 0.0f);

        if (thrown && cue.end > cue.start && cue.start <= f.beat && f.beat <= cue.end)
        {
            const double u = (f.beat - cue.start) / (cue.end - cue.start);
            pushEffect (state, id + 3, EffectKind::weapon, state.heroX + static_cast<float> (std::sin (std::numbers::pi * u)) * f.h,
                        state.heroY - 0.5f * f.h, static_cast<float> (u), cue.intensity, u < 0.5 ? 1.0f : -1.0f, 0.0f, 0,
                        0.0f);
        }
    }
}

// The start of the lead event before event k, one loop earlier when k is the first lead event.
double previousLeadStart (const Frame& f, size_t k) noexcept
{
    const auto& events = f.world.plan.events;

    for (size_t j = k; j-- > 0;)
        if (isLead (events[j]))
            return events[j].start;

    for (size_t j = events.size(); j-- > 0;)
        if (isLead (events[j]))
            return events[j].start - f.L;

    return events[k].start - f.L;
}

void pushNoteEffects (const Frame& f, SceneState& state) noexcept
{
    const auto& events = f.world.plan.events;
    const size_t n = events.size();

    if (n == 0)
        return;

    size_t k = 0;

    for (const auto& e : events)
        k += e.start <= f.beat + epsilon ? 1 : 0;

    // Lead notes just played, the latest first.
    for (size_t walked = 0, j = (k + n - 1) % n; walked < n; ++walked, j = (j + n - 1) % n)
    {
        const MusicalEvent& e = events[j];
        const double age = f.wrap (f.beat - e.start);

        if (age >= 0.35)
            break;

        if (! isLead (e))
            continue;

        const Spot at = placeAt (f.world.steps, e.start, true);
        const NoteLook look = noteLook (e);
        const float x = at.x + f.hh;
        const float y = at.y - 0.55f * f.h - look.offset;
        const auto progress = static_cast<float> (age / 0.35);
        const auto index = static_cast<uint32_t> (e.index);
        pushEffect (state, 310000u + index, EffectKind::noteRing, x, y, progress, look.velocity, 0.0f, 0.0f, 0, look.size);
        pushEffect (state, 320000u + index, EffectKind::noteBurst, x, y, progress, look.velocity, 0.0f, 0.0f, 0, look.size);
    }

    if (! (f.L > 0.0))
        return;

    // Lead notes about to play fly in from ahead.
    for (size_t walked = 0, j = k % n; walked < n; ++walked, j = (j + 1) % n)
    {
        const MusicalEvent& e = events[j];
        const double until = f.wrap (e.start - f.beat);

        if (until > 0.5)
            break;

        if (until <= 0.0 || ! isLead (e))
            continue;

        const double window = std::clamp ((e.start - previousLeadStart (f, j)) / 2.0, 0.125, 0.5);

        if (until > window)
            continue;

        const auto flight = static_cast<float> (1.0 - until / window);
        const NoteLook look = noteLook (e);
        pushEffect (state, 300000u + static_cast<uint32_t> (e.index), EffectKind::incomingNote,
                    state.heroX + 180.0f + (f.hh - 180.0f) * flight,
                    state.heroY - 0.55f * f.h - look.offset - 24.0f * flight * (1.0f - flight), flight, look.velocity,
                    -1.0f, 0.0f, 0, look.size);
    }
}

void pushGroundEffects (const Frame& f, size_t current, SceneState& state) noexcept
{
    for (const auto& coin : f.world.collectibles)
    {
        const double since = f.wrap (f.beat - coin.time);

        if (since < 0.5)
            pushEffect (state, static_cast<uint32_t> (coin.id) * 8u + 1u, EffectKind::coinBurst, coin.x, coin.y,
                        static_cast<float> (since * 2.0), 1.0f, 0.0f, -1.0f, 0, 0.0f);
    }

    const auto& steps = f.world.steps;

    for (size_t j = 0; j < steps.size(); ++j)
    {
        const TraversalStep& s = steps[j];
        const uint32_t id = 100004u + 4u * static_cast<uint32_t> (j);

        if (s.kind == TraversalKind::jump)
        {
            const double sinceEnd = f.wrap (f.beat - s.t1);

            if (sinceEnd < 0.3)
                pushEffect (state, id, EffectKind::landingPuff, s.x1, s.y1, static_cast<float> (sinceEnd / 0.3),
                            s.y1 > s.y0 ? 1.0f : 0.7f, 0.0f, 0.0f, 0, 0.0f);
        }
        else if (s.kind == TraversalKind::land)
        {
            const double sinceStart = f.wrap (f.beat - s.t0);

            if (sinceStart < 0.3)
                pushEffect (state, id + 1, EffectKind::dust, s.x0, s.y0, static_cast<float> (sinceStart / 0.3), 0.8f,
                            0.0f, 0.0f, 0, 0.0f);
        }
    }

    if (steps[current].kind == TraversalKind::run && state.drumPulse > 0.5f)
    {
        const float m = wrapInto (state.heroX, 24.0f);
        pushEffect (state, 200000u + static_cast<uint32_t> (current), EffectKind::dust, state.heroX - m, state.heroY,
                    m / 24.0f, state.drumPulse, -1.0f, 0.0f, 0, 0.0f);
    }
}

// ---- The shake ----

float shakeAmount (const Frame& f) noexcept
{
    float amount = 0.0f;

    const auto add = [&] (double age, float weight) noexcept
    {
        if (age < 0.6)
            amount += weight * static_cast<float> (std::exp (-age / 0.14));
    };

    for (const auto& cue : f.world.cues)
        if (cue.kind == VisualAction::attack)
            add (f.wrap (f.beat - cue.time), 2.2f * cue.intensity);

    for (const auto& e : f.world.plan.events)
    {
        const double age = f.wrap (f.beat - e.start);

        if (age >= 0.6)
            continue;

        if (isLead (e))
        {
            const bool cued = e.action == VisualAction::attack
                           && std::any_of (f.world.cues.begin(), f.world.cues.end(), [&] (const ActionCue& cue)
                                           { return cue.kind == VisualAction::attack && cue.event == e.index; });

            if (cued)
                continue;

            add (age, static_cast<float> (e.velocity) / 127.0f);

            if (e.velocity <= 99)
                add (age, 0.45f);
        }
        else if (e.lane == 2 || (e.lane == 3 && e.pitch == 38))
            add (age, 0.45f);
        else if (e.lane == 3 && e.pitch == 36)
            add (age, 0.7f);
    }

    for (const auto& s : f.world.steps)
    {
        if (s.kind == TraversalKind::jump)
            add (f.wrap (f.beat - s.t1), 0.9f);
        else if (s.kind == TraversalKind::land)
            add (f.wrap (f.beat - s.t0), 0.9f);
    }

    return std::min (amount, 4.0f);
}
} // namespace

int lightTierOfRole (const juce::String& role) noexcept
{
    if (role.isEmpty())
        return 0;

    for (const char* word : { "lamp", "light", "lantern", "candle", "torch", "beacon", "neon" })
        if (role.contains (word))
            return 2;

    if (role == "fire")
        return 2;

    for (const char* word : { "window", "structure", "building", "tower", "machine", "sign", "gate", "arch", "furnace", "shrine" })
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
    f.L = world.plan.loopQuarters > 0.0 ? world.plan.loopQuarters : static_cast<double> (f.W) / 32.0;
    f.h = kit.chipHeight > 0 ? static_cast<float> (kit.chipHeight) : 28.0f;
    f.hh = f.h / 2.0f;
    f.tempo = world.plan.tempo > 1.0 ? world.plan.tempo : 120.0;
    f.beat = f.L > 0.0 ? f.wrap (beat) : beat;

    state.effects.reserve (static_cast<size_t> (maxSceneEffects));
    state.collectibles.reserve (world.collectibles.size());
    state.effects.clear();
    state.collectibles.clear();
    state.harmonyPulse = state.shakeX = state.shakeY = state.drumPulse = 0.0f;
    state.beat = f.beat;
    state.playing = playing;
    state.facingRight = true;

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

        if (d < nearest || (d == nearest && (! onSurface || surface.y > groundY)))
            nearest = d, groundY = surface.y, onSurface = true;
    }

    Pose pose = playing ? playingPose (f, at, heroX) : stoppedPose (f, wallSeconds);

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
        const bool collected = playing && since < f.L - 0.5 && (since < 0.5 || dx < reach);
        const auto id = static_cast<uint32_t> (coin.id);
        state.collectibles.push_back ({ id, collected, static_cast<float> (collected ? since : since - f.L),
                                        2.0f * std::sin (0.7f * static_cast<float> (id) + 4.0f * static_cast<float> (wallSeconds)) });
    }

    if (! playing)
        return;

    const Pulse harmony = lanePulse (f, 1);
    state.harmonyPulse = harmony.value;
    state.drumPulse = lanePulse (f, 3).value;

    pushCueEffects (f, state);
    pushNoteEffects (f, state);
    pushGroundEffects (f, at.step, state);

    if (state.harmonyPulse > 0.05f)
    {
        const Lamp lamp = chooseLamp (f, harmony.onset, heroX, heroY);

        if (lamp.found)
            pushEffect (state, 300000u + lamp.origin, EffectKind::lampGlow, lamp.x, lamp.y, 1.0f - state.harmonyPulse,
                        state.harmonyPulse, 0.0f, 0.0f, 0, 0.0f);
    }

    const float amount = shakeAmount (f);
    const uint64_t n = wrappedCount (wallSeconds * 60.0);
    state.shakeX = 0.5f * amount * (static_cast<float> (noise (n + 7919)) - 0.5f);
    state.shakeY = 2.0f * amount * (static_cast<float> (noise (n)) - 0.5f);
}
} // namespace plinkton::world
