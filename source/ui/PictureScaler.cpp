#include "ui/PictureScaler.h"

#include "world/scene/ColourMath.h"
#include "world/scene/PixelOps.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif
#include <cmath>

namespace plinkton
{
namespace
{
    // A weighted sum of premultiplied ARGB pixels, two channels per 32-bit word: red and blue in
    // one, alpha and green in the other, each in a 16-bit lane. With weights summing to 256 a lane
    // holds at most 255 * 256 + 128, so no lane ever carries into the next. The result is every
    // channel's sum, plus 128, shifted right by 8; a channel never exceeds the alpha when no source
    // channel did.
    struct WeightedSum
    {
        std::uint32_t redBlue = 0x00800080u;
        std::uint32_t alphaGreen = 0x00800080u;

        void add (std::uint32_t pixel, std::uint32_t weight) noexcept
        {
            redBlue += (pixel & 0x00FF00FFu) * weight;
            alphaGreen += ((pixel >> 8) & 0x00FF00FFu) * weight;
        }

        std::uint32_t pixel() const noexcept { return ((redBlue >> 8) & 0x00FF00FFu) | (alphaGreen & 0xFF00FF00u); }
    };

    // A row of four-byte pixels stored as three-byte ones, in the byte order of JUCE's RGB images:
    // each pixel's first three bytes in memory (blue, green, red on a little-endian machine).
    // Every pixel but the last is stored as four bytes, the fourth overwritten by the next pixel.
    void storeWithoutAlpha (const std::uint32_t* pixels, std::uint8_t* line, size_t width) noexcept
    {
        if (width == 0)
            return;

        for (size_t x = 0; x + 1 < width; ++x)
            std::memcpy (line + 3 * x, pixels + x, 4);

        std::memcpy (line + 3 * (width - 1), pixels + width - 1, 3);
    }

    // Red, green and blue of each pixel times its CRT factor (1..256, stored less 1) / 256; the
    // alpha stays. The result goes back into `pixels`, or, given `rgbLine`, into that row of
    // three-byte pixels (see storeWithoutAlpha). Four pixels at a time, channel by channel, where
    // the processor can.
    void darkenRow (std::uint32_t* pixels, const std::uint8_t* factors, size_t width, std::uint8_t* rgbLine = nullptr) noexcept
    {
        size_t x = 0;

#if defined(__SSE2__)
        const auto zero = _mm_setzero_si128();
        const auto one = _mm_set1_epi16 (1);
        const auto colourLanes = _mm_set_epi16 (0, -1, -1, -1, 0, -1, -1, -1); // the alpha is the top lane of each pixel
        const auto alphaFactor = _mm_set_epi16 (256, 0, 0, 0, 256, 0, 0, 0);

        // In three-byte rows the fourth byte of each group runs into the next group, which the next
        // store writes over: the row's last group is left to the plain loop.
        for (; x + 4 <= width && (rgbLine == nullptr || x + 5 <= width); x += 4)
        {
            std::int32_t four = 0;
            std::memcpy (&four, factors + x, sizeof (four));
            const auto f = _mm_add_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (four), zero), one);
            const auto pairs = _mm_unpacklo_epi16 (f, f);
            const auto low = _mm_or_si128 (_mm_and_si128 (_mm_unpacklo_epi32 (pairs, pairs), colourLanes), alphaFactor);
            const auto high = _mm_or_si128 (_mm_and_si128 (_mm_unpackhi_epi32 (pairs, pairs), colourLanes), alphaFactor);
            const auto p = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (pixels + x));
            const auto a = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (p, zero), low), 8);
            const auto b = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (p, zero), high), 8);
            const auto darkened = _mm_packus_epi16 (a, b);

            if (rgbLine == nullptr)
            {
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (pixels + x), darkened);
                continue;
            }

            std::array<std::uint32_t, 4> out {};
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out.data()), darkened);

            for (size_t k = 0; k < 4; ++k)
                std::memcpy (rgbLine + 3 * (x + k), &out[k], 4);
        }
#endif

        const size_t rest = x;

        for (; x < width; ++x)
        {
            using namespace world;
            const auto p = pixels[x];
            const std::uint32_t f = factors[x] + 1u;
            pixels[x] = packArgb (alphaOf (p), (redOf (p) * f) >> 8, (greenOf (p) * f) >> 8, (blueOf (p) * f) >> 8);
        }

        if (rgbLine != nullptr)
            storeWithoutAlpha (pixels + rest, rgbLine + 3 * rest, width - rest);
    }

    // The pixel with red, green and blue each held to at most its alpha.
    std::uint32_t withinAlpha (std::uint32_t pixel) noexcept
    {
        using namespace world;
        const auto a = alphaOf (pixel);
        return packArgb (a, std::min (a, redOf (pixel)), std::min (a, greenOf (pixel)), std::min (a, blueOf (pixel)));
    }

    // The CRT factor (in 256ths) of a pixel at `distance` (squared, from the centre) in a row
    // whose own factor is `rowFactor`: nothing within 0.3 of the centre, down to 1 - vignette at
    // the corners. Rounded to the nearest whole number, halves to even, without branches so that
    // a row's factors are worked out side by side; the value is always 1..256 (the strength is
    // above 0 and at most 1).
    std::uint32_t vignetteFactor (float distance, float vignette, float rowFactor) noexcept
    {
        const float l = std::clamp ((distance - 0.3f) / 1.3f, 0.0f, 1.0f);
        const float f = (1.0f - vignette * l * l) * rowFactor;
        const auto whole = static_cast<std::uint32_t> (f);
        const float rest = f - static_cast<float> (whole);
        return whole + static_cast<std::uint32_t> ((rest > 0.5f) | ((rest == 0.5f) & ((whole & 1u) != 0)));
    }

    // Squared distance from the middle of an axis `length` pixels long, in units of half the
    // length, of pixel i's centre.
    float centreDistanceSquared (int i, int length) noexcept
    {
        const float half = static_cast<float> (length) * 0.5f;
        const float d = ((static_cast<float> (i) + 0.5f) - half) / half;
        return d * d;
    }

    // The height of the scanline bands: the scale rounded to a whole number, at least 1.
    int bandHeightFor (float scale) noexcept
    {
        const float rounded = world::roundHalfEven (scale);
        return rounded >= 2.0f ? static_cast<int> (std::min (rounded, 65536.0f)) : 1;
    }
} // namespace

void boxTaps (int sourceLength, int targetLength, std::vector<PixelTaps>& taps)
{
    taps.assign (static_cast<size_t> (std::max (targetLength, 0)), {});

    if (sourceLength <= 0 || targetLength <= 0)
        return;

    const double s = static_cast<double> (sourceLength) / static_cast<double> (targetLength);

    for (int i = 0; i < targetLength; ++i)
    {
        auto& pixel = taps[static_cast<size_t> (i)];
        const double h0 = i * s;
        const double h1 = (i + 1) * s;
        const int first = std::clamp (static_cast<int> (std::floor (h0)), 0, sourceLength - 1);
        const int end = static_cast<int> (std::ceil (h1));
        const int last = std::min (sourceLength - 1, end - 1);
        const double width = std::max (h1 - h0, 1e-9);

        pixel.first = first;
        pixel.count = first < end ? std::min (last - first + 1, 4) : 1;

        // The weights are made from the running total of the coverage, so that rounding never
        // loses or gains weight: the final tap takes whatever is left of 256.
        double covered = 0.0;
        int previous = 0;

        for (int j = 0; j < pixel.count; ++j)
        {
            const int p = first + j;
            covered += std::max (0.0, std::min (p + 1.0, h1) - std::max (static_cast<double> (p), h0)) / width;
            const int total = j == pixel.count - 1
                                ? 256
                                : std::clamp (static_cast<int> (world::roundHalfEven (covered * 256.0)), previous, 256);
            pixel.weights[static_cast<size_t> (j)] = static_cast<std::uint16_t> (total - previous);
            previous = total;
        }
    }
}

const juce::Image& PictureScaler::pictureFor (const CanvasFit& fit, const juce::Image& frame, const juce::Image& presented,
                                              juce::Image& cache, int& cacheStamp, int stamp, float crt, bool allowRgb)
{
    if (fit.native || fit.width <= 0 || fit.height <= 0)
        return presented;

    if (cache.isNull() || cache.getWidth() != fit.width || cache.getHeight() != fit.height)
        cacheStamp = -1;

    if (cacheStamp == stamp)
        return cache;

    // An opaque frame gives an opaque picture, which may then do without its alpha.
    const auto format = allowRgb && isOpaque (frame) ? juce::Image::RGB : juce::Image::ARGB;

    if (cache.isNull() || cache.getWidth() != fit.width || cache.getHeight() != fit.height || cache.getFormat() != format)
        cache = juce::Image (format, fit.width, fit.height, true);

    // A strength outside 0..1 (or not a number) is held to the nearest of the two.
    resample (frame, cache, crt > 0.0f ? std::min (crt, 1.0f) : 0.0f, bandHeightFor (fit.scale));
    cacheStamp = stamp;
    return cache;
}

bool PictureScaler::isOpaque (const juce::Image& picture)
{
    if (! picture.isValid() || picture.getFormat() != juce::Image::ARGB)
        return false;

    const juce::Image::BitmapData bits (picture, juce::Image::BitmapData::readOnly);
    const auto view = world::pixelViewOf (bits);
    std::uint32_t alphas = 0xFF000000u;

    for (int y = 0; y < view.height; ++y)
        alphas = std::accumulate (view.row (y), view.row (y) + view.width, alphas, std::bit_and<>());

    return view.usable() && alphas >= 0xFF000000u;
}

void PictureScaler::resample (const juce::Image& frame, juce::Image& cache, float crt, int bandHeight)
{
    const bool rgb = cache.getFormat() == juce::Image::RGB;

    if (! frame.isValid() || frame.getFormat() != juce::Image::ARGB || (cache.getFormat() != juce::Image::ARGB && ! rgb))
        return;

    const juce::Image::BitmapData sourceBits (frame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData targetBits (cache, juce::Image::BitmapData::writeOnly);
    const auto source = world::pixelViewOf (sourceBits);

    if (! source.usable() || targetBits.width <= 0 || targetBits.height <= 0 || targetBits.pixelStride != (rgb ? 3 : 4))
        return;

    // Three-byte pixels are made in a row of four-byte ones first.
    const auto width = static_cast<size_t> (targetBits.width);
    fitTables (source.width, source.height, targetBits.width, targetBits.height);

    if (rgb)
        rowBuffer.resize (width);

    // The ring holds rows of the previous frame; none of them is valid for this one.
    ringRows.fill (-1);
    nextSlot = 0;

    const bool frameOpaque = rgb || isOpaque (frame);

    if (crt > 0.0f)
        fitCrtFactors (targetBits.width, targetBits.height, crt, bandHeight);

    for (int y = 0; y < targetBits.height; ++y)
    {
        const auto& taps = rowTaps[static_cast<size_t> (y)];
        std::array<const std::uint32_t*, ringSize> rows {};

        for (int t = 0; t < taps.count; ++t)
            rows[static_cast<size_t> (t)] = resampledRow (source.row (taps.first + t), taps.first + t);

        auto* out = rgb ? rowBuffer.data() : reinterpret_cast<std::uint32_t*> (targetBits.getLinePointer (y));

        // Most rows of an upscale take one or two source rows; one row of weight 256 is a copy.
        if (taps.count == 1)
        {
            std::copy_n (rows[0], width, out);
        }
        else if (taps.count == 2)
        {
            // Channel by channel: with the two weights summing to 256 every sum fits 16 bits.
            const auto* upper = reinterpret_cast<const std::uint8_t*> (rows[0]);
            const auto* lower = reinterpret_cast<const std::uint8_t*> (rows[1]);
            auto* bytes = reinterpret_cast<std::uint8_t*> (out);
            const auto upperWeight = taps.weights[0], lowerWeight = taps.weights[1];

            for (size_t i = 0; i < 4 * width; ++i)
                bytes[i] = static_cast<std::uint8_t> (
                    static_cast<std::uint16_t> (upper[i] * upperWeight + lower[i] * lowerWeight + 128u) >> 8);
        }
        else
        {
            for (size_t x = 0; x < width; ++x)
            {
                WeightedSum sum;

                for (int t = 0; t < taps.count; ++t)
                    sum.add (rows[static_cast<size_t> (t)][x], taps.weights[static_cast<size_t> (t)]);

                out[x] = sum.pixel();
            }
        }

        auto* rgbLine = rgb ? targetBits.getLinePointer (y) : nullptr;

        if (crt <= 0.0f)
        {
            if (rgb)
                storeWithoutAlpha (out, rgbLine, width);

            continue;
        }

        // Each channel times its pixel's factor, the alpha times 256 (unchanged); then the pixels
        // that are not opaque have their channels kept within their alpha. The weights of a pixel
        // sum to 256, so an opaque frame gives only opaque pixels.
        darkenRow (out, crtFactors.data() + static_cast<size_t> (y) * width, width, rgbLine);

        if (! frameOpaque)
            for (size_t x = 0; x < width; ++x)
                out[x] = withinAlpha (out[x]);
    }
}

void PictureScaler::fitCrtFactors (int width, int height, float crt, int bandHeight)
{
    if (crtFactorsFor.width == width && crtFactorsFor.height == height && crtFactorsFor.crt == crt
        && crtFactorsFor.bandHeight == bandHeight)
        return;

    crtFactorsFor = { width, height, crt, bandHeight };
    crtFactors.resize (static_cast<size_t> (width) * static_cast<size_t> (height));

    const auto scanline = static_cast<std::uint32_t> (256 - static_cast<int> (world::roundHalfEven (28.0f * crt)));
    const float vignette = 0.18f * crt;
    const auto w = static_cast<size_t> (width);
    const size_t half = (w + 1) / 2;

    // Scanlines in bands of whole target rows, so they follow the screen's own pixel grid, and the
    // vignette toward the corners. The vignette is symmetric: the right half of a row's factors
    // mirrors the left.
    for (int y = 0; y < height; ++y)
    {
        const float rowSquare = centreDistanceSquared (y, height);
        const auto rowFactor = static_cast<float> ((y / bandHeight) % 2 != 0 ? scanline : 256u);
        auto* factors = crtFactors.data() + static_cast<size_t> (y) * w;

        for (size_t x = 0; x < half; ++x)
            factors[x] = static_cast<std::uint8_t> (vignetteFactor (columnSquares[x] + rowSquare, vignette, rowFactor) - 1u);

        for (size_t x = half; x < w; ++x)
            factors[x] = factors[w - 1 - x];
    }
}

void PictureScaler::fitTables (int newSourceWidth, int newSourceHeight, int targetWidth, int targetHeight)
{
    if (newSourceWidth == sourceWidth && newSourceHeight == sourceHeight
        && columnTaps.size() == static_cast<size_t> (targetWidth) && rowTaps.size() == static_cast<size_t> (targetHeight))
        return;

    boxTaps (newSourceWidth, targetWidth, columnTaps);
    boxTaps (newSourceHeight, targetHeight, rowTaps);

    columnPairs.clear();

    if (newSourceWidth >= 2 && std::all_of (columnTaps.begin(), columnTaps.end(), [] (const PixelTaps& taps) { return taps.count <= 2; }))
    {
        for (const auto& taps : columnTaps)
        {
            // A single last pixel pairs with the one before it, so that both lie in the row.
            const bool last = taps.first == newSourceWidth - 1;
            const auto first = static_cast<std::uint16_t> (last ? 0 : taps.weights[0]);
            const auto second = static_cast<std::uint16_t> (256 - first);
            columnPairs.push_back ({ static_cast<std::uint32_t> (last ? taps.first - 1 : taps.first),
                                     { first, first, first, first, second, second, second, second } });
        }
    }

    columnSquares.resize (static_cast<size_t> (targetWidth));
    crtFactorsFor = {};

    for (int x = 0; x < targetWidth; ++x)
        columnSquares[static_cast<size_t> (x)] = centreDistanceSquared (x, targetWidth);

    for (auto& row : ring)
        row.assign (static_cast<size_t> (targetWidth), 0u);

    sourceWidth = newSourceWidth;
    sourceHeight = newSourceHeight;
}

const std::uint32_t* PictureScaler::resampledRow (const std::uint32_t* sourcePixels, int row) noexcept
{
    for (size_t slot = 0; slot < ringSize; ++slot)
        if (ringRows[slot] == row)
            return ring[slot].data();

    const auto slot = static_cast<size_t> (nextSlot);
    nextSlot = (nextSlot + 1) % ringSize;
    ringRows[slot] = row;

    auto* out = ring[slot].data();

    // An upscale's columns take two neighbouring pixels each (a single pixel as a pair in which
    // the other one weighs 0): channel by channel, two columns at a time where the processor can.
    if (! columnPairs.empty())
    {
        const auto width = columnPairs.size();
        size_t x = 0;

#if defined(__SSE2__)
        const auto zero = _mm_setzero_si128();
        const auto half = _mm_set1_epi16 (128);

        for (; x + 2 <= width; x += 2)
        {
            const auto& left = columnPairs[x];
            const auto& right = columnPairs[x + 1];
            const auto pixels = _mm_unpacklo_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (sourcePixels + left.first)),
                                                    _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (sourcePixels + right.first)));
            const auto a = _mm_mullo_epi16 (_mm_unpacklo_epi8 (pixels, zero), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (left.weights.data())));
            const auto b = _mm_mullo_epi16 (_mm_unpackhi_epi8 (pixels, zero), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (right.weights.data())));
            const auto sums = _mm_unpacklo_epi64 (_mm_add_epi16 (a, _mm_srli_si128 (a, 8)), _mm_add_epi16 (b, _mm_srli_si128 (b, 8)));
            const auto averaged = _mm_srli_epi16 (_mm_add_epi16 (sums, half), 8);
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + x), _mm_packus_epi16 (averaged, averaged));
        }
#endif

        for (; x < width; ++x)
        {
            const auto& pair = columnPairs[x];
            WeightedSum sum;
            sum.add (sourcePixels[pair.first], pair.weights[0]);
            sum.add (sourcePixels[pair.first + 1], pair.weights[4]);
            out[x] = sum.pixel();
        }

        return out;
    }

    for (size_t x = 0; x < columnTaps.size(); ++x)
    {
        const auto& taps = columnTaps[x];
        WeightedSum sum;

        for (int k = 0; k < taps.count; ++k)
            sum.add (sourcePixels[taps.first + k], taps.weights[static_cast<size_t> (k)]);

        out[x] = sum.pixel();
    }

    return out;
}
} // namespace plinkton
