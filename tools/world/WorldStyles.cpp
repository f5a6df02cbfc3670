#include "WorldStyles.h"

#include <algorithm>

namespace plinkton::worldauthor
{
namespace
{
    using D = OutfitStyle::Detail;
    using S = Surface;
    using F = Fill;
    using W = WeaponShape;
    using L = Landmark;
    using G = Flora;

    // One row a world, in id order: terrain, outfit, weapon, props.
    const WorldStyle styles[20] = {
        // Woodland pathfinder on grass and earth: green hood, chartreuse edge, mustard scarf, brown gear.
        { { S::tufts, F::soil, 0x4f9a5a, 0x7a4b2a, 0x2b2218, 0x9ad35f },
          { 0x2f6b4e, 0x9ad35f, 0x4f9a5a, 0x7a4b2a, 0xd9b84a, 0, 0, D::none },
          { W::leaf_sword, 0xc8d4dc, 0x7a4b2a, 0x9ad35f },
          { L::roofed, G::leafy } },
        // Coastal drifter on a sun-bleached boardwalk: turquoise hood, coral trim, sand cloth, rope.
        { { S::edged, F::planks, 0xc9a36a, 0x8c5a3c, 0x3a2a1e, 0xf2d49b },
          { 0x2aa7b8, 0xff7f66, 0xf2d49b, 0x8c5a3c, 0, 0, 0xc9a36a, D::harness },
          { W::cutlass, 0xbff0ff, 0x8c5a3c, 0x2aa7b8 },
          { L::spire, G::leafy } },
        // Midnight runner on wet concrete: navy hood, hot-pink trim, cyan accents.
        { { S::edged, F::blocks, 0x4a4e66, 0x3a3f5c, 0x0e0f1e, 0xff2f92 },
          { 0x1a1b3a, 0xff2f92, 0x3a3f5c, 0x0e0f1e, 0, 0, 0x2ff3ff, D::stripes },
          { W::energy_blade, 0x2ff3ff, 0x4a4e66, 0xb8bce0 },
          { L::block, G::pylon } },
        // Reef explorer on coral stone: cobalt hood, aqua trim, waterproof cape, brass.
        { { S::capped, F::blocks, 0xff6f61, 0x1b5f8a, 0x08233f, 0x7fe0c0 },
          { 0x0c3f6e, 0x2fd0d0, 0x7fe0c0, 0x08233f, 0, 0x1b5f8a, 0xc08a3e, D::harness },
          { W::trident, 0xff6f61, 0xc08a3e, 0xe0f7ff },
          { L::battlement, G::crystal } },
        // Aurora scout on snow over ice: ice-blue hood, cream trim, lavender scarf, winter boots.
        { { S::capped, F::strata, 0xffffff, 0x9fd8ff, 0x5a6f8f, 0xe8f4ff },
          { 0x9fd8ff, 0xf4f0e6, 0xe8f4ff, 0x5a6f8f, 0xc9b6ff, 0, 0, D::none },
          { W::axe, 0x9fd8ff, 0x5a6f8f, 0xffffff },
          { L::spire, G::bare } },
        // Ember warden on basalt with lava glow: crimson hood, charcoal cape, bronze armour.
        { { S::rough, F::strata, 0x4a3a3a, 0x2b2b2b, 0x1a1414, 0xff6a00 },
          { 0x8f1d1d, 0xb87333, 0x3c2f2f, 0x1a1414, 0, 0x2b2b2b, 0xb87333, D::armour },
          { W::energy_blade, 0x2b2b2b, 0xb87333, 0xff6a00 },
          { L::battlement, G::bare } },
        // Sky troubadour on clouds: lavender hood, coral lining, patchwork cape.
        { { S::capped, F::puffs, 0xffffff, 0xe6e0ff, 0xb08cff, 0x5ad1ff },
          { 0xb08cff, 0xff7f7f, 0xe6e0ff, 0x3a2a6a, 0, 0x8c4fd6, 0xffd166, D::checker },
          { W::pinwheel_staff, 0xff7f7f, 0x8c4fd6, 0x5ad1ff },
          { L::spire, G::leafy } },
        // Scrap mechanic on riveted steel: orange hood, petrol blue, work apron and tool belt.
        { { S::edged, F::plates, 0x5a5a5a, 0x4a4a4a, 0x2a2a2a, 0xe8741a },
          { 0xe8741a, 0xffc857, 0x1f4f6f, 0x2a2a2a, 0, 0, 0x7a5c3a, D::apron },
          { W::wrench, 0xc0c0c0, 0x5a5a5a, 0xe8741a },
          { L::block, G::pylon } },
        // Twilight wanderer on manor flagstones: plum hood, violet cape, mint pendant.
        { { S::edged, F::blocks, 0x3a2a4a, 0x2a1a3a, 0x1a0f24, 0xffcc66 },
          { 0x4a1d5c, 0x8a3fbf, 0x2a1a3a, 0x1a0f24, 0, 0x8a3fbf, 0x9fffd0, D::pendant },
          { W::sickle, 0xd0c0e0, 0x3a2a4a, 0x9fffd0 },
          { L::roofed, G::bare } },
        // Crystal prospector in a cave: violet hood, cyan rim, cobalt cape, utility harness.
        { { S::rough, F::strata, 0x3a3a4a, 0x2a2a3a, 0x101020, 0x2fe0ff },
          { 0x5a2fbf, 0x2fe0ff, 0x3a3a4a, 0x101020, 0, 0x1f3fbf, 0x9f7fff, D::harness },
          { W::pickaxe, 0x9f7fff, 0x5a3a2a, 0x2fe0ff },
          { L::spire, G::crystal } },
        // Sunstone nomad on sandstone: ivory hood, turquoise trim, sand and terracotta cloth.
        { { S::rough, F::blocks, 0xd9a066, 0xc89a5a, 0x5a3a2a, 0xc0532a },
          { 0xf2e6c9, 0x2fb8b0, 0xd9a066, 0x5a3a2a, 0, 0, 0xc0532a, D::sash },
          { W::sun_disc, 0xffd23f, 0x5a3a2a, 0x2fb8b0 },
          { L::battlement, G::bare } },
        // Candy renegade on iced chocolate: pink/cream hood, chocolate coat, mint scarf.
        { { S::capped, F::tiles, 0xff9fcf, 0x5a2f1a, 0x3a1a10, 0xfff0d0 },
          { 0xff9fcf, 0xfff0d0, 0x5a2f1a, 0x3a1a10, 0x9fffd0, 0, 0, D::none },
          { W::maul, 0xffffff, 0xc07a3a, 0xff3f5f },
          { L::spire, G::leafy } },
        // Orbital wanderer on hull plating: white hood, violet lining, mint suit, orange details.
        { { S::edged, F::plates, 0x6f8fbf, 0x3a3a5a, 0x1a1a2e, 0xff8c42 },
          { 0xf0f0f0, 0x8a5fd6, 0x9fffd0, 0x3a3a5a, 0, 0, 0xff8c42, D::harness },
          { W::energy_blade, 0xff7f66, 0x3a3a5a, 0xffffff },
          { L::mast, G::pylon } },
        // Canopy ranger on jungle floor: leaf-green hood, leaf-edged cape, ochre tunic.
        { { S::tufts, F::soil, 0x3f6f2f, 0x4a3a1a, 0x0f2a1a, 0x7fd13f },
          { 0x2f7a2f, 0x7fd13f, 0xc08a2a, 0x4a3a1a, 0, 0x3f6f2f, 0, D::none },
          { W::machete, 0xc8d4dc, 0x4a3a1a, 0x7fd13f },
          { L::battlement, G::leafy } },
        // Rooftop ronin on roof tiles: indigo hood, coral lining, crimson sash.
        { { S::edged, F::tiles, 0x4a4a6a, 0x2a2a6a, 0x1a1a3a, 0xffb7d5 },
          { 0x2a2a6a, 0xff7f7f, 0x4a4a6a, 0x1a1a3a, 0, 0, 0xc0203a, D::sash },
          { W::katana, 0xfff0f5, 0xc0203a, 0xffd166 },
          { L::roofed, G::leafy } },
        // Moonbay corsair on a weathered dock: burgundy hood, navy coat, ivory scarf.
        { { S::edged, F::planks, 0x8a5a3a, 0x6a4a2a, 0x2a1a1a, 0xc0c0d0 },
          { 0x6a1f2f, 0xc0c0d0, 0x1a2a5a, 0x2a1a1a, 0xf2e6c9, 0, 0, D::none },
          { W::cutlass, 0xc0c0d0, 0x6a4a2a, 0xffd166 },
          { L::roofed, G::bare } },
        // Canyon outrider on mesa rock: tan hood, striped rust poncho, turquoise scarf.
        { { S::rough, F::strata, 0xa0603a, 0x8a3a2a, 0x3a2a2a, 0xd9a066 },
          { 0xd9a066, 0xf2e6c9, 0xb05a2a, 0x3a2a2a, 0x2fb8b0, 0, 0xf2e6c9, D::stripes },
          { W::hatchet, 0xb8bcc8, 0x8a3a2a, 0x2fb8b0 },
          { L::battlement, G::bare } },
        // Circuit phantom on a circuit board: dark hood, mint trim, magenta cape lining.
        { { S::edged, F::circuit, 0x1f4f3f, 0x1a2a2a, 0x0a0a0f, 0x3fff9f },
          { 0x101418, 0x9fffd0, 0x1a2a2a, 0x0a0a0f, 0, 0xff2fbf, 0, D::none },
          { W::stepped_blade, 0x3fff9f, 0x1f4f3f, 0x9fffd0 },
          { L::block, G::pylon } },
        // After-hours kid on mall tiles: mint hood, salmon windbreaker, lavender scarf, sneakers.
        { { S::edged, F::tiles, 0xe0e0f0, 0x4a4a6a, 0x2a2a3a, 0xc9b6ff },
          { 0x9fffd0, 0xffffff, 0xff8f7f, 0x4a4a6a, 0xc9b6ff, 0, 0xffffff, D::none },
          { W::yoyo, 0xffd166, 0xffffff, 0xff8f7f },
          { L::block, G::leafy } },
        // Checkpoint runner on a raceway: cobalt/lime hood, orange details, checker scarf.
        { { S::edged, F::blocks, 0x3a3a4a, 0x2a2a36, 0x1a1a1a, 0xff2f92 },
          { 0x1f3fbf, 0xb0ff3f, 0x1f3fbf, 0x1a1a1a, 0xffffff, 0, 0xff8c42, D::checker },
          { W::lance, 0xffffff, 0xff8c42, 0x1a1a1a },
          { L::block, G::pylon } },
    };
} // namespace

const WorldStyle& worldStyle (int worldId) noexcept
{
    return styles[std::clamp (worldId, 1, 20) - 1];
}
} // namespace plinkton::worldauthor
