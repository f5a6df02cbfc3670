#pragma once

#include "model/Settings.h"

#include <cstdint>

namespace plinkton
{
// The 32-bit integer hash with low bias: xor-shift, multiply, xor-shift, multiply, xor-shift.
constexpr uint32_t lowbias32 (uint32_t y) noexcept
{
    y ^= y >> 16;
    y *= 0x7FEB352Du;
    y ^= y >> 15;
    y *= 0x846CA68Bu;
    y ^= y >> 16;
    return y;
}

// The keyed permutation behind the sound choice of each new print.
struct SoundShuffle
{
    static constexpr uint32_t combinations = 10000; // four decimal digits, one slot per channel

    // A balanced Feistel network on 14 bits: for a fixed seed and lane, a bijection of 0..16383.
    // Bits above the 14th of `x` are ignored.
    static uint32_t permute (uint32_t seed, int lane, uint32_t x) noexcept;
};

// Draws the sounds of a new print: the shuffle counter's place in the walked permutation gives a
// four-digit number per console (lane 0 the 8-bit, lane 1 the 16-bit console), whose decimal digits
// become the menu slots of channels 0..3 (units for the lead). Then the counter advances; after
// 10,000 prints the seed moves on to a new key. So one key hands out all 10,000 combinations of a
// console once before any repeats.
void shuffleSounds (Settings& settings) noexcept;
} // namespace plinkton
