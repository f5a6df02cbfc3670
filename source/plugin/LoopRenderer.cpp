#include "plugin/LoopRenderer.h"

#include "chip/NesChip.h"
#include "chip/SnesChip.h"
#include "plugin/Settings.h"
#include "storage/SafeFile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plinkton
{
namespace
{
    constexpr int wavBits = 24;
    constexpr int wavBufferBytes = 16384;

    ChipArrangement arrangementOf (const LoopRenderer::Request& request, int32_t bars)
    {
        ChipArrangement arrangement;
        arrangement.bars = bars;

        for (int lane = 0; lane < ChipArrangement::numLanes; ++lane)
            if ((request.laneMask & (1 << lane)) != 0)
                arrangement.lanes[static_cast<size_t> (lane)] = request.lanes[static_cast<size_t> (lane)];

        return arrangement;
    }

    std::unique_ptr<ChipEngine> makeEngine (int32_t console)
    {
        if (console == static_cast<int32_t> (Console::sixteenBit))
            return std::make_unique<SnesChip>();

        return std::make_unique<NesChip>();
    }

    // Writes both passes' worth of the loop through `renderer` and keeps the second in `partial`.
    bool writePartial (LoopRenderer& renderer, const juce::File& partial, const std::function<bool()>& shouldStop)
    {
        const int64_t loop = renderer.getLoopLength();

        // A stale file of this name would otherwise be appended to.
        if (loop <= 0 || (partial.exists() && ! partial.deleteFile()))
            return false;

        auto stream = std::make_unique<juce::FileOutputStream> (partial, wavBufferBytes);

        if (stream->failedToOpen())
            return false;

        // The header carries the rate actually rendered, which may differ from the one requested.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), renderer.getSampleRate(), 2, wavBits, {}, 0));

        if (writer == nullptr)
            return false;

        auto* fileStream = stream.release(); // the writer owns it now

        std::array<float, LoopRenderer::blockSize> left {}, right {};
        const int64_t total = 2 * loop;

        for (int64_t done = 0; done < total;)
        {
            if (shouldStop && shouldStop())
                return false;

            const auto n = static_cast<int> (std::min<int64_t> (LoopRenderer::blockSize, total - done));
            renderer.renderBlock (left.data(), right.data(), n);

            // Only the second pass is kept: by then everything ringing over the loop's end is
            // already in its first samples.
            const auto firstPass = static_cast<int> (std::clamp<int64_t> (loop - done, 0, n));

            if (firstPass < n)
            {
                const float* channels[] = { left.data() + firstPass, right.data() + firstPass };

                if (! writer->writeFromFloatArrays (channels, 2, n - firstPass))
                    return false;
            }

            done += n;
        }

        // The header and every byte must be on disk before the file counts as written; a full disk
        // would otherwise leave a short file behind a successful render.
        if (! writer->flush())
            return false;

        fileStream->flush();

        if (fileStream->getStatus().failed())
            return false;

        writer.reset();
        return partial.existsAsFile();
    }

    bool writeTarget (const LoopRenderer::Request& request, const juce::File& target, const juce::String& partialName,
                      const std::function<bool()>& shouldStop)
    {
        const auto folder = target.getParentDirectory();

        if (! folder.isDirectory() && folder.createDirectory().failed())
            return false;

        const auto partial = folder.getChildFile (partialName);
        bool ok = false;

        {
            LoopRenderer renderer (request);
            ok = writePartial (renderer, partial, shouldStop);
        }

        // Synced to the disk, then renamed over the target in one step, so a host reading it sees
        // the old file or the new one, never a missing or half-written one.
        ok = ok && storage::commitFile (partial, target).ok();

        if (! ok)
            partial.deleteFile();

        return ok;
    }
} // namespace

LoopRenderer::LoopRenderer (const Request& request)
    : rate (std::isfinite (request.sampleRate) && request.sampleRate > 1000.0 ? request.sampleRate : 44100.0),
      tempo (std::isfinite (request.tempo) && request.tempo > 1.0 ? request.tempo : 120.0),
      bars (request.bars >= 1 ? request.bars : 8),
      masterFilter (request.masterFilter),
      masterGain (request.masterGain),
      engine (makeEngine (request.console)),
      exchange (std::make_unique<ChipSequenceExchange>()),
      sequencerEvents (std::make_unique<ChipSequencer::EventList>()),
      blockEvents (std::make_unique<std::array<ChipEvent, ChipSequencer::EventList::capacity>>())
{
    loopLength = std::llround (bars * 4 * 60.0 / tempo * rate);

    engine->prepare (rate);
    engine->setEcho (request.echo, tempo);

    for (int channel = 0; channel < ChipArrangement::numLanes; ++channel)
        engine->setSound (channel, request.sound[static_cast<size_t> (channel)]);

    for (int channel = 0; channel < ChipArrangement::numLanes; ++channel)
    {
        auto mix = request.mixer[static_cast<size_t> (channel)];

        // Rendering single lanes: the lane mask decides what sounds, not the mixer's mute and solo.
        if (request.laneMask != 15)
            mix.mute = mix.solo = false;

        engine->setChannelMix (channel, mix);
    }

    exchange->publish (arrangementOf (request, bars));
    sequencer.prepare (rate);
    master.prepare (rate);
}

LoopRenderer::~LoopRenderer() = default;

void LoopRenderer::renderBlock (float* left, float* right, int numSamples) noexcept
{
    // Flush denormals as the audio callback does, so that the file and the live sound agree.
    const juce::ScopedNoDenormals noDenormals;

    const int n = std::clamp (numSamples, 0, blockSize);
    std::fill (left, left + n, 0.0f);
    std::fill (right, right + n, 0.0f);

    if (n == 0)
        return;

    const ChipSlot* slot = exchange->acquire();

    // The position follows from the samples played rather than from a running sum, so that every
    // pass lines its notes up on the same samples.
    const double position = static_cast<double> (samplesDone) * tempo / 60.0 / rate;

    sequencerEvents->count = 0;
    sequencer.renderBlock (slot, { true, position, tempo }, n, *sequencerEvents);
    const int count = appendChipEvents (*sequencerEvents, blockEvents->data(), 0, static_cast<int> (blockEvents->size()));
    renderChipEvents (*engine, blockEvents->data(), count, left, right, n);

    // The medium starts clean at its profile with the first sample, as live playback does when it
    // starts.
    master.process (left, right, n, masterFilter, masterGain, samplesDone == 0);
    samplesDone += n;
}

juce::String LoopRenderer::loopFileName (const juce::String& style, uint64_t printNumber, double tempo, int32_t key,
                                         bool minor)
{
    const auto trimmed = style.trim();
    const auto styleWord = trimmed.substring (0, 1).toUpperCase() + trimmed.substring (1).toLowerCase();

    const double rounded = std::round (tempo); // halves away from zero
    const auto tempoText = std::abs (tempo - rounded) < 0.05 ? juce::String (static_cast<juce::int64> (rounded))
                                                             : juce::String (tempo, 1);

    return "Quorvane - PLINKTON " + styleWord + " " + juce::String (printNumber).paddedLeft ('0', 6) + " - "
         + tempoText + " BPM " + keyName (key) + (minor ? " Min" : " Maj") + ".wav";
}

juce::Array<juce::File> LoopRenderer::renderTargets (const Request& request, const juce::Array<juce::File>& targets,
                                                     const juce::String& tag, const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> written;

    for (int i = 0; i < targets.size(); ++i)
    {
        if (! writeTarget (request, targets.getReference (i), "." + tag + "-" + juce::String (i) + ".partial.wav", shouldStop))
            return {};

        written.add (targets.getReference (i));
    }

    return written;
}
} // namespace plinkton
