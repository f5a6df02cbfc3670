#include "ui/ShellOverlayComponent.h"

#include "world/kit/PngReader.h"

#include <PlinktonAssets.h>

namespace plinkton
{
namespace
{
    // The shell picture's key in JUCE's image cache.
    constexpr juce::int64 shellCacheKey = 0x504b544e5348454cLL;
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

    const auto transform = juce::AffineTransform::scale (static_cast<float> (getWidth()) / static_cast<float> (image.getWidth()),
                                                         static_cast<float> (getHeight()) / static_cast<float> (image.getHeight()));
    g.drawImageTransformed (image, transform);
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
