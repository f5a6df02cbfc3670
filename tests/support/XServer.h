#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// A test's own connection to the X server that shows its windows: captures of the server's
// pixels, where a window lies on the screen, and real pointer input through the XTEST extension.
// Only tests started by the window entry of the test list (under xvfb-run, no window manager,
// one screen of 1280 x 1024 at 96 dpi) use it; the others skip.
namespace plinkton::test
{
// Whether this process was started by the window entry (which sets PLINKTON_WINDOW_TESTS=1).
bool startedForWindowTests();

// The build tree's folder for pictures the window tests keep for a person to look at.
juce::File windowCapturesFolder();

class XServer
{
public:
    // The server named by DISPLAY; null when there is none.
    static std::unique_ptr<XServer> connect();
    ~XServer();

    XServer (const XServer&) = delete;
    XServer& operator= (const XServer&) = delete;

    bool hasXTest() const noexcept { return xtest; }
    juce::Rectangle<int> screenBounds() const;

    // Where the top-left corner of a window (its native handle) lies on the screen.
    juce::Point<int> originOnScreen (void* nativeWindow) const;

    // The server's pixels of a screen rectangle (kept to the screen), opaque ARGB.
    juce::Image capture (juce::Rectangle<int> area) const;

    // Real pointer input, sent through XTEST and waited for by the server.
    void movePointer (juce::Point<int> screenPoint) const;
    void pressButton() const;
    void releaseButton() const;

    // Whether some client holds the pointer grabbed (as a drag does).
    bool pointerIsGrabbed() const;

private:
    struct Connection;
    explicit XServer (std::unique_ptr<Connection>);

    std::unique_ptr<Connection> connection;
    bool xtest = false;
};
} // namespace plinkton::test
