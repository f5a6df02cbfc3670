#pragma once

#include "chip/sixteenbit/SnesInstrument.h"

#include <array>
#include <cstdint>
#include <vector>

namespace plinkton
{
// The directory record of one instrument in the sample memory.
struct SampleEntry
{
    int32_t start = 0;            // byte offset of the first block
    int32_t loopStart = -1;       // byte offset of the block that follows the last one; -1 none
    bool loops = false;           // loopStart is not -1
    int32_t blocks = 0;           // number of 9-byte blocks; 0 when the instrument was not stored
    double rootFrequency = 440.0; // Hz when played at 32000 samples per second
    float level = 1.0f;           // the instrument's gain
};

struct BankLevel
{
    int32_t instrument = 0;
    float level = 1.0f;
};

// Every instrument's gain, in instrument order, which is also the order of the sample memory.
extern const std::array<BankLevel, kSnesInstrumentCount> bankLevels;

// The 16-bit console's sound memory: all 65 instruments synthesised, converted to 16-bit PCM at
// 32000 Hz and compressed to BRR blocks, packed one after another from byte 0. The bank is built
// once per process by `shared()` and is read-only from then on, from any thread.
class SnesSampleBank
{
public:
    static constexpr int kMemorySize = 65536;

    // The PCM value of a float sample of 1. A block without prediction, which every sound starts
    // with and every loop jumps back to, reaches at most +14336 / -16384 (a nibble of 7 or -8 at
    // the largest shift), so full scale sits at the positive limit: loud first and loop blocks are
    // then coded without clipping. The player divides by this to get the float sample back.
    static constexpr int pcmFullScale = 14336;

    // Builds the whole bank (synthesis and compression of every instrument).
    SnesSampleBank();

    // The one bank of the process, built by the first caller; a concurrent caller waits for it.
    static const SnesSampleBank& shared();

    // The PCM of an instrument at 32000 Hz, padded with silence to a whole number of 16-sample
    // blocks, and its loop start in samples (-1 for none) and root frequency in Hz. Float samples
    // are clamped to -1..1 and scaled by pcmFullScale. An instrument outside 0..64 gives no samples.
    static std::vector<int16_t> synthesize (SnesInstrument instrument, int& loopStart, double& rootFrequency);

    std::vector<uint8_t> memory;                              // kMemorySize bytes, unused ones 0
    std::array<SampleEntry, kSnesInstrumentCount> entries {}; // indexed by SnesInstrument
    int32_t used = 0;                                         // bytes of memory filled
};

namespace detail
{
    // Float samples to 16-bit PCM: padded with zeros to a multiple of 16, each clamped to -1..1 and
    // scaled by pcmFullScale with rounding half away from zero.
    std::vector<int16_t> toBankPcm (const std::vector<float>& samples);

    // The block where a sound of `sampleCount` samples loops to, or -1: a loop start must be on a
    // block boundary inside the sound.
    int loopBlockFor (int loopStart, int sampleCount) noexcept;
} // namespace detail
} // namespace plinkton
