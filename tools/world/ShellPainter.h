#pragma once

#include <juce_graphics/juce_graphics.h>

namespace plinkton::worldauthor
{
// The console's body, painted at the editor's design size of 1536 x 1024 (ARGB). It lies over all
// the console's widgets, so it is opaque everywhere except the windows through which they show:
// the game screen, the cartridge, the fourteen buttons and the key display, the three knobs and the
// two lamps. Painted pixel by pixel, so it is the same on every machine.
juce::Image paintShell();
} // namespace plinkton::worldauthor
