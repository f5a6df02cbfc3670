#pragma once

#include "world/scene/PixelOps.h"
#include "world/scene/WorldRenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plinkton::test
{
// A small world, its kit and an atlas painted from character grids, for renderer tests. In a grid
// "." is a transparent pixel and any other character c the opaque colour 0xFF0000cc, so that
// pictures read back as the same characters.
struct TinyWorld
{
    world::PreparedWorld world;
    world::WorldKit kit;
    juce::Image atlas { juce::Image::ARGB, 64, 32, true };

    TinyWorld()
    {
        world.worldId = 3;
        world.routeLength = 32.0f;
        world.signature = 0x5151;
        world.descriptor.seedA = 11;
        world.descriptor.seedB = 22;
        world.chasmFloor = 230.0f;
        kit.far.frame = kit.mid.frame = kit.near.frame = -1;
    }

    static std::uint32_t code (char c) { return c == '.' ? 0u : 0xFF000000u | static_cast<unsigned char> (c); }

    // Paints the grid into the atlas at (x, y) and adds a frame of its size; returns the frame index.
    int addFrame (int x, int y, const std::vector<std::string>& rows, int px = 0, int py = 0)
    {
        const juce::Image::BitmapData bitmap (atlas, juce::Image::BitmapData::readWrite);
        const auto view = world::pixelViewOf (bitmap);

        for (int r = 0; r < static_cast<int> (rows.size()); ++r)
            for (int c = 0; c < static_cast<int> (rows[static_cast<size_t> (r)].size()); ++c)
                view.at (x + c, y + r) = code (rows[static_cast<size_t> (r)][static_cast<size_t> (c)]);

        world::FrameRect frame;
        frame.x = x, frame.y = y, frame.w = static_cast<int> (rows.front().size()), frame.h = static_cast<int> (rows.size());
        frame.px = px, frame.py = py;
        kit.frames.push_back (frame);
        return static_cast<int> (kit.frames.size()) - 1;
    }

    // A frame that names atlas pixels without painting them.
    int addBareFrame (int w, int h)
    {
        world::FrameRect frame;
        frame.w = w, frame.h = h;
        kit.frames.push_back (frame);
        return static_cast<int> (kit.frames.size()) - 1;
    }

    void setPixel (int x, int y, std::uint32_t colour)
    {
        const juce::Image::BitmapData bitmap (atlas, juce::Image::BitmapData::readWrite);
        world::pixelViewOf (bitmap).at (x, y) = colour;
    }

    int addPiece (world::TerrainRole role, int frame)
    {
        world::KitTerrain piece;
        piece.frame = frame;
        piece.role = role;
        kit.terrain.push_back (piece);
        return static_cast<int> (kit.terrain.size()) - 1;
    }

    world::TerrainSegment& addSegment (world::SegmentKind kind, float x, float width, float top, float depth, int piece = -1,
                                       int supportPiece = -1)
    {
        world::TerrainSegment segment;
        segment.kind = kind, segment.x = x, segment.width = width, segment.top = top, segment.depth = depth;
        segment.piece = piece, segment.supportPiece = supportPiece;
        segment.id = static_cast<std::uint32_t> (world.segments.size() + 1);
        world.segments.push_back (segment);
        return world.segments.back();
    }

    world::WorldRenderer prepared() const
    {
        world::WorldRenderer renderer;
        renderer.prepare (world, kit, atlas);
        return renderer;
    }
};

// Columns [x0, x1) of row y of the picture as characters: "." transparent, the character of a grid
// colour, the legend's character of a colour it names, "?" for anything else.
inline std::string rowOf (const juce::Image& picture, int y, int x0, int x1, const std::map<std::uint32_t, char>& legend = {})
{
    const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::readOnly);
    const auto view = world::pixelViewOf (bitmap);
    std::string row;

    for (int x = x0; x < x1; ++x)
    {
        const auto p = view.at (x, y);

        if (const auto named = legend.find (p); named != legend.end())
            row += named->second;
        else if (p == 0)
            row += '.';
        else if ((p & 0xFFFFFF80u) == 0xFF000000u && p != 0xFF000000u)
            row += static_cast<char> (p & 0x7F);
        else
            row += '?';
    }

    return row;
}

inline std::uint32_t pixelOf (const juce::Image& picture, int x, int y)
{
    const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::readOnly);
    return world::pixelViewOf (bitmap).at (x, y);
}
} // namespace plinkton::test
