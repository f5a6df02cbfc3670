#pragma once

#include "chip/fx/InstrumentSynthesis.h"

// The sixteen harmony instruments of the 16-bit console: slow ensembles whose loop is a long
// seamless chorus, pads built from one 250 Hz cycle, and struck or plucked sounds that decay into a
// sine loop.
namespace plinkton::synthesis
{
// The amplitude of a partial of frequency f (Hz) that belongs to harmonic n of the ensemble.
using EnsembleLaw = double (*) (double frequency, int harmonic);

Samples makeOrchestra (int& loopStart, double& rootFrequency);
Samples makeOrgan (int& loopStart, double& rootFrequency);
Samples makeChoir (int& loopStart, double& rootFrequency);
Samples makePizzicato (int& loopStart, double& rootFrequency);
Samples makeEPiano (int& loopStart, double& rootFrequency);

// An `attack`-sample swell into one 128-sample cycle at 250 Hz.
Samples makeCyclePad (const HarmonicList& harmonics, int attack, int& loopStart, double& rootFrequency);

// A partial-law attack at 250 Hz with a filtered-noise strike, then one sine cycle at the level the
// fundamental would reach with time constant `tau`.
Samples makeStruckPad (int attack, PartialLaw law, int harmonics, float strike, double tau,
                       int& loopStart, double& rootFrequency);

// 14 harmonics of 260 Hz, each with two detuned copies, brightening over `attack` samples into a
// 4800-sample loop that closes exactly. Sets the root; the caller sets the loop start (`attack`).
Samples makeEnsembleLoop (int attack, EnsembleLaw law, double detune, double brightnessFloor,
                          double& rootFrequency);

// Harmony instrument 0..15 in the order of the sound menu; nothing for any other index.
Samples makeHarmonyInstrument (int index, int& loopStart, double& rootFrequency);
} // namespace plinkton::synthesis
