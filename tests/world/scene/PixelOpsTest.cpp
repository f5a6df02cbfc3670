/*
 * Checks the colour and pixel helpers of the scene renderer against hand-worked expectations:
 * rounding, brightness and saturation, division by 255, source-over blending, tinting, clipped and
 * mirrored blits, plain and dithered fills, and the guard against malformed views. Pictures and
 * sprites are Canvas objects: view() hands them to each operation, and rows() turns the result
 * back into one character per pixel, so whole pictures can be written as strings. sourceOver and
 * applyTint are pinned by their own tables first, because later tests build their expectations by
 * calling them.
 */
#include "Canvas.h"

#include "world/scene/PixelOps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace plinkton;
using namespace plinkton::world;
using plinkton::test::Canvas;

// Ties go to the even neighbour in both directions, and the sign survives: -0.5 must come back as
// -0.0, which only the signbit check can tell from +0.0, since == treats them as equal.
// 4503599627370495.5 is 2^52 - 0.5, the largest double with a fractional half, and its even
// neighbour is 2^52.
TEST (ColourMath, RoundingTakesHalvesToTheEvenNeighbour)
{
    const struct
    {
        double value, rounded;
    } cases[] = {
        { 16.5, 16.0 }, { 17.5, 18.0 }, { 0.5, 0.0 }, { 1.5, 2.0 }, { 2.5, 2.0 }, { -0.5, -0.0 }, { -1.5, -2.0 },
        { -2.5, -2.0 }, { 2.4999, 2.0 }, { 2.5001, 3.0 }, { -2.7, -3.0 }, { 0.0, 0.0 }, { 1e20, 1e20 },
        { 4503599627370495.5, 4503599627370496.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (roundHalfEven (c.value), c.rounded);
        EXPECT_EQ (std::signbit (roundHalfEven (c.value)), std::signbit (c.rounded));
    }

    // These three lines exercise the float overload, and NaN and infinity must pass through
    // unchanged.
    EXPECT_EQ (roundHalfEven (28.0f * 0.6f), 17.0f);
    EXPECT_TRUE (std::isnan (roundHalfEven (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (roundHalfEven (-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

// The rounding agrees with the machine's default rounding on values of every size and on every
// half, in both precisions.
TEST (ColourMath, RoundingAgreesWithTheDefaultFloatingPointRounding)
{
    // The seed is fixed, so a failure repeats. Magnitudes span 2^-3 to 2^20 with alternating sign.
    // The halves are exact x.5 ties from -3999.5 to 4000.5, where only the tie rule decides the
    // result.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> exponent (-3.0, 20.0);
    std::uniform_int_distribution<int> halves (-4000, 4000);

    for (int i = 0; i < 20000; ++i)
    {
        const double magnitude = std::pow (2.0, exponent (random)) * (i % 2 == 0 ? 1.0 : -1.0);
        const double half = halves (random) + 0.5;

        for (const double x : { magnitude, half })
        {
            // std::nearbyint rounds in the current mode, which by default is to nearest with ties
            // to even, so the two must agree exactly. The float line also covers values that
            // change when narrowed.
            ASSERT_EQ (roundHalfEven (x), std::nearbyint (x)) << x;
            ASSERT_EQ (roundHalfEven (static_cast<float> (x)), std::nearbyint (static_cast<float> (x))) << x;
        }
    }
}

// Brightness is expected as the square root of 0.241 R² + 0.691 G² + 0.068 B², with channels
// scaled to 0..1. The weights sum to 1, so white gives 1 and grey 128 gives 128/255. Saturation is
// (max - min) / max: for C8 64 64 that is (200 - 100) / 200 = 0.5.
TEST (ColourMath, BrightnessSaturationAndOpacity)
{
    const struct
    {
        std::uint32_t colour;
        float brightness, saturation;
    } cases[] = {
        { 0xFF000000, 0.0f, 0.0f },
        { 0xFFFFFFFF, 1.0f, 0.0f },
        { 0x00FFFFFF, 1.0f, 0.0f }, // the alpha plays no part
        { 0xFF00FF00, std::sqrt (0.691f), 1.0f },
        { 0xFFFF0000, std::sqrt (0.241f), 1.0f },
        { 0xFF0000FF, std::sqrt (0.068f), 1.0f },
        { 0xFFC86464, std::sqrt (0.241f * (200.0f / 255) * (200.0f / 255) + 0.759f * (100.0f / 255) * (100.0f / 255)), 0.5f },
        { 0xFF808080, 128.0f / 255, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << std::hex << c.colour);
        EXPECT_NEAR (perceivedBrightness (c.colour), c.brightness, 1e-6f);
        EXPECT_FLOAT_EQ (saturation (c.colour), c.saturation);
    }

    // Only the alpha byte is set to FF, and the colour bytes stay as they were.
    EXPECT_EQ (makeOpaque (0x00123456), 0xFF123456u);
    EXPECT_EQ (makeOpaque (0x80402010), 0xFF402010u);
}

// Every value a byte times a byte can reach, 0 to 255 × 255 = 65025, must match plain integer
// division.
TEST (ColourMath, DivisionBy255IsExactForEveryProductOfTwoBytes)
{
    for (std::uint32_t v = 0; v <= 255 * 255; ++v)
        ASSERT_EQ (divideBy255 (v), v / 255) << v;
}

// Each channel, alpha included, is expected as source + destination × (255 - source alpha) / 255,
// truncated. Half over white gives red 0x40 + 255 × 127 / 255 = 0xBF. With alpha 1, 128 × 254 /
// 255 = 127.49 truncates to 127, and adding the source's 1 gives back 0x80.
TEST (PixelOps, SourceOverFollowsTheIntegerArithmetic)
{
    const struct
    {
        const char* what;
        std::uint32_t source, destination, expected;
    } cases[] = {
        { "alpha 0 keeps the destination", 0x00000000, 0xFF102030, 0xFF102030 },
        { "alpha 0 keeps it even with channels set", 0x00FFFFFF, 0xFF102030, 0xFF102030 },
        { "alpha 255 replaces", 0xFF112233, 0x80808080, 0xFF112233 },
        { "half over white", 0x80402010, 0xFFFFFFFF, 0xFFBF9F8F },
        { "alpha 1 rounds the scaled destination down", 0x01010101, 0x80808080, 0x80808080 },
        { "over transparent the source stays", 0xC8643200, 0x00000000, 0xC8643200 },
        { "translucent over translucent", 0x40202020, 0x80008000, 0x9F207F20 },
    };

    // Translucent over translucent: alpha 0x40 + 0x80 × 191 / 255 = 64 + 95 = 0x9F, and green 0x20
    // + 95 = 0x7F.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (sourceOver (c.source, c.destination), c.expected);
    }
}

// A Tint holds three multipliers, where 256 leaves a channel unchanged, a mix from 0 to 256, and a
// target whose channels are first scaled by the pixel's alpha. Each channel is multiplied, then
// moved by (target - channel) × mix >> 8, and only then limited to the alpha. In the "multiplied
// first" case green becomes 0x80 × 512 / 256 = 256, and pulling it half way to 0 gives 0x80;
// limiting before the pull would give 0x7F. Pulling 255 down by 64 gives 255 + (-16320 >> 8) = 255
// - 64 = 0xBF, because the shift floors -63.75.
TEST (PixelOps, TintMultipliesPullsAndLimitsToTheAlpha)
{
    const struct
    {
        const char* what;
        std::uint32_t pixel;
        Tint tint;
        std::uint32_t expected;
    } cases[] = {
        { "mix 0 only multiplies", 0xFF804020, { 128, 256, 512, 0, 0xFFFFFFFF }, 0xFF404040 },
        { "a product above the alpha is limited to it", 0x80808080, { 512, 256, 0, 0, 0 }, 0x80808000 },
        { "mix 256 reaches the target taken at the alpha", 0x80402010, { 256, 256, 256, 256, 0x00FFFFFF }, 0x80808080 },
        { "mix 128 goes half way; the target's alpha is ignored", 0xFF000000, { 256, 256, 256, 128, 0x00FF8000 }, 0xFF7F4000 },
        { "pulling down shifts arithmetically", 0xFFFFFFFF, { 256, 256, 256, 64, 0xFF000000 }, 0xFFBFBFBF },
        { "multiplied first, then pulled", 0xFF808080, { 0, 512, 256, 128, 0xFFFF0000 }, 0xFF7F8040 },
        { "a transparent pixel stays transparent", 0x00000000, { 512, 512, 512, 256, 0xFFFFFFFF }, 0x00000000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (applyTint (c.pixel, c.tint), c.expected);
    }

    // A tint that multiplies by 1 and mixes nothing is still not the identity once its target is
    // 1, so isIdentity checks the target as well.
    EXPECT_TRUE (Tint().isIdentity());
    EXPECT_FALSE ((Tint { 256, 256, 256, 0, 1 }).isIdentity());
}

// A 3 x 2 sprite "abc" / "def" copied onto a 5 x 4 picture, clipped on every side, with and
// without flipping.
TEST (PixelOps, BlitClipsOnEverySide)
{
    // sx, sy, sw and sh pick a rectangle of the sprite, dx and dy place its top-left corner, and
    // flip mirrors the sprite inside that rectangle. Unmirrored, clipping the source at column -1
    // moves the drawn part right. Mirrored, column -1 would have landed at the rectangle's right
    // edge, so columns 0 and 1 stay at picture x 2 and 1. The extreme cases put coordinates and
    // sizes at INT_MIN and INT_MAX, and expect either nothing drawn or only the sprite's own 3 × 2
    // clipped at the corner.
    const struct
    {
        const char* what;
        int sx, sy, sw, sh, dx, dy;
        bool flip;
        std::vector<std::string> expected;
    } cases[] = {
        { "inside", 0, 0, 3, 2, 1, 1, false, { ".....", ".abc.", ".def.", "....." } },
        { "flipped inside", 0, 0, 3, 2, 1, 1, true, { ".....", ".cba.", ".fed.", "....." } },
        { "left of the picture", 0, 0, 3, 2, -1, 0, false, { "bc...", "ef...", ".....", "....." } },
        { "flipped, left of the picture", 0, 0, 3, 2, -1, 0, true, { "ba...", "ed...", ".....", "....." } },
        { "above the picture", 0, 0, 3, 2, 0, -1, false, { "def..", ".....", ".....", "....." } },
        { "past the right and bottom", 0, 0, 3, 2, 3, 3, false, { ".....", ".....", ".....", "...ab" } },
        { "flipped, past the right", 0, 0, 3, 2, 3, 0, true, { "...cb", "...fe", ".....", "....." } },
        { "wholly right", 0, 0, 3, 2, 5, 0, false, { ".....", ".....", ".....", "....." } },
        { "wholly left", 0, 0, 3, 2, -3, 0, false, { ".....", ".....", ".....", "....." } },
        { "wholly below", 0, 0, 3, 2, 0, 4, false, { ".....", ".....", ".....", "....." } },
        { "source clipped left moves right", -1, 0, 3, 2, 1, 1, false, { ".....", "..ab.", "..de.", "....." } },
        { "flipped source clipped left keeps its place", -1, 0, 3, 2, 1, 1, true, { ".....", ".ba..", ".ed..", "....." } },
        { "source clipped above moves down", 0, -1, 3, 2, 1, 1, false, { ".....", ".....", ".abc.", "....." } },
        { "source clipped right", 1, 0, 5, 2, 0, 0, false, { "bc...", "ef...", ".....", "....." } },
        { "source clipped below", 0, 1, 3, 4, 0, 0, false, { "def..", ".....", ".....", "....." } },
        { "source rectangle outside the source", 3, 0, 2, 2, 0, 0, false, { ".....", ".....", ".....", "....." } },
        { "empty source rectangle", 0, 0, 0, 2, 0, 0, false, { ".....", ".....", ".....", "....." } },
        { "extreme coordinates", INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, false, { ".....", ".....", ".....", "....." } },
        { "extreme size", 0, 0, INT_MAX, INT_MAX, 2, 2, false, { ".....", ".....", "..abc", "..def" } },
    };

    Canvas sprite ({ "abc", "def" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Canvas picture (5, 4);
        blit (picture.view(), sprite.view(), c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.flip, Tint());
        EXPECT_EQ (picture.rows(), c.expected);
    }
}

TEST (PixelOps, BlitSkipsTransparentPixelsAndCopiesUntintedPixelsExactly)
{
    // The three pixels are fully clear, half alpha, and alpha 1 with green 1, the smallest alpha
    // that still counts as visible.
    Canvas sprite (3, 1);
    sprite.at (0, 0) = 0x00000000;
    sprite.at (1, 0) = 0x80402010;
    sprite.at (2, 0) = 0x01000100;

    // Onto transparent pixels an untinted copy is the source, bit for bit.
    Canvas empty (3, 1);
    blit (empty.view(), sprite.view(), 0, 0, 3, 1, 0, 0, false, Tint());
    EXPECT_EQ (empty.pixels, sprite.pixels);

    // Over opaque pixels it is drawn source-over; the transparent pixel changes nothing, whatever
    // the tint.
    for (const auto& tint : { Tint(), Tint { 0, 0, 0, 256, 0xFFFFFFFF } })
    {
        // The expected pixels come from sourceOver and applyTint, so blit must match those
        // per-pixel helpers exactly, both untinted and with a tint that pulls fully to white.
        Canvas picture (3, 1, 0xFF204060);
        blit (picture.view(), sprite.view(), 0, 0, 3, 1, 0, 0, false, tint);
        EXPECT_EQ (picture.at (0, 0), 0xFF204060u);
        EXPECT_EQ (picture.at (1, 0), sourceOver (applyTint (0x80402010, tint), 0xFF204060));
        EXPECT_EQ (picture.at (2, 0), sourceOver (applyTint (0x01000100, tint), 0xFF204060));
    }
}

// Large copies take faster roads (four pixels at a time, tint tables): pixel for pixel they give
// what copying each pixel on its own gives, for every kind of tint, mirrored or not, at any
// alignment, over a sprite with runs of solid and clear pixels and pixels in between.
TEST (PixelOps, LargeBlitsMatchThePixelByPixelCopy)
{
    // Each row is built from runs of 1 to 9 pixels. A run is clear, opaque or of random alpha, and
    // every colour channel is drawn from 0 to the alpha.
    std::mt19937 random (2024);
    Canvas sprite (67, 40);

    for (int y = 0; y < sprite.height; ++y)
        for (int x = 0; x < sprite.width;)
        {
            const int run = 1 + static_cast<int> (random() % 9);
            const auto kind = random() % 3;

            for (int k = 0; k < run && x < sprite.width; ++k, ++x)
            {
                const auto a = kind == 0 ? 0u : kind == 1 ? 255u : static_cast<std::uint32_t> (random() % 256);
                const auto channel = [&] { return a == 0 ? 0u : static_cast<std::uint32_t> (random() % (a + 1)); };
                sprite.at (x, y) = packArgb (a, channel(), channel(), channel());
            }
        }

    const struct
    {
        const char* what;
        Tint tint;
    } tints[] {
        { "no tint", Tint() },
        { "darkened", { 200, 180, 256, 0, 0 } },
        { "pulled toward a colour", { 256, 230, 120, 96, 0xFF3060C0 } },
        { "pulled all the way", { 0, 0, 0, 256, 0xFFFFFFFF } },
        { "brightened past 256 (limited)", { 512, 300, 256, 40, 0xFF102030 } },
    };

    for (const auto& t : tints)
        for (const bool flip : { false, true })
            for (const int dx : { 0, 3, -5 })
            {
                SCOPED_TRACE (std::string (t.what) + (flip ? ", mirrored" : "") + ", at " + std::to_string (dx));
                // The background is opaque random colour, so every blended pixel shows up in the
                // comparison.
                Canvas picture (70, 44);

                for (size_t i = 0; i < picture.pixels.size(); ++i)
                    picture.pixels[i] = 0xFF000000u | static_cast<std::uint32_t> (random() & 0xFFFFFF);

                auto expected = picture;
                // The source rectangle starts at (1, 2) and is 65 × 38, so sprite column 66 and
                // the first two rows are never read. dx 3 shifts the alignment, and -5 also clips
                // the left edge.
                blit (picture.view(), sprite.view(), 1, 2, 65, 38, dx, 4, flip, t.tint);

                for (int y = 0; y < 38; ++y)
                    for (int x = 0; x < 65; ++x)
                    {
                        const int tx = dx + x;

                        if (tx < 0 || tx >= expected.width)
                            continue;

                        // Mirroring reads rectangle column 64 - x, so picture column dx takes
                        // sprite column 65.
                        const auto pixel = sprite.at (1 + (flip ? 64 - x : x), 2 + y);

                        // Like blit, the reference skips clear pixels rather than blending them.
                        if (alphaOf (pixel) != 0)
                            expected.at (tx, 4 + y) = sourceOver (applyTint (pixel, t.tint), expected.at (tx, 4 + y));
                    }

                EXPECT_EQ (picture.pixels, expected.pixels);
            }
}

// An opaque colour is stored as it is, a translucent one is drawn source-over, and alpha 0 changes
// nothing. Zero and negative sizes draw nothing. INT_MAX sizes must clip to the picture, and at
// INT_MIN the rectangle reaches no pixel.
TEST (PixelOps, FillRectStoresOpaqueColoursAndDrawsOthersOver)
{
    const struct
    {
        const char* what;
        int x, y, w, h;
        std::uint32_t colour;
        std::vector<std::string> expected;
    } cases[] = {
        { "opaque overwrites", 1, 1, 2, 2, Canvas::code ('x'), { "oooo", "oxxo", "oxxo" } },
        { "alpha 0 changes nothing", 0, 0, 4, 3, 0x00FFFFFF, { "oooo", "oooo", "oooo" } },
        { "clipped on every side", -1, -1, 6, 2, Canvas::code ('x'), { "xxxx", "oooo", "oooo" } },
        { "empty", 1, 1, 0, 5, Canvas::code ('x'), { "oooo", "oooo", "oooo" } },
        { "negative size", 2, 2, -2, -2, Canvas::code ('x'), { "oooo", "oooo", "oooo" } },
        { "extreme size", 2, 1, INT_MAX, INT_MAX, Canvas::code ('x'), { "oooo", "ooxx", "ooxx" } },
        { "extreme position", INT_MIN, INT_MIN, INT_MAX, INT_MAX, Canvas::code ('x'), { "oooo", "oooo", "oooo" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Canvas picture ({ "oooo", "oooo", "oooo" });
        fillRect (picture.view(), c.x, c.y, c.w, c.h, c.colour);
        EXPECT_EQ (picture.rows(), c.expected);
    }

    // 0x80402010 over white gives the same 0xFFBF9F8F as the "half over white" source-over case.
    Canvas picture (2, 1, 0xFFFFFFFF);
    fillRect (picture.view(), 1, 0, 1, 1, 0x80402010);
    EXPECT_EQ (picture.at (0, 0), 0xFFFFFFFFu);
    EXPECT_EQ (picture.at (1, 0), 0xFFBF9F8Fu);
}

// level is how many pixels of each aligned 4 × 4 block are drawn, and values outside 0..16 are
// held to that range, as -3 and 40 show. A pixel is drawn when its Bayer threshold is below the
// level, so level 1 draws only the threshold-0 pixel and level 8 a checkerboard.
TEST (PixelOps, DitheredFillDrawsTheBayerShareOfEveryAlignedBlock)
{
    const struct
    {
        int level, perBlock;
    } cases[] = { { -3, 0 }, { 0, 0 }, { 1, 1 }, { 8, 8 }, { 15, 15 }, { 16, 16 }, { 40, 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        Canvas picture (8, 8);
        fillRectDithered (picture.view(), 0, 0, 8, 8, Canvas::code ('x'), c.level);

        for (int by = 0; by < 8; by += 4)
        {
            for (int bx = 0; bx < 8; bx += 4)
            {
                int drawn = 0;

                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x)
                        drawn += picture.at (x, y) != 0 ? 1 : 0;

                EXPECT_EQ (drawn, c.perBlock);
            }
        }

        if (c.level == 1)
        {
            EXPECT_EQ (picture.rows()[0], "x...x...") << "the threshold-0 pixel is each block's top-left";
        }

        if (c.level == 8)
        {
            EXPECT_EQ (picture.rows(), (std::vector<std::string> { "x.x.x.x.", ".x.x.x.x", "x.x.x.x.", ".x.x.x.x",
                                                                   "x.x.x.x.", ".x.x.x.x", "x.x.x.x.", ".x.x.x.x" }));
        }
    }

    // Thresholds follow the picture's own coordinates, not the rectangle's.
    Canvas offset (8, 8);
    // Inside the rectangle 1..6, only picture pixel (4, 4) has x and y divisible by 4. (0, 0) has
    // the same threshold but lies outside the rectangle.
    fillRectDithered (offset.view(), 1, 1, 6, 6, Canvas::code ('x'), 1);
    EXPECT_EQ (offset.rows(), (std::vector<std::string> { "........", "........", "........", "........",
                                                          "....x...", "........", "........", "........" }));

    // A translucent colour is drawn over what is there.
    Canvas translucent (4, 4, 0xFFFFFFFF);
    // Level 16 draws every pixel, and the translucent colour blends to the same 0xFFBF9F8F as in
    // fillRect.
    fillRectDithered (translucent.view(), 0, 0, 4, 4, 0x80402010, 16);
    EXPECT_EQ (translucent.at (3, 3), 0xFFBF9F8Fu);
}

TEST (PixelOps, ViewsThatAreNotUsableStayUntouched)
{
    // The operations take the view as const, and only the spoilers edit it. The last operation
    // reads from the spoiled view, so it checks the source side of blit too.
    const std::function<void (const PixelView&)> operations[] = {
        [] (const PixelView& v) { fillRect (v, 0, 0, 4, 4, 0xFFFFFFFF); },
        [] (const PixelView& v) { fillRectDithered (v, 0, 0, 4, 4, 0xFFFFFFFF, 16); },
        [] (const PixelView& v) { applyCrtToView (v, 1.0f); },
        [] (const PixelView& v)
        {
            Canvas sprite (4, 4, 0xFFFFFFFF);
            blit (v, sprite.view(), 0, 0, 4, 4, 0, 0, false, Tint());
        },
        [] (const PixelView& v)
        {
            Canvas target (4, 4, 0xFF000000);
            blit (target.view(), v, 0, 0, 4, 4, 0, 0, false, Tint());
            // A spoiled source must leave the black target exactly as it was.
            EXPECT_EQ (target.pixels, std::vector<std::uint32_t> (16, 0xFF000000)) << "an unusable source draws nothing";
        },
    };

    const struct
    {
        const char* what;
        std::function<void (PixelView&)> spoil;
    } views[] = {
        { "pixel stride 3", [] (PixelView& v) { v.pixelStride = 3; } },
        { "pixel stride 8", [] (PixelView& v) { v.pixelStride = 8; } },
        { "null data", [] (PixelView& v) { v.data = nullptr; } },
        { "no width", [] (PixelView& v) { v.width = 0; } },
        { "negative height", [] (PixelView& v) { v.height = -4; } },
    };

    for (const auto& view : views)
    {
        SCOPED_TRACE (view.what);

        for (const auto& operation : operations)
        {
            // A fresh canvas for each operation keeps one operation's output from hiding
            // another's.
            Canvas picture (4, 4, 0x80402010);
            auto v = picture.view();
            view.spoil (v);
            operation (v);
            EXPECT_EQ (picture.pixels, std::vector<std::uint32_t> (16, 0x80402010));
        }
    }
}

TEST (PixelOps, ViewOfAnImageDrawsIntoItOnlyWhenItIsArgb)
{
    // Both images are created cleared, and the RGB one reads back as opaque black.
    juce::Image argb (juce::Image::ARGB, 4, 3, true);
    juce::Image rgb (juce::Image::RGB, 4, 3, true);

    for (auto* image : { &argb, &rgb })
    {
        // The BitmapData lives only inside the loop body, so its writes are finished before
        // getPixelAt reads the images.
        const juce::Image::BitmapData bitmap (*image, juce::Image::BitmapData::readWrite);
        fillRect (pixelViewOf (bitmap), 1, 2, 1, 1, 0xFF102030);
    }

    EXPECT_EQ (argb.getPixelAt (1, 2).getARGB(), 0xFF102030u);
    EXPECT_EQ (argb.getPixelAt (2, 2).getARGB(), 0u);
    EXPECT_EQ (rgb.getPixelAt (1, 2).getARGB(), 0xFF000000u) << "3-byte pixels are left alone";
}
