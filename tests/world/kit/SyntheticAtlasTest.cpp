// The painted atlas of the synthetic kits: its size, nothing outside the frames, the tiles, loops,
// band and weapons pixel by pixel, and one frozen picture hash per world.

#include "PixelGrid.h"
#include "support/KitChecks.h"

#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
using World = test::PaintedWorld;

// A kit of the given frames only, in the colours of world 1.
World framesOnly (std::vector<FrameRect> frames)
{
    return World (std::move (frames), WeaponStyle::sweep);
}

std::vector<int> columnsOf (const std::string& row, char symbol)
{
    std::vector<int> columns;

    for (size_t x = 0; x < row.size(); ++x)
        if (row[x] == symbol)
            columns.push_back (static_cast<int> (x));

    return columns;
}

std::string column (const std::vector<std::string>& grid, size_t x)
{
    std::string text;

    for (const auto& row : grid)
        text += row[x];

    return text;
}
} // namespace

TEST (SyntheticAtlas, EveryWorldPaintsOnlyItsFrames)
{
    // FNV-1a 64 of each world's atlas pixels; a change here changes what every player sees.
    const uint64_t hashes[20] = {
        0xb9d44ad0ed6ad499ull, 0xd2ad5c7d3d1257c2ull, 0xa1378e329aa758c0ull, 0xf2f05a3e1dd817e9ull, 0x430e07b0b951c885ull,
        0xd258d3c057529a0full, 0xf3e020115c4d698full, 0x9ab4fa89eeee1f23ull, 0xf0c32bc716e1332cull, 0xbbdf37ef77f80674ull,
        0xde280ff122ccd933ull, 0x7e97180a17ceb09dull, 0x498df7d2f4ba33b7ull, 0x4be352fd24a50156ull, 0x33b243fa7c256d34ull,
        0x16d578a24a1ec809ull, 0x9b1a93565d031a6aull, 0x9f621c56ffda34b2ull, 0x61b6580df55d02a2ull, 0x714806e52413f6c4ull,
    };

    for (int id = 1; id <= 20; ++id)
    {
        const World world (id);
        EXPECT_EQ (world.atlas.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (world.atlas.getWidth(), 512);
        EXPECT_EQ (world.atlas.getHeight(), 512);
        EXPECT_EQ (test::pixelsOutsideFrames (world.atlas, world.kit), 0) << id;

        // Every frame gets a picture, and every pixel is transparent or one of the swatch colours.
        for (const auto& frame : world.kit.frames)
        {
            std::string all;

            for (const auto& row : test::pixelGrid (world.atlas, frame, world.swatch))
                all += row;

            EXPECT_NE (all.find_first_not_of ('.'), std::string::npos) << id << " " << frame.name;
            EXPECT_EQ (all.find ('?'), std::string::npos) << id << " " << frame.name;
        }

        EXPECT_EQ (test::imagePixelHash (world.atlas), hashes[id - 1]) << id;
    }
}

TEST (SyntheticAtlas, GroundTilesTakeTheirPatternFromTheirPlaceInTheKit)
{
    // Frame 29 of world 1 (seed 951) and frame 30 of world 11 (seed 982).
    EXPECT_EQ (columnsOf (World (1).grid ("terrain_ground_top")[4], '6'), (std::vector<int> { 3, 12, 21, 30 }));
    EXPECT_EQ (columnsOf (World (11).grid ("terrain_ground_top")[4], '6'), (std::vector<int> { 5, 14, 23 }));

    const auto top = World (1).grid ("terrain_ground_top");
    EXPECT_EQ (top[0], std::string (32, '5'));
    EXPECT_EQ (top[1], std::string (32, '5'));
    EXPECT_EQ (top[2], std::string (32, '1'));
    EXPECT_EQ (top[3], std::string (32, '4'));

    // Frame 30 of world 1 (seed 961): every seventh row is a stratum, from row 2.
    const auto fill = World (1).grid ("terrain_ground_fill");
    std::vector<int> strata;

    for (size_t y = 0; y < fill.size(); ++y)
        if (fill[y] == std::string (32, '4'))
            strata.push_back (static_cast<int> (y));

    EXPECT_EQ (strata, (std::vector<int> { 2, 9, 16, 23, 30 }));
    EXPECT_EQ (fill[7], "66444444446666666666666666666666");
}

TEST (SyntheticAtlas, LedgesAreMirrorImages)
{
    const World world (1);
    const auto left = world.grid ("terrain_ledge_left");
    auto right = world.grid ("terrain_ledge_right");

    // The rounded-off corner with its rim, then the rim down the outer edge.
    const std::vector<std::string> corner {
        "......6555555555",
        ".....65555555555",
        "....644444444444",
        "...6444444444444",
        "..64444444444444",
        ".644444444444444",
        "6444444444444444",
    };

    for (size_t y = 0; y < 7; ++y)
        EXPECT_EQ (left[y], corner[y]) << y;

    EXPECT_EQ (left[15], "6444444444444444");
    EXPECT_EQ (right[0][9], '6');

    for (auto& row : right)
        std::reverse (row.begin(), row.end());

    EXPECT_EQ (right, left);
}

TEST (SyntheticAtlas, FarBandHills)
{
    const auto band = World (1).grid ("far_band");
    ASSERT_EQ (band.size(), 60u);

    struct Case
    {
        size_t x;
        size_t top;
    };

    // The ridge (swatch 0) on top of a solid column of swatch 6 down to the bottom row.
    for (const auto& c : { Case { 0, 23 }, Case { 7, 19 }, Case { 120, 20 }, Case { 165, 4 }, Case { 219, 18 } })
    {
        auto expected = std::string (c.top, '.') + "0" + std::string (59 - c.top, '6');

        if (c.x % 17 == 7)
            expected[c.top + 6 + c.x % 5] = expected[c.top + 7 + c.x % 5] = '5';

        EXPECT_EQ (column (band, c.x), expected) << c.x;
    }

    EXPECT_EQ (column (band, 7).substr (27, 2), "55");

    // The highest point of the range is column 165.
    for (size_t x = 0; x < 220; ++x)
        EXPECT_GE (column (band, x).find ('0'), 4u) << x;
}

TEST (SyntheticAtlas, AmbientLoops)
{
    const World world (5);
    EXPECT_EQ (world.grid ("ambient_sway_1"), world.grid ("ambient_sway_3"));
    EXPECT_EQ (world.grid ("ambient_glow_1"), world.grid ("ambient_glow_3"));
    EXPECT_NE (world.grid ("ambient_sway_0"), world.grid ("ambient_sway_2"));
    EXPECT_NE (world.grid ("ambient_glow_0"), world.grid ("ambient_glow_2"));

    const auto glow = framesOnly ({ { "ambient_glow_2", 2, 2, 12, 12, 6, 6 } });
    const auto radiusFour = glow.grid ("ambient_glow_2");
    EXPECT_EQ (radiusFour[2], "......5.....");
    EXPECT_EQ (radiusFour[6], "..577777775.");

    // The number is clamped to 0..3: frame 7 glows like frame 3, frame -4 like frame 0.
    const auto numbered = framesOnly ({ { "ambient_glow_7", 2, 2, 12, 12, 6, 6 }, { "ambient_x_-4", 16, 2, 12, 12, 6, 6 } });
    EXPECT_EQ (numbered.grid ("ambient_glow_7"), world.grid ("ambient_glow_3"));
    EXPECT_EQ (numbered.grid ("ambient_x_-4"), world.grid ("ambient_glow_0"));

    const auto sway = world.grid ("ambient_sway_1");
    EXPECT_EQ (sway[2], "....4...........");
    EXPECT_EQ (sway[3], "....4...5.......");
    EXPECT_EQ (sway[18], "..444444444444..");
}

TEST (SyntheticAtlas, WeaponsAndProjectile)
{
    struct Case
    {
        int world;
        std::vector<std::string> weapon;
    };

    const Case cases[] = {
        { 1, { "................", "................", "................", "333377777777777.",
               "3333777777777775", "3333............", "................", "................" } },
        { 8, { "...........66666", "...........66666", "...........66666", "3333777777766666",
               "3333777777766666", "3333.......66666", "...........66666", "...........66666" } },
        { 11, { "................", "........7.......", "......77777.....", "......77777.....",
                ".....7776777....", "......77777.....", "......77777.....", "........7......." } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (World (c.world).grid ("weapon"), c.weapon) << c.world;

    // The tip of a plain blade is swatch 5; a heavy head covers it.
    EXPECT_EQ (World (4).grid ("weapon")[4][15], '5');
    EXPECT_EQ (World (12).grid ("weapon")[4][15], '6');

    const std::vector<std::string> projectile {
        "..........",
        ".....7....",
        "...77777..",
        "..7775777.",
        "..7755577.",
        ".775565577",
        "..7755577.",
        "..7775777.",
        "...77777..",
        ".....7....",
    };

    EXPECT_EQ (World (11).grid ("projectile"), projectile);
}

TEST (SyntheticAtlas, AnyKitIsPaintedByItsFrameNames)
{
    // An empty kit gives an empty 512 by 512 atlas; frames past that grow the atlas by two pixels
    // beyond their far edge.
    const auto empty = framesOnly ({});
    EXPECT_EQ (empty.atlas.getWidth(), 512);
    EXPECT_EQ (empty.atlas.getHeight(), 512);
    EXPECT_EQ (test::imagePixelHash (empty.atlas), test::imagePixelHash (juce::Image (juce::Image::ARGB, 512, 512, true)));

    const auto grown = framesOnly ({ { "terrain_odd", 600, 4, 6, 5, 0, 0 }, { "banner_1", 10, 520, 28, 34, 14, 33 } });
    EXPECT_EQ (grown.atlas.getWidth(), 608);
    EXPECT_EQ (grown.atlas.getHeight(), 556);
    EXPECT_EQ (test::pixelsOutsideFrames (grown.atlas, grown.kit), 0);

    // An unknown terrain name is a plain box; an unknown name elsewhere is Chip standing still,
    // without a weapon.
    EXPECT_EQ (grown.grid ("terrain_odd"), (std::vector<std::string> { "666666", "644446", "644446", "644446", "666666" }));

    const auto banner = grown.grid ("banner_1");
    const auto idle = World (1).grid ("idle_0");
    EXPECT_EQ (test::countSymbol (banner, '7'), 0);
    EXPECT_EQ (banner[1], idle[1]);
    EXPECT_EQ (banner[33], idle[33]);
}
