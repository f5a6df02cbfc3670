#include "support/ExportChecks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace plinkton::test
{
WavContents readWav (const juce::File& file)
{
    WavContents contents;
    juce::WavAudioFormat wav;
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

pid_t endedProcessId()
{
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
} // namespace plinkton::test
