#pragma once

#include "model/PlayerControls.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace plinkton
{
// Everything that decides the sound of the exported loop: the print and how it is arranged, the
// controls it plays with, the tempo and the rate. A rendered file counts as ready only while the
// key it was made for equals the key of the current state.
struct AudioExportKey
{
    uint64_t printHash = 0;   // the current print's exact hash
    uint64_t printNumber = 0;
    int32_t octaveShift = 0;  // the print's own, already in its notes
    bool drums = false;       // the drum lane is arranged
    PlayerControls controls;
    double tempo = 0.0;       // the host's tempo, not halved
    double sampleRate = 0.0;
    bool valid = false;       // a current print existed when the key was made

    // Equal when nothing audible differs: the echo and the master knobs within half a thousandth,
    // the tempo within 0.01 BPM, the rate within half a hertz, everything else exactly.
    bool operator== (const AudioExportKey& other) const noexcept;
};

// What the export keeps between ticks of the console's timer. Message thread only.
struct AudioExportState
{
    AudioExportKey readyKey;          // the key of the last successful render
    AudioExportKey pendingKey;        // the key last seen by the debounce
    juce::Array<juce::File> readyFiles;
    bool rendering = false;           // a background render runs
    double pendingSince = 0.0;        // milliseconds at which pendingKey was last replaced
    int32_t jobCounter = 0;           // background renders started so far
};
} // namespace plinkton
