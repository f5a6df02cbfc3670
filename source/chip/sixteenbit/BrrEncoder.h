#pragma once

#include <cstdint>
#include <vector>

// Compression of 16-bit PCM into the console's BRR blocks: 9 bytes for 16 samples, a header byte
// (shift << 4 | filter << 2 | LOOP << 1 | END) and sixteen signed 4-bit values, the earlier sample of
// each pair in the high nibble.
namespace plinkton::brr
{
inline constexpr int kBlockBytes = 9;
inline constexpr int kBlockSamples = 16;
inline constexpr int kMaxShift = 12;

// The decoder's prediction of the next sample from its last two outputs p1 (the latest) and p2, in
// 32-bit integers with arithmetic shifts. Filter 0 predicts nothing, so its blocks decode the same
// whatever came before.
constexpr int32_t predict (int filter, int32_t p1, int32_t p2) noexcept
{
    switch (filter)
    {
        case 1: return p1 + ((-p1) >> 4);
        case 2: return 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4);
        case 3: return 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4);
        default: return 0;
    }
}

// One decoded sample: the prediction plus the signed 4-bit value scaled by the shift, kept within
// 16 bits.
constexpr int32_t decodeSample (int32_t prediction, int32_t nibble, int shift) noexcept
{
    const int32_t sample = prediction + ((nibble * (1 << shift)) >> 1);
    return sample < -32768 ? -32768 : (sample > 32767 ? 32767 : sample);
}

// Encodes `pcm` (a whole number of blocks) as consecutive blocks, searching every filter and shift
// per block for the smallest squared error of the real decode. The first block and `loopBlock`
// (-1 for none) use filter 0, which ignores the decoder's history, so playback decodes the loop
// block identically when it starts the sound and when it jumps back to it. END marks the last
// block; LOOP marks it too when there is a loop block.
std::vector<uint8_t> encode (const std::vector<int16_t>& pcm, int loopBlock);
} // namespace plinkton::brr
