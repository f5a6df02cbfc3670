#pragma once

// A world's ambient loops, four frames each and named after its ambient ideas: a ground loop (grass
// swaying in the wind or, where the idea is a light, a flickering beacon) and a water surface whose
// highlights travel, fully opaque so that the renderer draws it as the world's water.

#include "ChipArt.h"

#include "world/kit/WorldTypes.h"

namespace plinkton::worldauthor
{
struct AmbientArt
{
    juce::String name;
    std::vector<ArtFrame> frames;  // named "ambient_<name>_<i>"
    float fps;
    world::Placement placement;
    juce::String role;
};

// The ramps the loops are painted in: the world's eight palette colours, then its water colour.
std::vector<Ramp> ambientRamps (int worldId);

std::vector<AmbientArt> paintAmbientLoops (int worldId);
} // namespace plinkton::worldauthor
