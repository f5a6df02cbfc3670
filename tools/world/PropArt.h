#pragma once

// A world's props, painted in the world's palette and named after its prop ideas: landmarks for
// the ground and the background and a large plant, in the shapes the world's style gives them,
// further large natural and structural pieces, medium and small ground props (the small ones in
// one flora cluster), a lamp, a hanging, a floating and a water prop, and background silhouettes
// narrow enough for the far layer and wide ones for the mid layer.

#include "ChipArt.h"

#include "world/kit/WorldTypes.h"

namespace plinkton::worldauthor
{
struct PropArt
{
    ArtFrame frame;
    juce::String role;
    world::Placement placement;
    world::PropSize size;
    float weight;
    juce::String cluster;
};

// The ramps the props of the world are painted in: the world's eight palette colours, in order
// (ramp r is entry r - 1).
std::vector<Ramp> propRamps (int worldId);

std::vector<PropArt> paintProps (int worldId);
} // namespace plinkton::worldauthor
