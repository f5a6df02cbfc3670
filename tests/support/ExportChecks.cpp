/*
 * Reads WAV files back and compares them with a reference render, tests a loop's join for a step,
 * renders several loop passes in the export's block size and rebuilds the crossfaded pass an
 * export should hold. A forked child that exits at once supplies the id of a finished process. The
 * functions share no state; the seam length from seamOf and the render from renderPasses are meant
 * to feed seamlessPass.
 */
#include "support/ExportChecks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace plinkton::test
{
WavContents readWav (const juce::File& file)
{
    WavContents contents;
    juce::WavAudioFormat wav;
    // With true, the format deletes the stream if it cannot open it; on failure the contents keep
    // their defaults with opened false.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return contents;

    contents.opened = true;
    contents.channels = static_cast<int> (reader->numChannels);
    contents.bits = static_cast<int> (reader->bitsPerSample);
    contents.sampleRate = reader->sampleRate;
    contents.audio.setSize (contents.channels, static_cast<int> (reader->lengthInSamples));
    reader->read (&contents.audio, 0, contents.audio.getNumSamples(), 0, true, true);
    return contents;
}

float largestDifference (const juce::AudioBuffer<float>& file, const juce::AudioBuffer<float>& render, int renderStart)
{
    float largest = 0.0f;

    // The file's length drives the loop, so the render must hold at least renderStart plus that
    // many samples in each channel.
    for (int ch = 0; ch < file.getNumChannels(); ++ch)
        for (int i = 0; i < file.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (file.getSample (ch, i)
                                                   - std::clamp (render.getSample (ch, renderStart + i), -1.0f, 1.0f)));

    return largest;
}

bool joinsWithoutAStep (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* x = audio.getReadPointer (ch);
        const int n = audio.getNumSamples();
        float largest = 0.0f;

        for (int i = 1; i < n; ++i)
            largest = std::max (largest, std::abs (x[i] - x[i - 1]));

        // Fewer than two samples fails; so do inner steps of at most 0.1 with a 0.3 jump from the
        // last sample back to the first.
        if (n < 2 || std::abs (x[0] - x[n - 1]) > largest)
            return false;
    }

    return true;
}

pid_t endedProcessId()
{
    // The child exits at once and waitpid reaps it, so the returned id names no running process
    // unless the system reuses it.
    const pid_t child = ::fork();

    if (child == 0)
        ::_exit (0);

    ::waitpid (child, nullptr, 0);
    return child;
}

juce::AudioBuffer<float> renderPasses (const LoopRenderer::Request& request, int passes)
{
    LoopRenderer renderer (request);
    const auto total = static_cast<int> (renderer.getLoopLength() * passes);
    juce::AudioBuffer<float> audio (2, total);

    for (int done = 0; done < total; done += LoopRenderer::blockSize)
        renderer.renderBlock (audio.getWritePointer (0, done), audio.getWritePointer (1, done),
                              std::min (LoopRenderer::blockSize, total - done));

    return audio;
}

int seamOf (int loop, double rate)
{
    // At 48000 Hz, 5 ms is 240 samples; a 400-sample loop caps it at 400 / 4 = 100.
    return std::min (static_cast<int> (std::lround (0.005 * rate)), loop / 4);
}

juce::AudioBuffer<float> seamlessPass (const juce::AudioBuffer<float>& render, int loop, int seam)
{
    juce::AudioBuffer<float> pass (render.getNumChannels(), loop);

    for (int ch = 0; ch < render.getNumChannels(); ++ch)
    {
        pass.copyFrom (ch, 0, render, ch, loop, loop);

        for (int i = 0; i < seam; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (3.14159265358979323846 * (i + 1) / (seam + 1));
            pass.setSample (ch, i, static_cast<float> ((1.0 - w) * render.getSample (ch, 2 * loop + i)
                                                       + w * render.getSample (ch, loop + i)));
        }
    }

    return pass;
}
} // namespace plinkton::test
