#pragma once

#include "generation/Note.h"

#include <juce_core/juce_core.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace plinkton::generation
{
// One finished loop ("print") as the history, the plug-in state, the arranger and the export keep it.
struct StoredPrint
{
    static constexpr int maxNotes = 4096;

    juce::String styleId;
    juce::String styleName;
    int32_t key = 0;          // tonic pitch class 0..11
    bool minor = true;
    int32_t bars = 8;         // 1..64
    float complexity = 0.5f;
    float energy = 0.5f;
    float jitter = 0.5f;      // generated prints carry 0.3
    uint64_t seed = 0;        // seed of the attempt that produced the loop
    uint64_t shapeHash = 0;
    uint64_t exactHash = 0;
    uint64_t printNumber = 0; // lifetime generation count after this loop was counted
    int32_t contentVersion = 0;
    int32_t octaveShift = 0;  // -1..+1, already applied to `notes`
    std::vector<Note> notes;  // canonical order, each ending within the loop
};

// A print's number as the cartridge and the export's file names show it: six digits or more, or
// "------" while it has none (0: its history could not be saved yet).
inline juce::String printNumberText (uint64_t printNumber)
{
    return printNumber == 0 ? juce::String ("------") : juce::String (printNumber).paddedLeft ('0', 6);
}

// Whether two prints are the same in every field, the floats by their bit pattern, notes included.
inline bool isSamePrint (const StoredPrint& a, const StoredPrint& b) noexcept
{
    const auto bits = [] (float v) { return std::bit_cast<uint32_t> (v); };

    return a.styleId == b.styleId && a.styleName == b.styleName && a.key == b.key && a.minor == b.minor
           && a.bars == b.bars && bits (a.complexity) == bits (b.complexity) && bits (a.energy) == bits (b.energy)
           && bits (a.jitter) == bits (b.jitter) && a.seed == b.seed && a.shapeHash == b.shapeHash
           && a.exactHash == b.exactHash && a.printNumber == b.printNumber && a.contentVersion == b.contentVersion
           && a.octaveShift == b.octaveShift && a.notes == b.notes;
}
} // namespace plinkton::generation
