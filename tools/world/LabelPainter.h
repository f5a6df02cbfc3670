#pragma once

#include "world/kit/WorldTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace plinkton::worldauthor
{
// The size of a cartridge label picture.
inline constexpr int labelWidth = 887;
inline constexpr int labelHeight = 443;

// The rows of a label the cartridge shows, scaled to its width.
inline constexpr int labelShownRows = 415;
inline constexpr int cartridgeWidth = 370;

// Where the parts of a label that must be seen lie, in label pixels: the world's name, one or two
// lines of lettering (outline and shadow included), and Chip's pose.
struct LabelLayout
{
    std::vector<juce::Rectangle<int>> title;
    int letterCell = 0; // the side of one cell of the lettering
    juce::Rectangle<int> chip;
};

LabelLayout labelLayout (const world::WorldKit& kit);

// The cartridge label of a world (id clamped to 1..20), 887 x 443, opaque: the world's name in
// blocky capitals above a small scene of the world drawn from its kit, in its colours, laid out as
// `labelLayout` says.
juce::Image paintCartridgeLabel (int worldId);
} // namespace plinkton::worldauthor
