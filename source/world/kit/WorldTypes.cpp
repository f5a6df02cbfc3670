/*
 * Lookups and text parsing for world kits: enumeration names match their tables exactly, frames
 * and animations are found by a linear search for the first equal name, "#rrggbb" text becomes an
 * opaque colour, and resolveChipAnimations fills Chip's thirteen slots with named animations or
 * with fallback slots.
 */
#include "world/kit/WorldTypes.h"

#include "world/kit/UnicodeClasses.h"

namespace plinkton::world
{
namespace
{
    template <typename Enum, size_t size>
    bool parseTextForm (const std::array<EnumEntry, size>& table, const juce::String& text, Enum& out)
    {
        if (const auto* entry = detail::findTextForm (table, text))
        {
            // Each table lists its rows in value order, so the stored value converts straight back
            // to the enumerator.
            out = static_cast<Enum> (entry->value);
            return true;
        }

        return false;
    }

    // The index of the first entry named exactly `name`, or -1.
    template <typename Entry>
    int indexOfName (const std::vector<Entry>& entries, const juce::String& name)
    {
        // A linear scan; with duplicate names the earliest entry wins.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return static_cast<int> (i);

        return -1;
    }
} // namespace

int WorldKit::findFrame (const juce::String& frameName) const
{
    return indexOfName (frames, frameName);
}

int WorldKit::findAnimation (const juce::String& animationName) const
{
    return indexOfName (animations, animationName);
}

bool parseTerrainRole (const juce::String& text, TerrainRole& out)
{
    return parseTextForm (terrainRoleTable, text, out);
}

bool parsePropSize (const juce::String& text, PropSize& out)
{
    return parseTextForm (propSizeTable, text, out);
}

bool parseWeaponStyle (const juce::String& text, WeaponStyle& out)
{
    return parseTextForm (weaponStyleTable, text, out);
}

bool parseHexColour (const juce::String& text, juce::Colour& out)
{
    auto digits = unicode::trimWhiteSpace (text);

    // The '#' is optional, and blanks around the text were trimmed above.
    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);

    // Exactly six digits must remain, so "#abc" or "#ff88001" fail.
    if (digits.length() != 6)
        return false;

    uint32_t rgb = 0;

    for (auto p = digits.getCharPointer(); ! p.isEmpty();)
    {
        // Upper- and lower-case hex digits both count; any other character gives -1 and fails with
        // `out` unchanged.
        const int value = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

        if (value < 0)
            return false;

        // Four bits per digit: "ff8800" builds up to 0xff8800.
        rgb = (rgb << 4) | static_cast<uint32_t> (value);
    }

    // Alpha is forced to 0xff, so the colour is always opaque.
    out = juce::Colour (0xff000000u | rgb);
    return true;
}

ChipAnimations resolveChipAnimations (const WorldKit& kit)
{
    ChipAnimations slots;

    // Without animations every slot stays -1.
    if (kit.animations.empty())
        return slots;

    const auto pick = [&kit] (const char* name, int32_t fallback)
    {
        const int index = kit.findAnimation (name);
        return index >= 0 ? index : fallback;
    };

    // idle falls back to the first animation, so once any animation exists every slot is a valid
    // index.
    slots.idle = pick ("idle", 0);
    slots.run = pick ("run", slots.idle);
    slots.jumpPrep = pick ("jump_prep", slots.idle);
    slots.jumpRise = pick ("jump_rise", slots.idle);
    slots.jumpApex = pick ("jump_apex", slots.idle);
    slots.jumpFall = pick ("jump_fall", slots.idle);
    slots.attack = pick ("attack", slots.idle);
    slots.crouch = pick ("crouch", slots.idle);
    slots.reach = pick ("reach", slots.idle);
    slots.victory = pick ("victory", slots.idle);
    slots.rest = pick ("rest", slots.idle);
    // These fall back to slots already filled above, so they must come last: a kit with only
    // "idle" (0) and "run" (1) gets land 0 through jumpPrep and skid 1 through run.
    slots.land = pick ("land", slots.jumpPrep);
    slots.skid = pick ("skid", slots.run);
    return slots;
}
} // namespace plinkton::world
