#include "ui/GameWorldView.h"

#include "world/kit/WorldAssetCache.h"
#include "world/scene/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plinkton
{
namespace
{
    // The longest the playhead is carried forward from the moment the audio thread published it, so
    // that the picture never runs ahead of the music when ticks arrive late.
    constexpr double maxExtrapolationSeconds = 0.06;

    // After this long stopped the scene's clock jumps ahead, so that Chip takes his resting pose.
    constexpr double restAfterSeconds = 20.0;
    constexpr double restClockJumpSeconds = 1000.0;

    // Seconds since the audio thread published `snapshot`, on the clock it stamps with, held to
    // 0..maxExtrapolationSeconds. The difference is signed: a stamp from the future gives 0.
    double secondsSincePublished (const TransportSnapshot& snapshot) noexcept
    {
        const auto elapsed = juce::Time::getHighResolutionTicks() - static_cast<juce::int64> (snapshot.publishTime);
        const auto seconds = static_cast<double> (elapsed) / static_cast<double> (juce::Time::getHighResolutionTicksPerSecond());
        return std::clamp (seconds, 0.0, maxExtrapolationSeconds);
    }

    // `beat` wrapped into [0, length); 0 when the length is not above 0.
    double wrapBeat (double beat, double length) noexcept
    {
        if (! (length > 0.0))
            return 0.0;

        const double wrapped = std::fmod (beat, length);
        const double positive = wrapped < 0.0 ? wrapped + length : wrapped;
        return positive < length ? positive : 0.0;
    }
} // namespace

GameWorldView::GameWorldView (GameModel& modelToShow, Clock clockToUse)
    : model (modelToShow),
      frame (juce::Image::ARGB, width, height, true),
      presented (juce::Image::ARGB, width, height, true),
      clock (clockToUse != nullptr ? std::move (clockToUse) : Clock { [] { return juce::Time::getMillisecondCounterHiRes(); } })
{
    startMs = clock();
}

GameWorldView::~GameWorldView()
{
    // The timer goes first, so that no tick can reach the members while they are being destroyed.
    stopTimer();
}

TransportSnapshot GameWorldView::idleTransport() noexcept
{
    TransportSnapshot snapshot;
    snapshot.stateWord = TransportSnapshot::makeStateWord (120.0f, 0);
    snapshot.sampleRate = 44100.0;
    return snapshot;
}

void GameWorldView::timerCallback()
{
    tick();
}

void GameWorldView::tick()
{
    // One reading of the clock serves the whole frame.
    drawFrame (clock());
    repaintScreen();
}

void GameWorldView::drawCurrentWorld()
{
    if (model.getCurrentWorld() != nullptr)
        drawFrame (clock());
}

void GameWorldView::drawFrame (double nowMs)
{
    if (auto current = model.getCurrentWorld(); current != world)
        takeWorld (std::move (current));

    if (world != nullptr && ! worldPrepared)
        prepareWorld (nowMs);

    readTransport();

    double beat = 0.0;
    bool playing = false;

    if (world != nullptr)
        playhead (beat, playing);

    if (playing)
        stoppedSinceMs = -1.0;
    else if (stoppedSinceMs < 0.0)
        stoppedSinceMs = nowMs;

    if (world == nullptr)
        tickAttract (nowMs);
    else if (worldPrepared && kit != nullptr)
        drawWorld (nowMs, beat, playing);
}

void GameWorldView::takeWorld (std::shared_ptr<const world::PreparedWorld> current)
{
    // The outgoing picture is kept for the dissolve, unless it still shows an earlier change's
    // pictures (a world that never got prepared): the dissolve then starts from those.
    if ((worldPrepared || attractShown) && frame.isValid() && presented.isValid())
    {
        refreshPresented();
        snapshotFrame = frame.createCopy();
        snapshotPresented = presented.createCopy();
        snapshotStamp = frameCounter;
        snapshotCacheStamp = -1;
    }

    world = std::move (current);
    worldPrepared = false;
    attractShown = false;
    kit = nullptr;
    atlas = {};

    if (world != nullptr)
    {
        auto& assets = model.getWorldAssets();
        kit = assets.getKit (world->worldId);
        atlas = assets.getAtlas (world->worldId);
    }
}

void GameWorldView::prepareWorld (double nowMs)
{
    if (atlas.isNull())
        atlas = model.getWorldAssets().getAtlas (world->worldId);

    // While the atlas is being decoded the world waits, and the next ticks try again.
    if (atlas.isNull() || kit == nullptr)
        return;

    worldRenderer.prepare (*world, *kit, atlas);
    worldPrepared = true;
    transitionStartMs = snapshotFrame.isValid() ? nowMs : -1.0;
}

void GameWorldView::readTransport()
{
    auto snapshot = idleTransport();

    if (! model.readTransport (snapshot))
        return;

    // A jump of the host's playhead restarts the stopped-since clock.
    if (! hasTransport || snapshot.discontinuities() != lastDiscontinuity)
    {
        lastDiscontinuity = snapshot.discontinuities();
        stoppedSinceMs = -1.0;
    }

    lastTransport = snapshot;
    hasTransport = true;
}

void GameWorldView::playhead (double& beat, bool& playing) const
{
    beat = 0.0;
    playing = false;

    if (! lastTransport.hasSequence())
        return;

    beat = lastTransport.positionQuarters;

    if (lastTransport.isPlaying())
    {
        playing = true;
        beat += static_cast<double> (lastTransport.tempo()) * secondsSincePublished (lastTransport) / 60.0;
    }

    const double worldLength = world->plan.loopQuarters;
    beat = wrapBeat (beat, worldLength > 0.0 ? worldLength : lastTransport.loopQuarters);
}

void GameWorldView::drawWorld (double nowMs, double beat, bool playing)
{
    const double wall = (nowMs - startMs) / 1000.0;
    const bool resting = ! playing && stoppedSinceMs >= 0.0 && (nowMs - stoppedSinceMs) / 1000.0 > restAfterSeconds;
    const double sceneClock = resting ? wall + restClockJumpSeconds : wall;

    world::SceneEvaluator::evaluate (*world, *kit, beat, playing, sceneClock, worldScene);

    world::RenderOptions options;
    options.applyCrt = false;
    options.still = still;
    options.crtLevel = crtLevel;
    options.skyVariant = world->skyVariant;
    worldRenderer.render (frame, worldScene, *world, *kit, atlas, wall, options);
    finishFrame();
}

void GameWorldView::finishFrame()
{
    presentedBehind = ! presentedEachFrame;

    if (presentedEachFrame)
        makePresented();

    // Counted round to 0 rather than past the largest value, after a year and more of frames.
    frameCounter = frameCounter < std::numeric_limits<int32_t>::max() ? frameCounter + 1 : 0;
}

void GameWorldView::refreshPresented()
{
    if (! presentedBehind)
        return;

    presentedBehind = false;
    makePresented();
}

void GameWorldView::makePresented()
{
    if (frame.isValid())
    {
        if (presented.isNull() || presented.getWidth() != frame.getWidth() || presented.getHeight() != frame.getHeight()
            || presented.getFormat() != frame.getFormat())
            presented = juce::Image (frame.getFormat(), frame.getWidth(), frame.getHeight(), true);

        const juce::Image::BitmapData source (frame, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData target (presented, juce::Image::BitmapData::writeOnly);
        const auto rowBytes = static_cast<size_t> (source.width * source.pixelStride);

        for (int y = 0; y < source.height; ++y)
            std::copy_n (source.getLinePointer (y), rowBytes, target.getLinePointer (y));
    }

    if (const float strength = crtStrengthFor (crtEnabled, crtLevel);
        strength > 0.0f && presented.isValid() && presented.getFormat() == juce::Image::ARGB)
    {
        const juce::Image::BitmapData bits (presented, juce::Image::BitmapData::readWrite);
        world::applyCrtToView (world::pixelViewOf (bits), strength);
    }
}

const juce::Image& GameWorldView::pictureFor (const CanvasFit& fit, const juce::Image& frameToScale,
                                              const juce::Image& presentedToScale, juce::Image& cache,
                                              int& cacheStamp, int stamp, bool allowRgb)
{
    return scaler.pictureFor (fit, frameToScale, presentedToScale, cache, cacheStamp, stamp,
                              crtStrengthFor (crtEnabled, crtLevel), allowRgb);
}

void GameWorldView::repaintScreen()
{
    if (repaintTarget != nullptr)
        repaintTarget->repaint();
}
} // namespace plinkton
