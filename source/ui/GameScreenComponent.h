#pragma once

#include "model/GameModel.h"
#include "ui/GameWorldView.h"
#include "ui/MixerScreenComponent.h"
#include "ui/PictureScaler.h"
#include "ui/SoundMenuComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace plinkton
{
// The console's screen: the world picture scaled to cover it, a translucent top bar with the level,
// key, tempo and console, and a translucent bottom bar with the status line and six chips: one per
// channel (opens its sound menu), MIXER (opens the mixer) and the speed chip (cycles the speed
// mode). It owns the two full-size overlays, the mixer and above it the sound menu, and wires them
// to the model. The console writes the toast, the loading flag and the tick count, installs
// `onSoundPicked` and runs the world view's timer. Message thread only.
class GameScreenComponent : public juce::Component
{
public:
    // The world view runs on `clock` (the platform's millisecond counter when empty), and so does
    // the dissolve between worlds.
    explicit GameScreenComponent (GameModel& model, GameWorldView::Clock clock = {});
    ~GameScreenComponent() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // How the 440 x 240 world picture covers a screen of width x height logical pixels drawn at
    // `physicalScale` device pixels per logical one (1 when not positive): the fit in device pixels,
    // its offset in logical pixels (negative where the picture overhangs), the frame transform from
    // frame pixels to the screen and the transform the fit's picture is drawn with.
    struct ScreenFit
    {
        CanvasFit fit;
        juce::Point<float> offset;
        juce::AffineTransform frameTransform;
        juce::AffineTransform drawTransform;
    };
    static ScreenFit screenFitFor (int width, int height, float physicalScale);

    // How far the dissolve of a world change has come at t (0..1 of its 260 ms): whether column c
    // (0..54) of 8 frame pixels still shows the old world. The columns give way from left to right,
    // each up to four fifths of a column late by its jitter 0..4.
    static int dissolveJitter (int column) noexcept;
    static bool dissolveCovers (int column, double t) noexcept;
    static constexpr double dissolveMs = 260.0;
    static constexpr int dissolveColumns = 55;

    // The status line's text, the first that applies of the priority table; `isToast` says whether
    // it is the toast (drawn in yellow). A text too long for the room left of the chips is shown as
    // `shortText` where there is one, else shortened (PixelFont::fitted).
    struct Status
    {
        juce::String text;
        bool isToast = false;
        juce::String shortText;
    };
    Status statusLine() const;

    // The top bar's texts: the level line at the left, key, tempo and console at the right.
    juce::String levelText() const;
    juce::String keyText() const;

    // The name of the sound a channel plays on the current console; "?" for a channel out of range.
    juce::String soundNameFor (int channel) const;

    // Opens the sound menu for a channel chip (zone 0..3) above the chip, or from the mixer's
    // sound-name box `anchor` below (or above) it.
    void openSoundMenuFromChip (int zone);
    void openSoundMenuFromMixer (int channel, juce::Rectangle<int> anchor);

    // The chip zones: the four channels by index, then MIXER and the speed chip.
    static constexpr int mixerZone = 4;
    static constexpr int speedZone = 5;

    std::function<void (int, int)> onSoundPicked; // channel, slot: a sound picked in the sound menu
    GameModel& model;
    int tickCount = 0;       // console ticks: drives the blinking prompt and the loading dots
    bool loading = false;    // a START generation runs
    juce::String toastText;  // shown while not empty
    int toastTicks = 0;      // console ticks the toast has left
    std::array<juce::Rectangle<int>, 6> hotZones; // the chips as last painted
    int hoveredZone = -1;
    GameWorldView worldView; // repaints the screen after every tick
    MixerScreenComponent mixer;
    SoundMenuComponent soundMenu;

private:
    // The view's current picture (of its world or of the attract scene) as the fit wants it; none
    // while it has neither to show.
    const juce::Image* currentPicture (const ScreenFit&);
    void paintPicture (juce::Graphics&, const ScreenFit&, const juce::Image* current);
    void paintDissolve (juce::Graphics&, const ScreenFit&);
    // One of the view's pictures (the current one or the snapshot of a world change) as the fit
    // wants it.
    void drawPicture (juce::Graphics&, const ScreenFit&, const juce::Image& frame, const juce::Image& presented,
                      juce::Image& cache, int& cacheStamp, int stamp);
    void paintPlaceholder (juce::Graphics&);
    void paintTopBar (juce::Graphics&);
    void paintChips (juce::Graphics&, int barY, int barHeight);
    void paintStatus (juce::Graphics&, int barY, int barHeight);
    void showSoundMenu (int channel, int x, int y);
    int zoneAt (juce::Point<int> point) const noexcept;
};
} // namespace plinkton
