#pragma once

// What the scene evaluation's steps share: the frame's derived values, loop wrapping and where Chip
// stands at a given time.

#include "world/scene/SceneEvaluator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace plinkton::world::scene
{
inline constexpr double epsilon = 1e-9;
inline constexpr float cameraLead = 154.0f; // Chip stands this far right of the frame's left edge

inline bool isLead (const MusicalEvent& e) noexcept { return e.lane == 0; }

// v modulo m taken into [0, m), in the precision of its type; 0 when m is not above 0.
template <typename Number>
Number wrapInto (Number v, Number m) noexcept
{
    if (! (m > Number (0)))
        return Number (0);

    Number r = std::fmod (v, m);

    if (r < Number (0))
        r += m;

    return r < m ? r : Number (0);
}

// v wrapped into [0, m), then moved into (-m/2, m/2].
inline float signedWrap (float v, float m) noexcept
{
    const float d = wrapInto (v, m);
    return d > m * 0.5f ? d - m : d;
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
inline size_t stepAt (const std::vector<TraversalStep>& steps, double time) noexcept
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
inline Spot placeAt (const std::vector<TraversalStep>& steps, double time, bool moving) noexcept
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

// Pulses, effects and camera shake of a frame while the music plays. Chip's position and the
// collectibles are already in `state`; `step` is the step Chip is on.
void addMotion (const Frame& f, size_t step, double wallSeconds, SceneState& state) noexcept;
} // namespace plinkton::world::scene
