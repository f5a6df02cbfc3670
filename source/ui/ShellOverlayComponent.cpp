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
    const auto& pixels = ownSize ? image : scaledPicture (deviceScale);

    if (ownSize)
        scaled.picture = {};

    // Most of the shell is the windows. Only the parts with something drawn are copied, each on
    // its own: the same pixels, and little work where the game screen repaints 60 times a second.
    if (drawn.source != pixels)
        drawn = { pixels, drawnAreasOf (pixels) };

    // Each part lands on whole device pixels; the lowest quality makes the copy land exactly there
    // despite the rounding of its position.
    const auto repainted = (g.getClipBounds().toFloat() * deviceScale).getSmallestIntegerContainer();
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    for (const auto& area : drawn.areas)
        if (const auto part = area.getIntersection (repainted); ! part.isEmpty())
            g.drawImageTransformed (pixels.getClippedImage (part),
                                    juce::AffineTransform::translation (static_cast<float> (part.getX()), static_cast<float> (part.getY()))
                                        .scaled (1.0f / deviceScale));
}

juce::RectangleList<int> ShellOverlayComponent::drawnAreasOf (const juce::Image& picture)
{
    juce::RectangleList<int> areas (picture.getBounds());

    for (const auto& clear : clearAreasOf (picture))
        areas.subtract (clear);

    areas.consolidate();
    return areas;
}

juce::AffineTransform ShellOverlayComponent::stretch() const
{
    return juce::AffineTransform::scale (static_cast<float> (getWidth()) / static_cast<float> (image.getWidth()),
                                         static_cast<float> (getHeight()) / static_cast<float> (image.getHeight()));
}

const juce::Image& ShellOverlayComponent::scaledPicture (float deviceScale)
{
    if (scaled.picture.isValid() && scaled.source == image && scaled.scale == deviceScale && scaled.size == getLocalBounds())
        return scaled.picture;

    // Pixels the component covers only in part count; a size a hair above a whole number of
    // pixels is taken as that number (as the editor's scale of its width over the console's gives).
    const auto devicePixels = [deviceScale] (int length)
    {
        return std::max (1, static_cast<int> (std::ceil (static_cast<float> (length) * deviceScale - 0.001f)));
    };

    scaled = { image, deviceScale, getLocalBounds(),
               juce::Image (juce::Image::ARGB, devicePixels (getWidth()), devicePixels (getHeight()), true) };
    juce::Graphics g (scaled.picture);
    g.addTransform (juce::AffineTransform::scale (deviceScale));

    // The windows are left out, as the whole shell has always been drawn: each row's drawn parts
    // then sample the picture exactly as they did.
    const auto sx = static_cast<float> (getWidth()) / static_cast<float> (image.getWidth());
    const auto sy = static_cast<float> (getHeight()) / static_cast<float> (image.getHeight());

    for (const auto& area : clearAreasOf (image))
    {
        const auto x0 = static_cast<int> (std::ceil (static_cast<float> (area.getX()) * sx));
        const auto y0 = static_cast<int> (std::ceil (static_cast<float> (area.getY()) * sy));
        const auto x1 = static_cast<int> (std::floor (static_cast<float> (area.getRight()) * sx));
        const auto y1 = static_cast<int> (std::floor (static_cast<float> (area.getBottom()) * sy));

        if (x1 > x0 && y1 > y0)
            g.excludeClipRegion ({ x0, y0, x1 - x0, y1 - y0 });
    }

    g.drawImageTransformed (image, stretch());
    return scaled.picture;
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
