#include "PixelShapes.h"

#include <cstdint>

namespace plinkton::worldauthor
{
namespace
{
    // Whether the pixel whose centre is (2 px + 1, 2 py + 1) in doubled coordinates lies in the
    // ellipse centred at (cx2, cy2) (doubled) with the doubled radii rx2 and ry2.
    bool insideEllipse (int px, int py, int64_t cx2, int64_t cy2, int64_t rx2, int64_t ry2)
    {
        const int64_t dx = 2 * int64_t (px) + 1 - cx2;
        const int64_t dy = 2 * int64_t (py) + 1 - cy2;
        return dx * dx * ry2 * ry2 + dy * dy * rx2 * rx2 <= rx2 * rx2 * ry2 * ry2;
    }
} // namespace

void fillEllipse (const world::Painter& painter, int x, int y, int w, int h, juce::Colour colour)
{
    for (int row = y; row < y + h; ++row)
    {
        int left = x;

        while (left < x + w && ! insideEllipse (left, row, 2 * int64_t (x) + w, 2 * int64_t (y) + h, w, h))
            ++left;

        // The ellipse is symmetric about its vertical axis.
        const int right = 2 * x + w - left;
        painter.fill (left, row, right - left, 1, colour);
    }
}

void fillRoundedBox (const world::Painter& painter, int x, int y, int w, int h, int r, juce::Colour colour)
{
    r = juce::jlimit (0, juce::jmin (w, h) / 2, r);

    for (int row = y; row < y + h; ++row)
    {
        // Rows within r of the top or bottom edge are cut by the corner circles.
        const int cornerRow = row < y + r ? row : (row >= y + h - r ? 2 * y + h - 1 - row : -1);
        int inset = 0;

        if (cornerRow >= 0)
            while (inset < r && ! insideEllipse (x + inset, cornerRow, 2 * (int64_t (x) + r), 2 * (int64_t (y) + r), 2 * r, 2 * r))
                ++inset;

        painter.fill (x + inset, row, w - 2 * inset, 1, colour);
    }
}

void fillDithered (const world::Painter& painter, int x, int y, int w, int h, juce::Colour first, juce::Colour second)
{
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            painter.set (column, row, ((row + column) & 1) == 0 ? first : second);
}
} // namespace plinkton::worldauthor
