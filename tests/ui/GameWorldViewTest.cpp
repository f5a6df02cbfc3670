// The world view's frame loop over a fake game model: a real asset cache with synthetic kits (and a
// world whose atlas really decodes on the cache's pool), worlds from the world builder, scripted
// transport snapshots and an injected clock. The playhead's edge cases, the stopped clock, world
// changes with the dissolve's snapshots, frames that wait for an atlas, the CRT of the presented
// picture and the frame count.

#include "support/FakeGameModel.h"
#include "support/HandBuiltWorld.h"
#include "support/ImageCompare.h"
#include "support/ServedWorld.h"
#include "support/TestEnvironment.h"
#include "ui/GameWorldView.h"
#include "ui/WidgetTesting.h"
#include "world/scene/PixelOps.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace plinkton;
using namespace plinkton::world;
using plinkton::test::FakeGameModel;

namespace
{
constexpr double startMs = 400000.0;

double ticksPerSecond()
{
    return static_cast<double> (juce::Time::getHighResolutionTicksPerSecond());
}

// A snapshot of a sequence `loop` quarters long at `position`, published `ageSeconds` ago on the
// clock the audio thread stamps with (negative: in the future).
TransportSnapshot snapshotAt (double position, bool playing, double loop = 32.0, double ageSeconds = 0.0,
                              uint32_t discontinuities = 0, bool sequence = true)
{
    TransportSnapshot s;
    const uint32_t flags = (sequence ? TransportSnapshot::sequenceFlag : 0u)
                         | (playing ? TransportSnapshot::playingFlag | TransportSnapshot::hostFlag : 0u);
    s.serialWord = TransportSnapshot::makeSerialWord (discontinuities, 1);
    s.stateWord = TransportSnapshot::makeStateWord (120.0f, flags);
    s.positionQuarters = position;
    s.loopQuarters = loop;
    s.sampleRate = 48000.0;
    s.publishTime = static_cast<uint64_t> (juce::Time::getHighResolutionTicks()
                                           - static_cast<juce::int64> (ageSeconds * ticksPerSecond()));
    s.blockCount = 1;
    return s;
}

// A view over the fake model, its clock in the test's hands.
struct ViewFixture
{
    explicit ViewFixture (WorldAssetCache::Loader loader = FakeGameModel::noWorldFiles)
        : model (std::move (loader))
    {
    }

    FakeGameModel model;
    double nowMs = startMs;
    GameWorldView view { model, [this] { return nowMs; } };

    // A world of the builder for world `id` drawn with the cache's kit.
    std::shared_ptr<const PreparedWorld> worldOf (int id)
    {
        return test::builtWorld (*model.assets.getKit (id), 8);
    }

    void tickAt (double seconds)
    {
        nowMs = startMs + seconds * 1000.0;
        view.tick();
    }
};

::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b)
{
    const auto difference = test::firstPixelDifference (a, b);

    if (difference.isEmpty())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << difference.toStdString();
}

// The scene the view should have evaluated for this playhead and scene clock.
SceneState expectedScene (const ViewFixture& f, double beat, bool playing, double sceneClock)
{
    SceneState scene;
    SceneEvaluator::evaluate (*f.view.world, *f.view.kit, beat, playing, sceneClock, scene);
    return scene;
}

void expectSceneOf (const ViewFixture& f, double beat, bool playing, double sceneClock)
{
    const auto expected = expectedScene (f, beat, playing, sceneClock);
    const auto& actual = f.view.worldScene;
    EXPECT_NEAR (actual.beat, expected.beat, 1e-9);
    EXPECT_EQ (actual.playing, expected.playing);
    EXPECT_EQ (actual.animation, expected.animation);
    EXPECT_EQ (actual.frame, expected.frame);
    EXPECT_EQ (actual.collectibles, expected.collectibles); // their bob follows the scene clock
}
} // namespace

TEST (GameWorldView, StartsWithClearedPicturesAndNoTimer)
{
    ViewFixture f;
    EXPECT_EQ (f.view.frame.getBounds(), juce::Rectangle<int> (0, 0, 440, 240));
    EXPECT_EQ (f.view.frame.getFormat(), juce::Image::ARGB);
    EXPECT_TRUE (samePixels (f.view.frame, juce::Image (juce::Image::ARGB, 440, 240, true)));
    EXPECT_TRUE (samePixels (f.view.presented, f.view.frame));
    EXPECT_FALSE (f.view.isTimerRunning());
    EXPECT_EQ (f.view.frameCounter, 0);
    EXPECT_EQ (f.view.pictureCacheStamp, -1);
    EXPECT_EQ (f.view.transitionStartMs, -1.0);
    EXPECT_DOUBLE_EQ (f.view.startMs, startMs);
    EXPECT_EQ (f.model.calls ("getCurrentWorld"), 0);
}

TEST (GameWorldView, PlayheadFromTheTransportSnapshot)
{
    struct Case
    {
        const char* name;
        std::optional<TransportSnapshot> snapshot;
        double worldLoop; // the world's plan loop length
        double beat;
        bool playing;
    };

    const Case cases[] {
        { "playing, published 0.2 s ago: 0.06 s at most are carried forward", snapshotAt (3.0, true, 32.0, 0.2), 32.0, 3.12, true },
        { "playing, published in the future: nothing is carried forward", snapshotAt (3.0, true, 32.0, -1.0), 32.0, 3.0, true },
        { "stopped: the beat stays", snapshotAt (3.0, false, 32.0, 0.2), 32.0, 3.0, false },
        { "33.5 quarters in a 32-quarter world", snapshotAt (33.5, false), 32.0, 1.5, false },
        { "a negative position wraps from the loop's end", snapshotAt (-0.25, false), 32.0, 31.75, false },
        { "a world without a loop length uses the snapshot's", snapshotAt (20.0, false, 16.0), 0.0, 4.0, false },
        { "and without either, beat 0", snapshotAt (20.0, false, 0.0), 0.0, 0.0, false },
        { "no sequence: stopped at 0 whatever else the snapshot says",
          snapshotAt (5.0, true, 32.0, 0.0, 0, false), 32.0, 0.0, false },
        { "no snapshot ever published: stopped at 0", std::nullopt, 32.0, 0.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ViewFixture f;
        auto built = *f.worldOf (6);
        built.plan.loopQuarters = c.worldLoop;
        f.model.currentWorld = std::make_shared<const PreparedWorld> (built);
        f.model.transport = c.snapshot;

        f.tickAt (2.0);
        ASSERT_TRUE (f.view.worldPrepared);
        EXPECT_EQ (f.model.calls ("readTransport"), 1);
        expectSceneOf (f, c.beat, c.playing, 2.0);
    }
}

TEST (GameWorldView, AfterTwentySecondsStoppedTheSceneClockJumpsAheadUntilTheTransportMoves)
{
    ViewFixture f;
    f.model.currentWorld = f.worldOf (6);
    f.model.transport = snapshotAt (5.0, false);

    f.tickAt (1.0); // first seen stopped
    ASSERT_FALSE (f.view.worldScene.collectibles.empty());
    EXPECT_DOUBLE_EQ (f.view.stoppedSinceMs, startMs + 1000.0);

    struct Step
    {
        double at;
        std::optional<TransportSnapshot> snapshot; // replaces the model's, when given
        double sceneClock;
    };

    const Step steps[] {
        { 21.0, std::nullopt, 21.0 },                          // stopped for exactly 20 s: the plain clock
        { 21.5, std::nullopt, 1021.5 },                        // longer: the clock plus 1000 s
        { 22.0, snapshotAt (5.0, false, 32.0, 0.0, 1), 22.0 }, // the host's playhead jumped: restarted
        { 42.0, std::nullopt, 42.0 },
        { 42.5, std::nullopt, 1042.5 },
        { 43.0, snapshotAt (5.0, true, 32.0, 0.0, 1), 43.0 },  // playing
        { 44.0, snapshotAt (5.0, false, 32.0, 0.0, 1), 44.0 }, // stopped again, from 44 s on
        { 64.5, std::nullopt, 1064.5 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.at);

        if (step.snapshot.has_value())
            f.model.transport = step.snapshot;

        f.tickAt (step.at);
        const bool playing = f.model.transport->isPlaying();
        const double beat = playing ? f.view.worldScene.beat : 5.0; // playing, the view carries it forward
        expectSceneOf (f, beat, playing, step.sceneClock);
    }
}

TEST (GameWorldView, AWorldChangeKeepsTheOutgoingPicturesAndStartsTheDissolveOncePrepared)
{
    ViewFixture f (test::ServedWorld::loaderFor (3));
    auto& view = f.view;
    juce::Component screen;
    screen.setVisible (true);
    const auto& repaints = test::countRepaints (screen);
    view.repaintTarget = &screen;

    // No world: the attract scene.
    f.tickAt (0.5);
    EXPECT_TRUE (view.attractShown);
    EXPECT_EQ (view.frameCounter, 1);
    EXPECT_EQ (view.snapshotFrame.isNull(), true);

    // A first world: the attract picture is kept, the world drawn at once with its dissolve.
    const auto attractFrame = view.frame.createCopy();
    const auto attractPresented = view.presented.createCopy();
    f.model.currentWorld = f.worldOf (6);
    f.tickAt (1.0);
    EXPECT_TRUE (view.worldPrepared);
    EXPECT_FALSE (view.attractShown);
    EXPECT_TRUE (samePixels (view.snapshotFrame, attractFrame));
    EXPECT_TRUE (samePixels (view.snapshotPresented, attractPresented));
    EXPECT_EQ (view.snapshotStamp, 1);
    EXPECT_EQ (view.snapshotCacheStamp, -1);
    EXPECT_DOUBLE_EQ (view.transitionStartMs, startMs + 1000.0);
    EXPECT_EQ (view.frameCounter, 2);
    EXPECT_EQ (view.kit->worldId, 6);

    // The game screen's paint ends the dissolve.
    view.transitionStartMs = -1.0;
    view.snapshotFrame = {};
    view.snapshotPresented = {};
    view.snapshotCacheStamp = 7; // a scaled snapshot left over

    // World 3, whose atlas is still being decoded: nothing is drawn, the last picture stays and the
    // screen is still repainted every tick.
    f.tickAt (1.016);
    const auto world6Frame = view.frame.createCopy();
    const auto world6Presented = view.presented.createCopy();
    f.model.currentWorld = f.worldOf (3);

    const int repaintsBefore = repaints;

    for (int k = 0; k < 3; ++k)
        f.tickAt (1.1 + 0.016 * k);

    EXPECT_FALSE (view.worldPrepared);
    EXPECT_EQ (view.kit->worldId, 3);
    EXPECT_TRUE (view.atlas.isNull());
    EXPECT_EQ (view.frameCounter, 3);
    EXPECT_EQ (repaints, repaintsBefore + 3);
    EXPECT_TRUE (samePixels (view.frame, world6Frame));
    EXPECT_TRUE (samePixels (view.snapshotFrame, world6Frame));
    EXPECT_TRUE (samePixels (view.snapshotPresented, world6Presented));
    EXPECT_EQ (view.snapshotStamp, 3);
    EXPECT_EQ (view.snapshotCacheStamp, -1);
    EXPECT_EQ (view.transitionStartMs, -1.0);

    // World 5 arrives before world 3 was ever prepared: the dissolve starts from the pictures of
    // world 6 taken at the first change, not from a second copy of them.
    const auto* snapshotPixels = view.snapshotFrame.getPixelData();
    f.model.currentWorld = f.worldOf (5);
    f.tickAt (1.2);
    EXPECT_TRUE (view.worldPrepared);
    EXPECT_EQ (view.snapshotFrame.getPixelData(), snapshotPixels);
    EXPECT_EQ (view.snapshotStamp, 3);
    EXPECT_DOUBLE_EQ (view.transitionStartMs, startMs + 1200.0);
    EXPECT_EQ (view.frameCounter, 4);

    // Back to world 3 once its atlas has arrived: prepared and drawn.
    f.model.currentWorld = f.worldOf (3);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { f.tickAt (1.3); return view.worldPrepared; }));
    EXPECT_EQ (view.frameCounter, 5);
    EXPECT_EQ (view.snapshotStamp, 4);
    EXPECT_EQ (view.worldRenderer.worldId, 3);
}

TEST (GameWorldView, UnpreparedTicksAndTheAttractSceneWithoutItsAtlasFinishNoFrame)
{
    // World 1's files are served, so kit 1's atlas is decoded on the pool, and the attract scene
    // waits for it.
    ViewFixture f (test::ServedWorld::loaderFor (1));

    f.tickAt (0.0);
    f.tickAt (0.016);
    EXPECT_FALSE (f.view.attractBuilt);
    EXPECT_FALSE (f.view.attractShown);
    EXPECT_EQ (f.view.frameCounter, 0);

    EXPECT_TRUE (test::pumpMessagesUntil ([&] { f.tickAt (0.05); return f.view.attractBuilt; }));
    EXPECT_EQ (f.view.frameCounter, 1);
    EXPECT_TRUE (f.view.attractShown);

    f.tickAt (0.066);
    EXPECT_EQ (f.view.frameCounter, 2);
}

TEST (GameWorldView, PresentedPictureHasTheCrtOfTheSettings)
{
    struct Case
    {
        bool enabled;
        int level;
        float strength; // 0 = an exact copy of the frame
    };

    const Case cases[] { { true, 2, 1.0f }, { true, 5, 1.0f }, { true, 1, 0.6f }, { true, 0, 0.0f }, { true, -1, 0.0f }, { false, 2, 0.0f } };

    // A frame with colour and brightness everywhere, so that scanlines, vignette and bloom all show.
    juce::Image pattern (juce::Image::ARGB, 440, 240, true);

    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 440; ++x)
            pattern.setPixelAt (x, y, juce::Colour (static_cast<uint8_t> (x * 7), static_cast<uint8_t> (y * 3),
                                                    static_cast<uint8_t> ((x + y) % 3 == 0 ? 255 : 40)));

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("crt " + std::to_string (c.enabled) + " level " + std::to_string (c.level));
        ViewFixture f;
        f.view.crtEnabled = c.enabled;
        f.view.crtLevel = c.level;
        f.view.frame = pattern.createCopy();

        f.view.finishFrame();

        auto expected = pattern.createCopy();

        if (c.strength > 0.0f)
        {
            const juce::Image::BitmapData bits (expected, juce::Image::BitmapData::readWrite);
            applyCrtToView (pixelViewOf (bits), c.strength);
        }

        EXPECT_TRUE (samePixels (f.view.presented, expected));
        EXPECT_EQ (bool (samePixels (f.view.presented, pattern)), c.strength <= 0.0f);
        EXPECT_TRUE (samePixels (f.view.frame, pattern));
        EXPECT_EQ (f.view.frameCounter, 1);
    }
}

TEST (GameWorldView, PresentedFollowsAFrameOfAnotherSizeAndAMissingFrameIsStillCounted)
{
    ViewFixture f;
    f.view.frame = juce::Image (juce::Image::ARGB, 64, 32, true);
    f.view.frame.clear ({ 0, 0, 64, 32 }, juce::Colours::orange);
    f.view.crtEnabled = false;
    f.view.finishFrame();
    EXPECT_EQ (f.view.presented.getBounds(), f.view.frame.getBounds());
    EXPECT_TRUE (samePixels (f.view.presented, f.view.frame));

    const auto presentedBefore = f.view.presented.createCopy();
    f.view.frame = {};
    f.view.finishFrame();
    EXPECT_TRUE (samePixels (f.view.presented, presentedBefore));
    EXPECT_EQ (f.view.frameCounter, 2);
}

TEST (GameWorldView, PresentedWaitsUntilAskedForWhileNotWantedEachFrame)
{
    ViewFixture f;
    auto& view = f.view;
    f.model.currentWorld = f.worldOf (6);
    f.tickAt (1.0);
    const auto firstPresented = view.presented.createCopy();

    // The presented picture of a frame: the frame with the CRT of the settings.
    auto presentedOf = [] (const juce::Image& frame)
    {
        auto picture = frame.createCopy();
        const juce::Image::BitmapData bits (picture, juce::Image::BitmapData::readWrite);
        applyCrtToView (pixelViewOf (bits), 1.0f);
        return picture;
    };

    // Frames go by without their CRT pass; each is still counted.
    view.presentedEachFrame = false;
    f.tickAt (1.5);
    f.tickAt (2.0);
    EXPECT_EQ (view.frameCounter, 3);
    EXPECT_TRUE (samePixels (view.presented, firstPresented));
    ASSERT_FALSE (samePixels (view.frame, presentedOf (view.frame)));

    // Asked for, it is made from the last frame, once.
    view.refreshPresented();
    EXPECT_TRUE (samePixels (view.presented, presentedOf (view.frame)));
    const auto* pixels = view.presented.getPixelData();
    view.refreshPresented();
    EXPECT_TRUE (samePixels (view.presented, presentedOf (view.frame)));
    EXPECT_EQ (view.presented.getPixelData(), pixels);

    // A world change keeps the outgoing pictures as they were last drawn.
    f.tickAt (2.5);
    const auto outgoingFrame = view.frame.createCopy();
    f.model.currentWorld = f.worldOf (5);
    f.tickAt (3.0);
    EXPECT_TRUE (samePixels (view.snapshotFrame, outgoingFrame));
    EXPECT_TRUE (samePixels (view.snapshotPresented, presentedOf (outgoingFrame)));

    // Wanted again, it follows every frame.
    view.presentedEachFrame = true;
    f.tickAt (3.5);
    EXPECT_TRUE (samePixels (view.presented, presentedOf (view.frame)));
}

TEST (GameWorldView, PicturesForTheScreenCarryTheCrtStrengthOfTheSettings)
{
    ViewFixture f;
    f.model.currentWorld = f.worldOf (6);
    f.tickAt (1.0);

    const GameWorldView::CanvasFit fit { false, 561.0f / 440.0f, 561, 305 };

    for (const int level : { 0, 1, 2 })
    {
        SCOPED_TRACE (level);
        f.view.crtLevel = level;
        f.view.pictureCacheStamp = -1;
        const auto& picture = f.view.pictureFor (fit, f.view.frame, f.view.presented, f.view.pictureCache,
                                                 f.view.pictureCacheStamp, f.view.frameCounter);
        EXPECT_EQ (&picture, &f.view.pictureCache);
        EXPECT_EQ (f.view.pictureCacheStamp, f.view.frameCounter);

        PictureScaler scaler;
        juce::Image cache;
        int cacheStamp = -1;
        const auto& expected = scaler.pictureFor (fit, f.view.frame, f.view.presented, cache, cacheStamp, 1,
                                                  crtStrengthFor (true, level));
        EXPECT_TRUE (samePixels (picture, expected));
    }

    const GameWorldView::CanvasFit native { true, 2.0f, 880, 480 };
    EXPECT_EQ (&f.view.pictureFor (native, f.view.frame, f.view.presented, f.view.pictureCache, f.view.pictureCacheStamp, 1),
               &f.view.presented);
}

TEST (GameWorldView, TheTimerTicksTheViewAndStopsWithIt)
{
    FakeGameModel model;
    auto view = std::make_unique<GameWorldView> (model);
    view->startTimer (16);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return view->frameCounter >= 2; }));
    EXPECT_TRUE (view->attractShown);
    EXPECT_GE (model.calls ("getCurrentWorld"), 2);
    view.reset(); // with the timer running
    test::pumpMessagesFor (40);
}
