/*
 * Paints deterministic pixel art with integers only. makeRamp derives three or four shades from a
 * base colour, fnv1a and a mixing hash seed the lattice of value noise, and a 4 x 4 matrix decides
 * dithering. A Sprite stores one byte per cell, ramp * 4 + shade, with 0 meaning empty. Shape
 * functions write cells directly, while shadeFromTopLeft, removeOrphans and addSelectiveOutline
 * each read from a copy of the sprite made before they start. stampSprite turns cells into colours
 * by taking ramp r from ramps[r - 1].
 */
#include "PaintingKit.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    juce::uint8 channel (int value) { return static_cast<juce::uint8> (std::clamp (value, 0, 255)); }

    // Each channel scaled by its own percentage, plus an offset.
    juce::Colour scaled (juce::Colour c, int red, int green, int blue, int blueOffset)
    {
        // Each product is truncated before clamping; base (200, 100, 50) with 52, 56, 66 and an
        // offset of 14 gives dark (104, 56, 47).
        return juce::Colour (channel (c.getRed() * red / 100), channel (c.getGreen() * green / 100),
                             channel (c.getBlue() * blue / 100 + blueOffset));
    }

    // Each channel moved the given percentage of the way to 255.
    juce::Colour lifted (juce::Colour c, int red, int green, int blue)
    {
        // Each channel moves by a share of its distance to 255; base (200, 100, 50) with 48, 44,
        // 34 gives light (226, 168, 119).
        const auto lift = [] (int value, int percent) { return channel (value + (255 - value) * percent / 100); };
        return juce::Colour (lift (c.getRed(), red), lift (c.getGreen(), green), lift (c.getBlue(), blue));
    }

    uint32_t mix (uint32_t h) noexcept
    {
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        return h ^ (h >> 16);
    }

    int lattice (uint32_t seed, int column, int row) noexcept
    {
        // Hashes column and row together, folds in the seed, hashes again and keeps the low eight
        // bits, so every lattice value is 0..255.
        return static_cast<int> (mix (seed ^ mix (static_cast<uint32_t> (column) * 0x9e3779b9u ^ static_cast<uint32_t> (row) * 0x85ebca6bu)) & 255u);
    }

    int floorDiv (int value, int divisor) noexcept
    {
        // Rounds towards negative infinity, unlike /: floorDiv (-1, 4) is -1 and floorDiv (-5, 4)
        // is -2. This puts a negative coordinate in the cell to its left.
        return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
    }

    bool painted (const Sprite& sprite, int x, int y) noexcept { return sprite.at (x, y) != 0; }

    bool otherRamp (const Sprite& sprite, int x, int y, int ramp) noexcept { return rampOf (sprite.at (x, y)) != ramp; }
} // namespace

juce::Colour Ramp::operator[] (int i) const noexcept
{
    // An index past count repeats the lightest shade, so a three-shade ramp answers shade 3 with
    // shade 2.
    return shades[static_cast<size_t> (std::clamp (i, 0, count - 1))];
}

Ramp makeRamp (juce::Colour base, int count)
{
    const auto dark = scaled (base, 52, 56, 66, 14);
    const auto shadow = scaled (base, 76, 79, 86, 6);
    const auto light = lifted (base, 48, 44, 34);

    // A three-shade ramp has no shadow shade, so base sits in the middle at index 1; operator[]
    // never reaches the repeated fourth slot.
    if (count <= 3)
        return { { dark, base, light, light }, 3 };

    return { { dark, shadow, base, light }, 4 };
}

uint32_t fnv1a (const void* data, size_t size) noexcept
{
    uint32_t hash = 2166136261u;
    const auto* bytes = static_cast<const uint8_t*> (data);

    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= 16777619u;
    }

    return hash;
}

uint32_t assetSeed (int worldId, const juce::String& assetName) noexcept
{
    const auto key = juce::String (worldId) + "/" + assetName;
    // World 3 and asset "tree" hash the bytes of "3/tree", without a terminating zero.
    return fnv1a (key.toRawUTF8(), key.getNumBytesAsUTF8());
}

int valueNoise (uint32_t seed, int x, int y, int cell, int wrapColumns, int wrapRows) noexcept
{
    cell = std::max (1, cell);
    const int column = floorDiv (x, cell), row = floorDiv (y, cell);
    // fx and fy stay within 0..cell-1 even for negative coordinates: with cell 8, x = -3 gives
    // column -1 and fx 5.
    const int fx = x - column * cell, fy = y - row * cell;
    // Uses a positive modulo, so with period 4 column -1 maps to 3 and column 4 to 0; a period of
    // 0 or less leaves the lattice unbounded.
    const auto wrapped = [] (int c, int period) { return period > 0 ? ((c % period) + period) % period : c; };
    const int left = wrapped (column, wrapColumns), right = wrapped (column + 1, wrapColumns);
    const int top = wrapped (row, wrapRows), bottom = wrapped (row + 1, wrapRows);

    const int topLeft = lattice (seed, left, top), topRight = lattice (seed, right, top);
    const int bottomLeft = lattice (seed, left, bottom), bottomRight = lattice (seed, right, bottom);
    const int upper = topLeft * (cell - fx) + topRight * fx;
    const int lower = bottomLeft * (cell - fx) + bottomRight * fx;
    // The weights sum to cell * cell, which keeps the result in 0..255. With cell 8, topLeft 0,
    // topRight 255, fx 4 and fy 0, upper is 1020 and the result is 1020 * 8 / 64 = 127.
    return (upper * (cell - fy) + lower * fy) / (cell * cell);
}

bool bayerOn (int x, int y, int level) noexcept
{
    static constexpr int matrix[4][4] = { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };
    // Entries run from 0 to 15, so level 8 lights exactly the eight cells below 8 in each 4 x 4
    // tile.
    return level > matrix[y & 3][x & 3];
}

// Negative sizes become 0, and every cell starts empty; cells are stored row by row at y * w + x.
Sprite::Sprite (int width, int height)
    : w (std::max (0, width)), h (std::max (0, height)), cells (static_cast<size_t> (w * h), Cell (0))
{
}

Cell Sprite::at (int x, int y) const noexcept
{
    return x >= 0 && y >= 0 && x < w && y < h ? cells[static_cast<size_t> (y * w + x)] : Cell (0);
}

void Sprite::set (int x, int y, Cell c) noexcept
{
    if (x >= 0 && y >= 0 && x < w && y < h)
        cells[static_cast<size_t> (y * w + x)] = c;
}

void fillBox (Sprite& sprite, int x, int y, int w, int h, Cell c)
{
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            sprite.set (column, row, c);
}

void fillOval (Sprite& sprite, int x, int y, int w, int h, Cell c)
{
    // In doubled coordinates the centre of cell (px, py) is (2 px + 1, 2 py + 1).
    const int64_t cx2 = 2 * int64_t (x) + w, cy2 = 2 * int64_t (y) + h, rx = w, ry = h;

    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
        {
            const int64_t dx = 2 * int64_t (column) + 1 - cx2, dy = 2 * int64_t (row) + 1 - cy2;

            // The ellipse test is multiplied through by rx² ry² to stay in integers. In a 4 x 4
            // box, a corner cell has dx = dy = -3, and 9*16 + 9*16 = 288 exceeds 256, so the
            // corners stay empty.
            if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry)
                sprite.set (column, row, c);
        }
}

void drawLine (Sprite& sprite, int x0, int y0, int x1, int y1, Cell c, int thickness)
{
    const int dx = std::abs (x1 - x0), dy = -std::abs (y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Thickness 3 centres the pen on the point, thickness 2 extends it right and down, and a
    // thickness of 0 or less paints nothing.
    const int before = (thickness - 1) / 2;
    int error = dx + dy;

    for (;;)
    {
        fillBox (sprite, x0 - before, y0 - before, thickness, thickness, c);

        if (x0 == x1 && y0 == y1)
            return;

        const int twice = 2 * error;

        if (twice >= dy)
        {
            error += dy;
            x0 += sx;
        }

        if (twice <= dx)
        {
            error += dx;
            y0 += sy;
        }
    }
}

void recolour (Sprite& sprite, int x, int y, int w, int h, int fromRamp, Cell to)
{
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            if (sprite.at (column, row) != 0 && rampOf (sprite.at (column, row)) == fromRamp)
                sprite.set (column, row, to);
}

void shadeFromTopLeft (Sprite& sprite)
{
    const Sprite before = sprite;

    for (int y = 0; y < sprite.h; ++y)
        for (int x = 0; x < sprite.w; ++x)
        {
            const auto c = before.at (x, y);

            if (c == 0)
                continue;

            const int ramp = rampOf (c);
            int shade = shadeOf (c);

            // Cells outside the sprite read as ramp 0, so edges on the border count. The
            // upper-or-left test wins, so a strip one cell thick gets lighter rather than darker.
            if (otherRamp (before, x, y - 1, ramp) || otherRamp (before, x - 1, y, ramp))
                ++shade;
            else if (otherRamp (before, x, y + 1, ramp) || otherRamp (before, x + 1, y, ramp))
                --shade;

            // The clamp keeps the shade within its two bits.
            sprite.set (x, y, cell (ramp, std::clamp (shade, 0, 3)));
        }
}

void removeOrphans (Sprite& sprite)
{
    const Sprite before = sprite;

    for (int y = 0; y < sprite.h; ++y)
        for (int x = 0; x < sprite.w; ++x)
        {
            const auto c = before.at (x, y);

            if (c == 0)
                continue;

            const Cell around[4] = { before.at (x - 1, y), before.at (x + 1, y), before.at (x, y - 1), before.at (x, y + 1) };
            const Cell corners[4] = { before.at (x - 1, y - 1), before.at (x + 1, y - 1), before.at (x - 1, y + 1), before.at (x + 1, y + 1) };
            const auto empty = [] (Cell n) { return n == 0; };

            // A cell with only diagonal neighbours survives. A cell whose four side neighbours all
            // hold one other value takes that value.
            if (std::all_of (std::begin (around), std::end (around), empty) && std::all_of (std::begin (corners), std::end (corners), empty))
                sprite.set (x, y, 0);
            else if (around[0] != 0 && around[0] != c && std::all_of (std::begin (around), std::end (around), [&] (Cell n) { return n == around[0]; }))
                sprite.set (x, y, around[0]);
        }
}

void addSelectiveOutline (Sprite& sprite, int inkRamp)
{
    // Reading from the copy stops outline cells written earlier in the scan from being outlined in
    // turn.
    const Sprite before = sprite;

    for (int y = 0; y < sprite.h; ++y)
        for (int x = 0; x < sprite.w; ++x)
        {
            // An empty cell touching the shape from several sides takes the first case that
            // matches in the order below.
            if (painted (before, x, y))
                continue;

            // The shape lies above or left of this cell: its shadow side.
            if (painted (before, x, y - 1) || painted (before, x - 1, y))
                sprite.set (x, y, cell (inkRamp, 0));
            else if (painted (before, x, y + 1))
                sprite.set (x, y, cell (rampOf (before.at (x, y + 1)), 0));
            else if (painted (before, x + 1, y))
                sprite.set (x, y, cell (rampOf (before.at (x + 1, y)), 0));
        }
}

void stampSprite (const world::Painter& painter, const Sprite& sprite, const std::vector<Ramp>& ramps, int dx, int dy)
{
    for (int y = 0; y < sprite.h; ++y)
        for (int x = 0; x < sprite.w; ++x)
        {
            const auto c = sprite.at (x, y);
            const auto ramp = static_cast<size_t> (rampOf (c));

            // Empty cells, and ramps with no entry in the vector, are skipped; the ramp clamps the
            // shade.
            if (c != 0 && ramp >= 1 && ramp <= ramps.size())
                painter.set (x + dx, y + dy, ramps[ramp - 1][shadeOf (c)]);
        }
}
} // namespace plinkton::worldauthor
