// Scaling the world picture to the game screen: the taps of one axis, the picture against a plain
// per-channel reference of the same averaging, the scanline bands and vignette, the cache and its
// stamp, and what happens without a usable frame or without area.

#include "ui/PictureScaler.h"

#include "support/GoldenPicture.h"
#include "support/ImageCompare.h"
#include "world/scene/ColourMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace plinkton;
using plinkton::test::firstPixelDifference;

namespace
{
constexpr int frameWidth = 440;
constexpr int frameHeight = 240;

std::uint32_t pixelAt (const juce::Image& picture, int x, int y)
{
    const juce::Image::BitmapData bits (picture, juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::PixelARGB*> (bits.getPixelPointer (x, y))->getNativeARGB();
}

void setPixel (juce::Image& picture, int x, int y, std::uint32_t argb)
{
    const juce::Image::BitmapData bits (picture, juce::Image::BitmapData::writeOnly);
    *reinterpret_cast<std::uint32_t*> (bits.getPixelPointer (x, y)) = argb;
}

std::vector<std::uint32_t> pixelsOf (const juce::Image& picture)
{
    std::vector<std::uint32_t> pixels;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            pixels.push_back (pixelAt (picture, x, y));

    return pixels;
}

juce::Image pictureOf (const std::vector<std::uint32_t>& pixels, int width, int height)
{
    juce::Image picture (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bits (picture, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        std::copy_n (pixels.data() + y * width, width, reinterpret_cast<std::uint32_t*> (bits.getLinePointer (y)));

    return picture;
}

juce::Image filled (int width, int height, std::uint32_t argb)
{
    juce::Image picture (juce::Image::ARGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setPixel (picture, x, y, argb);

    return picture;
}

// Premultiplied pixels with every alpha and fine detail, so that each tap and each channel shows.
juce::Image noisyFrame (int width = frameWidth, int height = frameHeight, std::uint32_t salt = 0)
{
    juce::Image picture (juce::Image::ARGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            auto h = (static_cast<std::uint32_t> (x) * 73856093u) ^ (static_cast<std::uint32_t> (y) * 19349663u) ^ salt;
            h *= 2654435761u;
            const auto a = (x + y) % 7 == 0 ? 255u : (h >> 24);
            const auto channel = [&] (int shift) { return a == 0 ? 0u : ((h >> shift) & 0xFFu) % (a + 1); };
            setPixel (picture, x, y, world::packArgb (a, channel (0), channel (8), channel (16)));
        }

    return picture;
}

// The same picture worked out the slow way, channel by channel, straight from the taps: each row
// averaged horizontally, then the rows averaged, then scanlines and vignette.
juce::Image referencePicture (const juce::Image& frame, const CanvasFit& fit, float crt)
{
    const int width = fit.width, height = fit.height;
    const int bandHeight = std::max (1, static_cast<int> (world::roundHalfEven (fit.scale)));
    std::vector<PixelTaps> columns, rows;
    boxTaps (frame.getWidth(), width, columns);
    boxTaps (frame.getHeight(), height, rows);

    const auto half = [] (int length) { return static_cast<float> (length) * 0.5f; };
    const auto square = [] (float v) { return v * v; };
    const auto scanline = 256u - static_cast<std::uint32_t> (world::roundHalfEven (28.0f * crt));
    const auto source = pixelsOf (frame);
    const auto sourceAt = [&] (int x, int y) { return source[static_cast<size_t> (y * frame.getWidth() + x)]; };
    std::vector<std::uint32_t> pixels;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t channels[4] {}; // alpha, red, green, blue

            for (int c = 0; c < 4; ++c)
            {
                const int shift = 24 - 8 * c;
                std::uint32_t sum = 128;

                for (int t = 0; t < rows[y].count; ++t)
                {
                    std::uint32_t across = 128;

                    for (int k = 0; k < columns[x].count; ++k)
                        across += columns[x].weights[k] * ((sourceAt (columns[x].first + k, rows[y].first + t) >> shift) & 0xFFu);

                    sum += rows[y].weights[t] * (across >> 8);
                }

                channels[c] = sum >> 8;
            }

            if (crt > 0.0f)
            {
                const float distance = square (((x + 0.5f) - half (width)) / half (width))
                                     + square (((y + 0.5f) - half (height)) / half (height));
                const float l = std::clamp ((distance - 0.3f) / 1.3f, 0.0f, 1.0f);
                const auto g = (y / bandHeight) % 2 == 1 ? scanline : 256u;
                const auto f = static_cast<std::uint32_t> (world::roundHalfEven ((1.0f - 0.18f * crt * l * l) * static_cast<float> (g)));

                for (int c = 1; c < 4; ++c)
                    channels[c] = std::min (channels[0], (channels[c] * f) >> 8);
            }

            pixels.push_back (world::packArgb (channels[0], channels[1], channels[2], channels[3]));
        }

    return pictureOf (pixels, width, height);
}

// A scaler with its current picture's cache, as the world view keeps them.
struct Screen
{
    const juce::Image& picture (const CanvasFit& fit, const juce::Image& frame, int stamp, float crt = 1.0f)
    {
        return scaler.pictureFor (fit, frame, presented, cache, cacheStamp, stamp, crt);
    }

    PictureScaler scaler;
    juce::Image presented = filled (frameWidth, frameHeight, 0xFF102030u);
    juce::Image cache;
    int cacheStamp = -1;
};

CanvasFit fitOf (int width, int height)
{
    return { false, static_cast<float> (width) / frameWidth, width, height };
}

bool allPixelsAre (const juce::Image& picture, std::uint32_t argb)
{
    return std::ranges::all_of (pixelsOf (picture), [argb] (std::uint32_t p) { return p == argb; });
}
} // namespace

TEST (PictureScaler, CrtStrengthFollowsTheDetailLevel)
{
    EXPECT_EQ (crtStrengthFor (false, 2), 0.0f);
    EXPECT_EQ (crtStrengthFor (true, 0), 0.0f);
    EXPECT_EQ (crtStrengthFor (true, -3), 0.0f);
    EXPECT_EQ (crtStrengthFor (true, 1), 0.6f);
    EXPECT_EQ (crtStrengthFor (true, 2), 1.0f);
    EXPECT_EQ (crtStrengthFor (true, 9), 1.0f);
}

TEST (PictureScaler, BoxTapsSplitAThirdScaleIntoWholeAndHalfPixels)
{
    // 440 -> 660: target column x covers [x * 2/3, (x + 1) * 2/3), so the columns repeat in
    // threes: all of pixel 0, half of pixels 0 and 1, all of pixel 1.
    std::vector<PixelTaps> taps;
    boxTaps (440, 660, taps);
    ASSERT_EQ (taps.size(), 660u);

    for (int x = 0; x < 660; x += 3)
    {
        SCOPED_TRACE (x);
        const int source = x / 3 * 2;
        EXPECT_EQ (taps[x].first, source);
        EXPECT_EQ (taps[x].count, 1);
        EXPECT_EQ (taps[x].weights[0], 256);
        EXPECT_EQ (taps[x + 1].first, source);
        ASSERT_EQ (taps[x + 1].count, 2);
        EXPECT_EQ (taps[x + 1].weights[0], 128);
        EXPECT_EQ (taps[x + 1].weights[1], 128);
        EXPECT_EQ (taps[x + 2].first, source + 1);
        EXPECT_EQ (taps[x + 2].count, 1);
    }
}

TEST (PictureScaler, BoxTapsCoverEachSpanWithWeightsSummingTo256)
{
    struct Case
    {
        int source, target;
    };

    for (const auto [source, target] : { Case { 440, 880 }, Case { 440, 660 }, Case { 440, 561 }, Case { 240, 305 },
                                         Case { 440, 936 }, Case { 240, 509 }, Case { 440, 440 }, Case { 440, 300 },
                                         Case { 440, 100 }, Case { 440, 7 }, Case { 240, 1 }, Case { 1, 5 }, Case { 3, 1000 } })
    {
        SCOPED_TRACE (juce::String (source) + " -> " + juce::String (target));
        std::vector<PixelTaps> taps;
        boxTaps (source, target, taps);
        ASSERT_EQ (taps.size(), static_cast<size_t> (target));

        const double s = static_cast<double> (source) / target;

        for (int i = 0; i < target; ++i)
        {
            SCOPED_TRACE (i);
            const auto& pixel = taps[i];
            int sum = 0;

            for (int k = 0; k < pixel.count; ++k)
                sum += pixel.weights[k];

            EXPECT_EQ (sum, 256);
            EXPECT_EQ (pixel.first, static_cast<int> (std::floor (i * s)));
            EXPECT_GE (pixel.count, 1);
            EXPECT_LE (pixel.first + pixel.count, source);

            if (target >= source) // an upscale never spans more than two source pixels
            {
                EXPECT_LE (pixel.count, 2);
            }

            if (s > 4.0) // a span wider than four pixels keeps its first four
            {
                EXPECT_EQ (pixel.count, 4);
            }
        }
    }
}

TEST (PictureScaler, PicturesEqualThePlainAveraging)
{
    struct Case
    {
        int width, height;
        float crt;
    };

    const auto frame = noisyFrame();

    for (const auto [width, height, crt] : { Case { 561, 305, 1.0f }, Case { 936, 509, 1.0f }, Case { 660, 360, 0.6f },
                                             Case { 880, 480, 1.0f }, Case { 700, 333, 0.0f }, Case { 300, 160, 1.0f },
                                             Case { 100, 40, 0.6f }, Case { 440, 240, 1.0f }, Case { 1, 1, 1.0f },
                                             Case { 1300, 3, 1.0f } })
    {
        SCOPED_TRACE (juce::String (width) + "x" + juce::String (height) + " crt " + juce::String (crt));
        Screen screen;
        const auto fit = fitOf (width, height);
        const auto& picture = screen.picture (fit, frame, 7, crt);

        EXPECT_TRUE (picture == screen.cache);
        EXPECT_EQ (screen.cacheStamp, 7);
        EXPECT_EQ (firstPixelDifference (picture, referencePicture (frame, fit, crt)), "");
    }
}

TEST (PictureScaler, AnOpaqueFrameMayGiveItsPictureWithoutAlpha)
{
    // The noisy frame with every alpha 255 (its channels stay within it).
    auto opaque = noisyFrame();

    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            setPixel (opaque, x, y, pixelAt (opaque, x, y) | 0xFF000000u);

    struct Case
    {
        int width, height;
        float crt;
    };

    // Widths with and without a remainder of four pixels, downscales (more than two taps a
    // column) and a single column.
    for (const auto [width, height, crt] : { Case { 561, 305, 1.0f }, Case { 936, 509, 1.0f }, Case { 660, 360, 0.6f },
                                             Case { 700, 333, 0.0f }, Case { 300, 160, 1.0f }, Case { 9, 5, 1.0f },
                                             Case { 4, 3, 1.0f }, Case { 1, 1, 1.0f } })
    {
        SCOPED_TRACE (juce::String (width) + "x" + juce::String (height) + " crt " + juce::String (crt));
        const auto fit = fitOf (width, height);
        Screen screen;
        const auto& picture = screen.scaler.pictureFor (fit, opaque, screen.presented, screen.cache, screen.cacheStamp, 3, crt, true);

        EXPECT_TRUE (picture == screen.cache);
        EXPECT_EQ (picture.getFormat(), juce::Image::RGB);
        EXPECT_EQ (firstPixelDifference (picture, referencePicture (opaque, fit, crt)), "");
    }

    // A frame with one pixel that is not opaque keeps its alpha, and the cache follows the frame.
    Screen screen;
    const auto fit = fitOf (561, 305);
    auto seeThrough = opaque.createCopy();
    setPixel (seeThrough, 17, 5, 0x80402010u);
    const auto& kept = screen.scaler.pictureFor (fit, seeThrough, screen.presented, screen.cache, screen.cacheStamp, 1, 1.0f, true);
    EXPECT_EQ (kept.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (firstPixelDifference (kept, referencePicture (seeThrough, fit, 1.0f)), "");

    const auto& dropped = screen.scaler.pictureFor (fit, opaque, screen.presented, screen.cache, screen.cacheStamp, 2, 1.0f, true);
    EXPECT_EQ (dropped.getFormat(), juce::Image::RGB);
    EXPECT_EQ (firstPixelDifference (dropped, referencePicture (opaque, fit, 1.0f)), "");

    // Unless asked, the picture is always ARGB.
    const auto& plain = screen.picture (fit, opaque, 3);
    EXPECT_EQ (plain.getFormat(), juce::Image::ARGB);
}

TEST (PictureScaler, ScanlineBandsAreTheRoundedScaleTall)
{
    // A grey screen: in the middle, where the vignette is 0, rows of bands with an even index keep
    // their grey (200), rows of odd bands are 228 / 256 darker (178).
    struct Case
    {
        float scale;
        int bandHeight;
    };

    const auto frame = filled (frameWidth, frameHeight, 0xFFC8C8C8u);

    for (const auto [scale, bandHeight] : { Case { 2.0f, 2 }, Case { 1.5f, 2 }, Case { 2.5f, 2 }, Case { 1.2f, 1 }, Case { 3.4f, 3 } })
    {
        SCOPED_TRACE (scale);
        Screen screen;
        const auto& picture = screen.picture ({ false, scale, 880, 480 }, frame, 1, 1.0f);

        for (int y = 200; y < 280; ++y)
        {
            SCOPED_TRACE (y);
            EXPECT_EQ (pixelAt (picture, 440, y), (y / bandHeight) % 2 == 0 ? 0xFFC8C8C8u : 0xFFB2B2B2u);
        }
    }
}

TEST (PictureScaler, WithTheCrtOffPixelsAreNeitherDarkenedNorClamped)
{
    // Channels above the alpha survive the averaging of a flat picture; only the CRT limits them.
    const auto frame = filled (frameWidth, frameHeight, 0x80FF4020u);
    Screen screen;
    const auto& plain = screen.picture (fitOf (561, 305), frame, 1, 0.0f);

    EXPECT_TRUE (allPixelsAre (plain, 0x80FF4020u));

    const auto& lit = screen.picture (fitOf (561, 305), frame, 2, 1.0f);
    EXPECT_EQ (pixelAt (lit, 280, 152), 0x80804020u); // the middle: clamped to the alpha only
    EXPECT_EQ (pixelAt (lit, 0, 0), 0x8080341Au); // a corner: darkened by the vignette (210 / 256), then clamped
}

TEST (PictureScaler, StrengthsOutsideZeroToOneAreHeldToTheNearestEnd)
{
    const auto frame = noisyFrame();
    const auto fit = fitOf (561, 305);

    for (const auto& [crt, like] : { std::pair { 5.0f, 1.0f }, std::pair { -1.0f, 0.0f }, std::pair { std::nanf (""), 0.0f } })
    {
        SCOPED_TRACE (crt);
        Screen screen;
        EXPECT_EQ (firstPixelDifference (screen.picture (fit, frame, 1, crt), referencePicture (frame, fit, like)), "");
    }
}

TEST (PictureScaler, AWholeNumberScaleOrAFitWithoutAreaHandsBackThePresentedPicture)
{
    const auto frame = noisyFrame();

    for (const auto& fit : { CanvasFit { true, 2.0f, 880, 480 }, CanvasFit { false, 0.0f, 0, 0 }, CanvasFit { false, 1.0f, 0, 240 },
                             CanvasFit { false, 1.0f, 440, 0 }, CanvasFit { false, 1.0f, -4, -4 } })
    {
        SCOPED_TRACE (juce::String (fit.width) + "x" + juce::String (fit.height));
        Screen screen;
        const auto& picture = screen.picture (fit, frame, 3);

        EXPECT_EQ (&picture, &screen.presented);
        EXPECT_TRUE (screen.cache.isNull());
        EXPECT_EQ (screen.cacheStamp, -1);
    }
}

TEST (PictureScaler, RepaintsBetweenFramesReturnTheCacheUntouched)
{
    auto frame = noisyFrame();
    const auto first = frame.createCopy();
    Screen screen;
    const auto fit = fitOf (561, 305);

    const auto* pixels = screen.picture (fit, frame, 1).getPixelData();

    // The frame changes but no new one is finished: the stamp still matches, so nothing is redone.
    frame = noisyFrame (frameWidth, frameHeight, 0x5A5A5A5Au);
    const auto& again = screen.picture (fit, frame, 1);
    EXPECT_EQ (again.getPixelData(), pixels);
    EXPECT_EQ (firstPixelDifference (again, referencePicture (first, fit, 1.0f)), "");

    // The next finished frame is drawn into the same cache, from its own rows only.
    const auto& next = screen.picture (fit, frame, 2);
    EXPECT_EQ (next.getPixelData(), pixels);
    EXPECT_EQ (screen.cacheStamp, 2);
    EXPECT_EQ (firstPixelDifference (next, referencePicture (frame, fit, 1.0f)), "");
}

TEST (PictureScaler, NewSizesGiveANewCacheAndNewTablesAtOnce)
{
    Screen screen;
    const auto frame = noisyFrame();
    const auto small = noisyFrame (220, 120, 99);

    struct Step
    {
        const juce::Image& frame;
        int width, height;
    };

    int stamp = 10;

    // The screen grows and shrinks, then a source of another size comes: each picture is made at
    // once, equal to the one a fresh scaler would make.
    for (const auto& [source, width, height] : { Step { frame, 660, 360 }, Step { frame, 561, 305 }, Step { frame, 936, 509 },
                                                 Step { small, 936, 509 }, Step { frame, 936, 509 } })
    {
        SCOPED_TRACE (juce::String (source.getWidth()) + " -> " + juce::String (width) + "x" + juce::String (height));
        const auto before = screen.cache;
        const auto fit = fitOf (width, height);
        const auto& picture = screen.picture (fit, source, stamp);

        EXPECT_EQ (picture.getWidth(), width);
        EXPECT_EQ (picture.getHeight(), height);
        EXPECT_EQ (before.getWidth() == width && before.getHeight() == height, picture == before);
        EXPECT_EQ (screen.cacheStamp, stamp);
        EXPECT_EQ (firstPixelDifference (picture, referencePicture (source, fit, 1.0f)), "");
        ++stamp;
    }
}

TEST (PictureScaler, NewCachesAreClearAndUnusableFramesLeaveThemAlone)
{
    const juce::Image frames[] { juce::Image(), juce::Image (juce::Image::RGB, frameWidth, frameHeight, true),
                                 juce::Image (juce::Image::SingleChannel, frameWidth, frameHeight, true) };

    for (const auto& frame : frames)
    {
        SCOPED_TRACE (frame.isNull() ? 0 : static_cast<int> (frame.getFormat()));
        Screen screen;

        // A new cache is transparent, and the stamp is recorded so the frame is not tried again.
        const auto& picture = screen.picture (fitOf (561, 305), frame, 4);
        EXPECT_TRUE (picture == screen.cache);
        EXPECT_EQ (screen.cacheStamp, 4);
        EXPECT_TRUE (allPixelsAre (picture, 0));

        // A cache that holds a picture keeps it.
        const auto& kept = screen.picture (fitOf (561, 305), noisyFrame(), 5);
        const auto copy = kept.createCopy();
        EXPECT_EQ (firstPixelDifference (screen.picture (fitOf (561, 305), frame, 6), copy), "");
        EXPECT_EQ (screen.cacheStamp, 6);
    }
}

TEST (PictureScaler, TestCardAtTheEditorsDefaultSize)
{
    // Colour bars over a fine checkerboard, thin lines and a dark corner, at the default editor's
    // screen size with the full CRT look.
    juce::Image card (juce::Image::ARGB, frameWidth, frameHeight, true);
    const std::uint32_t bars[] { 0xFFFFFFFFu, 0xFFFFD800u, 0xFF00D8FFu, 0xFF00D800u, 0xFFFF00FFu, 0xFFE00000u, 0xFF0000E0u, 0xFF000000u };

    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
        {
            auto colour = bars[x * 8 / frameWidth];

            if (y >= 150)
                colour = ((x + y) & 1) != 0 ? 0xFFFFFFFFu : 0xFF000000u;

            if (y >= 200)
                colour = (x % 11 == 0 || y % 9 == 0) ? 0xFFFFB000u : 0xFF202040u;

            setPixel (card, x, y, colour);
        }

    Screen screen;
    EXPECT_TRUE (plinkton::test::matchesGolden (screen.picture ({ false, 561.0f / 440.0f, 561, 305 }, card, 1, 1.0f),
                                                "ui/goldens/picture-561x305.png"));
}
