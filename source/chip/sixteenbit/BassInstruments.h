#pragma once

#include "chip/fx/InstrumentSynthesis.h"

// The sixteen bass instruments of the 16-bit console. Every bass has the root 32000 / 576 Hz, so one
// period is exactly 576 samples, and every bass loops.
namespace plinkton::synthesis
{
inline constexpr double kBassRoot = kSampleRate / 576.0;

Samples makeSlapBass (int& loopStart, double& rootFrequency);
Samples makeSubBass (int& loopStart, double& rootFrequency);
Samples makeSawBass (int& loopStart, double& rootFrequency);
Samples makePickBass (int& loopStart, double& rootFrequency);
Samples makePulseBass (int& loopStart, double& rootFrequency);
Samples makeReese (int& loopStart, double& rootFrequency);

// A 64-sample attack into one 576-sample cycle; with drive above 0 through the tanh stage.
Samples makeCycleBass (const HarmonicList& harmonics, float drive, int& loopStart, double& rootFrequency);

// A decaying partial-law attack of `attack` samples whose first two harmonics, frozen at its end,
// form a one-period loop; the last 64 attack samples cross-fade into that loop's waveform. The
// caller sets the loop start (`attack`) and finishes the sound; nothing is normalised here.
Samples makeBassBody (int attack, PartialLaw law, int harmonics, double& rootFrequency);

// Bass instrument 0..15 in the order of the sound menu; nothing for any other index.
Samples makeBassInstrument (int index, int& loopStart, double& rootFrequency);
} // namespace plinkton::synthesis
