#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// A BRR decoder for checking the sample bank, written from the block format alone and sharing no
// code with the encoder: header byte shift << 4 | filter << 2 | LOOP << 1 | END, then eight bytes of
// signed 4-bit samples, the earlier one in the high nibble.
namespace plinkton::test
{
struct BrrDecoder
{
    int p1 = 0; // the last decoded sample
    int p2 = 0; // the one before

    // Decodes the 16 samples of the block at `block` and carries the history on.
    void decodeBlock (const uint8_t* block, std::vector<int>& out)
    {
        const int shift = block[0] >> 4;
        const int filter = (block[0] >> 2) & 3;

        for (int m = 0; m < 16; ++m)
        {
            const int byte = block[1 + m / 2];
            int nibble = (m % 2 == 0) ? (byte >> 4) : (byte & 15);

            if (nibble >= 8)
                nibble -= 16;

            int prediction = 0;

            if (filter == 1)
                prediction = p1 + ((-p1) >> 4);
            else if (filter == 2)
                prediction = 2 * p1 + ((-3 * p1) >> 5) - p2 + (p2 >> 4);
            else if (filter == 3)
                prediction = 2 * p1 + ((-13 * p1) >> 6) - p2 + ((3 * p2) >> 4);

            const int sample = std::clamp (prediction + ((nibble << shift) >> 1), -32768, 32767);
            out.push_back (sample);
            p2 = p1;
            p1 = sample;
        }
    }
};

// Decodes `blocks` consecutive blocks from `offset` of `memory`, starting from silence.
inline std::vector<int> decodeBlocks (const std::vector<uint8_t>& memory, int offset, int blocks)
{
    BrrDecoder decoder;
    std::vector<int> out;

    for (int b = 0; b < blocks; ++b)
        decoder.decodeBlock (memory.data() + offset + 9 * b, out);

    return out;
}
} // namespace plinkton::test
