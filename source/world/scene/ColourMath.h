#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>

// The colour arithmetic of the world picture. A colour is a 32-bit word 0xAARRGGBB (alpha in the
// top byte, then red, green and blue), the pixel layout of JUCE's ARGB images and of juce::Colour.
// Pixels are premultiplied: each colour channel is at most the alpha.
namespace plinkton::world
{
constexpr std::uint32_t alphaOf (std::uint32_t colour) noexcept { return colour >> 24; }
constexpr std::uint32_t redOf (std::uint32_t colour) noexcept { return (colour >> 16) & 0xFFu; }
constexpr std::uint32_t greenOf (std::uint32_t colour) noexcept { return (colour >> 8) & 0xFFu; }
constexpr std::uint32_t blueOf (std::uint32_t colour) noexcept { return colour & 0xFFu; }

constexpr std::uint32_t packArgb (std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) noexcept
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The colour with its alpha byte set to 255 and its channels kept.
constexpr std::uint32_t makeOpaque (std::uint32_t colour) noexcept { return colour | 0xFF000000u; }

// v / 255 rounded down, exact for every product of two 8-bit values (v <= 65025).
constexpr std::uint32_t divideBy255 (std::uint32_t v) noexcept { return (v * 0x8081u) >> 23; }

// Nearest whole number, halves to the even neighbour (16.5 gives 16, 17.5 gives 18, -0.5 gives
// -0): the default floating-point rounding, computed here without depending on the rounding mode
// of the calling thread. Values too large to hold a fraction, infinities and NaN come back as they
// are.
template <std::floating_point T>
T roundHalfEven (T x) noexcept
{
    if (! (std::abs (x) < T (4503599627370496.0))) // 2^52
        return x;

    const auto whole = static_cast<std::int64_t> (x); // toward zero
    const T rest = x - static_cast<T> (whole);         // exact, in (-1, 1)
    const bool odd = (whole & 1) != 0;

    if (rest > T (0.5) || (rest == T (0.5) && odd))
        return static_cast<T> (whole + 1);

    if (rest < T (-0.5) || (rest == T (-0.5) && odd))
        return static_cast<T> (whole - 1);

    return std::copysign (static_cast<T> (whole), x);
}

// sqrt (0.241 R'^2 + 0.691 G'^2 + 0.068 B'^2) with R' = R / 255 and so on, in single precision:
// 0 for black, 1 for white. The alpha is ignored.
inline float perceivedBrightness (std::uint32_t colour) noexcept
{
    const float r = static_cast<float> (redOf (colour)) / 255.0f;
    const float g = static_cast<float> (greenOf (colour)) / 255.0f;
    const float b = static_cast<float> (blueOf (colour)) / 255.0f;
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

// (max - min) / max of the red, green and blue bytes; 0 when max is 0. The alpha is ignored.
inline float saturation (std::uint32_t colour) noexcept
{
    const auto r = redOf (colour), g = greenOf (colour), b = blueOf (colour);
    const auto high = std::max ({ r, g, b });
    const auto low = std::min ({ r, g, b });
    return high == 0 ? 0.0f : static_cast<float> (high - low) / static_cast<float> (high);
}
} // namespace plinkton::world
