#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plinkton
{
// The box above a knob being dragged that shows its value, with a tail pointing down at the knob.
// The owner writes `text`, places and shows it. It lies above everything and lets every click
// through to what is beneath.
class KnobValueBubble : public juce::Component
{
public:
    KnobValueBubble();
    ~KnobValueBubble() override;

    void paint (juce::Graphics&) override;

    juce::String text;
};
} // namespace plinkton
