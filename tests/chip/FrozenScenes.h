#pragma once

#include "chip/ChipEngine.h"

#include <bit>
#include <cstdint>
#include <functional>

// An engine's output frozen bit for bit: a scene plays notes every sixteenth at 150 BPM straight to
// the engine, between blocks cut at the sixteenths, and hashes what comes out. The engines'
// arithmetic is integer emulation and fixed float formulas, so a changed hash means changed sound:
// find the cause, do not re-freeze.
namespace plinkton::test
{
// The published 64-bit FNV-1a over the bytes of 32-bit words.
struct Fnv
{
    uint64_t hash = 0xCBF29CE484222325ull;

    void add (uint32_t word) noexcept
    {
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (word >> (8 * b)) & 0xFFu;
            hash *= 0x100000001B3ull;
        }
    }

    void add (float x) noexcept { add (std::bit_cast<uint32_t> (x)); }
};

// The n-th note of a melody that walks up and down two octaves from `low` in steps of `stride`.
int walk (int low, int n, int stride);

// The changing scenes' moves at sixteenth n: every channel's mix (its filters, crush, gain, octave
// and the bass's mute taking turns) and the echo's amount and tempo.
void moveMixesAndEcho (ChipEngine& engine, int n);

// Plays `sixteenths` sixteenths through the prepared engine (`playSixteenth (n)` makes the n-th
// one's calls), then 16 more for the tails, in blocks of `blockSize` at `rate`. Hashes every sample
// of both sides, the four channel meters after each block and, at the end, whether the engine fell
// silent.
uint64_t renderFrozenScene (ChipEngine& engine, double rate, int blockSize, int sixteenths,
                            const std::function<void (int)>& playSixteenth);
} // namespace plinkton::test
