/*
 * Fills the moving parts of one frame: the harmony and drum pulses, the transient effects and the
 * camera shake. addMotion sets the pulses first, because pushGroundEffects reads state.drumPulse.
 * It then appends cue, note and ground effects and finally a lamp glow, all through pushEffect,
 * which stops at 48 or at the vector's existing capacity, so the list never grows its storage. The
 * shake takes its jitter from noise of a frame count of the wall clock, so it needs no stored
 * state.
 */
#include "world/scene/SceneDetail.h"

#include "world/level/WorldRng.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace plinkton::world
{
namespace scene
{
namespace
{
// A clock value as the 64-bit frame count it gives, taken modulo 2^64 so that no value is out of range.
uint64_t wrappedCount (double v) noexcept
{
    // 2^64 is exact as a double, so fmod keeps a non-negative floor below it and the cast stays in
    // range.
    constexpr double twoTo64 = 18446744073709551616.0;
    const double f = std::floor (v);

    if (f >= 0.0)
        return static_cast<uint64_t> (std::fmod (f, twoTo64));

    // A negative floor is wrapped by subtracting its size from zero: v = -1.5 gives floor -2 and
    // the count 2^64 - 2, one step before the count for -1.
    return uint64_t { 0 } - static_cast<uint64_t> (std::fmod (-f, twoTo64));
}

// The first output of a SplitMix64 generator seeded with s, as a double in [0, 1).
double noise (uint64_t s) noexcept
{
    // The top 53 bits, scaled by 2^-53, fill exactly a double's mantissa, so the result is evenly
    // spaced and never reaches 1.
    return static_cast<double> (mix64 (s + golden) >> 11) * 0x1.0p-53;
}

// Appends one effect while fewer than 48 are held; never grows the vector.
void pushEffect (SceneState& state, uint32_t id, EffectKind kind, float x, float y, float progress, float strength,
                 float dirX, float dirY, uint8_t lane, float size) noexcept
{
    auto& effects = state.effects;

    // The capacity test makes the caller's reserve the real limit: with fewer than 48 slots
    // reserved, fewer effects show. When the list is full, the effects pushed later in a frame are
    // the ones dropped.
    if (effects.size() >= static_cast<size_t> (maxSceneEffects) || effects.size() >= effects.capacity())
        return;

    effects.push_back ({ id, kind, x, y, progress, strength, dirX, dirY, lane, size });
}

// ---- Pulses and the lamp ----

struct Pulse
{
    float value = 0.0f;
    double onset = 0.0; // the onset the pulse follows
};

// For a lane with no events the pulse is 0 with onset 0. The value is 1 - 2 x age, clamped: an
// onset 0.25 beats ago gives 0.5, and half a beat or more gives 0.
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

    // Only the fallback onset can lie after the playhead, and its age is then counted through the
    // seam: with a 16-beat loop, playhead 0.1 and last onset 15.9, the age is 0.2 and the pulse
    // 0.6.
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

// Picks the ground prop to light for a harmony onset, measured from noteX, the route position
// placeAt gives for the wrapped onset. Returns found = false when the route width is not positive
// or no prop qualifies.
Lamp chooseLamp (const Frame& f, double onset, float heroX, float heroY) noexcept
{
    Lamp best;

    if (! (f.W > 0.0f))
        return best;

    const float noteX = placeAt (f.world.steps, f.wrap (onset), true).x;
    // A height of 28 gives 0.3 x 28 + 10 = 18.4, the same value as the fallback for an unknown
    // height.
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

        // middle is the distance from the anchor column to the picture's centre: 16 pixels wide
        // with anchor 4 gives 7.5 - 4 = 3.5. A mirrored prop puts it on the other side.
        const float middle = static_cast<float> (frame.w - 1) * 0.5f - static_cast<float> (frame.px);
        const float x = prop.mirror ? prop.x - middle : prop.x + middle;
        // The glow sits this fraction of the picture's height below its top: low on hanging props,
        // highest on tier-2 props.
        const float k = placement == Placement::hanging ? 0.72f : tier == 1 ? 0.42f : 0.22f;
        const float y = prop.y - static_cast<float> (frame.py) + k * static_cast<float> (frame.h);

        // onScreen is the distance from a point cameraLead behind the note, wrapped into the
        // route. Only props between 37.6 and 428 pixels from that point count.
        const float onScreen = wrapInto (x - (noteX - cameraLead), f.W);

        if (onScreen < 37.6f || onScreen > 428.0f)
            continue;

        const float d = signedWrap (x - noteX, f.W);

        // Props near the note are passed over, and the band reaches further ahead than behind:
        // with reach 18.4, anything from 18.4 behind to 44 ahead is skipped.
        if (-reach < d && d < reach + 25.6f)
            continue;

        // A higher tier always wins. Within a tier the nearer prop wins, and of two equally near,
        // the first in the world's order stays.
        if (! best.found || tier > bestTier || (tier == bestTier && std::abs (d) < bestDistance))
        {
            best = { true, prop.origin, x, y };
            bestTier = tier, bestDistance = std::abs (d);
        }
    }

    // A winner that overlaps Chip is dropped, not replaced by the runner-up. Overlap means
    // horizontally within reach and vertically between f.h + 10 above his feet and 10 below them.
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
    // The offset moves 0.35 pixels per semitone from pitch 60, capped at 14 either way. Pitch 72
    // at velocity 127 gives offset 4.2, low = 0.25 and size 1 x (4 + 1.75) = 5.75.
    return { std::clamp ((pitch - 60.0f) * 0.35f, -14.0f, 14.0f), v, (0.6f + 0.4f * v) * (4.0f + 7.0f * low) };
}

void pushCueEffects (const Frame& f, SceneState& state) noexcept
{
    const bool thrown = f.kit.weaponStyle == WeaponStyle::throw_return || f.kit.weaponStyle == WeaponStyle::yoyo;

    for (const auto& cue : f.world.cues)
    {
        if (cue.kind != VisualAction::attack)
            continue;

        // Each cue owns the ids from cue.id x 8 upward: the slash takes +2 and the weapon +3. Coin
        // bursts use +1 of the same scheme, so no two of these share an id.
        const auto id = static_cast<uint32_t> (cue.id) * 8u;
        const double age = f.wrap (f.beat - cue.time);

        // The slash lasts a quarter beat after the cue's time, and its progress is age x 4.
        if (age < 0.25)
            pushEffect (state, id + 2, EffectKind::slash, state.heroX + 0.6f * f.hh, state.heroY - 0.5f * f.h,
                        static_cast<float> (age * 4.0), cue.intensity, 1.0f, 0.0f, 0, 0.0f);

        // The weapon follows sin(pi u) across the cue's span, reaching f.h ahead of Chip at the
        // middle. It faces forwards on the way out and backwards on the way back.
        if (thrown && cue.end > cue.start && cue.start <= f.beat && f.beat <= cue.end)
        {
            const double u = (f.beat - cue.start) / (cue.end - cue.start);
            const float x = state.heroX + static_cast<float> (std::sin (std::numbers::pi * u)) * f.h;
            pushEffect (state, id + 3, EffectKind::weapon, x, state.heroY - 0.5f * f.h, static_cast<float> (u),
                        cue.intensity, u < 0.5 ? 1.0f : -1.0f, 0.0f, 0, 0.0f);
        }
    }
}

// The start of the lead event before event k, one loop earlier when k is the first lead event.
double previousLeadStart (const Frame& f, size_t k) noexcept
{
    // Searches backwards by index for a lead event, then falls back to the list's last lead event
    // one loop earlier. When no other lead event exists, the gap is exactly one loop.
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

    // k counts the events started by the playhead. The walks below start just before k going back
    // and at k going forward, and each visits every event at most once.
    for (const auto& e : events)
        k += e.start <= f.beat + epsilon ? 1 : 0;

    // Lead notes just played, the latest first.
    for (size_t walked = 0, j = (k + n - 1) % n; walked < n; ++walked, j = (j + n - 1) % n)
    {
        const MusicalEvent& e = events[j];
        const double age = f.wrap (f.beat - e.start);

        // The backward walk ends at the first event 0.35 beats old or more. From k = 0 it starts
        // at the list's last event, which belongs to the previous pass.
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

        // An event exactly at the playhead (until = 0) is already drawn as a ring, so it gets no
        // incoming note.
        if (until <= 0.0 || ! isLead (e))
            continue;

        // A note flies in over half the gap since the previous lead note, kept between an eighth
        // and half a beat: a gap of 0.5 gives 0.25, a gap of 2 gives 0.5.
        const double window = std::clamp ((e.start - previousLeadStart (f, j)) / 2.0, 0.125, 0.5);

        if (until > window)
            continue;

        // flight rises from 0 to 1, moving the note from 180 pixels ahead of Chip to hh ahead. The
        // arc lifts it by at most 24 x 0.25 = 6 pixels, halfway through.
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
        // Step j owns ids 100004 + 4j onward: the landing puff takes the first id and the landing
        // dust the second.
        const uint32_t id = 100004u + 4u * static_cast<uint32_t> (j);

        if (s.kind == TraversalKind::jump)
        {
            const double sinceEnd = f.wrap (f.beat - s.t1);

            // The puff shows for 0.3 beats after the jump ends, and it is stronger when the jump
            // ends lower than it began.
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

    // steps must hold the index current. Running dust appears only while drumPulse exceeds 0.5,
    // which means within a quarter beat of a drum onset.
    if (steps[current].kind == TraversalKind::run && state.drumPulse > 0.5f)
    {
        // m is Chip's x modulo 24, so the dust stays at the last 24-pixel mark behind him and ages
        // as he moves on: heroX 100 gives dust at 96 with progress 1/6.
        const float m = wrapInto (state.heroX, 24.0f);
        pushEffect (state, 200000u + static_cast<uint32_t> (current), EffectKind::dust, state.heroX - m, state.heroY,
                    m / 24.0f, state.drumPulse, -1.0f, 0.0f, 0, 0.0f);
    }
}

// ---- The shake ----

float shakeAmount (const Frame& f) noexcept
{
    // Each source adds its weight times exp(-age / 0.14) for 0.6 beats: at 0.14 beats about 37% of
    // the weight remains, at 0.6 about 1.4%.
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
            // A lead note with its own attack cue already shakes through that cue's 2.2 x
            // intensity, so it is not counted again.
            const bool cued = e.action == VisualAction::attack
                           && std::any_of (f.world.cues.begin(), f.world.cues.end(), [&] (const ActionCue& cue)
                                           { return cue.kind == VisualAction::attack && cue.event == e.index; });

            if (cued)
                continue;

            add (age, static_cast<float> (e.velocity) / 127.0f);

            // Soft lead notes (velocity 99 or less) get an extra 0.45 on top of velocity / 127.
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

    // The cap of 4 keeps shakeX within ±1 pixel and shakeY within ±4 pixels.
    return std::min (amount, 4.0f);
}
} // namespace

void addMotion (const Frame& f, size_t step, double wallSeconds, SceneState& state) noexcept
{
    const Pulse harmony = lanePulse (f, 1);
    state.harmonyPulse = harmony.value;
    state.drumPulse = lanePulse (f, 3).value;

    pushCueEffects (f, state);
    pushNoteEffects (f, state);
    pushGroundEffects (f, step, state);

    // The pulse exceeds 0.05 only during the first 0.475 beats after an onset. Pushed last, the
    // glow is the first effect dropped when the list is full.
    if (state.harmonyPulse > 0.05f)
    {
        const Lamp lamp = chooseLamp (f, harmony.onset, state.heroX, state.heroY);

        if (lamp.found)
            pushEffect (state, 300000u + lamp.origin, EffectKind::lampGlow, lamp.x, lamp.y, 1.0f - state.harmonyPulse,
                        state.harmonyPulse, 0.0f, 0.0f, 0, 0.0f);
    }

    const float amount = shakeAmount (f);
    // The frame count changes 60 times a second, so the shake is a pure function of the clock. The
    // 7919 offset gives x and y different noise.
    const uint64_t n = wrappedCount (wallSeconds * 60.0);
    state.shakeX = 0.5f * amount * (static_cast<float> (noise (n + 7919)) - 0.5f);
    state.shakeY = 2.0f * amount * (static_cast<float> (noise (n)) - 0.5f);
}
} // namespace scene
} // namespace plinkton::world
