#include "chip/sixteenbit/BrrEncoder.h"

#include "BrrReference.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plinkton;

namespace
{
std::vector<int> decodeAll (const std::vector<uint8_t>& blocks)
{
    return test::decodeBlocks (blocks, 0, static_cast<int> (blocks.size() / 9));
}

double snrDb (const std::vector<int16_t>& pcm, const std::vector<int>& decoded)
{
    double signal = 0.0;
    double noise = 0.0;

    for (size_t i = 0; i < pcm.size(); ++i)
    {
        signal += static_cast<double> (pcm[i]) * pcm[i];
        noise += static_cast<double> (decoded[i] - pcm[i]) * (decoded[i] - pcm[i]);
    }

    return noise == 0.0 ? 999.0 : 10.0 * std::log10 (signal / noise);
}

std::vector<int16_t> concat (std::initializer_list<std::vector<int16_t>> parts)
{
    std::vector<int16_t> out;

    for (const auto& part : parts)
        out.insert (out.end(), part.begin(), part.end());

    return out;
}

const std::vector<int16_t> kSilentBlock (16, 0);
const std::vector<int16_t> kTinyBlock { 0, -1, -1, 0, 0, 0, -1, 0, -1, -1, 0, 0, -1, 0, 0, -1 };
const std::vector<int16_t> kSmallBlock { -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7 };
} // namespace

TEST (BrrEncoder, ExactBlocksTakeTheFirstExactTrial)
{
    struct Case
    {
        const char* name;
        std::vector<int16_t> pcm;
        int loopBlock;
        std::vector<uint8_t> headers;
    };

    // Shift 0 halves its nibble (only 0 and -1 survive), shift 1 carries -8..7 as they are. Filter 1
    // would reproduce the small ramp after silence as well, but the lower filter wins the tie.
    const Case cases[] = {
        { "silence", concat ({ kSilentBlock, kSilentBlock }), -1, { 0x00, 0x01 } },
        { "looped silence", concat ({ kSilentBlock, kSilentBlock, kSilentBlock }), 1, { 0x00, 0x00, 0x03 } },
        { "loop on the only block", kSilentBlock, 0, { 0x03 } },
        { "zeros and minus ones", concat ({ kTinyBlock, kSilentBlock }), -1, { 0x00, 0x01 } },
        { "small ramp", concat ({ kSilentBlock, kSmallBlock }), -1, { 0x00, 0x11 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto blocks = brr::encode (c.pcm, c.loopBlock);
        ASSERT_EQ (blocks.size(), 9 * c.headers.size());

        for (size_t b = 0; b < c.headers.size(); ++b)
            EXPECT_EQ (blocks[9 * b], c.headers[b]) << "block " << b;

        const auto decoded = decodeAll (blocks);
        EXPECT_EQ (std::vector<int> (c.pcm.begin(), c.pcm.end()), decoded);
    }

    // Digital silence is all zero bytes apart from the END and LOOP flags.
    const auto silent = brr::encode (concat ({ kSilentBlock, kSilentBlock }), -1);

    for (size_t i = 1; i < silent.size(); ++i)
        EXPECT_EQ (silent[i], i == 9 ? 0x01 : 0x00) << i;

    // The earlier sample of each pair sits in the high nibble, as two's complement.
    const auto ramp = brr::encode (kSmallBlock, -1);
    EXPECT_EQ (ramp[1], 0x89);
    EXPECT_EQ (ramp[4], 0xEF);
    EXPECT_EQ (ramp[8], 0x67);
}

TEST (BrrEncoder, FirstAndLoopBlocksIgnoreTheDecoderHistory)
{
    // A slow sine is predicted far better than it is coded directly, so every block that may use a
    // prediction filter does; the first block and the loop block may not.
    std::vector<int16_t> pcm;

    for (int i = 0; i < 8 * 16; ++i)
        pcm.push_back (static_cast<int16_t> (std::lround (12000.0 * std::sin (2.0 * 3.141592653589793 * i / 256.0 + 0.3))));

    const auto blocks = brr::encode (pcm, 4);

    for (int b = 0; b < 8; ++b)
    {
        const int filter = (blocks[static_cast<size_t> (9 * b)] >> 2) & 3;

        if (b == 0 || b == 4)
            EXPECT_EQ (filter, 0) << b;
        else
            EXPECT_NE (filter, 0) << b;
    }

    EXPECT_GT (snrDb (pcm, decodeAll (blocks)), 28.0);
}

TEST (BrrEncoder, FullScaleSignalsStayOnTrack)
{
    // A square wave between the rails. The encoder must score every trial by the real, clamped
    // decode and carry that history on; a trial that overshoots the rails unclamped would be coded
    // against a history the decoder never has.
    std::vector<int16_t> rails;

    for (int i = 0; i < 64 * 16; ++i)
        rails.push_back ((i / 24) % 2 == 0 ? int16_t (32767) : int16_t (-32768));

    const auto railsDecoded = decodeAll (brr::encode (rails, -1));

    // A filter-0 block reaches at most +14336 / -16384, so the first block of a full-scale sound is
    // necessarily clipped; the predicting filters reach the rails after it.
    EXPECT_EQ (railsDecoded[0], 14336);
    EXPECT_EQ (railsDecoded[rails.size() - 1], rails.back());
    EXPECT_GT (snrDb (rails, railsDecoded), 9.0);
}
