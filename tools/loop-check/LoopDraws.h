#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "generation/GenerationEngine.h"
#include "generation/MidiCorpus.h"
#include "generation/Rng.h"
#include "generation/memory/StoredPrint.h"
#include "plugin/LoopRenderer.h"

#include <memory>
#include <optional>

// Loops drawn as a user of the plug-in could make them: a generated print and every setting that
// reaches its export, drawn from one random sequence so that a run can be repeated.
namespace plinkton::loopcheck
{
struct DrawnLoop
{
    generation::StoredPrint print; // filled in as the plug-in keeps a new print
    int styleIndex = 0;
    bool drums = false;
    int speedMode = 0;        // 0 automatic (half time from a host tempo of 110 BPM on), 1 normal, 2 half time
    double hostTempo = 120.0;
    bool halfTime = false;
    ChipArrangement arrangement;   // as the plug-in arranges the print
    LoopRenderer::Request request; // as the plug-in asks the export for it
};

// The plug-in's own corpus and the generation engine over it, opened from the embedded resource.
// The engine refers to the corpus, so the two stay together where they were made.
struct ShippedGenerator
{
    generation::MidiCorpus corpus;
    std::unique_ptr<generation::GenerationEngine> engine;
};

// Null when the corpus cannot be read or holds no style.
std::unique_ptr<ShippedGenerator> openShippedGenerator();

// Loop `index` of a sequence: console index mod 2, speed mode (index / 2) mod 3; style, key, mode,
// complexity, energy and seed of the print, the drums switch, host tempo (72 to 176 BPM), rate
// (44.1 or, one time in four, 48 kHz), the sound of each channel, the octave of each tone channel
// (-1 or +1 one time in five each), the echo (0..0.7) and, one time in four, a medium, all drawn
// from `rng`, which advances by the same draws whatever comes out. Empty when the generator finds
// no loop for the print's request in the plug-in's four attempts.
std::optional<DrawnLoop> drawLoop (const generation::GenerationEngine& engine, const generation::MidiCorpus& corpus,
                                   generation::Rng& rng, int index);
} // namespace plinkton::loopcheck
