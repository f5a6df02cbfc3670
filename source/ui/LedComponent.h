#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plinkton
{
// A round lamp with a highlight, bright when lit and dark and greyish when not. The owner sets `lit`
// and repaints when it changed.
class LedComponent : public juce::Component
{
public:
    explicit LedComponent (juce::Colour colour);
    ~LedComponent() override;

    void paint (juce::Graphics&) override;

    juce::Colour colour;
    bool lit = false;
};
} // namespace plinkton
