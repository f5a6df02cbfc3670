#pragma once

// How each world's art looks: its terrain material, Chip's outfit and his weapon, and the shapes of
// its landmark and its large plant, read from the world's catalogue row and written down as data.
// Colours are 0xRRGGBB; 0 means "none".

#include <cstdint>

namespace plinkton::worldauthor
{
// What the top of the ground looks like.
enum class Surface
{
    tufts,    // grass or leaves standing above the lip
    capped,   // a lighter cap (snow, icing, moss) with drips below
    edged,    // a hard bright edge (tile rims, kerbs, trim)
    rough,    // a broken top line (rock, basalt, sand)
};

// What fills the ground below the top.
enum class Fill
{
    soil,     // earth with stones
    planks,   // boards laid across, nails at the joints
    blocks,   // stone blocks or bricks in courses
    plates,   // riveted metal plates
    strata,   // layered rock
    tiles,    // square floor tiles
    puffs,    // cloud
    circuit,  // traces and pads
};

enum class WeaponShape
{
    leaf_sword,
    cutlass,
    energy_blade,
    trident,
    axe,
    pinwheel_staff,
    wrench,
    sickle,
    pickaxe,
    sun_disc,
    maul,
    machete,
    katana,
    hatchet,
    stepped_blade,
    yoyo,
    lance,
};

struct TerrainStyle
{
    Surface surface;
    Fill fill;
    uint32_t top;     // the surface colour
    uint32_t body;    // the fill colour
    uint32_t accent;  // stones, seams, rivets, cracks
    uint32_t glow;    // a second accent (lava, neon, crystals); 0 for none
};

struct OutfitStyle
{
    uint32_t hood;
    uint32_t trim;     // the hood's edge and the tunic's hem
    uint32_t tunic;
    uint32_t boots;    // boots and belt
    uint32_t scarf;    // 0: no scarf
    uint32_t cape;     // 0: no cape
    uint32_t detail;   // a pendant, an apron, armour plates, a sash or stripes, after `detailKind`
    enum class Detail { none, pendant, apron, armour, sash, stripes, checker, harness } detailKind;
};

struct WeaponLook
{
    WeaponShape shape;
    uint32_t blade;   // the striking part
    uint32_t grip;    // the handle or shaft
    uint32_t trim;    // a guard, an edge glow, a second colour
};

// The shapes of the props that no one shape suits in every world: the landmark building (and its
// distant copy) and the large plant.
enum class Landmark
{
    roofed,     // stone courses, lit windows, a pitched roof
    block,      // a flat-topped block with a window grid and an antenna
    battlement, // a keep with crenels, broken at one corner, arrow slits
    spire,      // a striped spire narrowing to a pennant
    mast,       // a lattice mast carrying a dish
};

enum class Flora
{
    leafy,   // a tree with a full crown
    bare,    // a bare, branching tree
    crystal, // a cluster of shards (ice, crystal, coral)
    pylon,   // a post with crossbars and a lamp, where nothing grows
};

struct PropLook
{
    Landmark landmark;
    Flora flora;
};

struct WorldStyle
{
    TerrainStyle terrain;
    OutfitStyle outfit;
    WeaponLook weapon;
    PropLook props;
};

// The style of world 1..20 (clamped).
const WorldStyle& worldStyle (int worldId) noexcept;
} // namespace plinkton::worldauthor
