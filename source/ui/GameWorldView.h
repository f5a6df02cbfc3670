#pragma once

#include "model/GameModel.h"
#include "model/TransportSnapshot.h"
#include "ui/PictureScaler.h"
#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"
#include "world/scene/SceneEvaluator.h"
#include "world/scene/WorldRenderer.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace plinkton
{
// The 440 x 240 world picture of the game screen. Every tick it takes the processor's current world
// (preparing a renderer when the world changed), reads the host transport, evaluates the scene at
// the playhead, renders it into `frame`, gives `presented` its CRT look and asks the game screen to
// repaint. While there is no world it shows the attract scene instead. When the world changes it
// keeps copies of the outgoing pictures, so that the game screen can dissolve from the old world to
// the new one.
//
// The game screen owns the view, sets itself as `repaintTarget` and reads the picture fields in its
// paint; the console starts the 16 ms timer while the game screen shows and stops it otherwise.
// Everything runs on the message thread: construction, ticks, the paint and destruction.
class GameWorldView : public juce::Timer
{
public:
    using CanvasFit = plinkton::CanvasFit;

    // A millisecond clock that only ever rises.
    using Clock = std::function<double()>;

    static constexpr int width = 440;
    static constexpr int height = 240;

    // Makes the two pictures, cleared. Without a clock the view runs on the platform's
    // high-resolution millisecond counter. The timer is not started.
    explicit GameWorldView (GameModel& model, Clock clock = {});
    ~GameWorldView() override;

    GameWorldView (const GameWorldView&) = delete;
    GameWorldView& operator= (const GameWorldView&) = delete;

    void timerCallback() override;

    // One frame: the current world (or the attract scene) at the playhead, then the repaint. A world
    // whose atlas is still being decoded is not drawn; the last picture stays.
    void tick();

    // The frame of a tick without its repaint, when the model has a world: a view made on a world
    // already playing (an editor opened again) has its picture before the screen's first paint.
    // A world whose atlas is still being decoded is not drawn yet, as on a tick; without a world
    // nothing happens, and the attract scene waits for the first tick.
    void drawCurrentWorld();

    // Counts the frame and, while `presentedEachFrame` is set, copies `frame` into `presented` and
    // gives it the CRT look of the current settings. Otherwise `presented` waits for
    // refreshPresented.
    void finishFrame();

    // Brings `presented` up to date with the last finished frame, when finishFrame left it behind.
    void refreshPresented();

    // The view's clock now, in milliseconds; the game screen's dissolve runs on it too.
    double nowMs() const { return clock(); }

    // The picture for the game screen's area (see PictureScaler::pictureFor), with the CRT strength
    // of the current settings. For the current picture pass frame, presented, pictureCache,
    // pictureCacheStamp and frameCounter; for the dissolve the snapshot fields and snapshotStamp.
    // With `allowRgb` the picture of an opaque frame may come as an RGB image.
    const juce::Image& pictureFor (const CanvasFit& fit, const juce::Image& frameToScale, const juce::Image& presentedToScale,
                                   juce::Image& cache, int& cacheStamp, int stamp, bool allowRgb = false);

    // The small fixed level of the attract scene, made from `kit` (world kit 1 in use).
    static world::PreparedWorld makeAttractWorld (const world::WorldKit& kit);

    // ---- State ----
    // The game screen reads the picture fields, the stamps, `world`, `worldPrepared` and
    // `transitionStartMs`; once its dissolve is over it sets transitionStartMs to -1 and drops the
    // snapshot pictures. The console sets the three settings.

    GameModel& model;
    juce::Component* repaintTarget = nullptr; // repainted after every tick

    bool crtEnabled = true;
    bool still = false; // freeze what the clock moves
    int32_t crtLevel = 2; // 1: CRT strength 0.6; 2 or more: 1.0; 0 or less: none (and less detail)

    juce::Image frame;     // the rendered picture, before the CRT pass
    juce::Image presented; // `frame` with the CRT pass
    juce::Image snapshotFrame;     // `frame` at the last world change
    juce::Image snapshotPresented; // `presented` at the last world change
    juce::Image pictureCache;         // the current picture scaled for the screen
    juce::Image snapshotPictureCache; // the snapshot scaled for the screen
    int32_t frameCounter = 0;         // frames finished
    int32_t pictureCacheStamp = -1;   // the frameCounter pictureCache was made for
    int32_t snapshotStamp = 0;        // frameCounter at the last world change
    int32_t snapshotCacheStamp = -1;  // the stamp snapshotPictureCache was made for
    // Whether finishFrame makes `presented` at once. The game screen clears it while it shows the
    // picture at a scale that is resampled from `frame` and never shows `presented`; the CRT pass of
    // every frame is then saved, and `presented` is made only when asked for.
    bool presentedEachFrame = true;
    bool presentedBehind = false; // `presented` is older than the last finished frame
    PictureScaler scaler;

    world::WorldRenderer worldRenderer;
    world::SceneState worldScene;
    std::shared_ptr<const world::PreparedWorld> world; // the world shown
    std::shared_ptr<const world::WorldKit> kit;
    juce::Image atlas;
    bool worldPrepared = false; // worldRenderer is prepared for `world`

    std::shared_ptr<const world::PreparedWorld> attractWorld; // built once, from kit 1
    std::shared_ptr<const world::WorldKit> attractKit;
    juce::Image attractAtlas;
    world::WorldRenderer attractRenderer;
    world::SceneState attractScene;
    bool attractBuilt = false; // attractWorld exists and attractRenderer is prepared for it
    bool attractShown = false; // the last finished frame showed the attract scene

    TransportSnapshot lastTransport = idleTransport();
    bool hasTransport = false;       // a snapshot was ever read
    uint32_t lastDiscontinuity = 0;  // discontinuity count of lastTransport
    double stoppedSinceMs = -1.0;    // when the transport was first seen stopped; -1 while playing
    double startMs = 0.0;            // origin of the view's wall clock
    double transitionStartMs = -1.0; // when the dissolve of the last world change started; -1 = none

private:
    // A stopped transport without a sequence, at 120 BPM and 44.1 kHz.
    static TransportSnapshot idleTransport() noexcept;

    // The frame at `nowMs`: the current world or the attract scene, as a tick draws it.
    void drawFrame (double nowMs);
    void takeWorld (std::shared_ptr<const world::PreparedWorld> current);
    void prepareWorld (double nowMs);
    void readTransport();
    void playhead (double& beat, bool& playing) const;
    void drawWorld (double nowMs, double beat, bool playing);

    // The attract scene: built on the first tick that finds kit 1 and its atlas, then drawn.
    void tickAttract (double nowMs);
    bool buildAttract();

    void repaintScreen();
    void makePresented();

    Clock clock;
};
} // namespace plinkton
