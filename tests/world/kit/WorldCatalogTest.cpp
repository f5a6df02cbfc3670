// The catalogue of the twenty worlds: the id clamp, the rows' identity and their colours.

#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace plinkton::world;

TEST (WorldCatalog, ClampsTheWorldId)
{
    for (const int id : { 0, -7, std::numeric_limits<int>::min() })
    {
        // Comparing addresses rather than fields proves that an id below 1 gets the very row
        // object of world 1, not an equal copy; the int minimum checks the clamp at the far end of
        // the type.
        EXPECT_EQ (&catalogEntry (id), &catalogEntry (1)) << id;
    }

    for (const int id : { 21, 1000, std::numeric_limits<int>::max() })
    {
        // Likewise every id above 20, up to the int maximum, lands on row 20's object.
        EXPECT_EQ (&catalogEntry (id), &catalogEntry (20)) << id;
    }

    EXPECT_STREQ (catalogEntry (1).name, "Checkpoint Outskirts");
    EXPECT_STREQ (catalogEntry (20).name, "Prism Raceway");

    // Each row repeats its own id, so a row out of order in the table fails here, and every world
    // carries exactly three sky variants.
    for (int id = 1; id <= 20; ++id)
    {
        const auto& row = catalogEntry (id);
        EXPECT_EQ (row.id, id);
        EXPECT_EQ (row.variantCount, 3);
    }
}

TEST (WorldCatalog, WeaponStyles)
{
    // Only the worlds listed here differ from sweep: world 10 expects heavy, while world 9 is not
    // listed and expects sweep.
    const std::pair<int, WeaponStyle> others[] = {
        { 4, WeaponStyle::thrust }, { 7, WeaponStyle::staff }, { 8, WeaponStyle::heavy }, { 10, WeaponStyle::heavy },
        { 11, WeaponStyle::throw_return }, { 12, WeaponStyle::heavy }, { 19, WeaponStyle::yoyo },
    };

    for (int id = 1; id <= 20; ++id)
    {
        auto expected = WeaponStyle::sweep;

        for (const auto& [world, style] : others)
            if (world == id)
                expected = style;

        EXPECT_EQ (catalogEntry (id).weaponStyle, expected) << id;
    }
}

TEST (WorldCatalog, ColoursAreStoredWithoutAlphaAndUsedOpaque)
{
    EXPECT_EQ (opaqueColour (catalogEntry (1).colours[0]).getARGB(), 0xff2f6b4eu);
    // The stored alpha byte is discarded: 0x80123456 keeps its low 24 bits and comes out with
    // alpha ff.
    EXPECT_EQ (opaqueColour (0x80123456u).getARGB(), 0xff123456u);

    for (int id = 1; id <= 20; ++id)
    {
        const auto& row = catalogEntry (id);
        SCOPED_TRACE (id);

        // No stored colour may carry alpha bits, because the table keeps plain 0xrrggbb values and
        // opaqueColour supplies the alpha.
        for (const auto colour : row.colours)
            EXPECT_LE (colour, 0xffffffu);

        EXPECT_LE (row.skyTop, 0xffffffu);
        EXPECT_LE (row.skyHorizon, 0xffffffu);

        for (const auto& variant : row.variants)
        {
            EXPECT_FALSE (std::string (variant.name).empty());
            // A bit above the low 24 in any of the three makes the OR exceed 0xffffff, so one
            // check covers all three.
            EXPECT_LE (variant.top | variant.horizon | variant.tint, 0xffffffu);
        }
    }

    // First and last rows in full.
    const auto& first = catalogEntry (1);
    // Pinned values in the first and last rows catch a shifted or edited table that still passes
    // the range checks above.
    EXPECT_STREQ (first.outfit, "Woodland Pathfinder");
    EXPECT_EQ (first.colours[7], 0xbfe9ffu);
    EXPECT_EQ (first.skyTop, 0x5aa9e6u);
    EXPECT_EQ (first.skyHorizon, 0xcfeaffu);
    EXPECT_STREQ (first.variants[1].name, "dusk");
    EXPECT_EQ (first.variants[1].tint, 0xffd9b0u);

    const auto& last = catalogEntry (20);
    EXPECT_STREQ (last.outfit, "Checkpoint Runner");
    EXPECT_EQ (last.colours[0], 0x1f3fbfu);
    EXPECT_EQ (last.colours[7], 0xff2f92u);
    EXPECT_EQ (last.skyHorizon, 0xff7fbfu);
    EXPECT_STREQ (last.variants[2].name, "night_race");
    EXPECT_EQ (last.variants[2].top, 0x0a0a2au);
    EXPECT_EQ (last.variants[2].horizon, 0x3a1f5au);
    EXPECT_EQ (last.variants[2].tint, 0xc0e0ffu);
    EXPECT_STREQ (last.propIdeas[3], "track_asphalt");
}
