#pragma once

#include "world/kit/WorldTypes.h"

#include <cstdint>

namespace plinkton::world
{
// An alternative sky of a catalogue world; colours are 0xRRGGBB without alpha.
struct CatalogSkyVariant
{
    const char* name;
    uint32_t top;
    uint32_t horizon;
    uint32_t tint;
};

// One of the twenty worlds: its identity and its fallback look. Colours are 0xRRGGBB without alpha
// (see `opaqueColour`). The look descriptions and the ideas for ambient loops and props are notes
// for the authors of world kits; nothing in the program reads them.
struct CatalogEntry
{
    int id;
    const char* name;
    const char* outfit;
    const char* outfitLook;
    const char* weaponLook;
    WeaponStyle weaponStyle;
    const char* paletteLook;
    uint32_t colours[8];
    uint32_t skyTop;
    uint32_t skyHorizon;
    CatalogSkyVariant variants[3];
    int variantCount;
    const char* ambientIdeas[4];
    const char* propIdeas[4];
};

// The row of the world, with the id clamped to 1..20.
const CatalogEntry& catalogEntry (int worldId) noexcept;

// A catalogue colour (0xRRGGBB) as an opaque colour.
inline juce::Colour opaqueColour (uint32_t rgb)
{
    return juce::Colour (0xff000000u | (rgb & 0x00ffffffu));
}

// The world's kit built from its catalogue row alone (id clamped to 1..20): the same frames,
// animations, terrain, props and ambient loops for every world, laid out in a 512 by 512 atlas, in
// the world's colours. The fallback wherever a world's embedded kit is missing or unusable.
WorldKit makeSyntheticKit (int worldId);

// Paints every frame of the kit, chosen by its name, into a new ARGB image (at least 512 by 512,
// transparent black where no frame lies). Made for the frames of `makeSyntheticKit`; any other
// kit gets the same pictures by the same names.
juce::Image makeSyntheticAtlas (const WorldKit& kit);
} // namespace plinkton::world
