// The attract scene: its fixed level built from a kit, Chip's run and jump, the title and the
// blinking status text, and whole frames of it on synthetic kit 1 compared with goldens.

#include "support/FakeGameModel.h"
#include "support/GoldenPicture.h"
#include "ui/AttractScene.h"
#include "ui/GameWorldView.h"
#include "ui/PixelFont.h"
#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace plinkton;
using namespace plinkton::world;
using plinkton::test::FakeGameModel;

namespace
{
// A world view over a model without a world, its clock set by the test in seconds since the view
// was made.
struct AttractFixture
{
    FakeGameModel model;
    double nowMs = 250000.0;
    // The clock lambda reads nowMs through this, so the view always sees the latest value set by
    // tickAt.
    GameWorldView view { model, [this] { return nowMs; } };

    void tickAt (double seconds)
    {
        // The base value is the clock reading when the view is made, so tickAt (7.875) sets 257875
        // ms and puts the view 7.875 seconds in.
        nowMs = 250000.0 + seconds * 1000.0;
        // Each tick draws one frame; the first test expects a frame counter of 1 after a single
        // tick.
        view.tick();
    }
};

KitProp prop (Placement placement, PropSize size)
{
    KitProp p;
    // Frame 0 is enough here: only placement and size decide where the attract level puts a prop.
    p.frame = 0;
    p.placement = placement;
    p.size = size;
    return p;
}

// The white pixels of a picture: only the status text is white once the picture is dimmed.
int whitePixels (const juce::Image& picture)
{
    int count = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            count += picture.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;

    return count;
}

// The pixels a text lights at scale 2: four per lit cell of its glyphs.
int litPixels (const std::vector<juce::String>& lines)
{
    int count = 0;

    for (const auto& line : lines)
        for (const auto ch : line)
            for (const auto* row : PixelFont::glyph (ch))
                count += 4 * static_cast<int> (std::count (row, row + 5, '#'));

    return count;
}
} // namespace

TEST (AttractScene, ChipRunsAndJumpsOnTheClock)
{
    const auto kit = makeSyntheticKit (1);
    const auto& slots = kit.chipAnimations;
    ASSERT_GE (slots.run, 0);
    ASSERT_GE (slots.jumpApex, 0);
    const auto runFrames = static_cast<int> (kit.animations[static_cast<size_t> (slots.run)].frames.size());
    // A run of more than one frame makes the frame checks below tell one moment of the cycle from
    // another.
    ASSERT_GT (runFrames, 1);

    // A copy without the apex and land slots shows what pose does when a jump animation is
    // missing.
    auto withoutJumps = kit;
    withoutJumps.chipAnimations.jumpApex = -1;
    withoutJumps.chipAnimations.land = -1;

    struct Case
    {
        const char* name;
        const WorldKit& kit;
        double t;
        float heroX, cameraX, heroY, lift;
        int animation, frame;
    };

    // The hero runs 40 pixels a second from x 154 with the camera 154 behind: at 7.55 s it is at
    // 154 + 302 = 456. A run cycle spans 24 pixels, so 12 pixels on is half the frames, and at 10
    // s, 400 mod 24 = 16 pixels is two thirds. Jumps repeat every 9 seconds: take-off 7.55, apex
    // 7.875 at 18 pixels up (heroY 184 - 18 = 166), landing 8.2. Without the slots the hero still
    // rises but shows idle.
    const Case cases[] {
        { "t 0: at x 154, the camera at 0", kit, 0.0, 154.0f, 0.0f, 184.0f, 0.0f, slots.run, 0 },
        { "half a run cycle (12 pixels) on", kit, 0.3, 166.0f, 12.0f, 184.0f, 0.0f, slots.run, runFrames / 2 },
        { "the jump's take-off", kit, 7.55, 456.0f, 302.0f, 184.0f, 0.0f, slots.jumpPrep, 0 },
        { "the apex, 18 pixels up", kit, 7.875, 469.0f, 315.0f, 166.0f, 18.0f, slots.jumpApex, 0 },
        { "the landing", kit, 8.2, 482.0f, 328.0f, 184.0f, 0.0f, slots.land, 0 },
        { "t 10: the jump window of the cycle is over", kit, 10.0, 554.0f, 400.0f, 184.0f, 0.0f, slots.run, runFrames * 2 / 3 },
        { "the next cycle's apex", kit, 16.875, 829.0f, 675.0f, 166.0f, 18.0f, slots.jumpApex, 0 },
        { "a kit without the apex slot stands idle", withoutJumps, 7.875, 469.0f, 315.0f, 166.0f, 18.0f, slots.idle, 0 },
        { "and without the land slot", withoutJumps, 8.2, 482.0f, 328.0f, 184.0f, 0.0f, slots.idle, 0 },
    };

    // The scene carries over from case to case, so every checked field must be set by each pose
    // call.
    SceneState scene;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        attract::pose (scene, c.kit, c.t);
        EXPECT_FLOAT_EQ (scene.heroX, c.heroX);
        EXPECT_FLOAT_EQ (scene.cameraX, c.cameraX);
        EXPECT_FLOAT_EQ (scene.heroY, c.heroY);
        EXPECT_NEAR (scene.airHeight, c.lift, 1e-4f);
        EXPECT_FLOAT_EQ (scene.groundY, 184.0f);
        EXPECT_EQ (scene.animation, c.animation);
        EXPECT_EQ (scene.frame, c.frame);
        // The attract pose never plays music, so its beat stays 0.
        EXPECT_FALSE (scene.playing);
        EXPECT_EQ (scene.beat, 0.0);
    }

    // The view poses its own scene on its clock.
    AttractFixture f;
    f.tickAt (7.875);
    EXPECT_FLOAT_EQ (f.view.attractScene.heroX, 469.0f);
    EXPECT_EQ (f.view.attractScene.animation, slots.jumpApex);
    // With no world loaded the view shows the attract scene and leaves its world null.
    EXPECT_TRUE (f.view.attractShown);
    EXPECT_EQ (f.view.frameCounter, 1);
    EXPECT_EQ (f.view.world, nullptr);
}

TEST (AttractScene, StatusTextBlinksWithoutAPrintAndSaysLoadingWithOne)
{
    struct Case
    {
        const char* name;
        bool print;
        double t;
        std::vector<juce::String> lines;
    };

    // The status text is hidden at 1.0 s and shown at 0.79 s and 1.3 s; with a print it reads
    // "LOADING WORLD" even at 1.0 s.
    const Case cases[] {
        { "no print, 1.0 s: hidden", false, 1.0, {} },
        { "no print, 1.3 s: shown", false, 1.3, { "PRESS START", "TO CONTINUE" } },
        { "no print, 0.79 s: shown", false, 0.79, { "PRESS START", "TO CONTINUE" } },
        { "a print, 1.0 s: always shown", true, 1.0, { "LOADING WORLD" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AttractFixture f;

        if (c.print)
            f.model.currentPrint = generation::StoredPrint {};

        f.tickAt (c.t);
        // The count must match exactly, so the status text must be fully drawn when shown and
        // absent when hidden.
        EXPECT_EQ (whitePixels (f.view.frame), litPixels (c.lines));
        // The blink state depends only on the time: a print changes what is shown, not the blink.
        EXPECT_EQ (attract::statusBlinkOn (c.t), c.t != 1.0);
    }
}

TEST (AttractScene, TitleIsCentredInHeavyBlockLetters)
{
    // Each letter advances 36 pixels, and the title is centred on 220, half the 440-pixel picture,
    // leaving out the last 4-pixel gap: (288 - 4) / 2 = 142, so the title starts at 78.
    EXPECT_EQ (attract::titleWidth ("PLINKTON"), 288);
    EXPECT_EQ (attract::titleLeft ("PLINKTON"), 78);
    // A space advances 20 pixels: four letters at 36 plus one space make 164.
    EXPECT_EQ (attract::titleWidth ("PL ON"), 4 * 36 + 20);
    EXPECT_EQ (attract::titleLetter ('A'), nullptr);

    for (const auto ch : juce::String ("PLINKTO"))
    {
        SCOPED_TRACE (juce::String::charToString (ch).toStdString());
        const auto* letter = attract::titleLetter (ch);
        ASSERT_NE (letter, nullptr);

        // Each letter row holds only '#' and '.', and is exactly 8 cells wide.
        for (const auto* row : *letter)
            EXPECT_EQ (std::string (row).find_first_not_of ("#."), std::string::npos) << row;

        for (const auto* row : *letter)
            EXPECT_EQ (std::string (row).size(), 8u) << row;
    }

    // Each letter over its shadow, two pixels down and right; a character without a bitmap only
    // advances.
    juce::Image picture (juce::Image::ARGB, 440, 240, true);
    {
        const juce::Image::BitmapData bits (picture, juce::Image::BitmapData::readWrite);
        attract::drawTitle (pixelViewOf (bits), "PAP");
    }
    const int x0 = attract::titleLeft ("PAP");
    // "PAP" is 3 × 36 = 108 wide, so it starts at 220 - 52 = 168.
    EXPECT_EQ (x0, 220 - (108 - 4) / 2);
    EXPECT_EQ (picture.getPixelAt (x0, 46).getARGB(), attract::titlePurple);          // P's top-left cell
    EXPECT_EQ (picture.getPixelAt (x0 + 31, 49).getARGB(), 0u);                       // its empty top-right cell
    EXPECT_EQ (picture.getPixelAt (x0 + 33, 54).getARGB(), attract::titleShadow);     // the shadow of a cell of row 2
    EXPECT_EQ (picture.getPixelAt (x0 + 36 + 10, 60).getARGB(), 0u);                  // no 'A'
    // The second P sits 72 pixels on because the 'A' without a bitmap still advanced 36.
    EXPECT_EQ (picture.getPixelAt (x0 + 72, 46).getARGB(), attract::titlePurple);     // the second P
}

TEST (AttractScene, LevelOfOneGroundPieceAnIdleStepAndAMoteField)
{
    const auto kit = makeSyntheticKit (1);
    const auto w = GameWorldView::makeAttractWorld (kit);

    // The level needs no descriptor: it takes its world id from the kit and sets its ground line
    // to 184, the groundY that pose reports.
    EXPECT_EQ (w.descriptor, WorldDescriptor {});
    EXPECT_EQ (w.worldId, 1);
    EXPECT_EQ (w.routeLength, 1320.0f);
    EXPECT_EQ (w.baseLine, 184.0f);
    EXPECT_EQ (w.chasmFloor, 218.0f);
    EXPECT_EQ (w.skyVariant, 0);
    EXPECT_EQ (w.signature, 0u);
    EXPECT_EQ (w.layoutKey, "attract");
    // A one-bar plan of four quarters; the single idle step below ends at 4.0 and keeps the hero
    // at x 154, where pose starts him.
    EXPECT_EQ (w.plan.loopQuarters, 4.0);
    EXPECT_EQ (w.plan.tempo, 120.0);
    EXPECT_EQ (w.plan.bars, 1);
    EXPECT_TRUE (w.plan.events.empty());
    EXPECT_TRUE (w.cues.empty());
    EXPECT_TRUE (w.collectibles.empty());

    ASSERT_EQ (w.segments.size(), 1u);
    const auto& ground = w.segments[0];
    EXPECT_EQ (ground.kind, SegmentKind::ground);
    EXPECT_EQ (ground.width, 1320.0f);
    EXPECT_EQ (ground.top, 184.0f);
    EXPECT_EQ (ground.id, 1u);
    EXPECT_EQ (ground.ledgeLeft, -1);
    EXPECT_EQ (ground.ledgeRight, -1);
    ASSERT_GE (ground.piece, 0);
    EXPECT_EQ (kit.terrain[static_cast<size_t> (ground.piece)].role, TerrainRole::ground_top);
    // One surface covers the whole 1320-pixel route at the ground line.
    EXPECT_EQ (w.surfaces, (std::vector<Surface> { { 0.0f, 1320.0f, 184.0f, 0 } }));

    ASSERT_EQ (w.steps.size(), 1u);
    EXPECT_EQ (w.steps[0].kind, TraversalKind::idle);
    EXPECT_EQ (w.steps[0].t1, 4.0);
    EXPECT_EQ (w.steps[0].x0, 154.0f);
    EXPECT_EQ (w.steps[0].x1, 154.0f);

    ASSERT_EQ (w.emitters.size(), 1u);
    EXPECT_EQ (w.emitters[0], (AmbientEmitter { 1, 0, 0.0f, 40.0f, 1320.0f, 120.0f, 2.0f, 0.0f }));

    // The support piece is the first fill tile, else the first block, else none.
    struct Case
    {
        const char* name;
        std::vector<TerrainRole> roles;
        int piece, support;
    };

    // The piece is the first ground_top; the support is the first ground_fill, else the first
    // block. With no ground_top and no fill or block, both are -1.
    const Case cases[] {
        { "top and fill", { TerrainRole::block, TerrainRole::ground_fill, TerrainRole::ground_top, TerrainRole::ground_fill }, 2, 1 },
        { "no fill: the first block", { TerrainRole::platform, TerrainRole::block, TerrainRole::ground_top, TerrainRole::block }, 2, 1 },
        { "neither", { TerrainRole::platform }, -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WorldKit pieces;

        for (const auto role : c.roles)
            pieces.terrain.push_back ({ "", 0, role });

        const auto built = GameWorldView::makeAttractWorld (pieces);
        EXPECT_EQ (built.segments[0].piece, c.piece);
        EXPECT_EQ (built.segments[0].supportPiece, c.support);
    }
}

TEST (AttractScene, PropRowsRepeatTheKitsPropsAcrossTheLevel)
{
    // Props 0..5: medium ground, background medium, large ground (back row and landmark),
    // landmark ground, small ground, small floating (in no row).
    WorldKit kit;
    kit.props = { prop (Placement::ground, PropSize::medium),  prop (Placement::background, PropSize::medium),
                  prop (Placement::ground, PropSize::large),   prop (Placement::ground, PropSize::landmark),
                  prop (Placement::ground, PropSize::small),   prop (Placement::floating, PropSize::small) };
    // Indices 1 and 3 share the darkest colour; the tint is the first darkest index plus one,
    // giving 2.
    kit.palette = { juce::Colour (0xff808080), juce::Colour (0xff101020), juce::Colour (0xff203040), juce::Colour (0xff101020) };

    const auto w = GameWorldView::makeAttractWorld (kit);
    // The three rows hold 5 + 6 + 8 = 19 props; medium ground prop 0 and floating prop 5 are left
    // out.
    ASSERT_EQ (w.props.size(), 19u);

    struct Row
    {
        size_t first, count;
        std::vector<int> kitProps; // repeated in turn
        float x0, step;
        PropLayer layer;
        float parallax, y;
        bool mirrorOdd;
        uint8_t tint;
    };

    // Props cycle through each row's kit props from x0 in steps: the fifth back-row prop stands at
    // 40 + 4 × 128 = 552 on the mid layer at half parallax.
    const Row rows[] {
        { 0, 5, { 1, 2 }, 40.0f, 128.0f, PropLayer::mid, 0.5f, 222.0f, true, 2 }, // the darkest colour is index 1
        { 5, 6, { 2, 3 }, 46.0f, 218.0f, PropLayer::ground, 1.0f, 184.0f, true, 0 },
        { 11, 8, { 4 }, 150.0f, 164.0f, PropLayer::ground, 1.0f, 184.0f, false, 0 },
    };

    for (const auto& row : rows)
    {
        for (size_t i = 0; i < row.count; ++i)
        {
            SCOPED_TRACE ("prop " + std::to_string (row.first + i));
            const auto& p = w.props[row.first + i];
            // Origins number the props from 1000 in overall order, so prop 11 has origin 1011.
            EXPECT_EQ (p.origin, 1000u + row.first + i);
            EXPECT_EQ (p.kitProp, row.kitProps[i % row.kitProps.size()]);
            EXPECT_FALSE (p.ambient);
            EXPECT_EQ (p.x, row.x0 + row.step * static_cast<float> (i));
            EXPECT_EQ (p.y, row.y);
            EXPECT_EQ (p.layer, row.layer);
            EXPECT_EQ (p.parallax, row.parallax);
            // When mirrorOdd is false the even copies are mirrored instead, as in the row of small
            // props.
            EXPECT_EQ (p.mirror, (i % 2 == 1) == row.mirrorOdd);
            EXPECT_EQ (p.phase, 0.0f);
            EXPECT_EQ (p.tint, row.tint);
        }
    }

    // Only medium props, none in the background: no props at all.
    WorldKit plain;
    plain.props = { prop (Placement::ground, PropSize::medium), prop (Placement::hanging, PropSize::medium) };
    // Medium props fill no row whatever their placement, so this kit yields an empty list.
    EXPECT_TRUE (GameWorldView::makeAttractWorld (plain).props.empty());

    // A single background prop: five copies in the back row, every second one mirrored.
    WorldKit single;
    single.props = { prop (Placement::ground, PropSize::medium), prop (Placement::background, PropSize::small) };
    const auto back = GameWorldView::makeAttractWorld (single).props;
    ASSERT_EQ (back.size(), 5u);

    for (size_t i = 0; i < back.size(); ++i)
    {
        EXPECT_EQ (back[i].kitProp, 1);
        EXPECT_EQ (back[i].mirror, i % 2 == 1);
        EXPECT_EQ (back[i].tint, 0); // an empty palette has no dark tint
    }
}

TEST (AttractScene, DarkTintAndDarkestSky)
{
    WorldKit kit;
    EXPECT_EQ (attract::darkTint (kit), 0);

    kit.palette.assign (300, juce::Colour (0xffa0a0a0));
    kit.palette[7] = juce::Colour (0xff000010);
    // Index 7 is the darkest, so the tint is 8.
    EXPECT_EQ (attract::darkTint (kit), 8);
    kit.palette[299] = juce::Colours::black;
    // Index 299 becomes darkest and 300 is capped at 255.
    EXPECT_EQ (attract::darkTint (kit), 255); // capped

    kit.skyTop = juce::Colour (0xff203060);
    // With no variants the kit's own sky is taken, as 0; variant i counts as i + 1, so the two
    // equal darkest are 2 and 3 and the first wins.
    EXPECT_EQ (attract::darkestSky (kit), 0);
    kit.skyVariants = { { "dusk", juce::Colour (0xff304070), {}, {} }, { "night", juce::Colour (0xff101830), {}, {} },
                        { "storm", juce::Colour (0xff101830), {}, {} }, { "dawn", juce::Colour (0xff605040), {}, {} } };
    EXPECT_EQ (attract::darkestSky (kit), 2); // the first of the two darkest
}

TEST (AttractScene, FramesOnSyntheticKitOne)
{
    struct Case
    {
        const char* golden;
        bool print;
        double t;
        bool presented; // the picture with its CRT pass
    };

    // The third golden, at 4.6 s, catches the status text hidden and is taken after the CRT pass.
    const Case cases[] {
        { "ui/goldens/attract-press-start.png", false, 1.3, false },
        { "ui/goldens/attract-loading-apex.png", true, 7.875, false },
        { "ui/goldens/attract-text-hidden-crt.png", false, 4.6, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.golden);
        AttractFixture f;

        if (c.print)
            f.model.currentPrint = generation::StoredPrint {};

        f.tickAt (c.t);
        // presented holds the picture after the CRT pass, frame the one before it.
        EXPECT_TRUE (test::matchesGolden (c.presented ? f.view.presented : f.view.frame, c.golden));
    }
}
