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

// Encodes `pcm` (a whole number of blocks) as consecutive blocks, searching every filter and shift
// per block for the smallest squared error of the real decode. The first block and `loopBlock`
// (-1 for none) use filter 0, which ignores the decoder's history, so playback decodes the loop
// block identically when it starts the sound and when it jumps back to it. END marks the last
// block; LOOP marks it too when there is a loop block.
std::vector<uint8_t> encode (const std::vector<int16_t>& pcm, int loopBlock);
} // namespace plinkton::brr
