#pragma once

#include "world/kit/Painter.h"

namespace plinkton::worldauthor
{
// Filled shapes for the painted art, hard-edged (a pixel is in or out, never blended), built on
// `world::Painter`. Shapes are given by their bounding box; a pixel belongs to a round shape when
// its centre lies inside.

// The ellipse inscribed in the box (a circle for a square box).
void fillEllipse (const world::Painter& painter, int x, int y, int w, int h, juce::Colour colour);

// The box with its corners rounded to radius r.
void fillRoundedBox (const world::Painter& painter, int x, int y, int w, int h, int r, juce::Colour colour);

// Two colours in a checkerboard over the box: `first` where x + y is even.
void fillDithered (const world::Painter& painter, int x, int y, int w, int h, juce::Colour first, juce::Colour second);
} // namespace plinkton::worldauthor
