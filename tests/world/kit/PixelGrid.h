#pragma once

#include "world/kit/Painter.h"
#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <string>
#include <vector>

namespace plinkton::test
{
// The pixels of one frame of an image, one text row per pixel row: "." transparent black, a digit
// the swatch colour of that index, "L" the light colour, "K" the ink colour, "?" anything else.
inline std::vector<std::string> pixelGrid (const juce::Image& image, const world::FrameRect& frame, const world::Swatch& swatch)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<std::string> rows;

    for (int y = 0; y < frame.h; ++y)
    {
        std::string row;

        for (int x = 0; x < frame.w; ++x)
        {
            const auto value = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (frame.x + x, frame.y + y))->getNativeARGB();
            char symbol = value == 0 ? '.' : '?';

            for (int i = 0; i < 10 && symbol == '?'; ++i)
                if (world::premultipliedPixel (swatch[i]).getNativeARGB() == value)
                    symbol = i == world::Swatch::light ? 'L' : i == world::Swatch::ink ? 'K' : static_cast<char> ('0' + i);

            row += symbol;
        }

        rows.push_back (row);
    }

    return rows;
}

// A frame of the kit by its name; fails the calling test when there is none.
inline const world::FrameRect& frameNamed (const world::WorldKit& kit, const juce::String& name)
{
    for (const auto& frame : kit.frames)
        if (frame.name == name)
            return frame;

    ADD_FAILURE() << "no frame " << name;
    static const world::FrameRect none;
    return none;
}

// How often a symbol stands in a grid.
inline int countSymbol (const std::vector<std::string>& grid, char symbol)
{
    int n = 0;

    for (const auto& row : grid)
        n += static_cast<int> (std::count (row.begin(), row.end(), symbol));

    return n;
}

// A kit, its painted atlas and its swatch.
struct PaintedWorld
{
    // The synthetic kit of a world.
    explicit PaintedWorld (int id) : PaintedWorld (world::makeSyntheticKit (id)) {}

    // The synthetic kit of world 1 with only the given frames and the given weapon style.
    PaintedWorld (std::vector<world::FrameRect> frames, world::WeaponStyle style)
        : PaintedWorld ([&]
          {
              auto k = world::makeSyntheticKit (1);
              k.frames = std::move (frames);
              k.weaponStyle = style;
              return k;
          }())
    {
    }

    explicit PaintedWorld (world::WorldKit kitToPaint)
        : kit (std::move (kitToPaint)), atlas (world::makeSyntheticAtlas (kit)), swatch (world::makeSwatch (kit))
    {
    }

    std::vector<std::string> grid (const juce::String& frameName) const
    {
        return pixelGrid (atlas, frameNamed (kit, frameName), swatch);
    }

    world::WorldKit kit;
    juce::Image atlas;
    world::Swatch swatch;
};
} // namespace plinkton::test
