#pragma once

// Review sheets of a world's art, for people, never shipped: every frame at three times its size on
// a checkerboard with its name, then each animation as a strip of its frames on one feet line.

#include "world/kit/WorldTypes.h"

#include <juce_graphics/juce_graphics.h>

namespace plinkton::worldauthor
{
juce::Image paintContactSheet (const world::WorldKit& kit, const juce::Image& atlas);
} // namespace plinkton::worldauthor
