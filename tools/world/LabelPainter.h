#pragma once

#include <juce_graphics/juce_graphics.h>

namespace plinkton::worldauthor
{
// The size of a cartridge label picture.
inline constexpr int labelWidth = 887;
inline constexpr int labelHeight = 443;

// The cartridge label of a world (id clamped to 1..20), 887 x 443, opaque: the world's name in
// blocky capitals above a small scene of the world drawn from its synthetic atlas, in its colours.
juce::Image paintCartridgeLabel (int worldId);
} // namespace plinkton::worldauthor
