#pragma once

#include "generation/Note.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace midiprinter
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
} // namespace midiprinter
