// Reading PNG pictures: the same pixels as JUCE's loader for pictures JUCE writes, and malformed or
// oversized pictures refused quietly (JUCE 7's loader crashes on them).

#include "support/ImageCompare.h"
#include "world/kit/PngReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// Every alpha value over changing colours, so that premultiplication is exercised throughout.
juce::Image translucentPicture()
{
    // Alpha equals x across 256 columns, so every alpha value from 0 to 255 appears. Colour's
    // arguments are red, green, blue, alpha.
    juce::Image image (juce::Image::ARGB, 256, 24, true);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<uint8_t> (x * 7 + y), static_cast<uint8_t> (255 - x),
                                                  static_cast<uint8_t> (y * 11), static_cast<uint8_t> (x)));

    return image;
}

juce::Image opaquePicture()
{
    // An RGB source with an odd size; the decoder is still expected to return ARGB.
    juce::Image image (juce::Image::RGB, 37, 19, true);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<uint8_t> (x * 5), static_cast<uint8_t> (y * 13), static_cast<uint8_t> (x ^ y)));

    return image;
}

juce::Image decodeWithJuce (const juce::MemoryBlock& png)
{
    // false makes the stream refer to png's bytes without copying them; png outlives the stream
    // here.
    juce::MemoryInputStream in (png, false);
    return juce::PNGImageFormat().decodeImage (in);
}

void putBigEndian (juce::MemoryBlock& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t> (i)] = static_cast<char> ((value >> (24 - 8 * i)) & 0xff);
}

// The header chunk rewritten with another size and a matching checksum.
juce::MemoryBlock withHeaderSize (juce::MemoryBlock png, uint32_t width, uint32_t height)
{
    // A PNG starts with an 8-byte signature, then the header chunk: length at 8, type at 12, width
    // at 16, height at 20.
    putBigEndian (png, 16, width);
    putBigEndian (png, 20, height);
    // The chunk CRC covers the 4 type bytes and the 13 data bytes, 17 bytes from offset 12, and is
    // stored at 29.
    const auto crc = crc32 (0, static_cast<const Bytef*> (png.getData()) + 12, 17);
    putBigEndian (png, 29, static_cast<uint32_t> (crc));
    return png;
}
} // namespace

TEST (PngReader, DecodesWhatJuceWritesToTheSamePixelsAsJuce)
{
    for (const auto& picture : { translucentPicture(), opaquePicture() })
    {
        const auto png = test::encodePng (picture);
        const auto decoded = decodePng (png.getData(), png.getSize());

        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (test::firstPixelDifference (decoded, decodeWithJuce (png)), "");

        int width = 0, height = 0;
        ASSERT_TRUE (readPngSize (png.getData(), png.getSize(), width, height));
        EXPECT_EQ (width, picture.getWidth());
        EXPECT_EQ (height, picture.getHeight());
    }
}

TEST (PngReader, RefusesMalformedPicturesQuietly)
{
    const auto png = test::encodePng (translucentPicture());
    const auto bytes = [&png] (size_t count) { return juce::MemoryBlock (png.getData(), count); };

    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> make;
        // Whether readPngSize should still succeed on this damaged data, even though full decoding
        // fails.
        bool headerReadable;
    };

    const Case cases[] = {
        { "empty", [] { return juce::MemoryBlock(); }, false },
        { "text", [] { return juce::MemoryBlock ("not a picture at all", 20); }, false },
        { "signature only", [&] { return bytes (8); }, false },
        { "cut after the header chunk", [&] { return bytes (33); }, false },
        { "cut inside the picture data", [&] { return bytes (png.getSize() / 2); }, true },
        { "picture data damaged", [&] { auto b = png; b[png.getSize() / 2] ^= 0x5a; return b; }, true },
        { "header checksum wrong", [&] { auto b = png; b[20] ^= 1; return b; }, false },
        { "zero width", [&] { return withHeaderSize (png, 0, 24); }, false },
        { "wider than any atlas", [&] { return withHeaderSize (png, 16385, 24); }, false },
        { "size disagrees with the data", [&] { return withHeaderSize (png, 256, 4000); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto data = c.make();
        int width = -1, height = -1;

        // Captures stderr so that any printed diagnostic fails the case; refusing must be silent.
        testing::internal::CaptureStderr();
        const auto decoded = decodePng (data.getData(), data.getSize());
        const bool readable = readPngSize (data.getData(), data.getSize(), width, height);
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

        EXPECT_TRUE (decoded.isNull());
        EXPECT_EQ (readable, c.headerReadable);

        if (! readable)
        {
            // A failed size read must leave both outputs at their -1 starting values.
            EXPECT_EQ (width, -1);
            EXPECT_EQ (height, -1);
        }
    }

    int width = -1, height = -1;
    // A null pointer with a non-zero size must be refused, not dereferenced.
    EXPECT_TRUE (decodePng (nullptr, 100).isNull());
    EXPECT_FALSE (readPngSize (nullptr, 100, width, height));
}
