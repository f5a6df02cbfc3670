#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace plinkton
{
// The root note shown in large pixel letters; a click on it is reported for the owner to open the
// list of roots.
class KeyDisplay : public juce::Component, public juce::SettableTooltipClient
{
public:
    KeyDisplay();
    ~KeyDisplay() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick; // a press released inside the display
    juce::String text { "A" };
};
} // namespace plinkton
