// The one source that includes the X11 headers: their macros (None, Status, Bool...) would clash
// with JUCE's and the tests' names anywhere else.

#include "support/XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace plinkton::test
{
struct XServer::Connection
{
    ::Display* display = nullptr;
    ::Window root = 0;

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

namespace
{
    // Ignores a failed request, as JUCE's own applications and hosts do. Xlib's default handler ends
    // the process instead, and without a window manager JUCE sets window properties whose atoms
    // were never made.
    int ignoreError (::Display*, XErrorEvent*)
    {
        return 0;
    }
} // namespace

bool startedForWindowTests()
{
    const char* value = std::getenv ("PLINKTON_WINDOW_TESTS");
    return value != nullptr && juce::String (value) == "1";
}

juce::File windowCapturesFolder()
{
    return juce::File (PLINKTON_TEST_ARTEFACTS_DIR).getChildFile ("window");
}

std::unique_ptr<XServer> XServer::connect()
{
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay (nullptr);

    if (connection->display == nullptr)
        return {};

    connection->root = DefaultRootWindow (connection->display);
    XSetErrorHandler (ignoreError);
    return std::unique_ptr<XServer> (new XServer (std::move (connection)));
}

XServer::XServer (std::unique_ptr<Connection> c) : connection (std::move (c))
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    xtest = XTestQueryExtension (connection->display, &eventBase, &errorBase, &major, &minor) != 0;
}

XServer::~XServer() = default;

juce::Rectangle<int> XServer::screenBounds() const
{
    auto* display = connection->display;
    const int screen = DefaultScreen (display);
    return { 0, 0, DisplayWidth (display, screen), DisplayHeight (display, screen) };
}

juce::Point<int> XServer::originOnScreen (void* nativeWindow) const
{
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (connection->display, reinterpret_cast<::Window> (nativeWindow), connection->root, 0, 0, &x, &y,
                           &child);
    return { x, y };
}

juce::Image XServer::capture (juce::Rectangle<int> area) const
{
    area = area.getIntersection (screenBounds());

    if (area.isEmpty())
        return {};

    XImage* pixels = XGetImage (connection->display, connection->root, area.getX(), area.getY(),
                                static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()),
                                AllPlanes, ZPixmap);

    if (pixels == nullptr)
        return {};

    juce::Image picture (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    juce::Image::BitmapData out (picture, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // A 24-bit screen gives 0xRRGGBB with its masks in the visual's usual order.
            const auto value = static_cast<juce::uint32> (XGetPixel (pixels, x, y));
            out.setPixelColour (x, y, juce::Colour (0xff000000u | (value & 0x00ffffffu)));
        }

    XDestroyImage (pixels);
    return picture;
}

void XServer::movePointer (juce::Point<int> screenPoint) const
{
    XTestFakeMotionEvent (connection->display, -1, screenPoint.x, screenPoint.y, CurrentTime);
    XSync (connection->display, False);
}

void XServer::pressButton() const
{
    XTestFakeButtonEvent (connection->display, 1, True, CurrentTime);
    XSync (connection->display, False);
}

void XServer::releaseButton() const
{
    XTestFakeButtonEvent (connection->display, 1, False, CurrentTime);
    XSync (connection->display, False);
}

bool XServer::pointerIsGrabbed() const
{
    // Our own grab succeeds only while no other client holds one.
    const int result = XGrabPointer (connection->display, connection->root, False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, 0, 0, CurrentTime);

    if (result == GrabSuccess)
        XUngrabPointer (connection->display, CurrentTime);

    XSync (connection->display, False);
    return result == AlreadyGrabbed;
}
} // namespace plinkton::test
