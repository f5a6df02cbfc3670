/*
 * Builds the 16-bit console's sample memory once per process. Each instrument in bankLevels is
 * synthesised by the maker for its index range and turned into zero-padded 16-bit PCM. That PCM is
 * BRR-encoded with its loop block and copied right after the previous instrument. Its directory
 * entry then gets the start, the loop offset, the block count, the root frequency and the level.
 * An instrument whose PCM is empty, is not whole blocks, or does not fit in the remaining memory
 * is skipped, and its entry keeps 0 blocks.
 */
#include "chip/sixteenbit/SnesSampleBank.h"

#include "chip/sixteenbit/BassInstruments.h"
#include "chip/sixteenbit/BrrEncoder.h"
#include "chip/sixteenbit/DrumInstruments.h"
#include "chip/sixteenbit/HarmonyInstruments.h"
#include "chip/sixteenbit/LeadInstruments.h"

#include <algorithm>
#include <cmath>

namespace plinkton
{
// Each row's instrument equals its position, so the memory is packed in instrument order.
const std::array<BankLevel, kSnesInstrumentCount> bankLevels { {
    { 0, 0.60f }, { 1, 0.42f }, { 2, 0.45f }, { 3, 0.60f }, { 4, 0.55f }, { 5, 0.62f }, { 6, 0.60f }, { 7, 0.42f },
    { 8, 0.55f }, { 9, 0.50f }, { 10, 0.42f }, { 11, 0.58f }, { 12, 0.60f }, { 13, 0.62f }, { 14, 0.62f }, { 15, 0.60f },

    { 16, 0.40f }, { 17, 0.34f }, { 18, 0.42f }, { 19, 0.55f }, { 20, 0.50f }, { 21, 0.30f }, { 22, 0.32f }, { 23, 0.36f },
    { 24, 0.34f }, { 25, 0.42f }, { 26, 0.48f }, { 27, 0.55f }, { 28, 0.34f }, { 29, 0.55f }, { 30, 0.52f }, { 31, 0.45f },

    { 32, 0.72f }, { 33, 0.85f }, { 34, 0.65f }, { 35, 0.70f }, { 36, 0.60f }, { 37, 0.55f }, { 38, 0.85f }, { 39, 0.70f },
    { 40, 0.72f }, { 41, 0.85f }, { 42, 0.62f }, { 43, 0.70f }, { 44, 0.70f }, { 45, 0.55f }, { 46, 0.78f }, { 47, 0.75f },

    { 48, 0.90f }, { 49, 0.90f }, { 50, 0.95f }, { 51, 0.90f }, { 52, 0.85f }, { 53, 0.90f },
    { 54, 0.78f }, { 55, 0.80f }, { 56, 0.75f }, { 57, 0.78f }, { 58, 0.75f }, { 59, 0.80f },
    { 60, 0.62f }, { 61, 0.50f }, { 62, 0.60f }, { 63, 0.55f }, { 64, 1.00f },
} };

namespace detail
{
    std::vector<int16_t> toBankPcm (const std::vector<float>& samples)
    {
        // Rounds up to whole 16-sample blocks, for example 100 samples become 112, with the last
        // 12 left at 0.
        const size_t padded = (samples.size() + 15) / 16 * 16;
        std::vector<int16_t> pcm (padded, 0);
        constexpr auto fullScale = static_cast<float> (SnesSampleBank::pcmFullScale);

        for (size_t i = 0; i < samples.size(); ++i)
            pcm[i] = static_cast<int16_t> (std::lround (std::clamp (samples[i], -1.0f, 1.0f) * fullScale));

        return pcm;
    }

    int loopBlockFor (int loopStart, int sampleCount) noexcept
    {
        // For example, loopStart 32 of 64 samples gives block 2, while 40 (not on a boundary) or
        // 64 (past the end) gives -1 and the sound does not loop.
        if (loopStart < 0 || loopStart % brr::kBlockSamples != 0 || loopStart >= sampleCount)
            return -1;

        return loopStart / brr::kBlockSamples;
    }
} // namespace detail

std::vector<int16_t> SnesSampleBank::synthesize (SnesInstrument instrument, int& loopStart, double& rootFrequency)
{
    loopStart = -1;
    rootFrequency = 440.0;
    const auto index = static_cast<int> (instrument);
    synthesis::Samples samples;

    // Drum makers get index 16 for the vibrato source, and an index outside 0..64 leaves the
    // samples empty.
    if (index >= 0 && index < 16)
        samples = synthesis::makeLeadInstrument (index, loopStart, rootFrequency);
    else if (index >= 16 && index < 32)
        samples = synthesis::makeHarmonyInstrument (index - 16, loopStart, rootFrequency);
    else if (index >= 32 && index < 48)
        samples = synthesis::makeBassInstrument (index - 32, loopStart, rootFrequency);
    else if (index >= 48 && index < kSnesInstrumentCount)
        samples = synthesis::makeDrumInstrument (index - 48, loopStart, rootFrequency);

    return detail::toBankPcm (samples);
}

SnesSampleBank::SnesSampleBank()
    : memory (kMemorySize, 0)
{
    for (const auto& row : bankLevels)
    {
        int loopStart = -1;
        double rootFrequency = 440.0;
        const auto pcm = synthesize (static_cast<SnesInstrument> (row.instrument), loopStart, rootFrequency);

        if (pcm.empty() || pcm.size() % brr::kBlockSamples != 0)
            continue;

        const auto sampleCount = static_cast<int> (pcm.size());
        const int blockCount = sampleCount / brr::kBlockSamples;
        const int loopBlock = detail::loopBlockFor (loopStart, sampleCount);
        const auto blocks = brr::encode (pcm, loopBlock);

        // This uses continue rather than break, so a later, smaller instrument may still fit after
        // a large one is skipped.
        if (used + static_cast<int> (blocks.size()) > kMemorySize)
            continue;

        std::copy (blocks.begin(), blocks.end(), memory.begin() + used);

        auto& entry = entries[static_cast<size_t> (row.instrument)];
        entry.start = used;
        entry.loops = loopBlock >= 0;
        // The loop block's byte offset, for example start 900 and loop block 2 with 9-byte blocks
        // give 918.
        entry.loopStart = entry.loops ? used + brr::kBlockBytes * loopBlock : -1;
        entry.blocks = blockCount;
        entry.rootFrequency = rootFrequency;
        entry.level = row.level;
        used += static_cast<int32_t> (blocks.size());
    }
}

const SnesSampleBank& SnesSampleBank::shared()
{
    // A function-local static: built once, on first use, and a concurrent first caller waits.
    static const SnesSampleBank bank;
    return bank;
}
} // namespace plinkton
