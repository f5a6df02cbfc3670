#pragma once

#include "plugin/LoopRenderer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace plinkton::test
{
// A WAV file read back whole through JUCE's reader.
struct WavContents
{
    bool opened = false;
    int channels = 0;
    int bits = 0;
    double sampleRate = 0.0;
    juce::AudioBuffer<float> audio;
};

WavContents readWav (const juce::File& file);

// The id of a process that has ended and been reaped, for instance folders whose owner is gone.
pid_t endedProcessId();

// `passes` loop lengths of the request rendered back to back in the export's 512-sample blocks.
juce::AudioBuffer<float> renderPasses (const LoopRenderer::Request& request, int passes);
} // namespace plinkton::test
