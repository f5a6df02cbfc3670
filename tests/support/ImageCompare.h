#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstring>

namespace plinkton::test
{
// The first pixel where two images differ, as text, or empty when both have the same size and the
// same premultiplied ARGB pixels (images of other formats are compared as ARGB).
inline juce::String firstPixelDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.isNull() != b.isNull())
        return a.isNull() ? "the first image is null" : "the second image is null";

    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return "sizes differ: " + juce::String (a.getWidth()) + "x" + juce::String (a.getHeight()) + " and "
             + juce::String (b.getWidth()) + "x" + juce::String (b.getHeight());

    const auto first = a.convertedToFormat (juce::Image::ARGB);
    const auto second = b.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData pixelsA (first, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsB (second, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
    {
        if (std::memcmp (pixelsA.getLinePointer (y), pixelsB.getLinePointer (y), static_cast<size_t> (a.getWidth()) * 4) == 0)
            continue;

        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = reinterpret_cast<const juce::PixelARGB*> (pixelsA.getPixelPointer (x, y))->getNativeARGB();
            const auto pb = reinterpret_cast<const juce::PixelARGB*> (pixelsB.getPixelPointer (x, y))->getNativeARGB();

            if (pa != pb)
                return "pixel " + juce::String (x) + "," + juce::String (y) + ": " + juce::String::toHexString (pa)
                     + " and " + juce::String::toHexString (pb);
        }
    }

    return {};
}

// The image encoded as a PNG by JUCE's own writer.
inline juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}
} // namespace plinkton::test
