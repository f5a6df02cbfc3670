/*
 * Checks WorldRenderer::render against a small handmade world. FrameFixture builds a TinyWorld
 * with a ground segment, a far prop, an emitter and a surface, then prepares a renderer from it.
 * Each draw renders into a new cleared image for a given time and set of options, so the tests
 * compare whole pictures across options, times and scene changes. EffectMarks narrows this down to
 * the pixels a single effect changes. The tests cover stillness, coin wrapping and bursts, detail
 * levels, shake clamping, fallbacks when there is no atlas or the caches are stale, sky variants,
 * non-finite input, allocation-free rendering, effect shapes, far prop periods, stars and the
 * particle budget.
 */
#include "TinyWorld.h"

#include "support/RealtimeCheck.h"
#include "world/scene/WorldRenderer.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace plinkton;
using namespace plinkton::world;
using plinkton::test::TinyWorld;

namespace
{
constexpr uint32_t visor = 0xff08080cu;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// A 512-pixel world on a ground segment, with a far prop, an emitter and a coin.
struct FrameFixture
{
    TinyWorld tiny;
    SceneState scene;
    WorldRenderer renderer;
    juce::Image frame { juce::Image::ARGB, 440, 240, true };

    FrameFixture()
    {
        tiny.world.routeLength = 512.0f;
        tiny.world.baseLine = 184.0f;
        // The ground starts at 184 and is 56 deep, so it reaches the bottom row of a 240-row
        // frame.
        tiny.addSegment (SegmentKind::ground, 0.0f, 512.0f, 184.0f, 56.0f);
        const int tree = tiny.addFrame (0, 0, { "tt", "tt", "tt" }, 0, 2);
        KitProp prop;
        prop.frame = tree;
        tiny.kit.props.push_back (prop);
        PropInstance far;
        // A far prop with parallax 0.2, placed so that it sits at screen column 40 when the camera
        // is at 0.
        far.kitProp = 0, far.layer = PropLayer::far, far.parallax = 0.2f, far.x = 40.0f, far.y = 100.0f;
        tiny.world.props.push_back (far);
        AmbientEmitter emitter;
        emitter.kind = 1, emitter.colour = 4, emitter.x = 0.0f, emitter.y = 20.0f, emitter.width = 440.0f;
        emitter.height = 100.0f, emitter.intensity = 6.0f;
        tiny.world.emitters.push_back (emitter);
        tiny.world.surfaces.push_back ({ 0.0f, 512.0f, 184.0f, 0 });
        // With the camera at 46, world x maps to screen x - 46, so the hero at 200 is drawn at
        // 154.
        scene.heroX = 200.0f, scene.heroY = 184.0f, scene.groundY = 184.0f, scene.cameraX = 46.0f;
        // Prepared once here; tests that change the route, the segments or the sky assign a newly
        // prepared renderer before drawing.
        renderer = tiny.prepared();
    }

    juce::Image draw (double time, RenderOptions options = {})
    {
        // juce::Image copies share their pixel data, so a new image for each draw keeps the
        // pictures returned earlier from being overwritten.
        frame = juce::Image (juce::Image::ARGB, 440, 240, true);
        renderer.render (frame, scene, tiny.world, tiny.kit, tiny.atlas, time, options);
        return frame;
    }
};

RenderOptions stillOptions (int crtLevel = 2)
{
    RenderOptions options;
    options.still = true;
    options.crtLevel = crtLevel;
    return options;
}

// Walks a's size only, so b must be at least as large; every picture here is 440 by 240.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (test::pixelOf (a, x, y) != test::pixelOf (b, x, y))
                return false;

    return true;
}

EffectInstance effect (EffectKind kind, float x, float y, float progress)
{
    EffectInstance e;
    e.kind = kind, e.x = x, e.y = y, e.progress = progress, e.strength = 1.0f;
    return e;
}
} // namespace

TEST (FrameRender, StillFramesIgnoreTheClock)
{
    FrameFixture f;
    // A coin that has not been taken; the picture drawn at time 1.0 must match the one at 7.3 and
    // the one drawn with bob set to zero.
    f.tiny.world.collectibles.push_back ({ 1, 220.0f, 120.0f, 0.0, 0, 0 });
    f.scene.collectibles.push_back ({ 1, false, -1.0f, 2.0f });
    const juce::Image still = f.draw (1.0, stillOptions());
    EXPECT_TRUE (samePixels (still, f.draw (7.3, stillOptions())));
    f.scene.collectibles[0].bob = 0.0f; // still coins do not bob
    EXPECT_TRUE (samePixels (still, f.draw (1.0, stillOptions())));

    // Default options are not still, so the drifting flakes make two different times differ.
    RenderOptions moving;
    EXPECT_FALSE (samePixels (f.draw (1.0, moving), f.draw (7.3, moving))); // the flakes drift
}

TEST (FrameRender, CoinsAreDrawnAtTheirNearestCopy)
{
    FrameFixture f;
    // A coin at 510 on a 512 route: at camera 0 its nearest copy is at 510 - 512 = -2, at camera
    // 100 it is at 410, and at camera 612 it is at 510 + 512 - 612 = 410.
    f.tiny.world.collectibles.push_back ({ 1, 510.0f, 100.0f, 0.0, 0, 0 });
    f.tiny.world.emitters.clear();
    const uint32_t coin = f.renderer.colours.accent;

    const struct { float camera; int x; } cases[] = { { 0.0f, -2 }, { 100.0f, 410 }, { 612.0f, 410 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.camera);
        f.scene.cameraX = c.camera;
        const juce::Image picture = f.draw (0.0, stillOptions());

        for (int x : { c.x - 1, c.x + 1, c.x + 3 }) // the coin's face around its shaded middle
        {
            // Columns left of the frame cannot be read, so the copy at -2 is checked only at 1.
            if (x >= 0)
            {
                EXPECT_EQ (test::pixelOf (picture, x, 100), coin) << x;
            }
        }

        // The coin's other possible place must not show the coin colour.
        EXPECT_NE (test::pixelOf (picture, c.x == 410 ? 1 : 410, 100), coin);
    }
}

TEST (FrameRender, ATakenCoinBurstsThenVanishes)
{
    FrameFixture f;
    f.tiny.world.collectibles.push_back ({ 1, 220.0f, 120.0f, 0.0, 0, 0 });
    f.tiny.world.emitters.clear();
    // A taken coin draws a burst at 0.375 beats since it was taken, and by 0.75 it draws nothing:
    // the same picture as having no coin at all.
    f.scene.collectibles.push_back ({ 1, true, 0.0f, 0.0f });
    f.scene.collectibles[0].beatsSince = 0.75f;
    const juce::Image gone = f.draw (0.0, stillOptions());
    f.scene.collectibles[0].beatsSince = 0.375f;
    const juce::Image bursting = f.draw (0.0, stillOptions());

    f.tiny.world.collectibles.clear();
    EXPECT_TRUE (samePixels (gone, f.draw (0.0, stillOptions())));
    EXPECT_FALSE (samePixels (bursting, gone));
}

TEST (FrameRender, DetailLevelZeroLeavesOutTheExtras)
{
    FrameFixture f;
    f.scene.effects.reserve (4);
    const juce::Image plain0 = f.draw (0.0, stillOptions (0));
    const juce::Image plain2 = f.draw (0.0, stillOptions (2));
    // Level 0 leaves out the far prop and the flakes that level 2 draws.
    EXPECT_FALSE (samePixels (plain0, plain2)); // the far prop and the flakes

    // A lamp glow is an extra: it shows at level 2 but not at level 0, whereas a slash shows at
    // level 0 too.
    f.scene.effects.push_back (effect (EffectKind::lampGlow, 300.0f, 120.0f, 0.0f));
    EXPECT_TRUE (samePixels (plain0, f.draw (0.0, stillOptions (0))));
    EXPECT_FALSE (samePixels (plain2, f.draw (0.0, stillOptions (2))));

    f.scene.effects.front().kind = EffectKind::slash;
    EXPECT_FALSE (samePixels (plain0, f.draw (0.0, stillOptions (0))));
}

TEST (FrameRender, ShakeIsClampedAndRepeatsTheEdges)
{
    FrameFixture f;
    RenderOptions options;
    const juce::Image base = f.draw (0.0, options);
    // A shake of 7, -9 is expected to be clamped to 6 each way, moving the picture 6 right and 6
    // up.
    f.scene.shakeX = 7.0f, f.scene.shakeY = -9.0f;
    const juce::Image shaken = f.draw (0.0, options);

    for (int y = 0; y < 240; y += 7)
    {
        SCOPED_TRACE (y);

        // A sparse grid every 5 columns and 7 rows; the ASSERT stops at the first mismatch instead
        // of flooding the output.
        for (int x = 0; x < 440; x += 5)
        {
            // Moved 6 right and 6 up; the first columns and the last rows repeat the picture's edge.
            ASSERT_EQ (test::pixelOf (shaken, x, y), test::pixelOf (base, std::max (x - 6, 0), std::min (y + 6, 239))) << x;
        }
    }

    // Still frames are never shaken.
    const juce::Image still = f.draw (0.0, stillOptions());
    // The still frame above was drawn with the 7, -9 shake still set, so it matching an unshaken
    // still frame shows that stillness ignores shake.
    f.scene.shakeX = f.scene.shakeY = 0.0f;
    EXPECT_TRUE (samePixels (still, f.draw (0.0, stillOptions())));
}

TEST (FrameRender, FallbackHeroWithoutAnAtlas)
{
    FrameFixture f;
    // An empty image as the atlas makes the renderer draw its own fallback hero.
    f.renderer.render (f.frame, f.scene, f.tiny.world, f.tiny.kit, juce::Image(), 0.0, stillOptions());
    const int x = 154, y = 184; // heroX 200 with the camera at 46
    EXPECT_EQ (test::pixelOf (f.frame, x - 3, y - 15), visor);
    EXPECT_EQ (test::pixelOf (f.frame, x + 2, y - 12), visor);
    EXPECT_EQ (test::pixelOf (f.frame, x, y - 14), 0xffe8fff0u);
    EXPECT_EQ (test::pixelOf (f.frame, x + 2, y - 14), 0xffe8fff0u);
    EXPECT_EQ (test::pixelOf (f.frame, x - 5, y - 17), f.renderer.colours.median);
}

TEST (FrameRender, CachesOfAnotherWorldGiveTheFlatFallback)
{
    FrameFixture f;
    // A different signature makes the renderer's prepared caches not match, so this world's
    // segments are drawn flat: the platform at 300, width 40, lands on 254 to 293 with the camera
    // at 46.
    PreparedWorld other = f.tiny.world;
    other.signature += 1;
    other.segments = { TerrainSegment { SegmentKind::platform, 300.0f, 40.0f, 150.0f, 20.0f } };
    f.renderer.render (f.frame, f.scene, other, f.tiny.kit, f.tiny.atlas, 0.0, stillOptions());
    EXPECT_EQ (test::pixelOf (f.frame, 260, 150), f.renderer.colours.median); // the piece spans 254..293 on screen
    EXPECT_EQ (test::pixelOf (f.frame, 260, 160), f.renderer.colours.darkest);
    EXPECT_NE (test::pixelOf (f.frame, 100, 150), f.renderer.colours.median); // no piece there
    EXPECT_NE (test::pixelOf (f.frame, 100, 160), f.renderer.colours.darkest);
}

TEST (FrameRender, SkyVariantsOutOfRangeUseTheBaseSky)
{
    FrameFixture f;
    SkyVariant variant;
    variant.top = juce::Colour (0xff204080u);
    variant.horizon = juce::Colour (0xff80a0c0u);
    // One variant, reached as skyVariant 1; -1, 2 and 9 all fall outside and must give the base
    // sky.
    f.tiny.kit.skyVariants.push_back (variant);
    const juce::Image base = f.draw (0.0, stillOptions());

    for (int v : { -1, 2, 9 })
    {
        SCOPED_TRACE (v);
        RenderOptions options = stillOptions();
        options.skyVariant = v;
        EXPECT_TRUE (samePixels (base, f.draw (0.0, options)));
    }

    RenderOptions first = stillOptions();
    first.skyVariant = 1;
    EXPECT_EQ (test::pixelOf (f.draw (0.0, first), 0, 0), 0xff204080u);
}

TEST (FrameRender, NonFiniteSceneValuesCountAsZero)
{
    FrameFixture f;
    f.scene.cameraX = 0.0f, f.scene.heroX = 0.0f, f.scene.heroY = 0.0f;
    // Default, non-still options at time 0, so any shake would show here too.
    const juce::Image zero = f.draw (0.0);
    f.scene.cameraX = notANumber, f.scene.heroX = std::numeric_limits<float>::infinity(), f.scene.heroY = notANumber;
    f.scene.shakeX = notANumber, f.scene.shakeY = -std::numeric_limits<float>::infinity();
    f.scene.effects.push_back (effect (EffectKind::noteBurst, notANumber, 10.0f, 0.5f));
    f.tiny.world.collectibles.push_back ({ 1, notANumber, 120.0f, 0.0, 0, 0 });
    // The NaN and infinite positions and shakes must give the same picture as zeros with no effect
    // and no coin.
    EXPECT_TRUE (samePixels (zero, f.draw (0.0)));
}

TEST (FrameRender, EvaluateAndRenderAllocateNothingOnceWarm)
{
    FrameFixture f;
    f.tiny.world.collectibles.push_back ({ 1, 220.0f, 120.0f, 0.0, 0, 0 });
    f.scene.collectibles.push_back ({ 1, false, -1.0f, 2.0f });
    f.scene.effects.reserve (48);

    for (auto kind : { EffectKind::slash, EffectKind::dust, EffectKind::lampGlow, EffectKind::weapon, EffectKind::landingPuff,
                       EffectKind::incomingNote, EffectKind::noteRing, EffectKind::noteBurst, EffectKind::coinBurst })
        f.scene.effects.push_back (effect (kind, 250.0f, 150.0f, 0.3f));

    RenderOptions options;
    options.applyCrt = true;
    // One warm render first, so that any buffers or caches are filled before allocations are
    // counted.
    f.renderer.render (f.frame, f.scene, f.tiny.world, f.tiny.kit, f.tiny.atlas, 0.0, options);

    const test::RealtimeCheck check;

    // Ten more renders at advancing times, with every effect kind and the CRT pass on, must not
    // allocate at all.
    for (int k = 0; k < 10; ++k)
        f.renderer.render (f.frame, f.scene, f.tiny.world, f.tiny.kit, f.tiny.atlas, k * 0.016, options);

    EXPECT_EQ (check.allocations(), 0);
}

namespace
{
// The pixels an effect changes on the fixture's frame without extras (detail level 0, no coins).
struct EffectMarks
{
    FrameFixture f;
    juce::Image plain;
    RenderOptions options;

    EffectMarks()
    {
        // Detail level 0 and no coins, so only the effect itself changes pixels.
        options.crtLevel = 0;
        f.scene.effects.reserve (4);
        plain = f.draw (1.0, options);
    }

    // Draws the frame with just e and lists each pixel that differs from the plain picture, in
    // row-major order; the effect is cleared again so the next call starts clean.
    std::vector<std::pair<int, int>> changedBy (const EffectInstance& e, double time = 1.0)
    {
        f.scene.effects.assign (1, e);
        const juce::Image picture = f.draw (time, options);
        f.scene.effects.clear();
        std::vector<std::pair<int, int>> changed;

        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 440; ++x)
                if (test::pixelOf (picture, x, y) != test::pixelOf (plain, x, y))
                    changed.emplace_back (x, y);

        return changed;
    }
};

int rowsSpanned (const std::vector<std::pair<int, int>>& pixels)
{
    // Starts from impossible bounds, so an empty list gives -1 - 240 + 1 = -240 instead of a row
    // count.
    int top = 240, bottom = -1;

    for (const auto& [x, y] : pixels)
        top = std::min (top, y), bottom = std::max (bottom, y);

    return bottom - top + 1;
}
} // namespace

TEST (FrameRender, EffectDrawings)
{
    EffectMarks marks;
    // 300 - 46 = 254 on screen.
    const float ex = 300.0f, ey = 100.0f; // on screen at 254, 100

    // A slash to the left mirrors the one to the right.
    EffectInstance slash = effect (EffectKind::slash, ex, ey, 0.2f);
    const auto right = marks.changedBy (slash);
    slash.dirX = -1.0f;
    auto left = marks.changedBy (slash);
    ASSERT_FALSE (right.empty());

    // Mirrors each changed pixel about column 254, that is x becomes 508 - x, then sorts both
    // lists because mirroring reverses the column order.
    for (auto& [x, y] : left)
        x = 2 * 254 - x;

    std::sort (left.begin(), left.end());
    auto sortedRight = right;
    std::sort (sortedRight.begin(), sortedRight.end());
    EXPECT_EQ (left, sortedRight);

    // A note ring flashes at its centre early on; later it is ten single pixels.
    const auto early = marks.changedBy (effect (EffectKind::noteRing, ex, ey, 0.1f));
    EXPECT_NE (std::find (early.begin(), early.end(), std::pair { 254, 100 }), early.end());
    EXPECT_EQ (marks.changedBy (effect (EffectKind::noteRing, ex, ey, 0.5f)).size(), 10u);

    // Sparks follow from the id and the progress alone.
    EffectInstance burst = effect (EffectKind::noteBurst, ex, ey, 0.3f);
    burst.id = 7;
    const auto sparks = marks.changedBy (burst, 1.0);
    EXPECT_FALSE (sparks.empty());
    // The same id and progress at time 5 must give the same sparks as at time 1, and another id
    // must give different ones.
    EXPECT_EQ (marks.changedBy (burst, 5.0), sparks);
    burst.id = 8;
    EXPECT_NE (marks.changedBy (burst, 1.0), sparks);

    // Incoming notes are at least 4 pixels square; without a size they are 6.
    EffectInstance note = effect (EffectKind::incomingNote, ex, ey, 0.5f);
    note.dirX = -1.0f;
    note.size = 3.0f;
    // A size of 3 is raised to 4 rows; a size of 0 falls back to 6.
    EXPECT_EQ (rowsSpanned (marks.changedBy (note)), 4);
    note.size = 0.0f;
    EXPECT_EQ (rowsSpanned (marks.changedBy (note)), 6);
}

TEST (FrameRender, FarPropsRepeatWithTheirOwnPeriod)
{
    FrameFixture f;
    // A longer route changes the prop period, so the renderer is prepared again before drawing.
    f.tiny.world.routeLength = 1024.0f;
    f.tiny.world.segments.front().width = 1024.0f;
    f.tiny.world.emitters.clear();
    f.renderer = f.tiny.prepared();

    const struct { float camera; std::vector<int> columns; } cases[] = {
        { 0.0f, { 40, 41, 245, 246 } },            // every rint (204.8) = 205 pixels
        { 100.0f, { 20, 21, 225, 226, 430, 431 } }, // moved by floor (100 x 0.2)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.camera);
        f.scene.cameraX = c.camera;
        const juce::Image with = f.draw (0.0, stillOptions());
        // The props are copied, cleared for the comparison picture, then put back for the next
        // case.
        const auto props = f.tiny.world.props;
        f.tiny.world.props.clear();
        const juce::Image without = f.draw (0.0, stillOptions());
        f.tiny.world.props = props;
        std::vector<int> changed;

        for (int x = 0; x < 440; ++x)
            for (int y = 95; y <= 101; ++y)
                if (test::pixelOf (with, x, y) != test::pixelOf (without, x, y))
                {
                    changed.push_back (x);
                    break;
                }

        EXPECT_EQ (changed, c.columns);
    }
}

TEST (FrameRender, StarsOnlyInADarkTallSky)
{
    // The colours of the rows above the band gradient (which starts 40 rows above the base line).
    const auto skyColours = [] (FrameFixture& f, int rows)
    {
        const juce::Image picture = f.draw (0.0, stillOptions());
        std::set<uint32_t> colours;

        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 440; ++x)
                colours.insert (test::pixelOf (picture, x, y));

        return colours.size();
    };

    const struct { const char* what; uint32_t top; float baseLine; bool stars; } cases[] = {
        { "dark and tall", 0xff101020u, 184.0f, true },
        { "bright", 0xffc0d0ffu, 184.0f, false },
        { "short", 0xff101020u, 54.0f, false }, // a sky of 14 rows
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FrameFixture f;
        f.tiny.world.emitters.clear();
        f.tiny.world.props.clear();
        f.tiny.world.baseLine = c.baseLine;
        f.tiny.kit.skyTop = juce::Colour (c.top);
        f.tiny.kit.skyHorizon = juce::Colour (c.top);
        // The sky colours and the base line are used in preparation, so the renderer is prepared
        // again.
        f.renderer = f.tiny.prepared();
        EXPECT_EQ (skyColours (f, static_cast<int> (c.baseLine) - 40) > 1, c.stars); // one colour but for the stars
    }
}

TEST (FrameRender, TheParticleBudgetStopsInTheMiddleOfAnEmitter)
{
    FrameFixture f;
    f.tiny.world.props.clear();
    const auto flakes = [] (int kind, float intensity) // 4 x intensity flakes
    { return AmbientEmitter { kind, 4, 0.0f, 20.0f, 440.0f, 100.0f, intensity, 0.0f }; };

    // Four emitters of 20 flakes each give 80 flakes, and level 1 is expected to stop at 48, eight
    // flakes into the third emitter.
    f.tiny.world.emitters = { flakes (1, 5.0f), flakes (2, 5.0f), flakes (3, 5.0f), flakes (4, 5.0f) };
    const juce::Image all = f.draw (0.0, stillOptions (2));
    const juce::Image budget = f.draw (0.0, stillOptions (1));

    // 20 + 20 + 8 flakes make the 48 of level 1; level 2 draws all 80.
    f.tiny.world.emitters = { flakes (1, 5.0f), flakes (2, 5.0f), flakes (3, 2.0f) };
    // Replacing the emitters with 20, 20 and 8 flakes gives the same level-1 picture, while level
    // 2 loses the flakes that were cut.
    EXPECT_TRUE (samePixels (budget, f.draw (0.0, stillOptions (1))));
    EXPECT_FALSE (samePixels (all, f.draw (0.0, stillOptions (2))));
}
