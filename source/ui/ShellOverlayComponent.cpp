#include "ui/ShellOverlayComponent.h"

#include "world/kit/PngReader.h"

#include <PlinktonAssets.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plinkton
{
namespace
{
    // The shell picture's key in JUCE's image cache.
    constexpr juce::int64 shellCacheKey = 0x504b544e5348454cLL;

    // Clear areas are looked for in bands of this many rows, and kept when at least this wide.
    constexpr int bandHeight = 8;
    constexpr int minimumRun = 32;

    // How far a clear area stays from the nearest drawn pixel, so that a scaled draw, which mixes
    // each pixel with its neighbours, takes nothing from inside it.
    constexpr int margin = 2;
} // namespace

ShellOverlayComponent::ShellOverlayComponent()
{
    setInterceptsMouseClicks (false, false);
}

ShellOverlayComponent::~ShellOverlayComponent() = default;

void ShellOverlayComponent::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    // The picture is drawn from one of the device's size: the picture itself where it is shown at
    // its own size, else a copy scaled once, which each repaint then copies (the same pixels as
    // drawing the whole picture scaled, whichever part is repainted).
    const float deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! (deviceScale > 0.0f))
        return;

    const bool ownSize = deviceScale == 1.0f && getWidth() == image.getWidth() && getHeight() == image.getHeight();
    const auto& shown = ownSize ? unscaledPicture() : scaledPicture (deviceScale);

    // Most of the shell is the windows. Only the parts with something drawn are copied, each on
    // its own, landing on whole device pixels (the lowest quality makes the copy land exactly there
    // despite the rounding of its position): the same pixels, and little work where the game
    // screen repaints 60 times a second.
    const auto repainted = (g.getClipBounds().toFloat() * deviceScale).getSmallestIntegerContainer();
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    for (const auto& area : shown.drawn)
        if (const auto part = area.getIntersection (repainted); ! part.isEmpty())
            g.drawImageTransformed (shown.picture.getClippedImage (part),
                                    juce::AffineTransform::translation (static_cast<float> (part.getX()), static_cast<float> (part.getY()))
                                        .scaled (1.0f / deviceScale));
}

juce::AffineTransform ShellOverlayComponent::stretch() const
{
    return juce::AffineTransform::scale (static_cast<float> (getWidth()) / static_cast<float> (image.getWidth()),
                                         static_cast<float> (getHeight()) / static_cast<float> (image.getHeight()));
}

juce::RectangleList<int> ShellOverlayComponent::windowsAt (float deviceScale)
{
    if (windows.source != image)
        windows = { image, clearAreasOf (image) };

    // Each window stretched over the component and taken to the device, rounded inward (as a
    // graphics context leaves a rectangle out of its clip).
    juce::RectangleList<int> inDevice;
    const auto toDevice = stretch().scaled (deviceScale);

    for (const auto& area : windows.areas)
    {
        const auto r = area.toFloat().transformedBy (toDevice);
        const auto x0 = static_cast<int> (std::ceil (r.getX())), y0 = static_cast<int> (std::ceil (r.getY()));
        const auto x1 = static_cast<int> (std::floor (r.getRight())), y1 = static_cast<int> (std::floor (r.getBottom()));

        if (x1 > x0 && y1 > y0)
            inDevice.addWithoutMerging ({ x0, y0, x1 - x0, y1 - y0 });
    }

    return inDevice;
}

juce::RectangleList<int> ShellOverlayComponent::drawnAreas (juce::Rectangle<int> bounds, const juce::RectangleList<int>& windowsInDevice)
{
    // Bands between the windows' top and bottom edges; in each, the runs of columns no window of
    // the band covers. A band's runs continue the band above where they match.
    std::vector<int> edges { bounds.getY(), bounds.getBottom() };

    for (const auto& window : windowsInDevice)
        for (const int y : { window.getY(), window.getBottom() })
            if (y > bounds.getY() && y < bounds.getBottom())
                edges.push_back (y);

    std::sort (edges.begin(), edges.end());
    edges.erase (std::unique (edges.begin(), edges.end()), edges.end());

    std::vector<juce::Rectangle<int>> drawn, open;

    for (size_t band = 0; band + 1 < edges.size(); ++band)
    {
        const int top = edges[band], bottom = edges[band + 1];
        std::vector<juce::Range<int>> covered;

        for (const auto& window : windowsInDevice)
            if (window.getY() < bottom && window.getBottom() > top)
                covered.push_back ({ window.getX(), window.getRight() });

        std::sort (covered.begin(), covered.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });
        std::vector<juce::Rectangle<int>> runs;
        int x = bounds.getX();

        for (const auto& range : covered)
        {
            if (range.getStart() > x)
                runs.emplace_back (x, top, range.getStart() - x, bottom - top);

            x = std::max (x, range.getEnd());
        }

        if (x < bounds.getRight())
            runs.emplace_back (x, top, bounds.getRight() - x, bottom - top);

        std::vector<juce::Rectangle<int>> next;

        for (auto run : runs)
        {
            const auto above = std::find_if (open.begin(), open.end(), [&run] (const auto& r)
            {
                return r.getX() == run.getX() && r.getWidth() == run.getWidth() && r.getBottom() == run.getY();
            });

            if (above != open.end())
            {
                run = run.getUnion (*above);
                open.erase (above);
            }

            next.push_back (run);
        }

        drawn.insert (drawn.end(), open.begin(), open.end());
        open = std::move (next);
    }

    drawn.insert (drawn.end(), open.begin(), open.end());
    juce::RectangleList<int> list;

    for (const auto& r : drawn)
        list.addWithoutMerging (r);

    return list;
}

const ShellOverlayComponent::DevicePicture& ShellOverlayComponent::unscaledPicture()
{
    if (device.picture != image || device.scale != 1.0f || device.size != getLocalBounds())
        device = { image, 1.0f, getLocalBounds(), image, drawnAreas (image.getBounds(), windowsAt (1.0f)) };

    return device;
}

const ShellOverlayComponent::DevicePicture& ShellOverlayComponent::scaledPicture (float deviceScale)
{
    if (device.source == image && device.picture != image && device.scale == deviceScale && device.size == getLocalBounds())
        return device;

    // Pixels the component covers only in part count; a size a hair above a whole number of
    // pixels is taken as that number (as the editor's scale of its width over the console's gives).
    const auto devicePixels = [deviceScale] (int length)
    {
        return std::max (1, static_cast<int> (std::ceil (static_cast<float> (length) * deviceScale - 0.001f)));
    };

    juce::Image picture (juce::Image::ARGB, devicePixels (getWidth()), devicePixels (getHeight()), true);
    const auto windowsInDevice = windowsAt (deviceScale);

    {
        // The windows are left out, as the whole shell has always been drawn: each row's drawn
        // parts then sample the picture exactly as they did. What is left out stays clear.
        juce::Graphics g (picture);

        for (const auto& window : windowsInDevice)
            g.excludeClipRegion (window);

        g.addTransform (juce::AffineTransform::scale (deviceScale));
        g.drawImageTransformed (image, stretch());
    }

    device = { image, deviceScale, getLocalBounds(), picture, drawnAreas (picture.getBounds(), windowsInDevice) };
    return device;
}

juce::RectangleList<int> ShellOverlayComponent::clearAreasOf (const juce::Image& picture)
{
    juce::RectangleList<int> areas;

    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB)
        return areas;

    const int width = picture.getWidth(), height = picture.getHeight();
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    std::vector<bool> clearColumn (static_cast<size_t> (width));

    // Runs of columns that are clear through a whole band of rows.
    for (int top = 0; top < height; top += bandHeight)
    {
        const int bottom = std::min (height, top + bandHeight);
        std::fill (clearColumn.begin(), clearColumn.end(), true);

        for (int y = top; y < bottom; ++y)
        {
            const auto* row = reinterpret_cast<const juce::uint32*> (pixels.getLinePointer (y));

            for (int x = 0; x < width; ++x)
                if ((row[x] >> 24) != 0)
                    clearColumn[static_cast<size_t> (x)] = false;
        }

        for (int x = 0; x < width;)
        {
            if (! clearColumn[static_cast<size_t> (x)])
            {
                ++x;
                continue;
            }

            const int start = x;

            while (x < width && clearColumn[static_cast<size_t> (x)])
                ++x;

            if (x - start >= minimumRun)
                areas.addWithoutMerging ({ start, top, x - start, bottom - top });
        }
    }

    // Whole windows from the bands, then kept away from what is drawn around them (the picture's
    // own edges need no margin).
    areas.consolidate();
    juce::RectangleList<int> kept;

    for (auto area : areas)
    {
        const int left = area.getX() > 0 ? margin : 0, right = area.getRight() < width ? margin : 0;
        const int top = area.getY() > 0 ? margin : 0, bottom = area.getBottom() < height ? margin : 0;
        area = { area.getX() + left, area.getY() + top, area.getWidth() - left - right, area.getHeight() - top - bottom };

        if (! area.isEmpty())
            kept.addWithoutMerging (area);
    }

    return kept;
}

juce::Image shellPicture()
{
    if (auto cached = juce::ImageCache::getFromHashCode (shellCacheKey); cached.isValid())
        return cached;

    int size = 0;
    const char* data = PlinktonAssets::getNamedResource ("PlinktonShell_png", size);

    if (data == nullptr || size <= 0)
        return {};

    auto picture = world::decodePng (data, static_cast<size_t> (size));

    if (picture.isValid())
        juce::ImageCache::addImageToCache (picture, shellCacheKey);

    return picture;
}
} // namespace plinkton
