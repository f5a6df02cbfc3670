#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plinkton
{
// The console's plastic shell, drawn over every widget and stretched to fill the component. The
// picture is opaque except for the windows the widgets show through. Neither it nor its children
// take the mouse: every click reaches the widget beneath.
class ShellOverlayComponent : public juce::Component
{
public:
    ShellOverlayComponent();
    ~ShellOverlayComponent() override;

    void paint (juce::Graphics&) override;

    juce::Image image; // nothing is drawn while it is invalid

    // The parts of a picture that are clear (fully transparent) and lie at least `margin` pixels
    // away from any pixel that is not, as a few rectangles: the windows the widgets show through.
    static juce::RectangleList<int> clearAreasOf (const juce::Image& picture);

private:
    juce::Image clearSource; // the picture clearAreas were found for
    juce::RectangleList<int> clearAreas;
};

// The embedded shell picture, decoded once and kept in JUCE's image cache, so that a console built
// soon after another gets the same picture. An invalid image when it does not decode.
juce::Image shellPicture();
} // namespace plinkton
