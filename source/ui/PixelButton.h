#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plinkton
{
// The console's button: a shaded face with a light top edge and a dark bottom edge, and a label in
// the pixel font, optionally led by a play or stop icon. The owner writes `label`, `lit`, `enabled`,
// `icon` and `glow` and repaints when one of them changed; the button keeps only its hover and
// press states. `enabled` is the look only: a button drawn disabled still clicks, so every action
// checks its own conditions.
class PixelButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    PixelButton (juce::String name, juce::String label, int scale, juce::Colour face, bool toggle);
    ~PixelButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick; // a press released inside the button, any mouse button
    juce::String label;
    int scale;
    juce::Colour face;
    bool toggle;
    int icon = 0; // 0 none, 1 play triangle, anything else a stop square
    bool pressed = false;
    bool hovered = false;
    bool lit = false;
    bool enabled = true;
    float glow = 0.0f; // extra brightening of the face; 0 or below is none
};
} // namespace plinkton
