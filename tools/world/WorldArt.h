#pragma once

// A world's shipped kit and its atlas: Chip, the terrain, the props, the ambient loops and the
// parallax bands painted for the world, with the palette and skies of its catalogue row.

#include "world/kit/WorldTypes.h"

#include <juce_graphics/juce_graphics.h>

namespace plinkton::worldauthor
{
// The atlas every world ships: its size is part of the manifest, and the cache insists on it.
constexpr int atlasSize = 512;

// The kit of world 1..20, its frames shelf-packed in a fixed order into `atlas` (512 by 512,
// transparent where no frame lies, every other pixel opaque). Answers false with a reason when the
// frames do not fit.
bool paintWorldKit (int worldId, world::WorldKit& kit, juce::Image& atlas, juce::String& error);
} // namespace plinkton::worldauthor
