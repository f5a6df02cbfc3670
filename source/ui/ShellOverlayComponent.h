#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace plinkton
{
// The console's plastic shell, drawn over every widget and stretched to fill the component. The
// picture is opaque except for the windows the widgets show through. Neither it nor its children
// take the mouse: every click reaches the widget beneath. Shown at any other size than the
// picture's (as in the default editor), it keeps the picture at the device's size, so that the
// many repaints of the game screen beneath copy the shell's pixels instead of scaling them again.
// The component is meant to lie at a whole device pixel, as it does at the console's origin.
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

    // The rest of the picture: every pixel that is not clear lies in it.
    static juce::RectangleList<int> drawnAreasOf (const juce::Image& picture);

private:
    // The picture stretched over the component.
    juce::AffineTransform stretch() const;

    // The stretched picture at `deviceScale` device pixels per pixel, made when the picture, the
    // scale or the size changes.
    const juce::Image& scaledPicture (float deviceScale);

    struct Drawn
    {
        juce::Image source; // the picture the areas were found for
        juce::RectangleList<int> areas;
    };
    Drawn drawn;

    struct Scaled
    {
        juce::Image source; // the picture it was made from
        float scale = 0.0f;
        juce::Rectangle<int> size;
        juce::Image picture;
    };
    Scaled scaled;
};

// The embedded shell picture, decoded once and kept in JUCE's image cache, so that a console built
// soon after another gets the same picture. An invalid image when it does not decode.
juce::Image shellPicture();
} // namespace plinkton
