// The kit model's text forms: colours, the enumerations, and Chip's animation slots.

#include "world/kit/WorldTypes.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace plinkton::world;

namespace
{
// Builds a kit with one animation per given name, in the given order, and every other animation
// field left at its default. Repeated names are kept, so the lookup tests can check which index
// wins.
WorldKit kitWithAnimations (std::initializer_list<const char*> names)
{
    WorldKit kit;

    for (const char* name : names)
    {
        KitAnimation animation;
        animation.name = name;
        kit.animations.push_back (animation);
    }

    return kit;
}
} // namespace

TEST (WorldTypes, HexColours)
{
    // Each accepted text is paired with the ARGB it must yield. Six hex digits always give alpha
    // ff, and the leading '#' is optional. Case is ignored, and ASCII and Unicode blanks are
    // trimmed at both ends.
    const std::pair<juce::String, juce::uint32> accepted[] = {
        { "  #A1b2C3  ", 0xffa1b2c3u },
        { "A1b2C3", 0xffa1b2c3u },
        { "\t#000000\n", 0xff000000u },
        { "#ffffff", 0xffffffffu },
        { juce::String::fromUTF8 ("\u3000#0a0b0c\u00a0"), 0xff0a0b0cu }, // Unicode blanks, in any locale
    };

    for (const auto& [text, argb] : accepted)
    {
        // The colour starts at a sentinel with a non-opaque alpha, so a parse that left the output
        // unwritten would fail the next check.
        juce::Colour colour (0x12345678u);
        EXPECT_TRUE (parseHexColour (text, colour)) << text;
        EXPECT_EQ (colour.getARGB(), argb) << text;
    }

    // Rejected forms include empty text, a bare '#', three or eight digits, a doubled or trailing
    // '#', a non-hex letter, and a blank inside the digits or after the '#'. A 0x prefix and a
    // non-ASCII lookalike of a hex digit are rejected too.
    for (const char* text : { "", "#", "#abc", "#aabbccdd", "##aabbcc", "#aabbcg", "#aab bcc", "# aabbcc", "0x1234", "aabbcc#",
                              "\xef\xbd\x81" "abbcc" /* a full-width 'a' */ })
    {
        juce::Colour colour (0x12345678u);
        EXPECT_FALSE (parseHexColour (juce::String::fromUTF8 (text), colour)) << text;
        // A rejected text must leave the output at its sentinel, not partly written.
        EXPECT_EQ (colour.getARGB(), 0x12345678u) << text;
    }
}

TEST (WorldTypes, EnumerationTextForms)
{
    // Every text form parses to its own value; tables and enumerators agree.
    for (const auto& entry : terrainRoleTable)
    {
        TerrainRole role = TerrainRole::block;
        EXPECT_TRUE (parseTerrainRole (entry.text, role));
        EXPECT_EQ (static_cast<int> (role), entry.value);
        // The entry's value must equal its index in the table. This lets a table be indexed
        // directly by an enumerator, as placementTable is below.
        EXPECT_EQ (static_cast<int> (entry.value), static_cast<int> (&entry - terrainRoleTable.data()));
    }

    for (const auto& entry : propSizeTable)
    {
        PropSize size = PropSize::medium;
        EXPECT_TRUE (parsePropSize (entry.text, size));
        EXPECT_EQ (static_cast<int> (size), entry.value);
    }

    for (const auto& entry : weaponStyleTable)
    {
        WeaponStyle style = WeaponStyle::sweep;
        EXPECT_TRUE (parseWeaponStyle (entry.text, style));
        EXPECT_EQ (static_cast<int> (style), entry.value);
    }

    // These checks pin selected enumerator numbers. A reordered enum then fails here, even when
    // its table was reordered along with it.
    EXPECT_EQ (static_cast<int> (TerrainRole::slope_down), 7);
    EXPECT_EQ (static_cast<int> (Placement::background), 4);
    EXPECT_STREQ (placementTable[static_cast<size_t> (Placement::water)].text, "water");
    EXPECT_EQ (static_cast<int> (PropSize::landmark), 3);
    EXPECT_EQ (static_cast<int> (WeaponStyle::throw_return), 3);

    // Whole text, exact case, no trimming; a rejected text leaves the output alone.
    for (const char* text : { "Slope_down", " slope_down", "slope_down ", "slope", "", "slope_down\n" })
    {
        // The start value is pillar, and every rejected text must leave it untouched.
        TerrainRole role = TerrainRole::pillar;
        EXPECT_FALSE (parseTerrainRole (text, role)) << text;
        EXPECT_EQ (role, TerrainRole::pillar);
    }

    PropSize size = PropSize::large;
    EXPECT_FALSE (parsePropSize ("Small", size));
    EXPECT_EQ (size, PropSize::large);

    WeaponStyle style = WeaponStyle::yoyo;
    EXPECT_FALSE (parseWeaponStyle ("throw-return", style));
    EXPECT_EQ (style, WeaponStyle::yoyo);
}

TEST (WorldTypes, FindAnimation)
{
    // "run" appears at 0 and 2, and "idle" and "Idle" are distinct names. So the lookup returns
    // the first exact, case-sensitive match. An unknown name, the empty name or an empty kit gives
    // -1.
    const auto kit = kitWithAnimations ({ "run", "idle", "run", "Idle" });
    EXPECT_EQ (kit.findAnimation ("run"), 0);
    EXPECT_EQ (kit.findAnimation ("idle"), 1);
    EXPECT_EQ (kit.findAnimation ("Idle"), 3);
    EXPECT_EQ (kit.findAnimation ("IDLE"), -1);
    EXPECT_EQ (kit.findAnimation (""), -1);
    EXPECT_EQ (WorldKit().findAnimation ("idle"), -1);
}

TEST (WorldTypes, FindFrame)
{
    WorldKit kit;

    // Only the name matters to findFrame. The six numbers are placeholders, so only the position
    // of each name is tested.
    for (const char* name : { "idle_0", "weapon", "idle_0", "Weapon" })
        kit.frames.push_back ({ name, 0, 0, 1, 1, 0, 0 });

    EXPECT_EQ (kit.findFrame ("idle_0"), 0);
    EXPECT_EQ (kit.findFrame ("weapon"), 1);
    EXPECT_EQ (kit.findFrame ("Weapon"), 3);
    EXPECT_EQ (kit.findFrame ("WEAPON"), -1);
    EXPECT_EQ (kit.findFrame (""), -1);
    EXPECT_EQ (WorldKit().findFrame ("idle_0"), -1);
}

TEST (WorldTypes, ChipAnimationSlotsAndTheirFallbacks)
{
    // Each case gives a label printed on failure, an input kit and the expected index for each of
    // the thirteen slots, in the order of the "every name" case.
    struct Case
    {
        const char* what;
        WorldKit kit;
        ChipAnimations expected;
    };

    // Missing slots take idle's index, or index 0 when there is no idle. As an example, take a, b,
    // c, idle, d, jump_prep. Here idle is 3 and jump_prep is 5, so slot 2 is 5 and land also
    // becomes 5 through its fallback, while the rest are 3. In the last case idle is 1, run is 2
    // (the first exact "run") and land is 5, and skid falls back to run's 2. An empty kit yields a
    // value-initialized ChipAnimations.
    const Case cases[] = {
        { "no animations", WorldKit(), ChipAnimations {} },
        { "one animation with none of the names", kitWithAnimations ({ "wave" }), { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "every name, in slot order",
          kitWithAnimations ({ "idle", "run", "jump_prep", "jump_rise", "jump_apex", "jump_fall", "land", "attack", "crouch", "skid",
                               "reach", "victory", "rest" }),
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { "land falls back to jump_prep", kitWithAnimations ({ "a", "b", "c", "idle", "d", "jump_prep" }),
          { 3, 3, 5, 3, 3, 3, 5, 3, 3, 3, 3, 3, 3 } },
        { "land falls back through jump_prep to idle", kitWithAnimations ({ "a", "b", "c", "idle" }),
          { 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 } },
        { "skid falls back to run", kitWithAnimations ({ "idle", "x", "run" }), { 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0 } },
        { "without idle the first animation stands in", kitWithAnimations ({ "run", "attack", "victory" }),
          { 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0 } },
        { "names match exactly and the first one wins", kitWithAnimations ({ "Run", "idle", "run", "run", "LAND", "land" }),
          { 1, 2, 1, 1, 1, 1, 5, 1, 1, 2, 1, 1, 1 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveChipAnimations (c.kit), c.expected) << c.what;
}
