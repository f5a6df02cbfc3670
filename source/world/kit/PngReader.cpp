#include "world/kit/PngReader.h"

#include <png.h>

#include <vector>

namespace plinkton::world
{
namespace
{
    // Larger pictures are refused before any memory is taken for them.
    constexpr png_uint_32 maxSide = 16384;

    // libpng's simplified reader catches every libpng error itself and reports it through its
    // result, so a malformed picture ends as a failed call and never as a jump or a message.
    struct PngHeader
    {
        png_image image {};

        PngHeader (const void* data, size_t size)
        {
            image.version = PNG_IMAGE_VERSION;
            valid = data != nullptr && size > 0
                 && png_image_begin_read_from_memory (&image, data, size) != 0
                 && image.width >= 1 && image.height >= 1
                 && image.width <= maxSide && image.height <= maxSide;
        }

        ~PngHeader() { png_image_free (&image); }

        PngHeader (const PngHeader&) = delete;
        PngHeader& operator= (const PngHeader&) = delete;

        bool valid = false;
    };
} // namespace

bool readPngSize (const void* data, size_t size, int& width, int& height)
{
    const PngHeader header (data, size);

    if (! header.valid)
        return false;

    width = static_cast<int> (header.image.width);
    height = static_cast<int> (header.image.height);
    return true;
}

juce::Image decodePng (const void* data, size_t size)
{
    PngHeader header (data, size);

    if (! header.valid)
        return {};

    const auto width = static_cast<int> (header.image.width);
    const auto height = static_cast<int> (header.image.height);
    header.image.format = PNG_FORMAT_RGBA;

    std::vector<png_byte> rgba (PNG_IMAGE_SIZE (header.image));

    if (png_image_finish_read (&header.image, nullptr, rgba.data(), 0, nullptr) == 0)
        return {};

    // The same conversion as JUCE's loader: straight RGBA into premultiplied ARGB.
    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const png_byte* source = rgba.data();

    for (int y = 0; y < height; ++y)
    {
        auto* line = pixels.getLinePointer (y);

        for (int x = 0; x < width; ++x, source += 4)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (line + x * pixels.pixelStride);
            pixel->setARGB (source[3], source[0], source[1], source[2]);
            pixel->premultiply();
        }
    }

    return image;
}
} // namespace plinkton::world
