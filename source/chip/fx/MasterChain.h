#pragma once

#include "chip/fx/MediaSpectrum.h"

namespace plinkton
{
// The end of the signal path: the media colouring that the master filter control selects, then the
// master gain, smoothed over 5 ms.
class MasterChain
{
public:
    // Message thread, no block running. The rate passes through AudioFormat::validRate.
    void prepare (double newSampleRate);

    // One block in place, on the audio thread. `masterFilter` (0..1) picks the medium, `masterGain`
    // (0..1, 0.75 is 0 dB) the level; `restart` starts the colouring clean at its medium, with no
    // fade (playback started or jumped).
    void process (float* left, float* right, int numSamples, float masterFilter, float masterGain, bool restart) noexcept;

    // The medium a master filter value selects: the nearest of the ten steps.
    static int profileIndexFor (float masterFilter) noexcept;

    // The linear gain of a master gain value: silence up to 0.02, -60 dB towards 0, 0 dB at 0.75,
    // +10 dB at 1.
    static float gainTargetFor (float masterGain) noexcept;

    const MediaSpectrum& getMedia() const noexcept { return media; }
    float getGainCurrent() const noexcept { return gainCurrent; }

private:
    double sampleRate = 44100.0;
    MediaSpectrum media;
    float gainTarget = 1.0f;
    float gainCurrent = 1.0f;
    float gainCoefficient = 0.005f;
};
} // namespace plinkton
