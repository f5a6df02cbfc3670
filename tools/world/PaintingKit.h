#pragma once

// The painting kit of the world art: shade ramps, an indexed sprite canvas with its hard-edged
// shapes, light from the top left, a selective outline, clean-up of orphan pixels, ordered
// dithering and hashed value noise. Integer arithmetic only, no clock and no system random source:
// the same inputs always paint the same pixels, and every pixel painted is fully opaque.

#include "world/kit/Painter.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plinkton::worldauthor
{
// Three or four shades of one colour, darkest first; the base colour is the second lightest.
struct Ramp
{
    std::array<juce::Colour, 4> shades;
    int count = 4;

    // Shade i, clamped to the ramp.
    juce::Colour operator[] (int i) const noexcept;
};

// The ramp of a base colour: darker shades lean towards blue, the light shade towards warm white.
Ramp makeRamp (juce::Colour base, int count = 4);

// FNV-1a (32 bits) of the bytes.
uint32_t fnv1a (const void* data, size_t size) noexcept;

// The seed of an asset's noise: FNV-1a of "<world id>/<asset name>" in UTF-8.
uint32_t assetSeed (int worldId, const juce::String& assetName) noexcept;

// Value noise 0..255 at (x, y): hashed lattice values every `cell` pixels, blended bilinearly.
// With `wrapColumns` > 0 the lattice repeats every `wrapColumns` cells across (and likewise down
// with `wrapRows`), so that the noise of a tile `cell * wrapColumns` pixels wide meets itself at
// the edges.
int valueNoise (uint32_t seed, int x, int y, int cell, int wrapColumns = 0, int wrapRows = 0) noexcept;

// Ordered dithering with the 4 x 4 Bayer matrix: whether the pixel takes the second colour at a
// level of 0 (never) to 16 (always).
bool bayerOn (int x, int y, int level) noexcept;

// A cell of a sprite: 0 is empty, else ramp * 4 + shade with a ramp of 1 or more.
using Cell = uint8_t;

constexpr Cell cell (int ramp, int shade) noexcept { return static_cast<Cell> (ramp * 4 + shade); }
constexpr int rampOf (Cell c) noexcept { return c >> 2; }
constexpr int shadeOf (Cell c) noexcept { return c & 3; }

// A sprite being painted, cell by cell; writes outside it are dropped, reads outside it are empty.
struct Sprite
{
    Sprite (int width, int height);

    int w = 0;
    int h = 0;
    std::vector<Cell> cells;

    Cell at (int x, int y) const noexcept;
    void set (int x, int y, Cell c) noexcept;
};

void fillBox (Sprite& sprite, int x, int y, int w, int h, Cell c);

// The ellipse inscribed in the box; a cell is in when its centre lies inside.
void fillOval (Sprite& sprite, int x, int y, int w, int h, Cell c);

// Integer Bresenham line of the given thickness (a square pen), both ends drawn.
void drawLine (Sprite& sprite, int x0, int y0, int x1, int y1, Cell c, int thickness = 1);

// Replaces every painted cell of one ramp in the box with another cell (keeps the shape).
void recolour (Sprite& sprite, int x, int y, int w, int h, int fromRamp, Cell to);

// Light from the top left: a painted cell whose upper or left neighbour is not of its ramp gets
// one shade lighter, one whose lower or right neighbour is not of its ramp one shade darker.
void shadeFromTopLeft (Sprite& sprite);

// Removes painted cells with no painted neighbour (of eight, so that diagonal lines stay), and
// gives a cell whose four side neighbours are one other cell that cell.
void removeOrphans (Sprite& sprite);

// Outlines the shape in the empty cells beside it (four neighbours): on the shadow side (below or
// right of the shape) in the darkest shade of `inkRamp`, on the lit side in the darkest shade of
// the neighbouring cell's own ramp.
void addSelectiveOutline (Sprite& sprite, int inkRamp);

// Writes the painted cells at (dx, dy) of the painter's frame in their ramps' colours (ramp r is
// ramps[r - 1]); empty cells are left alone.
void stampSprite (const world::Painter& painter, const Sprite& sprite, const std::vector<Ramp>& ramps, int dx = 0, int dy = 0);
} // namespace plinkton::worldauthor
