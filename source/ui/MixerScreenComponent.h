#pragma once

#include "chip/ChannelMix.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plinkton
{
// The mixer overlay of the game screen: four channel strips (sound name, MUTE and SOLO, an octave
// selector, high-pass, low-pass and crush sliders, and a level meter whose handle sets the gain)
// and a close box. Every change goes out at once as a whole ChannelMix through `setMix`. The
// geometry follows the mixer's size; at the console's 936 x 509 the strips are 215 wide.
class MixerScreenComponent : public juce::Component
{
public:
    // The hit targets; gain is the level meter.
    enum class Control
    {
        none,
        close,
        soundName,
        mute,
        solo,
        octaveDown,
        octaveZero,
        octaveUp,
        highPass,
        lowPass,
        crush,
        gain
    };

    struct Hit
    {
        Control control = Control::none;
        int channel = -1; // 0..3; -1 for the close box and for none

        friend bool operator== (const Hit&, const Hit&) = default;
    };

    MixerScreenComponent();
    ~MixerScreenComponent() override;

    // The rectangle of a channel's control (the close box's for close, empty for none).
    juce::Rectangle<int> controlBounds (int channel, Control control) const noexcept;

    // The control under a point: the close box exactly; then, channel by channel, the controls
    // from the sound name to crush with their rectangles grown by 4 pixels at the top and bottom,
    // then the meter exactly. The first match wins.
    Hit hitAt (juce::Point<int> point) const noexcept;

    // Sets the slider or gain of the hit from a pointer position: a slider across its width, the
    // gain from the meter's bottom (0) to its top (1), clamped; stores the mix and repaints.
    void applyDrag (const Hit& hit, juce::Point<int> point);

    // The value a strip shows for a slider ("OFF", "200HZ", "2.0K", "10 BIT") or for the gain
    // ("+0.0 DB", "-INF"); empty for the other controls.
    static juce::String valueText (Control control, const ChannelMix& mix);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // One channel's strip; paint draws the four.
    void paintStrip (juce::Graphics&, int channel);

    std::function<ChannelMix (int)> getMix;
    std::function<void (int, const ChannelMix&)> setMix;
    std::function<float (int)> getLevel;               // the channel's output level 0..1
    std::function<juce::String (int)> getSoundName;
    std::function<void (int, juce::Rectangle<int>)> openSoundMenu; // channel, the sound-name box
    std::function<void()> onClose;
    Hit drag;  // the slider or meter being dragged, from press to release
    Hit hover; // the control under the pointer
};
} // namespace plinkton
