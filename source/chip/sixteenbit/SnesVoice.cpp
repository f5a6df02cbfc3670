#include "chip/sixteenbit/SnesVoice.h"

#include "chip/sixteenbit/BrrEncoder.h"

#include <type_traits>

namespace plinkton
{
namespace
{
    // The last byte offset at which a whole 9-byte block still fits in the memory.
    constexpr int32_t lastBlockAddress = SnesSampleBank::kMemorySize - brr::kBlockBytes;
} // namespace

const std::array<float, 2048> SnesVoice::envelopeOutputs = []
{
    std::array<float, 2048> outputs {};

    for (size_t step = 0; step < outputs.size(); ++step)
        outputs[step] = static_cast<float> (step) / envelopeSteps;

    return outputs;
}();

const SnesVoice::GaussTable& SnesVoice::sharedGaussTable()
{
    static const GaussTable table = []
    {
        GaussTable weights {};

        for (size_t i = 0; i < weights.size(); ++i)
        {
            const double x = static_cast<double> (i) / 256.0;
            const double distances[4] = { x + 1.0, x, 1.0 - x, 2.0 - x };
            std::array<float, 4> w {};
            float sum = 0.0f;

            for (size_t k = 0; k < 4; ++k)
            {
                w[k] = static_cast<float> (std::exp (-distances[k] * distances[k] / 1.0368));
                sum += w[k];
            }

            for (size_t k = 0; k < 4; ++k)
                weights[i][k] = w[k] / sum;
        }

        return weights;
    }();

    return table;
}

float SnesVoice::fetchFromNextBlock (const uint8_t* memory) noexcept
{
    if (ended)
        return 0.0f;

    if (endSeen)
    {
        if (! loops || loopAddress < 0)
        {
            // The sample has run out: the voice releases with its instrument's release time.
            ended = true;
            envelopeState = envelopeRelease;
            return 0.0f;
        }

        blockAddress = loopAddress;
    }

    return decodeBlock (memory);
}

float SnesVoice::decodeBlock (const uint8_t* memory) noexcept
{
    if (blockAddress < 0 || blockAddress > lastBlockAddress)
    {
        ended = true;
        return 0.0f;
    }

    const uint8_t* block = memory + blockAddress;
    const int header = block[0];
    const int shift = std::min (header >> 4, brr::kMaxShift);

    // Each byte holds two signed 4-bit values, the earlier in the high half.
    auto decodeWith = [&] (auto filter) noexcept
    {
        for (size_t m = 0; m < 16; m += 2)
        {
            const auto byte = static_cast<int8_t> (block[1 + m / 2]);
            const int nibbles[2] = { byte >> 4, static_cast<int8_t> (byte * 16) >> 4 };

            for (size_t k = 0; k < 2; ++k)
            {
                const int32_t sample = brr::decodeSample (brr::predict (filter, previous1, previous2), nibbles[k], shift);
                decoded[m + k] = static_cast<float> (sample) * sampleScale;
                previous2 = previous1;
                previous1 = sample;
            }
        }
    };

    // The filter is the same for the whole block; each gets a loop of its own.
    switch ((header >> 2) & 3)
    {
        case 1: decodeWith (std::integral_constant<int, 1>()); break;
        case 2: decodeWith (std::integral_constant<int, 2>()); break;
        case 3: decodeWith (std::integral_constant<int, 3>()); break;
        default: decodeWith (std::integral_constant<int, 0>()); break;
    }

    // The LOOP flag is not consulted: whether a sample loops is the bank directory's business.
    endSeen = (header & 1) != 0;
    blockAddress += brr::kBlockBytes;
    decodedIndex = 1;
    return decoded[0];
}
} // namespace plinkton
