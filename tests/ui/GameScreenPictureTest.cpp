// The game screen's picture: the world view's picture scaled over the screen, the placeholder
// before there is one, the dissolve from one world to the next on the view's clock, and the screen's
// goldens.

#include "support/FakeGameModel.h"
#include "support/GoldenPicture.h"
#include "support/HandBuiltWorld.h"
#include "support/ImageCompare.h"
#include "support/ServedWorld.h"
#include "support/TestEnvironment.h"
#include "ui/GameScreenComponent.h"
#include "ui/PixelFont.h"
#include "ui/WidgetTesting.h"
#include "world/scene/PixelOps.h"

#include <gtest/gtest.h>

using plinkton::GameScreenComponent;
using plinkton::test::FakeGameModel;
using plinkton::test::matchesGolden;
using plinkton::test::snapshotOf;

namespace
{
// A screen whose world view runs on a clock the test moves and draws still frames.
struct ClockedScreen
{
    explicit ClockedScreen (int width = 936, int height = 509) : ClockedScreen (FakeGameModel::noWorldFiles, width, height) {}

    // World files served by `loader`: their atlases are decoded on the asset cache's pool.
    ClockedScreen (plinkton::world::WorldAssetCache::Loader loader, int width, int height) : model (std::move (loader))
    {
        screen.setBounds (0, 0, width, height);
        screen.setVisible (true);
        screen.worldView.still = true;
    }

    // A world of `bars` bars in world `id`, drawn by its synthetic kit.
    std::shared_ptr<const plinkton::world::PreparedWorld> worldOf (int id, int bars = 8)
    {
        return plinkton::test::builtWorld (*model.assets.getKit (id), bars);
    }

    // The transport stopped at `beat` of a loop of 32 quarters.
    void stopAt (double beat)
    {
        plinkton::TransportSnapshot snapshot;
        snapshot.stateWord = plinkton::TransportSnapshot::makeStateWord (120.0f, plinkton::TransportSnapshot::sequenceFlag);
        snapshot.positionQuarters = beat;
        snapshot.loopQuarters = 32.0;
        snapshot.sampleRate = 44100.0;
        model.transport = snapshot;
    }

    FakeGameModel model;
    double nowMs = 1000.0;
    GameScreenComponent screen { model, [this] { return nowMs; } };
};

juce::Image solid (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 440, 240, false);
    image.clear (image.getBounds(), colour);
    return image;
}

plinkton::generation::StoredPrint aPrint()
{
    plinkton::generation::StoredPrint print;
    print.styleName = "Castle Crawl";
    print.printNumber = 6;
    return print;
}
} // namespace

TEST (GameScreenComponent, DissolveJittersFollowTheColumnHash)
{
    const int first[] { 0, 4, 3, 1, 1, 2, 0, 1 };

    for (int column = 0; column < 8; ++column)
        EXPECT_EQ (GameScreenComponent::dissolveJitter (column), first[column]) << column;

    // Every column is revealed before the end, the last one last of all.
    for (int column = 0; column < GameScreenComponent::dissolveColumns; ++column)
    {
        SCOPED_TRACE (column);
        EXPECT_FALSE (GameScreenComponent::dissolveCovers (column, 54.9 / 55.0));
        EXPECT_TRUE (GameScreenComponent::dissolveCovers (column, column / 55.0 - 1e-9));
    }
}

TEST (GameScreenComponent, DissolveUncoversColumnsOnTheViewsClock)
{
    // At twice the frame's size each 8-pixel column is 16 screen pixels wide.
    ClockedScreen s (880, 480);
    auto& view = s.screen.worldView;
    const auto now = juce::Colours::red, old = juce::Colours::blue;
    view.world = s.worldOf (3);
    view.worldPrepared = true;
    view.frame = view.presented = solid (now);
    view.snapshotFrame = view.snapshotPresented = solid (old);
    view.transitionStartMs = 1000.0;

    auto columnShows = [&] (int column)
    {
        const auto picture = snapshotOf (s.screen);
        return picture.getPixelAt (16 * column + 8, 240);
    };

    const struct
    {
        double t;
        juce::Colour column0, column1, column2;
    } steps[] {
        { 0.0, now, old, old },            // column 0 has no jitter: open at once
        { 1.79 / 55.0, now, old, old },    // column 1 waits four fifths of a column more
        { 1.81 / 55.0, now, now, old },
        { 2.59 / 55.0, now, now, old },    // column 2: jitter 3
        { 2.61 / 55.0, now, now, now },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.t * 55.0);
        s.nowMs = 1000.0 + step.t * GameScreenComponent::dissolveMs;
        EXPECT_EQ (columnShows (0), step.column0);
        EXPECT_EQ (columnShows (1), step.column1);
        EXPECT_EQ (columnShows (2), step.column2);
        EXPECT_EQ (view.transitionStartMs, 1000.0);
    }

    // The columns lie under the whole height of the picture, bars aside: the last column still
    // covered at the start shows the old world from top to bottom.
    s.nowMs = 1000.0;
    const auto picture = snapshotOf (s.screen);
    EXPECT_EQ (picture.getPixelAt (16 * 54 + 8, 100), old);
    EXPECT_EQ (picture.getPixelAt (16 * 54 + 8, 400), old);
}

TEST (GameScreenComponent, DissolveLetsGoOfTheOldPicturesAt260Ms)
{
    ClockedScreen s (880, 480);
    auto& view = s.screen.worldView;
    view.world = s.worldOf (3);
    view.worldPrepared = true;
    view.frame = view.presented = solid (juce::Colours::red);
    view.snapshotFrame = view.snapshotPresented = solid (juce::Colours::blue);
    view.snapshotPictureCache = solid (juce::Colours::blue);
    view.snapshotCacheStamp = 4;
    view.transitionStartMs = 1000.0;

    // No paint ran during the dissolve: the first one after its end still ends it.
    s.nowMs = 1000.0 + 259.9;
    snapshotOf (s.screen);
    EXPECT_EQ (view.transitionStartMs, 1000.0);
    EXPECT_TRUE (view.snapshotFrame.isValid());

    s.nowMs = 1000.0 + 260.0;
    const auto picture = snapshotOf (s.screen);
    EXPECT_EQ (view.transitionStartMs, -1.0);
    EXPECT_FALSE (view.snapshotFrame.isValid());
    EXPECT_FALSE (view.snapshotPresented.isValid());
    EXPECT_FALSE (view.snapshotPictureCache.isValid());
    EXPECT_EQ (view.snapshotCacheStamp, -1);
    EXPECT_EQ (picture.getPixelAt (16 * 54 + 8, 240), juce::Colours::red);

    // Without both snapshot pictures there is no dissolve, and its state is left alone.
    view.transitionStartMs = 1000.0;
    view.snapshotFrame = solid (juce::Colours::blue);
    s.nowMs = 1000.0;
    EXPECT_EQ (snapshotOf (s.screen).getPixelAt (16 * 54 + 8, 240), juce::Colours::red);
    EXPECT_EQ (view.transitionStartMs, 1000.0);
}

TEST (GameScreenComponent, PictureAppearsOnlyOnceTheViewHasOne)
{
    ClockedScreen s (880, 480); // a native fit shows the presented picture as it is
    auto& view = s.screen.worldView;
    view.frame = view.presented = solid (juce::Colours::red);
    const juce::Point<int> middle { 440, 240 };

    // Nothing shown yet: the placeholder.
    EXPECT_NE (snapshotOf (s.screen).getPixelAt (middle.x, middle.y), juce::Colours::red);

    // An attract frame shown while there is no world.
    view.attractShown = true;
    EXPECT_EQ (snapshotOf (s.screen).getPixelAt (middle.x, middle.y), juce::Colours::red);

    // A world that is not prepared yet: the placeholder again, even after the attract scene.
    view.world = s.worldOf (3);
    EXPECT_NE (snapshotOf (s.screen).getPixelAt (middle.x, middle.y), juce::Colours::red);
    view.worldPrepared = true;
    EXPECT_EQ (snapshotOf (s.screen).getPixelAt (middle.x, middle.y), juce::Colours::red);
}

// A screen made while its model already shows a world (an editor opened again on a playing world)
// has the world's picture from its first paint, before any tick; a world whose atlas is still being
// decoded leaves the placeholder there until a tick can draw it.
TEST (GameScreenComponent, AScreenMadeOnAWorldShowsItFromItsFirstPaint)
{
    for (const bool atlasHeld : { true, false })
    {
        SCOPED_TRACE (atlasHeld ? "its atlas held" : "its atlas still being decoded");
        // World 6's art is made on the spot; world 3's atlas is decoded on the cache's pool.
        const int id = atlasHeld ? 6 : 3;
        FakeGameModel model (plinkton::test::ServedWorld::loaderFor (3));
        model.currentPrint = aPrint();
        model.currentWorld = plinkton::test::builtWorld (*model.assets.getKit (id), 8);
        GameScreenComponent screen (model, [] { return 1000.0; });
        screen.setBounds (0, 0, 936, 509);
        screen.setVisible (true);
        auto& view = screen.worldView;
        const auto firstPaint = snapshotOf (screen);
        EXPECT_EQ (view.worldPrepared, atlasHeld);

        if (atlasHeld)
        {
            // The picture a tick at the same moment gives.
            view.tick();
            EXPECT_EQ (plinkton::test::firstPixelDifference (firstPaint, snapshotOf (screen)), "");
        }
        else
        {
            EXPECT_TRUE (matchesGolden (firstPaint, "ui/goldens/screen-no-picture-with-print.png"));
            EXPECT_TRUE (plinkton::test::pumpMessagesUntil (
                [&]
                {
                    view.tick();
                    return view.worldPrepared;
                }));
        }
    }
}

TEST (GameScreenComponent, ANewWorldWaitingForItsAtlasLeavesTheOldPictureUntilTheDissolve)
{
    // At a whole-number scale (the presented picture) and at the console's own (resampled).
    for (const auto& size : { juce::Point<int> (880, 480), juce::Point<int> (936, 509) })
    {
        SCOPED_TRACE (size.toString());
        ClockedScreen s (plinkton::test::ServedWorld::loaderFor (3), size.x, size.y);
        auto& view = s.screen.worldView;
        s.model.currentPrint = aPrint();
        s.stopAt (2.0);

        // World 6 is drawn at once (its art is made on the spot); world 3's atlas arrives through
        // the message loop.
        s.model.currentWorld = s.worldOf (6);
        view.tick();
        ASSERT_TRUE (view.worldPrepared);
        const auto oldWorld = snapshotOf (s.screen);

        s.model.currentWorld = s.worldOf (3);

        for (int frame = 0; frame < 3; ++frame)
        {
            SCOPED_TRACE (frame);
            s.nowMs += 16.0;
            view.tick();
            ASSERT_FALSE (view.worldPrepared);
            EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (s.screen), oldWorld), "");
        }

        // The new world once it can be drawn: the dissolve starts then, from the old picture.
        ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&]
        {
            view.tick();
            return view.worldPrepared;
        }));
        EXPECT_EQ (view.transitionStartMs, s.nowMs);
        const auto dissolving = snapshotOf (s.screen);
        const int lastColumn = size.x - 4;
        EXPECT_EQ (dissolving.getPixelAt (lastColumn, size.y / 2), oldWorld.getPixelAt (lastColumn, size.y / 2));

        s.nowMs += GameScreenComponent::dissolveMs;
        const auto newWorld = snapshotOf (s.screen);
        EXPECT_FALSE (view.snapshotFrame.isValid());
        EXPECT_NE (plinkton::test::firstPixelDifference (newWorld, oldWorld), "");
    }
}

TEST (GameScreenComponent, AWholeNumberScaleShowsTheLastFrameAfterFramesShownResampled)
{
    // At the console's own size the picture is resampled from the frame, and the view skips the
    // presented picture's CRT pass; at twice the frame's size the presented picture is shown.
    ClockedScreen s;
    auto& view = s.screen.worldView;
    view.still = false;
    s.model.currentWorld = s.worldOf (6);
    s.stopAt (2.0);
    view.tick();
    snapshotOf (s.screen);
    EXPECT_FALSE (view.presentedEachFrame);

    s.nowMs += 500.0;
    s.stopAt (4.0);
    view.tick();
    s.screen.setSize (880, 480);
    const auto picture = snapshotOf (s.screen);
    EXPECT_TRUE (view.presentedEachFrame);

    auto expected = view.frame.createCopy();
    {
        const juce::Image::BitmapData bits (expected, juce::Image::BitmapData::readWrite);
        plinkton::world::applyCrtToView (plinkton::world::pixelViewOf (bits), 1.0f);
    }

    EXPECT_EQ (plinkton::test::firstPixelDifference (view.presented, expected), "");
    EXPECT_EQ (picture.getPixelAt (2 * 220 + 1, 2 * 120 + 1), expected.getPixelAt (220, 120));
}

TEST (GameScreenComponent, LooksMatchTheirGoldens)
{
    {
        ClockedScreen s;
        EXPECT_TRUE (matchesGolden (snapshotOf (s.screen), "ui/goldens/screen-no-picture.png"));
        s.model.currentPrint = aPrint();
        EXPECT_TRUE (matchesGolden (snapshotOf (s.screen), "ui/goldens/screen-no-picture-with-print.png"));
    }
    {
        ClockedScreen s;
        s.screen.worldView.tick();
        ASSERT_TRUE (s.screen.worldView.attractShown);
        EXPECT_TRUE (matchesGolden (snapshotOf (s.screen), "ui/goldens/screen-attract.png"));
    }
    {
        // A world at a fixed beat, with a print, a toast over the hovered speed chip, and the
        // default editor's scale.
        ClockedScreen s;
        s.model.currentPrint = aPrint();
        s.model.currentWorldId = 3;
        s.model.currentWorld = s.worldOf (3);
        s.model.halfTime = true;
        s.stopAt (6.5);
        s.screen.worldView.tick();
        ASSERT_TRUE (s.screen.worldView.worldPrepared);
        s.screen.worldView.tick();
        s.screen.worldView.transitionStartMs = -1.0;
        EXPECT_TRUE (matchesGolden (snapshotOf (s.screen), "ui/goldens/screen-world.png"));

        s.screen.hoveredZone = GameScreenComponent::speedZone;
        s.screen.toastText = "SOUND: BASS - A VERY LONG MESSAGE THAT RUNS INTO THE CHIPS";
        EXPECT_TRUE (matchesGolden (snapshotOf (s.screen), "ui/goldens/screen-toast.png"));

        // A chip's help too long for the room left of the chips, said shorter; the bottom bar only.
        s.screen.toastText = {};
        s.screen.hoveredZone = 1;
        ASSERT_GT (plinkton::PixelFont::width (s.screen.statusLine().text, 2), 392 - 6 - 16);
        EXPECT_TRUE (matchesGolden (s.screen.createComponentSnapshot ({ 0, 509 - 34, 936, 34 }), "ui/goldens/screen-chip-help.png"));

        s.screen.toastText = {};
        s.screen.hoveredZone = -1;
        EXPECT_TRUE (matchesGolden (s.screen.createComponentSnapshot (s.screen.getLocalBounds(), true, 0.6f),
                                    "ui/goldens/screen-world-0.6.png"));
    }
    {
        // Half way from the attract scene into a world.
        ClockedScreen s;
        s.screen.worldView.tick();
        s.model.currentWorld = s.worldOf (5);
        s.model.currentWorldId = 5;
        s.model.currentPrint = aPrint();
        s.stopAt (2.0);
        s.screen.worldView.tick();
        ASSERT_EQ (s.screen.worldView.transitionStartMs, 1000.0);
        s.nowMs += GameScreenComponent::dissolveMs / 2.0;
        EXPECT_TRUE (matchesGolden (snapshotOf (s.screen), "ui/goldens/screen-dissolve.png"));
    }
    {
        ClockedScreen s;
        s.screen.worldView.tick();
        snapshotOf (s.screen);
        s.screen.openSoundMenuFromChip (1);
        EXPECT_TRUE (matchesGolden (snapshotOf (s.screen), "ui/goldens/screen-sound-menu.png"));
        s.screen.mixer.setVisible (true);
        s.screen.soundMenu.setVisible (false);
        s.screen.soundMenu.channel = -1;
        EXPECT_TRUE (matchesGolden (snapshotOf (s.screen), "ui/goldens/screen-mixer.png"));
    }
}
