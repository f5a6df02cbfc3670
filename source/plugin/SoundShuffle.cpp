/*
 * Draws the sound slots of a new print from a keyed 14-bit permutation, cycle-walked down to
 * 0..9999, one key and lane per console. The four decimal digits of each result fill that
 * console's slots. The counter then moves on, and after a full pass of 10,000 prints the seed is
 * rehashed into a new key.
 */
#include "plugin/SoundShuffle.h"

namespace plinkton
{
namespace
{
    constexpr uint32_t golden32 = 0x9E3779B9u;
    constexpr uint32_t roundStep = 0x85EBCA6Bu;
    constexpr uint32_t halfMask = 127u;

    // The permutation of 0..16383 cycle-walked down to 0..9999: a value outside is permuted again
    // until it falls inside, which keeps the map a bijection of 0..9999.
    uint32_t walk (uint32_t seed, int lane, uint32_t x) noexcept
    {
        uint32_t v = SoundShuffle::permute (seed, lane, x);

        while (v >= SoundShuffle::combinations)
            v = SoundShuffle::permute (seed, lane, v);

        return v;
    }
} // namespace

uint32_t SoundShuffle::permute (uint32_t seed, int lane, uint32_t x) noexcept
{
    // Mixing the lane into the key gives each console its own permutation. Using lane + 1 means
    // lane 0 changes the seed as well.
    const uint32_t key = seed ^ (static_cast<uint32_t> (lane + 1) * golden32);
    uint32_t lo = x & halfMask;
    uint32_t hi = (x >> 7) & halfMask;

    // Each of the eight rounds xors one 7-bit half with a hash of the other half, so every round
    // can be undone and the whole map stays a bijection.
    for (uint32_t i = 1; i <= 8; ++i)
    {
        const uint32_t roundKey = lowbias32 (key ^ (i * roundStep));

        if ((i & 1u) != 0)
            hi ^= lowbias32 (roundKey ^ lo) & halfMask;
        else
            lo ^= lowbias32 (roundKey ^ hi) & halfMask;
    }

    return (hi << 7) | lo;
}

void shuffleSounds (Settings& settings) noexcept
{
    const uint32_t position = settings.shuffleCounter % SoundShuffle::combinations;

    for (int console = 0; console < Settings::numConsoles; ++console)
    {
        uint32_t digits = walk (settings.shuffleSeed, console, position);

        // The units digit goes to the first slot. For example, 4271 fills the slots with 1, 7, 2,
        // 4.
        for (auto& slot : settings.sound[static_cast<size_t> (console)])
        {
            slot = static_cast<int32_t> (digits % 10);
            digits /= 10;
        }
    }

    settings.shuffleCounter = position + 1;

    if (settings.shuffleCounter >= SoundShuffle::combinations)
    {
        settings.shuffleCounter = 0;
        const uint32_t next = settings.shuffleSeed + golden32;
        // lowbias32 is built only from xor-shifts and odd multiplies, so only 0 hashes to 0.
        // Mapping that one case to 1 keeps the new seed from ever being 0.
        settings.shuffleSeed = next != 0 ? lowbias32 (next) : 1u;
    }
}
} // namespace plinkton
