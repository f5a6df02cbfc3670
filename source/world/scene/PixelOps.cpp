#include "world/scene/PixelOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace plinkton::world
{
namespace
{
    // Rectangles are clipped in 64-bit arithmetic, so that no corner or size of a caller's
    // rectangle can overflow; what survives the clip lies inside the view.
    using Wide = std::int64_t;

    struct Span
    {
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0; // columns x0 .. x1 - 1 of rows y0 .. y1 - 1

        bool empty() const noexcept { return x0 >= x1 || y0 >= y1; }
    };

    Span clipToView (const PixelView& view, int x, int y, int w, int h) noexcept
    {
        return { static_cast<int> (std::max<Wide> (x, 0)),
                 static_cast<int> (std::clamp<Wide> (Wide (x) + w, 0, view.width)),
                 static_cast<int> (std::max<Wide> (y, 0)),
                 static_cast<int> (std::clamp<Wide> (Wide (y) + h, 0, view.height)) };
    }

    // Stores an opaque colour without reading the destination; draws any other over it.
    template <typename Covered>
    void fillSpan (const PixelView& view, const Span& span, std::uint32_t colour, Covered covered) noexcept
    {
        const bool opaque = alphaOf (colour) == 255;

        for (int y = span.y0; y < span.y1; ++y)
        {
            auto* row = view.row (y);

            for (int x = span.x0; x < span.x1; ++x)
                if (covered (x, y))
                    row[x] = opaque ? colour : sourceOver (colour, row[x]);
        }
    }

    // From this many pixels on, a tinted copy makes the tint's tables first.
    constexpr Wide tintTableMinimum = 1024;

    // The tint of opaque pixels, channel by channel: each table holds the tinted value of every
    // channel value, in its place in the pixel.
    class OpaqueTint
    {
    public:
        explicit OpaqueTint (const Tint& tint) noexcept
        {
            for (std::uint32_t v = 0; v < 256; ++v)
            {
                const auto tinted = applyTint (packArgb (255, v, v, v), tint);
                red[v] = tinted & 0x00FF0000u;
                green[v] = tinted & 0x0000FF00u;
                blue[v] = tinted & 0x000000FFu;
            }
        }

        std::uint32_t operator() (std::uint32_t pixel) const noexcept
        {
            return 0xFF000000u | red[redOf (pixel)] | green[greenOf (pixel)] | blue[blueOf (pixel)];
        }

    private:
        std::array<std::uint32_t, 256> red {}, green {}, blue {};
    };

    // The change of a copy without a tint.
    struct Unchanged
    {
        std::uint32_t operator() (std::uint32_t pixel) const noexcept { return pixel; }

#if defined(__SSE2__)
        static __m128i opaqueFour (__m128i pixels) noexcept { return pixels; }
#endif
    };

#if defined(__SSE2__)
    // A tint whose channel factors and mix all lie within 0..256, worked out for four opaque pixels
    // at once channel by channel, with the same arithmetic as applyTint: every intermediate fits 16
    // bits, and the final clamp to 0..255 is the saturation of packing the lanes into bytes.
    class TintLanes
    {
    public:
        static bool fits (const Tint& tint) noexcept
        {
            const auto within = [] (int v) { return v >= 0 && v <= 256; };
            return within (tint.r) && within (tint.g) && within (tint.b) && within (tint.mix);
        }

        explicit TintLanes (const Tint& t) noexcept
            : table (t),
              factors (_mm_set_epi16 (256, lane (t.r), lane (t.g), lane (t.b), 256, lane (t.r), lane (t.g), lane (t.b))),
              targets (_mm_set_epi16 (0, lane (redOf (t.colour)), lane (greenOf (t.colour)), lane (blueOf (t.colour)),
                                      0, lane (redOf (t.colour)), lane (greenOf (t.colour)), lane (blueOf (t.colour)))),
              mixes (_mm_set_epi16 (0, lane (2 * t.mix), lane (2 * t.mix), lane (2 * t.mix), 0, lane (2 * t.mix), lane (2 * t.mix),
                                    lane (2 * t.mix))),
              tint (t)
        {
        }

        std::uint32_t operator() (std::uint32_t pixel) const noexcept
        {
            return alphaOf (pixel) == 255 ? table (pixel) : applyTint (pixel, tint);
        }

        __m128i opaqueFour (__m128i pixels) const noexcept
        {
            const auto zero = _mm_setzero_si128();
            return _mm_packus_epi16 (two (_mm_unpacklo_epi8 (pixels, zero)), two (_mm_unpackhi_epi8 (pixels, zero)));
        }

    private:
        static short lane (std::uint32_t v) noexcept { return static_cast<short> (v); }
        static short lane (int v) noexcept { return static_cast<short> (v); }

        // Two pixels in 16-bit lanes: each channel times its factor / 256 (the alpha times 256),
        // then moved (target - channel) * mix / 256 toward the tint's colour, rounded down:
        // (d << 7) * (2 mix) >> 16 is exactly that.
        __m128i two (__m128i channels) const noexcept
        {
            const auto scaled = _mm_srli_epi16 (_mm_mullo_epi16 (channels, factors), 8);
            const auto toward = _mm_sub_epi16 (targets, scaled);
            return _mm_add_epi16 (scaled, _mm_mulhi_epi16 (_mm_slli_epi16 (toward, 7), mixes));
        }

        OpaqueTint table;
        __m128i factors, targets, mixes;
        Tint tint;
    };
#endif

    // The rows of a clipped copy (see blit), each source pixel changed by `change` and drawn over
    // its target; transparent source pixels are skipped, opaque ones stored.
    template <typename Change>
    void copyRows (const PixelView& destination, const PixelView& source, Wide left, Wide top, Wide w, Wide originX,
                   Wide originY, Wide firstColumn, Wide endColumn, Wide firstRow, Wide endRow, bool flip, Change change) noexcept
    {
        for (auto i = firstRow; i < endRow; ++i)
        {
            const auto* from = source.row (static_cast<int> (top + i)) + left;
            auto* to = destination.row (static_cast<int> (originY + i)) + originX;
            auto j = firstColumn;

#if defined(__SSE2__)
            // An unmirrored copy takes four pixels at a time where all four are opaque (changed
            // together and stored) or all four clear (skipped), as across most of a picture's
            // solid or empty parts.
            if constexpr (std::is_same_v<Change, Unchanged> || std::is_same_v<Change, TintLanes>)
            {
                const auto clear = _mm_setzero_si128();
                const auto solid = _mm_set1_epi32 (255);

                for (; ! flip && j + 4 <= endColumn; j += 4)
                {
                    const auto four = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + j));
                    const auto alphas = _mm_srli_epi32 (four, 24);

                    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (alphas, solid)) == 0xFFFF)
                    {
                        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + j), change.opaqueFour (four));
                        continue;
                    }

                    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (alphas, clear)) == 0xFFFF)
                        continue;

                    for (auto k = j; k < j + 4; ++k)
                        if (const auto a = alphaOf (from[k]); a != 0)
                            to[k] = a == 255 ? change (from[k]) : sourceOver (change (from[k]), to[k]);
                }
            }
#endif

            for (; j < endColumn; ++j)
            {
                const auto pixel = from[flip ? w - 1 - j : j];
                const auto a = alphaOf (pixel);

                if (a == 0)
                    continue;

                const auto changed = change (pixel);
                to[j] = a == 255 ? changed : sourceOver (changed, to[j]);
            }
        }
    }
} // namespace

void blit (const PixelView& destination, const PixelView& source, int sx, int sy, int sw, int sh,
           int dx, int dy, bool flip, const Tint& tint) noexcept
{
    if (! destination.usable() || ! source.usable())
        return;

    // The part of the source rectangle that lies in the source image.
    const Wide left = std::max (sx, 0);
    const Wide top = std::max (sy, 0);
    const Wide w = std::min (source.width - left, Wide (sw) + std::min (sx, 0));
    const Wide h = std::min (source.height - top, Wide (sh) + std::min (sy, 0));

    if (w <= 0 || h <= 0)
        return;

    // Where that part lands, and which of its columns and rows lie in the destination.
    const Wide originX = Wide (dx) - (sx < 0 && ! flip ? sx : 0);
    const Wide originY = Wide (dy) - std::min (sy, 0);
    const Wide firstColumn = std::max (-originX, Wide (0));
    const Wide endColumn = std::min (destination.width - originX, w);
    const Wide firstRow = std::max (-originY, Wide (0));
    const Wide endRow = std::min (destination.height - originY, h);

    if (firstColumn >= endColumn || firstRow >= endRow)
        return;

    const bool tinted = ! tint.isIdentity();
    const auto pixels = (endRow - firstRow) * (endColumn - firstColumn);

    // A tint changes each channel of an opaque pixel on its own, so a larger copy looks every
    // opaque pixel up in three tables made by the tint itself; others are tinted one by one.
#if defined(__SSE2__)
    if (tinted && pixels >= tintTableMinimum && TintLanes::fits (tint))
    {
        copyRows (destination, source, left, top, w, originX, originY, firstColumn, endColumn, firstRow, endRow, flip,
                  TintLanes (tint));
        return;
    }
#endif

    if (tinted && pixels >= tintTableMinimum)
    {
        const OpaqueTint table (tint);
        copyRows (destination, source, left, top, w, originX, originY, firstColumn, endColumn, firstRow, endRow, flip,
                  [&] (std::uint32_t pixel) { return alphaOf (pixel) == 255 ? table (pixel) : applyTint (pixel, tint); });
    }
    else if (tinted)
    {
        copyRows (destination, source, left, top, w, originX, originY, firstColumn, endColumn, firstRow, endRow, flip,
                  [&] (std::uint32_t pixel) { return applyTint (pixel, tint); });
    }
    else
    {
        copyRows (destination, source, left, top, w, originX, originY, firstColumn, endColumn, firstRow, endRow, flip, Unchanged {});
    }
}

void fillRect (const PixelView& view, int x, int y, int w, int h, std::uint32_t colour) noexcept
{
    if (! view.usable() || alphaOf (colour) == 0)
        return;

    if (const auto span = clipToView (view, x, y, w, h); ! span.empty())
        fillSpan (view, span, colour, [] (int, int) { return true; });
}

void fillRectDithered (const PixelView& view, int x, int y, int w, int h, std::uint32_t colour, int level) noexcept
{
    if (! view.usable() || alphaOf (colour) == 0 || level <= 0)
        return;

    if (const auto span = clipToView (view, x, y, w, h); ! span.empty())
        fillSpan (view, span, colour, [level] (int px, int py) { return bayer4[static_cast<size_t> ((py & 3) * 4 + (px & 3))] < level; });
}

void applyCrtToView (const PixelView& view, float strength) noexcept
{
    // The glow row below holds one entry per pixel plus an empty one at each end.
    constexpr int widest = 2048;

    // A strength that is not a number would survive the clamp; it counts as none.
    if (! std::isfinite (strength))
        return;

    const float s = std::clamp (strength, 0.0f, 1.0f);

    if (s <= 0.0f || ! view.usable() || view.width > widest)
        return;

    const int width = view.width;
    const auto scan = static_cast<float> (256 - static_cast<int> (roundHalfEven (28.0f * s)));
    const auto bloomK = static_cast<std::uint32_t> (roundHalfEven (12.0f * s));
    const float vignette = 0.18f * s;
    const float halfW = static_cast<float> (width) * 0.5f;
    const float halfH = static_cast<float> (view.height) * 0.5f;
    const float inverseHalfW = 1.0f / halfW;
    const float inverseHalfH = 1.0f / halfH;

    // How far each pixel of the row stands above 176 in its brightest channel (0..79), at index
    // x + 1, read before the row changes.
    std::array<std::uint8_t, widest + 2> glow;
    glow[0] = 0;
    glow[static_cast<size_t> (width) + 1] = 0;

    for (int y = 0; y < view.height; ++y)
    {
        auto* row = view.row (y);
        const float ny = ((static_cast<float> (y) + 0.5f) - halfH) * inverseHalfH;
        const float ny2 = ny * ny;

        for (int x = 0; x < width; ++x)
        {
            const auto p = row[x];
            const auto brightest = std::max ({ redOf (p), greenOf (p), blueOf (p) });
            glow[static_cast<size_t> (x) + 1] = static_cast<std::uint8_t> (brightest > 176 ? brightest - 176 : 0);
        }

        const float rowFactor = (y & 1) != 0 ? scan : 256.0f;

        // The new pixel from its old value, its neighbours' glow and the row's factor at its place.
        const auto light = [&] (int x, std::uint32_t f)
        {
            const auto bloom = (bloomK * (glow[static_cast<size_t> (x)] + glow[static_cast<size_t> (x) + 2])) >> 9;
            const auto p = row[x];
            const auto a = alphaOf (p);
            const auto lit = [&] (std::uint32_t channel) { return std::min (a, ((channel + bloom) * f) >> 8); };
            row[x] = packArgb (a, lit (redOf (p)), lit (greenOf (p)), lit (blueOf (p)));
        };

        // The vignette is symmetric: column x and its mirror width - 1 - x lie at exactly opposite
        // nx, so each factor serves both.
        for (int x = 0, mirror = width - 1; x <= mirror; ++x, --mirror)
        {
            const float nx = ((static_cast<float> (x) + 0.5f) - halfW) * inverseHalfW;
            const float distance = nx * nx + ny2;
            auto f = static_cast<std::uint32_t> (rowFactor); // the centre, where the vignette is 0

            if (distance > 0.3f)
            {
                const float l = std::min ((distance - 0.3f) / 1.3f, 1.0f);
                f = static_cast<std::uint32_t> (roundHalfEven ((1.0f - vignette * l * l) * rowFactor));
            }

            light (x, f);

            if (mirror != x)
                light (mirror, f);
        }
    }
}
} // namespace plinkton::world
