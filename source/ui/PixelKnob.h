#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plinkton
{
// The console's rotary control: a value 0..1 turned by dragging up and down (160 units of travel
// sweep the whole range, always measured from where the drag began), optionally locked to
// `notches` positions, and put back to its default by a double click. It reports the user's
// changes and the start and end of every drag; the owner sets the value with setValue, which
// reports nothing.
class PixelKnob : public juce::Component, public juce::SettableTooltipClient
{
public:
    PixelKnob (juce::String name, float defaultValue);
    ~PixelKnob() override;

    // Clamps to 0..1, snaps to the notches and takes the value when it moved by 0.0005 or more.
    void setValue (float v);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (float)> onChange;          // the new value, after the user changed it
    std::function<void (bool)> onDragStateChanged; // true when a press starts a drag, false when it ends
    float value;
    float defaultValue;
    float dragStartValue = 0.5f;
    float dragStartY = 0.0f;
    bool dragging = false;
    int notches = 0; // 0 or 1: continuous

private:
    float snapped (float v) const noexcept;
    bool take (float v); // stores v and repaints when it differs enough from the value
};
} // namespace plinkton
