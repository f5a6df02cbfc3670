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

private:
    // The picture stretched over the component.
    juce::AffineTransform stretch() const;

    // The picture as the device shows it, and the parts of it where something is drawn (all of it
    // but the windows), in device pixels.
    struct DevicePicture
    {
        juce::Image source; // the picture it was made from
        float scale = 0.0f; // device pixels per pixel
        juce::Rectangle<int> size;
        juce::Image picture;
        juce::RectangleList<int> drawn;
    };

    // The picture itself, shown at its own size; or the stretched picture at `deviceScale` device
    // pixels per pixel, made when the picture, the scale or the size changes.
    const DevicePicture& unscaledPicture();
    const DevicePicture& scaledPicture (float deviceScale);

    // The windows (clearAreasOf the picture, found once) in device pixels, and the rest.
    juce::RectangleList<int> windowsAt (float deviceScale);
    static juce::RectangleList<int> drawnAreas (juce::Rectangle<int> bounds, const juce::RectangleList<int>& windowsInDevice);

    struct Windows
    {
        juce::Image source; // the picture they were found in
        juce::RectangleList<int> areas;
    };
    Windows windows;
    DevicePicture device;
};

// The embedded shell picture, decoded once and kept in JUCE's image cache, so that a console built
// soon after another gets the same picture. An invalid image when it does not decode.
juce::Image shellPicture();
} // namespace plinkton
