#pragma once

#include "chip/fx/InstrumentSynthesis.h"

// The drum sounds of the 16-bit console's kits and the vibrato source. Drums keep the default root
// frequency (the player always plays them at their recorded pitch); only the hi-hats, which the
// player's envelopes shape, and the vibrato source loop.
namespace plinkton::synthesis
{
// A sine whose frequency glides from `startFrequency` to `endFrequency`, with a noise click.
Samples makeKickSweep (int length, double startFrequency, double endFrequency, double pitchTime,
                       double amplitudeTime, float click, float drive);

// A band of noise between the two corners under a decay, plus a two-partial drum-head tone.
Samples makeSnareNoise (int length, float highPassCorner, float lowPassCorner, double noiseTime,
                        double toneFrequency, double toneTime, double toneLevel, float drive);

// Noise high-passed twice at `corner`; `metallic` adds a 7100 Hz square-wave ring; `bits` above 0
// crushes it to 2^(bits - 1) levels per unit. The whole sound is the loop.
Samples makeHatLoop (int length, float corner, bool metallic, int bits);

Samples makeClap();
Samples makeRim();
Samples makeGatedSnare();
Samples makeShaker();

// One 64-sample sine cycle, looped from its start, root 500 Hz.
Samples makeVibratoLfo (int& loopStart, double& rootFrequency);

// Drum 0..15 (instruments 48..63) or 16 (the vibrato source); nothing for any other index.
Samples makeDrumInstrument (int index, int& loopStart, double& rootFrequency);
} // namespace plinkton::synthesis
