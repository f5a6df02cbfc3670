#pragma once

// Chip in a world's outfit: every frame of his thirteen animations, his weapon on its own and, for
// a thrown weapon, the weapon in flight. Painted with the painting kit from the world's style.

#include "PaintingKit.h"

#include "world/kit/WorldTypes.h"

#include <vector>

namespace plinkton::worldauthor
{
// A painted frame: its name, its picture and its pivot inside it.
struct ArtFrame
{
    juce::String name;
    Sprite sprite;
    int px = 0;
    int py = 0;
};

// Chip's standing height in pixels, the same in every world.
constexpr int chipHeight = 34;

// One of Chip's animations: its frame names (in playing order, repeats allowed), its rate, whether
// it loops, and its contacts.
struct ChipAnimationSpec
{
    const char* name;
    std::vector<juce::String> frames;
    float fps;
    bool loop;
    std::vector<world::KitContact> contacts;
};

// The animations, in the order of Chip's animation slots.
std::vector<ChipAnimationSpec> chipAnimationSpecs();

// The ramps the Chip frames of the world are painted in (ramp r is entry r - 1).
std::vector<Ramp> chipRamps (int worldId);

// Every frame Chip's animations name, in order of first use, then "weapon" and (for a thrown
// weapon) "projectile". Every frame of an animation has the same size and pivot, on his feet line.
std::vector<ArtFrame> paintChipFrames (int worldId);
} // namespace plinkton::worldauthor
