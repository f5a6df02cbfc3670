/*
 * Tests how WorldRenderer::prepare derives its caches from a TinyWorld: the colours for each role,
 * the strip size, the far, mid and near bands, the water colour and the bitmask of solid water
 * loops. The first test is a table in which each case changes a fresh tiny world, prepares it and
 * checks only the fields it concerns. The later tests check that the still far band's window
 * depends only on the world's seeds, that the atlas is copied to ARGB only when its format
 * differs, and that preparing again rebuilds every cache from nothing.
 */
#include "TinyWorld.h"

#include "world/scene/WorldRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

using namespace plinkton;
using namespace plinkton::world;
using plinkton::test::TinyWorld;

namespace
{
using Band = WorldRenderer::BandLayer;

// Builds an ambient loop with only the fields the water sampling reads: where it is placed, its
// role name and its frame indices.
KitAmbient ambientLoop (Placement placement, const juce::String& role, std::vector<int32_t> frames)
{
    KitAmbient ambient;
    ambient.placement = placement;
    ambient.role = role;
    ambient.frames = std::move (frames);
    return ambient;
}

// A prop that only says where it stands, enough to tell the renderer whether the kit has water.
KitProp propOn (Placement placement)
{
    KitProp prop;
    prop.placement = placement;
    return prop;
}

// Eleven pure blues of rising brightness, "a" to "k", with a bright grey and a black between them
// that the water sampling must pass over.
int risingBlues (TinyWorld& t)
{
    // The colour code of 'a' to 'k' has only a blue channel, so the eleven letters are pure blues
    // in rising order.
    const int frame = t.addFrame (0, 0, { "abcdef..ghijk" });
    // Columns 6 and 7 hold '.' in the grid and are painted here afterwards, so the frame stays 13
    // pixels wide.
    t.setPixel (6, 0, 0xFFF0F0F0);
    t.setPixel (7, 0, 0xFF000000);
    return frame;
}

// A band frame ten pixels wide whose top row is 9/10 opaque and whose bottom row is 8/10.
int bandOfTen (TinyWorld& t) { return t.addFrame (0, 4, { "abcdefghi.", "aaaaaaaaaa", "abcdefgh.." }); }
} // namespace

// Each case changes the tiny world, prepares it and checks the caches it concerns.
TEST (WorldRendererPrepare, EdgeCases)
{
    // Each case's arrange runs on its own fresh TinyWorld, so no case sees another's changes.
    const struct
    {
        const char* name;
        std::function<void (TinyWorld&)> arrange;
        std::function<void (const WorldRenderer&)> check;
    } cases[] = {
        { "the empty palette gives the default colours and no palette water",
          [] (TinyWorld& t) { t.kit.props.push_back (propOn (Placement::water)); },
          [] (const WorldRenderer& r)
          {
              // With no palette, a water prop alone does not produce a water colour.
              EXPECT_EQ (r.colours, (WorldRenderer::DerivedColours { 0xffffd040, 0xff60a848, 0xff483028, 0xffded6c4 }));
              EXPECT_EQ (r.waterColour, 0u);
          } },
        { "a one-colour palette gives that colour, opaque, in every role",
          [] (TinyWorld& t) { t.kit.palette = { juce::Colour (0x80336699u) }; },
          [] (const WorldRenderer& r)
          { EXPECT_EQ (r.colours, (WorldRenderer::DerivedColours { 0xff336699, 0xff336699, 0xff336699, 0xff336699 })); } },
        { "each role picks its own colour; ties keep the earlier one",
          [] (TinyWorld& t)
          {
              // 0xff808080 appears at index 0 and again at index 3, and the expected second role
              // takes it, so a tie goes to the earlier entry.
              t.kit.palette = { juce::Colour (0xff808080u), juce::Colour (0xff402000u), juce::Colour (0xffc0c0c0u),
                                juce::Colour (0xff808080u), juce::Colour (0xff20c040u) };
          },
          [] (const WorldRenderer& r)
          { EXPECT_EQ (r.colours, (WorldRenderer::DerivedColours { 0xff20c040, 0xff808080, 0xff402000, 0xffc0c0c0 })); } },
        { "route length 10 gives the narrowest strip", [] (TinyWorld& t) { t.world.routeLength = 10.0f; },
          [] (const WorldRenderer& r)
          {
              // A world 10 wide still gets a 16-column strip, 240 rows tall, while worldWidth
              // keeps the unrounded route length.
              EXPECT_EQ (r.stripWidth, 16);
              EXPECT_EQ (r.worldWidth, 10.0f);
              EXPECT_EQ (r.strip.getBounds(), juce::Rectangle<int> (16, 240));
              EXPECT_EQ (r.strip.getFormat(), juce::Image::ARGB);
          } },
        { "route length 16.5 rounds to 16", [] (TinyWorld& t) { t.world.routeLength = 16.5f; },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.stripWidth, 16); } },
        { "route length 17.5 rounds to 18", [] (TinyWorld& t) { t.world.routeLength = 17.5f; },
          [] (const WorldRenderer& r)
          {
              // Together with the 16.5 case, this fixes rounding at halves: 16.5 goes down and
              // 17.5 goes up, so it is not plain half-up rounding.
              EXPECT_EQ (r.stripWidth, 18);
              EXPECT_EQ (r.worldWidth, 17.5f);
              // Preparing also copies the world's id and signature and sets the prepared flag.
              EXPECT_EQ (r.worldId, 3);
              EXPECT_EQ (r.signature, 0x5151u);
              EXPECT_TRUE (r.prepared);
          } },
        { "a moving far band uses its whole frame",
          [] (TinyWorld& t)
          {
              t.world.routeLength = 1024.0f;
              // A band is given as {frame, mirrored, parallax}. A bare frame has size but no
              // painted pixels, which is enough for the geometry checks.
              t.kit.far = { t.addBareFrame (100, 20), true, 0.25f };
          },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.far, (Band { 0, 200, 100, 0, 1, 0, true, 0, 0 })); } },
        { "a still far band 440 wide starts at its first column",
          [] (TinyWorld& t)
          {
              t.world.routeLength = 1024.0f;
              t.kit.far = { t.addBareFrame (440, 20), false, 0.0f };
          },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.far, (Band { 0, 440, 440, 0, 0, 0, false, 0, 0 })); } },
        { "the mirrored 300-wide band at half speed is cropped to one repetition",
          [] (TinyWorld& t)
          {
              t.world.routeLength = 1024.0f;
              // The same 300-wide frame, mirrored at parallax 0.5 over a 1024 route, is cropped.
              // The 100-wide case below is not.
              t.kit.mid = { t.addBareFrame (300, 20), true, 0.5f };
          },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.mid, (Band { 0, 512, 256, 22, 1, 0, true, 0, 0 })); } },
        { "the 100-wide band would be cropped too far and is used whole",
          [] (TinyWorld& t)
          {
              t.world.routeLength = 1024.0f;
              t.kit.near = { t.addBareFrame (100, 20), false, 0.5f };
          },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.near, (Band { 0, 100, 100, 0, 5, 0, false, 0, 0 })); } },
        { "parallax 0 stands still; parallax above 1 and not a number are held to 0..1",
          [] (TinyWorld& t)
          {
              t.world.routeLength = 1024.0f;
              // One 300-wide frame is shared by all three bands, so only the parallax and mirror
              // flags differ between them.
              const int frame = t.addBareFrame (300, 20);
              t.kit.mid = { frame, true, 0.0f };
              t.kit.near = { frame, false, std::numeric_limits<float>::quiet_NaN() };
              t.kit.far = { frame, false, 3.0f };
          },
          [] (const WorldRenderer& r)
          {
              // At parallax 0, the mirrored mid band covers 600 columns and the unmirrored near
              // band covers 300.
              EXPECT_EQ (r.mid, (Band { 0, 600, 300, 0, 0, 0, true, 0, 0 }));
              EXPECT_EQ (r.near, (Band { 0, 300, 300, 0, 0, 0, false, 0, 0 }));
              EXPECT_EQ (r.far.count, 3); // round (1024 / 300)
          } },
        { "band frames that are missing or without area leave the bands cleared",
          [] (TinyWorld& t)
          {
              t.kit.far = { -1, false, 0.5f };
              // The zero-width frame is index 0, so frame 7 lies past the end of kit.frames. Both
              // of these, and -1, must clear their band.
              t.kit.mid = { t.addBareFrame (0, 20), false, 0.5f };
              t.kit.near = { 7, false, 0.5f };
          },
          [] (const WorldRenderer& r)
          {
              // Every field of every band must equal the default-constructed Band.
              for (const auto* band : { &r.far, &r.mid, &r.near })
                  EXPECT_EQ (*band, Band {});
          } },
        { "a band row 9/10 opaque gives its average colour, one 8/10 opaque gives none",
          [] (TinyWorld& t)
          {
              t.world.routeLength = 1024.0f;
              t.kit.mid = { bandOfTen (t), true, 0.5f };
          },
          [] (const WorldRenderer& r)
          {
              EXPECT_EQ (r.mid.topColour, 0xFF000065u); // (97 + ... + 105) / 9 = 101
              // The bottom row has two transparent pixels out of ten, so no bottom colour is
              // taken.
              EXPECT_EQ (r.mid.bottomColour, 0u);
          } },
        { "water in a pond loop is its median saturated colour",
          [] (TinyWorld& t) { t.kit.ambient = { ambientLoop (Placement::water, "pond", { risingBlues (t) }) }; },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.waterColour, TinyWorld::code ('f')); } },
        { "a Lava Flow loop takes the brighter 0.7 quantile",
          [] (TinyWorld& t) { t.kit.ambient = { ambientLoop (Placement::water, "Lava Flow", { risingBlues (t) }) }; },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.waterColour, TinyWorld::code ('h')); } },
        { "loops without a usable picture are passed over for the next water loop",
          [] (TinyWorld& t)
          {
              // The single 'a' pixel is painted over with grey, which is not saturated and leaves
              // the loop no usable colour.
              const int grey = t.addFrame (16, 0, { "a" });
              t.setPixel (16, 0, 0xFF808080);
              // The loops in order: no frames, frame 40 out of range, the grey frame, a ground
              // loop and a "magma" water loop. Only the last is used, and its answer 'h' shows it
              // takes the same 0.7 quantile as Lava Flow.
              t.kit.ambient = { ambientLoop (Placement::water, "pond", {}), ambientLoop (Placement::water, "pond", { 40 }),
                                ambientLoop (Placement::water, "pond", { grey }),
                                ambientLoop (Placement::ground, "pond", { risingBlues (t) }),
                                ambientLoop (Placement::water, "magma", { risingBlues (t) }) };
          },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.waterColour, TinyWorld::code ('h')); } },
        { "a kit whose only water is a prop takes the palette's most vivid blue",
          [] (TinyWorld& t)
          {
              t.kit.props = { propOn (Placement::ground), propOn (Placement::water) };
              // 0x80a040ff is half transparent, and the result 0xff40c0e0 is neither of the other
              // two blue-leaning entries.
              t.kit.palette = { juce::Colour (0xff20c040u), juce::Colour (0xff8090a0u), juce::Colour (0xff2040c0u),
                                juce::Colour (0xff40c0e0u), juce::Colour (0x80a040ffu), juce::Colour (0xff606060u) };
          },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.waterColour, 0xff40c0e0u); } },
        { "a kit without water has no water colour, blues or not",
          [] (TinyWorld& t)
          {
              t.kit.props = { propOn (Placement::ground) };
              t.kit.palette = { juce::Colour (0xff2040c0u) };
              // The blues here sit on a floating loop and in the palette, but nothing is placed on
              // water, so the water colour stays 0.
              t.kit.ambient = { ambientLoop (Placement::floating, "pond", { risingBlues (t) }) };
          },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.waterColour, 0u); } },
        { "solid water loops: 9/10 opaque counts, 8/10 does not, loop 64 never sets a bit",
          [] (TinyWorld& t)
          {
              const int nine = t.addFrame (0, 10, { "aaaaaaaaa." });
              // The nine frame is 9 of 10 opaque and the eight frame is 8 of 10, on rows 10 and 11
              // of the atlas.
              const int eight = t.addFrame (0, 11, { "aaaaaaaa.." });
              const int outside = t.addBareFrame (5, 5);
              // Moved to x = 100, past the 64-pixel-wide atlas.
              t.kit.frames[static_cast<size_t> (outside)].x = 100;
              // Fills 65 slots with ground loops, so only the overwritten indices can set a bit.
              t.kit.ambient.assign (65, ambientLoop (Placement::ground, "pond", { nine }));
              t.kit.ambient[1] = ambientLoop (Placement::water, "pond", { nine });
              t.kit.ambient[2] = ambientLoop (Placement::water, "pond", { eight });
              t.kit.ambient[3] = ambientLoop (Placement::water, "pond", { outside });
              t.kit.ambient[63] = ambientLoop (Placement::water, "pond", { nine });
              // Index 64 does not fit in a 64-bit mask. Only index 1 (value 2) and index 63 are
              // expected set.
              t.kit.ambient[64] = ambientLoop (Placement::water, "pond", { nine });
          },
          [] (const WorldRenderer& r) { EXPECT_EQ (r.solidWaterAmbients, (uint64_t { 1 } << 63) | 2u); } },
        { "without an atlas nothing is sampled and the strip is painted from colours",
          [] (TinyWorld& t)
          {
              t.world.routeLength = 1024.0f;
              t.kit.mid = { bandOfTen (t), true, 0.5f };
              t.kit.palette = { juce::Colour (0xff2040c0u) };
              t.kit.ambient = { ambientLoop (Placement::water, "pond", { risingBlues (t) }) };
              // The frames were added before the atlas is cleared, so the band still gets its
              // width but nothing can be sampled.
              t.atlas = {};
              t.addSegment (SegmentKind::ground, 0.0f, 1024.0f, 200.0f, 40.0f);
          },
          [] (const WorldRenderer& r)
          {
              EXPECT_FALSE (r.atlasArgb.isValid());
              EXPECT_FALSE (r.atlasSource.isValid());
              EXPECT_EQ (r.mid.width, 10);
              EXPECT_EQ (r.mid.topColour, 0u);
              EXPECT_EQ (r.waterColour, 0xff2040c0u);
              EXPECT_EQ (r.solidWaterAmbients, 0u);
              // The ground segment spans the whole strip, so its bottom row at column 500 shows
              // the palette's only colour.
              EXPECT_EQ (plinkton::test::pixelOf (r.strip, 500, 239), 0xff2040c0u); // the darkest colour below ground
              EXPECT_TRUE (r.prepared);
          } },
    };

    for (const auto& c : cases)
    {
        // Names the case in any failure message, since every case runs in the same test.
        SCOPED_TRACE (c.name);
        TinyWorld tiny;
        c.arrange (tiny);
        c.check (tiny.prepared());
    }
}

// A still far picture wider than the screen shows a window chosen from the world's seeds: the same
// window every time, and always a whole screen of the picture.
TEST (WorldRendererPrepare, StillWideFarBandShowsTheSameWindowEveryTime)
{
    // Collects the distinct window starts across all seeds, to show the seed really moves the
    // window.
    std::set<int> windows;

    for (const bool mirror : { false, true })
    {
        for (uint64_t seed = 1; seed <= 40; ++seed)
        {
            TinyWorld tiny;
            tiny.world.routeLength = 1024.0f;
            tiny.world.descriptor.seedA = seed;
            tiny.kit.far = { tiny.addBareFrame (600, 30), mirror, 0.0f };

            const auto first = tiny.prepared();
            // Count 0 marks a band that does not repeat. The bound 160 is 600 − 440, which leaves
            // room for a 440-column window inside the picture.
            ASSERT_EQ (first.far.count, 0);
            ASSERT_GE (first.far.startX, 0);
            ASSERT_LE (first.far.startX, 160);
            // A second prepare of the same world must pick the same window.
            ASSERT_EQ (tiny.prepared().far, first.far);
            windows.insert (first.far.startX);
        }
    }

    // 80 preparations giving more than 20 distinct starts rule out a window that ignores the seed.
    EXPECT_GT (windows.size(), 20u);

    // The world id only counts when both seed words are 0, the signature only when they are.
    TinyWorld seededByB;
    // Only seedB is non-zero, so changing the world id and the signature below must not move the
    // window.
    seededByB.world.descriptor.seedA = 0;
    seededByB.world.descriptor.seedB = 5;
    seededByB.kit.far = { seededByB.addBareFrame (600, 30), false, 0.0f };
    const auto window = seededByB.prepared().far.startX;
    seededByB.world.worldId = 4;
    seededByB.world.signature = 0x9999;
    EXPECT_EQ (seededByB.prepared().far.startX, window);
}

// The ARGB copy of a picture in another format holds the picture's pixels; an ARGB atlas is shared.
TEST (WorldRendererPrepare, AtlasIsConvertedToArgbOnlyWhenNeeded)
{
    TinyWorld tiny;
    const auto shared = tiny.prepared();
    // Image equality here compares the shared image, so the renderer keeps the atlas itself rather
    // than a copy.
    EXPECT_TRUE (shared.atlasArgb == tiny.atlas);
    EXPECT_TRUE (shared.atlasSource == tiny.atlas);

    // A 6 × 3 RGB picture with one coloured pixel, so the copy has something to reproduce.
    juce::Image rgb (juce::Image::RGB, 6, 3, true);
    rgb.setPixelAt (2, 1, juce::Colour (0xff123456u));
    tiny.atlas = rgb;
    const auto copied = tiny.prepared();

    EXPECT_TRUE (copied.atlasSource == rgb);
    ASSERT_EQ (copied.atlasArgb.getFormat(), juce::Image::ARGB);
    ASSERT_EQ (copied.atlasArgb.getBounds(), rgb.getBounds());

    // Compares every pixel of the copy with the RGB source as ARGB values.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ (copied.atlasArgb.getPixelAt (x, y).getARGB(), rgb.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

// Preparing starts from nothing: what an earlier world left behind is gone, and the same world
// gives the same strip again.
TEST (WorldRendererPrepare, RebuildsEveryCacheFromScratch)
{
    TinyWorld rich;
    rich.world.routeLength = 1024.0f;
    rich.kit.far = { bandOfTen (rich), false, 0.5f };
    rich.kit.ambient = { ambientLoop (Placement::water, "pond", { risingBlues (rich) }) };
    // A ground segment up to x = 500 and then a gap, so the strip has both filled and empty
    // columns.
    rich.addSegment (SegmentKind::ground, 0.0f, 500.0f, 190.0f, 50.0f);
    rich.addSegment (SegmentKind::gap, 500.0f, 524.0f, 240.0f, 0.0f);

    WorldRenderer renderer;
    renderer.prepare (rich.world, rich.kit, rich.atlas);
    // createCopy takes the pixels by value, so the second prepare cannot change the saved strip
    // through shared image data.
    const auto strip = renderer.strip.createCopy();
    renderer.prepare (rich.world, rich.kit, rich.atlas);

    // Comparing every third row keeps the test short and still covers ground, gap and band rows.
    for (int y = 0; y < 240; y += 3)
        ASSERT_EQ (plinkton::test::rowOf (renderer.strip, y, 0, 1024), plinkton::test::rowOf (strip, y, 0, 1024)) << y;

    TinyWorld plain;
    // The same renderer is reused with a plain world and no atlas. Anything left over from the
    // rich world would show up in the checks below.
    renderer.prepare (plain.world, plain.kit, {});
    const auto fresh = plain.prepared();
    EXPECT_EQ (renderer.far, Band {});
    EXPECT_EQ (renderer.waterColour, 0u);
    // 32 comes from the plain world's route length of 32.
    EXPECT_EQ (renderer.stripWidth, 32);
    EXPECT_FALSE (renderer.atlasArgb.isValid());
    // With no segments, the bottom row is transparent again.
    EXPECT_EQ (plinkton::test::rowOf (renderer.strip, 239, 0, 32), std::string (32, '.'));
    EXPECT_EQ (fresh.colours, renderer.colours);
}
