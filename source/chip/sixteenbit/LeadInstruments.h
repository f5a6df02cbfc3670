#pragma once

#include "chip/fx/InstrumentSynthesis.h"

// The sixteen lead instruments of the 16-bit console. Each generator returns float samples at
// 32000 Hz and sets the loop start (in samples) and the root frequency (the pitch at 32000 Hz).
// Every loop region is a whole number of cycles of the root and starts at phase 0.
namespace plinkton::synthesis
{
Samples makeFlute (int& loopStart, double& rootFrequency);
Samples makeSquareLead (int& loopStart, double& rootFrequency);
Samples makeSawLead (int& loopStart, double& rootFrequency);
Samples makeBell (int& loopStart, double& rootFrequency);
Samples makeVox (int& loopStart, double& rootFrequency);
Samples makeWhistle (int& loopStart, double& rootFrequency);
Samples makeSimpleLead (const HarmonicList& harmonics, int attack, int& loopStart, double& rootFrequency);
Samples makeVowelLead (const Vowel& vowel, float breath, int& loopStart, double& rootFrequency);
Samples makeStruckLead (PartialLaw law, int harmonics, float strike, double tau, int& loopStart, double& rootFrequency);

// Lead instrument 0..15 in the order of the sound menu; nothing for any other index.
Samples makeLeadInstrument (int index, int& loopStart, double& rootFrequency);
} // namespace plinkton::synthesis
