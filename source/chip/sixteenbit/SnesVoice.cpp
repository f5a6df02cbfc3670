#include "chip/sixteenbit/SnesVoice.h"

#include "chip/sixteenbit/BrrEncoder.h"

#include <type_traits>

namespace plinkton
{
namespace
{
    // The last byte offset at which a whole 9-byte block still fits in the memory.
    constexpr int32_t lastBlockAddress = SnesSampleBank::kMemorySize - brr::kBlockBytes;

    // Decodes the 16 samples of the block at `block`, scaled to floats, carrying the decoder's
    // history (p1 the latest output, p2 the one before) on.
    void decodeBrrBlock (const uint8_t* block, int32_t& p1, int32_t& p2, float* out) noexcept
    {
        const int header = block[0];
        const int shift = std::min (header >> 4, brr::kMaxShift);

        // Each byte holds two signed 4-bit values, the earlier in the high half.
        auto decodeWith = [&] (auto filter) noexcept
        {
            int32_t previous1 = p1, previous2 = p2;

            for (size_t m = 0; m < 16; m += 2)
            {
                const auto byte = static_cast<int8_t> (block[1 + m / 2]);
                const int nibbles[2] = { byte >> 4, static_cast<int8_t> (byte * 16) >> 4 };

                for (size_t k = 0; k < 2; ++k)
                {
                    const int32_t sample = brr::decodeSample (brr::predict (filter, previous1, previous2), nibbles[k], shift);
                    out[m + k] = static_cast<float> (sample) * SnesVoice::sampleScale;
                    previous2 = previous1;
                    previous1 = sample;
                }
            }

            p1 = previous1;
            p2 = previous2;
        };

        // The filter is the same for the whole block; each gets a loop of its own.
        switch ((header >> 2) & 3)
        {
            case 1: decodeWith (std::integral_constant<int, 1>()); break;
            case 2: decodeWith (std::integral_constant<int, 2>()); break;
            case 3: decodeWith (std::integral_constant<int, 3>()); break;
            default: decodeWith (std::integral_constant<int, 0>()); break;
        }
    }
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

//==============================================================================
SnesDecodedBlocks::SnesDecodedBlocks (const SnesSampleBank& bank)
    : memory (bank.memory.data()), blocks (static_cast<size_t> (bank.memory.size()) / brr::kBlockBytes)
{
    for (const auto& entry : bank.entries)
    {
        int32_t p1 = 0, p2 = 0; // as a voice starts the sample

        for (int32_t b = 0; b < entry.blocks; ++b)
        {
            const int32_t address = entry.start + b * brr::kBlockBytes;

            if (address < 0 || address > lastBlockAddress || address % brr::kBlockBytes != 0)
                break;

            auto& block = blocks[static_cast<size_t> (address / brr::kBlockBytes)];
            block.address = address;
            block.predicts = ((memory[address] >> 2) & 3) != 0;
            block.before1 = p1;
            block.before2 = p2;
            decodeBrrBlock (memory + address, p1, p2, block.samples.data());
            block.after1 = p1;
            block.after2 = p2;
        }
    }
}

const SnesDecodedBlocks& SnesDecodedBlocks::shared()
{
    static const SnesDecodedBlocks table (SnesSampleBank::shared());
    return table;
}

//==============================================================================
void SnesVoice::nextBlock (const Source& source) noexcept
{
    window[0] = window[16];
    window[1] = window[17];
    window[2] = window[18];

    if (! ended && endSeen)
    {
        if (! loops || loopAddress < 0)
        {
            // The sample has run out: the voice releases with its instrument's release time.
            ended = true;
            envelopeState = envelopeRelease;
        }
        else
        {
            blockAddress = loopAddress;
        }
    }

    if (! ended)
        decodeBlock (source);

    if (ended)
        std::fill (window.begin() + 3, window.end(), 0.0f);
}

void SnesVoice::decodeBlock (const Source& source) noexcept
{
    if (blockAddress < 0 || blockAddress > lastBlockAddress)
    {
        ended = true;
        return;
    }

    const uint8_t* block = source.memory + blockAddress;
    const auto* known = source.decoded != nullptr && source.memory == source.decoded->memory
                          ? source.decoded->find (blockAddress, previous1, previous2)
                          : nullptr;

    if (known != nullptr)
    {
        std::copy (known->samples.begin(), known->samples.end(), window.begin() + 3);
        previous1 = known->after1;
        previous2 = known->after2;
    }
    else
    {
        decodeBrrBlock (block, previous1, previous2, window.data() + 3);
    }

    // The LOOP flag is not consulted: whether a sample loops is the bank directory's business.
    endSeen = (block[0] & 1) != 0;
    blockAddress += brr::kBlockBytes;
}
} // namespace plinkton
