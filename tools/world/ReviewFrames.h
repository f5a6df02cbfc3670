#pragma once

// Review frames of a world's art, for people, never shipped: an eight-bar world built from the kit
// as the game screen shows it, at fixed beats.

#include "world/kit/WorldTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace plinkton::worldauthor
{
// Four 440 x 240 frames of one eight-bar world built from the kit, at beats 2, 10, 18 and 26, with
// the CRT pass; the first under the kit's base sky, the others under its sky variants in turn (the
// base sky again where the kit has fewer). The world comes from a fixed descriptor and a fixed
// arrangement, so every run shows the same. Answers no frames with a reason when the builder
// refuses the request.
std::vector<juce::Image> renderReviewFrames (const world::WorldKit& kit, const juce::Image& atlas, juce::String& error);
} // namespace plinkton::worldauthor
