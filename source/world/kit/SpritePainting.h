#pragma once

// The painters of single sprites of the synthetic atlas: props and Chip. Only the atlas painter
// (and the tests, which check their pixels directly) use them.

#include "world/kit/Painter.h"
#include "world/kit/WorldTypes.h"

namespace plinkton::world
{
// How one frame of Chip differs from him standing still.
struct ChipPose
{
    int bob = 0;          // pixels everything above the legs moves down (negative: up)
    int squat = 0;        // same effect as bob; only the sum counts
    int lean = 0;         // pixels the head moves right
    int stride = 0;       // legs spread (positive) or crossed (negative); any stride lifts the back foot
    bool tuck = false;    // legs pulled up under the body
    bool seated = false;  // sitting; wins over tuck
    int frontArm = 0;     // arm code of the front arm, which holds the weapon
    int backArm = 0;      // arm code: 2 raised, 1 forward, -1 hanging lower, anything else hanging
    int weaponPhase = 0;  // 0 no weapon, 1 upright, 2 raised, 3 strike, other follow-through

    friend bool operator== (const ChipPose&, const ChipPose&) = default;
};

// The number after the last "_" of a frame name (the whole name when it has none), read like C's
// atoi: leading blanks (Unicode white space, in every locale), one sign, digits up to the first
// other character, 0 when none; saturates instead of overflowing.
int frameNumber (const juce::String& frameName);

// Chip's pose for a frame name: its prefix ("idle", "run", "jump", "attack", "crouch", "skid",
// "reach", "victory", "rest", tested in this order) and its number; any other name stands still
// without a weapon.
ChipPose chipPoseForFrame (const juce::String& frameName);

// One prop picture, chosen by the exact frame name; an unknown name gets a plain box.
void drawProp (Painter& painter, const Swatch& swatch, const juce::String& frameName);

// Chip in the given pose, standing on the pivot (the point between his feet on the ground line),
// with the weapon of the style.
void drawChip (Painter& painter, const Swatch& swatch, WeaponStyle style, const ChipPose& pose, int pivotX, int pivotY);
} // namespace plinkton::world
