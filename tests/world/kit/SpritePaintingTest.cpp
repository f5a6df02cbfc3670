// The sprites of the synthetic atlas: Chip's frames and the props, pixel by pixel.

#include "PixelGrid.h"

#include "world/kit/SpritePainting.h"
#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
const std::vector<std::string> bush {
    "....................",
    "..........4.........",
    "........444444......",
    "......64444444444...",
    "...666644444544444..",
    "..66664444444444444.",
    "..66666444444444444.",
    "..66666444444444444.",
    ".6666664444444444444",
    "..66666644444444444.",
    "..66666644444444444.",
    "..66666644444444444.",
    "...666666444444444..",
    "......6...4444444...",
};

const std::vector<std::string> rock {
    "..............",
    ".......6......",
    "....6636666...",
    "..5553333666..",
    "..63333333666.",
    "..63333333666.",
    "..33333333366.",
    ".6633333336666",
    "..63333333666.",
    "..............",
};

const std::vector<std::string> buoy {
    ".....66.....",
    ".....66.....",
    "....16611...",
    "...1111111..",
    "...1111111..",
    "..777777777.",
    "..777777777.",
    "...1111111..",
    "....11111...",
    "......1.....",
    "..77777777..",
    "............",
};

const std::vector<std::string> idle0 {
    "............................",
    "...........0011.............",
    "...........00...............",
    "..........0000..............",
    ".........000000.............",
    ".........00000000...........",
    "........0000000000..........",
    ".......0011111111111........",
    "......0001KKKKKKKKK1........",
    "......0001KKKKKKKKK100......",
    ".....00001KLLKKLLKK1000.....",
    "....000001KLLKKLLKK10000....",
    "....000001KKKKKKKKK10000....",
    "....000001KKKKKKKKK10070....",
    "....000001KKKKKKKKK10070....",
    "....11111111111111111171....",
    "....11111111111111111171....",
    "......22222222222222227.....",
    "....2222222222222222227.....",
    "....00033333333333333070....",
    "....00033333333333333070....",
    "....00033333333333333070....",
    "....00033333333333333070....",
    "....00033333333333333070....",
    "....00033333333333333070....",
    "....00033333333333333333....",
    ".......33333333333333333....",
    ".......33333333333333333....",
    ".........6666..6666.........",
    ".........6666..6666.........",
    ".........6666..6666.........",
    ".........6666..6666.........",
    ".........3333..33333........",
    ".........3333..33333........",
};

const std::vector<std::string> attack2 {
    "............................................",
    "............................................",
    "............................................",
    ".............0011...........................",
    ".............00.............................",
    "............0000............................",
    "...........000000...........................",
    "...........00000000.........................",
    "..........0000000000........................",
    ".........0011111111111......5...............",
    "........0001KKKKKKKKK1......555555..........",
    "........0001KKKKKKKKK100....55555555........",
    ".......00001KLLKKLLKK1000........55555......",
    "......000001KLLKKLLKK10000.........5555.....",
    "......000001KKKKKKKKK10000...........555....",
    "......000001KKKKKKKKK10000............555...",
    "......000001KKKKKKKKK10000.............55...",
    "......11111111111111111111.............555..",
    "......11111111111111111111..............55..",
    "......2222222222222222..................555.",
    "....222222222222222222...................55.",
    "....00033333333333333....................55.",
    "....00033333333333333....................55.",
    "....000333333333333330000003337777777777755.",
    "....0003333333333333300000033377777777777555",
    "....00033333333333333000000333..............",
    "....00033333333333333.......................",
    "....00033333333333333.......................",
    ".......33333333333333.......................",
    ".......33333333333333.......................",
    "......6666........6666......................",
    "......6666........6666......................",
    "......6666........6666......................",
    "......3333........6666......................",
    "......3333........33333.....................",
    "..................33333.....................",
};

// World 1 swings a sword and its eight colours, the light and the ink are all different, so every
// pixel of its atlas maps back to exactly one swatch entry.
const int sweepWorld = 1;

// One Chip frame painted on its own, for a weapon style and the pose of a frame name, with the
// frame size and pivot of the synthetic kit's frame of that name.
std::vector<std::string> chipFrame (WeaponStyle style, const juce::String& frameName)
{
    const auto kit = makeSyntheticKit (sweepWorld);
    const auto& frame = test::frameNamed (kit, frameName);
    const FrameRect local { frameName, 0, 0, frame.w, frame.h, frame.px, frame.py };
    const auto swatch = makeSwatch (kit);

    juce::Image image (juce::Image::ARGB, frame.w, frame.h, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        Painter painter (pixels, local);
        drawChip (painter, swatch, style, chipPoseForFrame (frameName), frame.px, frame.py);
    }

    return test::pixelGrid (image, local, swatch);
}

bool rowIsEmpty (const std::string& row)
{
    return row.find_first_not_of ('.') == std::string::npos;
}
} // namespace

TEST (ChipPainting, IdleAndAttackFramesOfASweepWorld)
{
    const test::PaintedWorld world (sweepWorld);
    EXPECT_EQ (world.grid ("idle_0"), idle0);
    EXPECT_EQ (world.grid ("attack_2"), attack2);
}

TEST (ChipPainting, RaisedBladeIsTwoPixelsThickWithTheHandOverIt)
{
    // attack_0: the hand is at (22, 14), the blade raised to (28, 2); the second line runs one
    // pixel above the first, to (28, 1).
    const auto grid = chipFrame (WeaponStyle::sweep, "attack_0");

    for (const auto& [x, y] : std::vector<std::pair<int, int>> { { 28, 2 }, { 23, 12 }, { 23, 11 }, { 24, 10 }, { 24, 9 },
                                                                  { 25, 8 }, { 25, 7 }, { 26, 6 }, { 26, 5 }, { 27, 4 },
                                                                  { 27, 3 }, { 28, 1 } })
        EXPECT_EQ (grid[static_cast<size_t> (y)][static_cast<size_t> (x)], '7') << x << ", " << y;

    for (int y = 13; y <= 15; ++y)
        EXPECT_EQ (grid[static_cast<size_t> (y)].substr (21, 3), "333") << y;

    EXPECT_EQ (grid[0][28], '.');
}

TEST (ChipPainting, WeaponsByStyle)
{
    struct Case
    {
        WeaponStyle style;
        bool hand;   // the 3 by 3 hand covers (21, 27) in idle_0
        bool arc;    // attack_2 swings a swatch 5 arc
    };

    const Case cases[] = {
        { WeaponStyle::sweep, true, true },          { WeaponStyle::thrust, true, false },
        { WeaponStyle::heavy, true, true },          { WeaponStyle::staff, true, true },
        { WeaponStyle::throw_return, false, false }, { WeaponStyle::yoyo, false, false },
        { static_cast<WeaponStyle> (9), true, true }, // an unknown style is painted as a sweep
    };

    for (const auto& c : cases)
    {
        const auto style = static_cast<int> (c.style);
        EXPECT_EQ (chipFrame (c.style, "idle_0")[27][21] == '3', c.hand) << style;

        // Only the strike arc, the yoyo's string and the throwing disc's ring use swatch 5.
        const bool usesFive = c.style == WeaponStyle::throw_return || c.style == WeaponStyle::yoyo;
        EXPECT_EQ (test::countSymbol (chipFrame (c.style, "attack_2"), '5') > 0, c.arc || usesFive) << style;

        // Reaching and resting show neither weapon nor hand.
        for (const char* frame : { "reach_0", "rest_0" })
            EXPECT_EQ (test::countSymbol (chipFrame (c.style, frame), '7'), 0) << style << " " << frame;
    }

    // The heavy head is swatch 6, which nothing else above the legs uses.
    EXPECT_GT (test::countSymbol (chipFrame (WeaponStyle::heavy, "idle_0"), '6'),
               test::countSymbol (chipFrame (WeaponStyle::sweep, "idle_0"), '6'));

    // Blades are two pixels thick, the staff one pixel but longer: compare the horizontal strike
    // of attack_2 (hand at (28, 24)) and the upright idle weapon (hand at (22, 26)).
    const auto sweepStrike = chipFrame (WeaponStyle::sweep, "attack_2");
    const auto staffStrike = chipFrame (WeaponStyle::staff, "attack_2");
    EXPECT_EQ (sweepStrike[24][35], '7');
    EXPECT_EQ (sweepStrike[23][35], '7');
    EXPECT_EQ (staffStrike[24][35], '7');
    EXPECT_EQ (staffStrike[23][35], '.');
    EXPECT_EQ (staffStrike[24][43], '7');
    EXPECT_EQ (sweepStrike[24][41], '5');

    const auto staffIdle = chipFrame (WeaponStyle::staff, "idle_0");
    EXPECT_EQ (staffIdle[6][22], '7');
    EXPECT_EQ (staffIdle[5][22], '.');
}

TEST (ChipPainting, CrouchHidesTheLegsAndTheFrameEdgeCutsTheHand)
{
    // The body line sits on the ground line: legs of no height, boots under the tunic.
    EXPECT_EQ (test::countSymbol (chipFrame (WeaponStyle::sweep, "crouch_0"), '6'), 0);

    // The hand of run_0 covers columns 28 .. 30 of a 30-pixel frame: the last one is cut off,
    // not carried over to the start of the next row.
    const auto run = chipFrame (WeaponStyle::sweep, "run_0");

    for (size_t y = 21; y <= 23; ++y)
    {
        EXPECT_EQ (run[y].substr (28), "33") << y;
        EXPECT_EQ (run[y + 1][0], '.') << y;
    }
}

TEST (ChipPainting, PosesOfTheSyntheticFrames)
{
    struct Case
    {
        const char* frame;
        ChipPose pose;
    };

    const Case cases[] = {
        { "idle_0", { .weaponPhase = 1 } },
        { "idle_1", { .weaponPhase = 1 } },
        { "idle_2", { .bob = 1, .weaponPhase = 1 } },
        { "idle_3", { .bob = 1, .weaponPhase = 1 } },
        { "idle_4", { .weaponPhase = 1 } },
        { "idle_5", { .frontArm = -1, .weaponPhase = 1 } },
        { "run_0", { .stride = 4, .frontArm = 1, .backArm = -1, .weaponPhase = 1 } },
        { "run_1", { .bob = -1, .stride = 2, .weaponPhase = 1 } },
        { "run_2", { .stride = -2, .frontArm = -1, .backArm = 1, .weaponPhase = 1 } },
        { "run_3", { .stride = -4, .frontArm = -1, .backArm = 1, .weaponPhase = 1 } },
        { "run_4", { .bob = -1, .stride = -2, .weaponPhase = 1 } },
        { "run_5", { .stride = 2, .frontArm = 1, .backArm = -1, .weaponPhase = 1 } },
        { "run_9", { .stride = 2, .frontArm = 1, .backArm = -1, .weaponPhase = 1 } }, // clamped to 5, no bob
        { "jump_0", { .squat = 4, .frontArm = -1, .backArm = -1, .weaponPhase = 1 } },
        { "jump_1", { .tuck = true, .frontArm = 2, .backArm = 1, .weaponPhase = 2 } },
        { "jump_2", { .tuck = true, .frontArm = 2, .backArm = 2, .weaponPhase = 2 } },
        { "jump_3", { .stride = 3, .frontArm = 2, .backArm = 2, .weaponPhase = 2 } },
        { "jump_4", { .frontArm = 2, .backArm = -1, .weaponPhase = 1 } },
        { "jump_5", { .squat = 3, .frontArm = -1, .backArm = -1, .weaponPhase = 1 } },
        { "jump_-1", { .squat = 3, .frontArm = -1, .backArm = -1, .weaponPhase = 1 } },
        { "attack_0", { .frontArm = 2, .weaponPhase = 2 } },
        { "attack_1", { .lean = 1, .frontArm = 2, .weaponPhase = 2 } },
        { "attack_2", { .lean = 2, .stride = 3, .frontArm = 1, .weaponPhase = 3 } },
        { "attack_3", { .lean = 1, .stride = 3, .frontArm = 1, .weaponPhase = 4 } },
        { "attack_4", { .weaponPhase = 1 } },
        { "attack_12", { .weaponPhase = 1 } },
        { "crouch_0", { .squat = 6, .frontArm = -1, .backArm = -1, .weaponPhase = 1 } },
        { "skid_0", { .lean = -3, .stride = 5, .frontArm = 1, .backArm = 1, .weaponPhase = 1 } },
        { "reach_0", { .bob = -2, .frontArm = 2, .backArm = -1 } },
        { "victory_0", { .bob = -1, .frontArm = 2, .backArm = 2, .weaponPhase = 2 } },
        { "rest_0", { .squat = 4, .seated = true, .frontArm = -1, .backArm = -1 } },
        { "dance_0", {} },
        { "Idle_0", {} },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (chipPoseForFrame (c.frame) == c.pose) << c.frame;
}

TEST (ChipPainting, FrameNumbers)
{
    const std::pair<const char*, int> cases[] = {
        { "idle_3", 3 },        { "ambient_glow_12", 12 }, { "x_ 7", 7 },      { "x_\t-2", -2 },
        { "x_+4", 4 },          { "x_4a", 4 },             { "x_a4", 0 },      { "x_", 0 },
        { "x_--1", 0 },         { "17", 17 },              { "idle", 0 },      { "x_-0", 0 },
        { "x_99999999999", std::numeric_limits<int>::max() },
        { "x_-99999999999", std::numeric_limits<int>::min() },
    };

    for (const auto& [name, number] : cases)
        EXPECT_EQ (frameNumber (name), number) << name;

    // Blanks are Unicode's, whatever the locale: the C library's wide-character test would skip an
    // ideographic space in a UTF-8 locale only, and a no-break space in none.
    const std::pair<const char*, int> unicodeCases[] = {
        { "x_\xe3\x80\x80" "7", 7 },   // ideographic space
        { "x_\xc2\xa0" "-7", -7 },      // no-break space
        { "x_\xe2\x80\x83" "12", 12 }, // em space
        { "x_\xef\xbc\x97", 0 },       // a full-width digit is no digit
    };

    const std::string previous = std::setlocale (LC_ALL, nullptr);
    int localesTried = 0;

    for (const char* locale : { "C", "C.UTF-8", "en_US.UTF-8" })
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;

        ++localesTried;

        for (const auto& [name, number] : unicodeCases)
            EXPECT_EQ (frameNumber (juce::String::fromUTF8 (name)), number) << name << " in locale " << locale;
    }

    std::setlocale (LC_ALL, previous.c_str());
    EXPECT_GE (localesTried, 2);
}

TEST (PropPainting, BushRockAndBuoy)
{
    const test::PaintedWorld world (sweepWorld);
    EXPECT_EQ (world.grid ("prop_bush"), bush);
    EXPECT_EQ (world.grid ("prop_rock"), rock);
    EXPECT_EQ (world.grid ("prop_buoy"), buoy);
}

TEST (PropPainting, TreeLeavesAGapBetweenCrownAndTrunk)
{
    const auto grid = test::PaintedWorld (sweepWorld).grid ("prop_tree");
    ASSERT_EQ (grid.size(), 44u);

    for (size_t y = 0; y < grid.size(); ++y)
        EXPECT_EQ (rowIsEmpty (grid[y]), y < 4 || y == 29) << y;

    for (size_t y = 30; y < 44; ++y)
        EXPECT_EQ (grid[y], "............3333............") << y;
}

TEST (PropPainting, UnknownNamesGetABoxAndKnownOnesKeepTheirPicture)
{
    const auto paint = [] (const juce::String& name, int w, int h)
    {
        // The frame sits inside a larger image so that anything reaching past it would show.
        const FrameRect frame { name, 4, 4, w, h, 0, 0 };
        const FrameRect whole { "whole", 0, 0, w + 8, h + 8, 0, 0 };
        const auto swatch = makeSwatch (makeSyntheticKit (sweepWorld));
        juce::Image image (juce::Image::ARGB, w + 8, h + 8, true, juce::SoftwareImageType());
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
            Painter painter (pixels, frame);
            drawProp (painter, swatch, name);
        }

        return test::pixelGrid (image, whole, swatch);
    };

    const std::vector<std::string> box {
        "..........", "..........", "..........", "..........",
        "....66....", "....66....", "....66....",
        "..........", "..........", "..........", "..........",
    };

    for (const char* name : { "prop_Tree", "prop_tree2", "prop_fountain", "prop_" })
        EXPECT_EQ (paint (name, 2, 3), box) << name;

    // The landmark in a frame much smaller than its own: its fixed coordinates are kept and what
    // falls outside is cut off: only the left edge of the tower and of its window shows.
    const auto small = paint ("prop_landmark", 20, 10);
    EXPECT_EQ (small.front(), std::string (28, '.'));
    EXPECT_EQ (small[4].substr (0, 4), "....");
    EXPECT_EQ (small[4].substr (4, 20), "................6666");
    EXPECT_EQ (small[8].substr (4, 20), "................6600");
    EXPECT_EQ (small[8].substr (24), "....");
    EXPECT_EQ (small.back(), std::string (28, '.'));
}
