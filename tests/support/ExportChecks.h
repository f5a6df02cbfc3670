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

// The file's samples hold float audio to two 24-bit steps (the writer clips at full scale).
constexpr float wavPrecision = 2.5e-7f;

// The largest difference between `file`'s samples and `render`'s from `renderStart` on, the render
// clipped to full scale as the WAV writer clips it.
float largestDifference (const juce::AudioBuffer<float>& file, const juce::AudioBuffer<float>& render, int renderStart);

// Played end to start, the audio shows no step at the join larger than the largest step inside it.
bool joinsWithoutAStep (const juce::AudioBuffer<float>& audio);

// The id of a process that has ended and been reaped, for instance folders whose owner is gone.
pid_t endedProcessId();

// `passes` loop lengths of the request rendered back to back in the export's 512-sample blocks.
juce::AudioBuffer<float> renderPasses (const LoopRenderer::Request& request, int passes);

// The seam of an exported loop of `loop` samples at `rate`: 5 ms, at most a quarter of the loop.
int seamOf (int loop, double rate);

// What the export writes for a render that holds at least two loops and the seam past them: the
// second pass, whose first seam samples fade with a raised cosine from the continuation past the
// second pass (render sample 2L + i) into the pass itself (render sample L + i).
juce::AudioBuffer<float> seamlessPass (const juce::AudioBuffer<float>& render, int loop, int seam);
} // namespace plinkton::test
