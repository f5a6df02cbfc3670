#pragma once

#include "world/kit/WorldTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace plinkton::test
{
// The first promise of a finished world kit that `kit` breaks, as a short text naming it (for
// example "frame rect weapon"), or an empty text when the kit keeps them all: unique named frames
// inside the atlas of the given size with their pivots inside them, valid frame and animation
// references, sane rates, weights and parallax, Chip's slots resolved, opaque colours.
juce::String brokenKitInvariant (const world::WorldKit& kit, const world::AtlasInfo& atlas);

// How many pixels of the atlas lie outside every frame of the kit and are not transparent black.
int64_t pixelsOutsideFrames (const juce::Image& atlas, const world::WorldKit& kit);

// FNV-1a 64 (the published parameters) of the image's width and height (four bytes each, least
// significant first) and then of its pixels row by row, each as premultiplied alpha, red, green and
// blue bytes. The same on every machine, for painted and for decoded images of any pixel format.
uint64_t imagePixelHash (const juce::Image& image);
} // namespace plinkton::test
