#pragma once

#include "world/scene/PixelOps.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plinkton::test
{
// A picture in plain memory for the pixel operations, readable as a grid of characters: "."
// stands for a transparent pixel, any other character c for the opaque colour 0xFF0000cc (see
// `code`), "?" for a pixel that is neither.
struct Canvas
{
    Canvas (int w, int h, std::uint32_t fill = 0) : width (w), height (h), pixels (static_cast<size_t> (w * h), fill) {}

    explicit Canvas (const std::vector<std::string>& rows)
        : Canvas (static_cast<int> (rows.front().size()), static_cast<int> (rows.size()))
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                at (x, y) = code (rows[static_cast<size_t> (y)][static_cast<size_t> (x)]);
    }

    static std::uint32_t code (char c) { return c == '.' ? 0u : 0xFF000000u | static_cast<unsigned char> (c); }

    world::PixelView view() { return { reinterpret_cast<std::uint8_t*> (pixels.data()), width, height, width * 4, 4 }; }

    std::uint32_t& at (int x, int y) { return pixels[static_cast<size_t> (y * width + x)]; }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> grid;

        for (int y = 0; y < height; ++y)
        {
            std::string row;

            for (int x = 0; x < width; ++x)
            {
                const auto p = pixels[static_cast<size_t> (y * width + x)];
                row += p == 0 ? '.' : (p & 0xFFFFFF80u) == 0xFF000000u && p != 0xFF000000u ? static_cast<char> (p & 0x7F) : '?';
            }

            grid.push_back (row);
        }

        return grid;
    }

    int width, height;
    std::vector<std::uint32_t> pixels; // row after row, no padding
};
} // namespace plinkton::test
