#pragma once

// What one frame of a world shows at one playhead position: where Chip stands and which pose he
// strikes, which coins are taken, the short effects that make the music visible and the camera
// shake. Evaluation keeps no memory between frames, so any time can be shown on its own, forwards or
// backwards; the caller keeps one `SceneState` per shown world so that its containers keep their
// capacity and evaluation allocates nothing.

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace plinkton::world
{
// Which drawing an effect is. The gaps in the numbering are kinds no evaluation makes.
enum class EffectKind : uint8_t
{
    slash = 0,
    coinBurst = 1,
    dust = 2,
    lampGlow = 4,
    weapon = 5,
    landingPuff = 6,
    incomingNote = 8,
    noteRing = 9,
    noteBurst = 10
};

// One transient effect of a frame. The id stays the same over the frames of one effect's life.
struct EffectInstance
{
    uint32_t id = 0;
    EffectKind kind = EffectKind::slash;
    float x = 0.0f; // world position
    float y = 0.0f;
    float progress = 0.0f; // 0 at the effect's start, rising to 1 at its end
    float strength = 0.0f;
    float dirX = 0.0f; // direction of travel or spread: -1, 0 or +1
    float dirY = 0.0f;
    uint8_t lane = 0;  // the note's lane for note effects; evaluation stores 0
    float size = 0.0f; // size of note effects, 0 for the others

    friend bool operator== (const EffectInstance&, const EffectInstance&) = default;
};

// One world collectible in this frame.
struct CollectibleState
{
    uint32_t id = 0;
    bool collected = false; // taken in the current pass of the loop
    float beatsSince = 0.0f; // beats since the coin's time when collected, else minus the beats until it
    float bob = 0.0f;        // vertical bob offset in pixels

    friend bool operator== (const CollectibleState&, const CollectibleState&) = default;
};

inline constexpr int maxSceneEffects = 48;

// Everything one frame shows; each evaluation overwrites all of it.
struct SceneState
{
    double beat = 0.0;   // the playhead, wrapped into the loop
    bool playing = false;
    float cameraX = 0.0f; // world x of the frame's left edge: heroX - 154
    float heroX = 0.0f;   // Chip's feet, wrapped into the route
    float heroY = 0.0f;
    int32_t animation = -1; // index into the kit's animations
    int32_t frame = 0;      // frame number within that animation
    bool facingRight = true;
    float groundY = 0.0f;   // the walkable surface under Chip
    float airHeight = 0.0f; // groundY - heroY, at least 0
    std::vector<EffectInstance> effects;       // at most 48
    std::vector<CollectibleState> collectibles; // one per world collectible, in the world's order
    float harmonyPulse = 0.0f; // 0..1, decaying after each harmony onset
    float shakeX = 0.0f;       // camera shake in pixels
    float shakeY = 0.0f;
    float drumPulse = 0.0f;    // 0..1, decaying after each drum onset
};

struct SceneEvaluator
{
    // Fills `state` for the playhead `beat` (quarters, any value) of `world` drawn with `kit`.
    // `wallSeconds` is a steadily rising clock that drives the poses while stopped and the shake. A
    // beat or clock that is not finite counts as 0.
    static void evaluate (const PreparedWorld& world, const WorldKit& kit, double beat, bool playing,
                          double wallSeconds, SceneState& state) noexcept;

    // The frame at which an animation lands its hit: its first "contact" inside the animation, else
    // the middle frame; 0 for an unknown or empty animation.
    static int contactFrame (const WorldKit& kit, int animation) noexcept;
};

// How strongly a prop with this role lights up on harmony onsets: 2 for lamp-like roles, 1 for
// structure-like roles, else 0. The words are matched case-sensitively as parts of the role.
int lightTierOfRole (const juce::String& role) noexcept;
} // namespace plinkton::world
