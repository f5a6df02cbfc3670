#include "chip/sixteenbit/BrrEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace plinkton::brr
{
namespace
{
    struct Trial
    {
        double error = std::numeric_limits<double>::infinity();
        int filter = 0;
        int shift = 0;
        std::array<int32_t, kBlockSamples> nibbles {};
        int32_t p1 = 0;
        int32_t p2 = 0;
    };

    // Encodes one block with a fixed filter and shift from the decoder's history, measuring the
    // error against what the decoder will really produce. Stops early (error left at or above
    // `bound`) once it cannot beat the best trial so far, since the error only grows.
    Trial tryBlock (const int16_t* samples, int filter, int shift, int32_t p1, int32_t p2, double bound) noexcept
    {
        Trial trial;
        trial.filter = filter;
        trial.shift = shift;
        trial.error = 0.0;
        const double step = std::max (1, (1 << shift) >> 1);

        for (int m = 0; m < kBlockSamples; ++m)
        {
            const int32_t s = samples[m];
            const int32_t prediction = predict (filter, p1, p2);
            const auto nibble = static_cast<int32_t> (std::clamp (std::lround (static_cast<double> (s - prediction) / step), -8L, 7L));
            const int32_t decoded = decodeSample (prediction, nibble, shift);
            const double difference = static_cast<double> (decoded - s);
            trial.error += difference * difference;
            trial.nibbles[static_cast<size_t> (m)] = nibble;
            p2 = p1;
            p1 = decoded;

            if (trial.error >= bound)
                return trial;
        }

        trial.p1 = p1;
        trial.p2 = p2;
        return trial;
    }
} // namespace

std::vector<uint8_t> encode (const std::vector<int16_t>& pcm, int loopBlock)
{
    const auto blockCount = static_cast<int> (pcm.size() / kBlockSamples);
    std::vector<uint8_t> out (static_cast<size_t> (blockCount * kBlockBytes));
    int32_t p1 = 0;
    int32_t p2 = 0;

    for (int j = 0; j < blockCount; ++j)
    {
        const int16_t* samples = pcm.data() + j * kBlockSamples;
        const int filters = (j == 0 || j == loopBlock) ? 1 : 4;
        Trial best;

        // Ascending filters, then ascending shifts; a later trial must be strictly better, so ties
        // keep the lower filter and then the lower shift.
        for (int filter = 0; filter < filters; ++filter)
            for (int shift = 0; shift <= kMaxShift; ++shift)
            {
                const Trial trial = tryBlock (samples, filter, shift, p1, p2, best.error);

                if (trial.error < best.error)
                    best = trial;
            }

        const bool last = j == blockCount - 1;
        uint8_t* block = out.data() + j * kBlockBytes;
        block[0] = static_cast<uint8_t> (best.shift << 4 | best.filter << 2
                                         | (last && loopBlock >= 0 ? 2 : 0) | (last ? 1 : 0));

        for (int b = 0; b < 8; ++b)
        {
            const auto high = static_cast<uint32_t> (best.nibbles[static_cast<size_t> (2 * b)]) & 0xFu;
            const auto low = static_cast<uint32_t> (best.nibbles[static_cast<size_t> (2 * b + 1)]) & 0xFu;
            block[1 + b] = static_cast<uint8_t> (high << 4 | low);
        }

        p1 = best.p1;
        p2 = best.p2;
    }

    return out;
}
} // namespace plinkton::brr
