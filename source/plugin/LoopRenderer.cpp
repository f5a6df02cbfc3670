#include "plugin/LoopRenderer.h"

#include "generation/memory/StoredPrint.h"
#include "model/Settings.h"
#include "plugin/playback/ChipPlayer.h"
#include "storage/CheckedOutputStream.h"
#include "storage/OwnNames.h"
#include "storage/SafeFile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace plinkton
{
namespace
{
    constexpr int wavBits = 24;
    constexpr int wavBufferBytes = 16384;

    // A tempo of 1 BPM or less, or one that is not a number, plays at 120.
    double playableTempo (double bpm) noexcept { return std::isfinite (bpm) && bpm > 1.0 ? bpm : 120.0; }

    ChipArrangement arrangementOf (const LoopRenderer::Request& request, int32_t bars)
    {
        ChipArrangement arrangement;
        arrangement.bars = bars;

        for (int lane = 0; lane < ChipArrangement::numLanes; ++lane)
            if ((request.laneMask & (1 << lane)) != 0)
                arrangement.lanes[static_cast<size_t> (lane)] = request.lanes[static_cast<size_t> (lane)];

        return arrangement;
    }

    // The bytes a 24-bit stereo WAV writer stores for `numFrames` frames, exactly as the file's own
    // writer stores them (the same conversion, clipping and byte order).
    juce::MemoryBlock wavSampleBytes (double rate, const float* left, const float* right, int numFrames)
    {
        juce::MemoryBlock bytes;
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 2, wavBits, {}, 0));

        if (writer == nullptr)
        {
            delete stream;
            return {};
        }

        const auto headerBytes = static_cast<size_t> (stream->getPosition());
        const float* channels[] = { left, right };

        if (! writer->writeFromFloatArrays (channels, 2, numFrames))
            return {};

        stream->flush();
        return { static_cast<const char*> (stream->getData()) + headerBytes, stream->getDataSize() - headerBytes };
    }

    // A stretch of the render kept aside: `size` samples of each side from render sample `start`.
    struct Stretch
    {
        int64_t start = 0;
        std::array<std::vector<float>, 2> sides;

        Stretch (int64_t first, int64_t size) : start (first)
        {
            for (auto& side : sides)
                side.assign (static_cast<size_t> (size), 0.0f);
        }

        // Takes what falls into the stretch from a block of `n` samples that starts at render
        // sample `done`.
        void take (int64_t done, const float* left, const float* right, int n)
        {
            const auto size = static_cast<int64_t> (sides[0].size());
            const auto from = std::clamp<int64_t> (start - done, 0, n), to = std::clamp<int64_t> (start + size - done, 0, n);

            for (int64_t i = from; i < to; ++i)
            {
                sides[0][static_cast<size_t> (done + i - start)] = left[i];
                sides[1][static_cast<size_t> (done + i - start)] = right[i];
            }
        }
    };

    // Writes the seam over the first frames of the file's data, which starts at byte `dataStart`,
    // and goes back to where the stream was.
    bool overwriteSeam (juce::OutputStream& file, int64_t dataStart, double rate, const Stretch& seam)
    {
        const auto frames = static_cast<int> (seam.sides[0].size());

        if (frames == 0)
            return true;

        const auto bytes = wavSampleBytes (rate, seam.sides[0].data(), seam.sides[1].data(), frames);
        const int64_t end = file.getPosition();

        return bytes.getSize() == static_cast<size_t> (frames) * 2 * (wavBits / 8) && file.setPosition (dataStart)
            && file.write (bytes.getData(), bytes.getSize()) && file.setPosition (end);
    }

    // Renders two passes and the seam past them through `renderer` and writes the second pass, its
    // first seam samples faded in from the continuation, into `partial`.
    bool writePartial (LoopRenderer& renderer, const juce::File& partial, const std::function<bool()>& shouldStop)
    {
        const int64_t loop = renderer.getLoopLength();

        // The file is made anew: a stale one of this name (or a link left there) goes first.
        if (loop <= 0 || ! partial.deleteFile())
            return false;

        auto stream = std::make_unique<storage::CheckedOutputStream> (partial, wavBufferBytes);

        if (! stream->openedOk())
            return false;

        // The header carries the rate actually rendered, which may differ from the one requested.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), renderer.getSampleRate(), 2, wavBits, {}, 0));

        if (writer == nullptr)
            return false;

        auto* fileStream = stream.release(); // the writer owns it now
        const int64_t dataStart = fileStream->getPosition(); // the writer has written its header

        // The seam: the second pass's first samples, and what follows the second pass.
        const int64_t seam = LoopRenderer::seamLength (loop, renderer.getSampleRate());
        Stretch head (loop, seam), next (2 * loop, seam);

        std::array<float, LoopRenderer::blockSize> left {}, right {};
        const int64_t total = 2 * loop + seam;

        for (int64_t done = 0; done < total;)
        {
            if (shouldStop && shouldStop())
                return false;

            const auto n = static_cast<int> (std::min<int64_t> (LoopRenderer::blockSize, total - done));
            renderer.renderBlock (left.data(), right.data(), n);
            head.take (done, left.data(), right.data(), n);
            next.take (done, left.data(), right.data(), n);

            // The second pass is written as it comes: by then everything ringing over the loop's
            // end is already in its first samples. Its seam is written over below.
            const auto from = static_cast<int> (std::clamp<int64_t> (loop - done, 0, n));
            const auto to = static_cast<int> (std::clamp<int64_t> (2 * loop - done, 0, n));

            if (from < to)
            {
                const float* channels[] = { left.data() + from, right.data() + from };

                if (! writer->writeFromFloatArrays (channels, 2, to - from))
                    return false;
            }

            done += n;
        }

        // The file's first samples fade from what follows its last sample into the second pass.
        for (size_t side = 0; side < 2; ++side)
            for (int64_t i = 0; i < seam; ++i)
            {
                const auto w = LoopRenderer::seamWeight (i, seam);
                auto& x = head.sides[side][static_cast<size_t> (i)];
                x = static_cast<float> ((1.0 - w) * next.sides[side][static_cast<size_t> (i)] + w * x);
            }

        if (! overwriteSeam (*fileStream, dataStart, renderer.getSampleRate(), head))
            return false;

        // The header and every byte must be on the file before it counts as written: a full disk
        // or a file-size limit would otherwise leave a cut-off file behind a successful render. The
        // writer's flush writes the header and moves the stream back to the end, which writes out
        // its buffer, so the stream has seen every byte by then; the file, closed, must then be as
        // long as what was written (the writer writes the same header once more as it goes, over
        // bytes already there). Nothing waits for the disk: the export folder is a cache of this
        // process, which the next start clears away once it has ended.
        if (! writer->flush() || fileStream->failed())
            return false;

        const auto size = fileStream->getPosition();
        writer.reset();
        return partial.existsAsFile() && partial.getSize() == size;
    }

    bool writeTarget (const LoopRenderer::Request& request, const juce::File& target, const std::string& partialName,
                      const std::function<bool()>& shouldStop)
    {
        const auto folder = target.getParentDirectory();

        if (storage::createFolder (folder).failed())
            return false;

        const auto partial = folder.getChildFile (juce::String (partialName));
        bool ok = false;

        {
            LoopRenderer renderer (request);
            ok = writePartial (renderer, partial, shouldStop);
        }

        // Renamed over the target in one step, so a host reading it sees the old file or the new
        // one, never a missing or half-written one.
        ok = ok && storage::commitFile (partial, target, storage::Existing::replace, storage::Sync::later).ok();

        if (! ok)
            partial.deleteFile();

        return ok;
    }
} // namespace

LoopRenderer::LoopRenderer (const Request& request)
    : rate (AudioFormat::validRate (request.sampleRate)),
      tempo (playableTempo (request.playedTempo())),
      bars (request.bars >= 1 ? request.bars : 8),
      controls (request.controls),
      player (std::make_unique<ChipPlayer>())
{
    loopLength = std::llround (bars * 4 * 60.0 / tempo * rate);

    // The 16-bit console for 1, the 8-bit one for anything else. The tempo already plays half time.
    controls.console = controls.console == static_cast<int32_t> (Console::sixteenBit) ? 1 : 0;
    controls.halfTime = false;

    // Rendering single lanes: the lane mask decides what sounds, not the mixer's mute and solo.
    if (request.laneMask != 15)
        for (auto& mix : controls.mixes)
            mix.mute = mix.solo = false;

    player->setFixedTempo (tempo);
    player->prepare (AudioFormat::from (rate, blockSize), controls.console);
    player->getExchange().publish (arrangementOf (request, bars));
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

    // The position follows from the samples played rather than from a running sum, so that every
    // pass lines its notes up on the same samples. Played without a break, the medium starts clean
    // at its profile with the first sample only, as live playback does when it starts.
    const double position = static_cast<double> (samplesDone) * tempo / 60.0 / rate;
    player->process (left, right, n, { true, position, tempo }, controls);
    player->publishSnapshot();
    samplesDone += n;
}

int64_t LoopRenderer::seamLength (int64_t loopLength, double sampleRate) noexcept
{
    return std::clamp<int64_t> (std::llround (0.005 * sampleRate), 0, std::max<int64_t> (loopLength, 0) / 4);
}

double LoopRenderer::seamWeight (int64_t i, int64_t length) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    return 0.5 - 0.5 * std::cos (pi * static_cast<double> (i + 1) / static_cast<double> (length + 1));
}

juce::String LoopRenderer::loopFileName (const juce::String& style, uint64_t printNumber, double tempo, int32_t key,
                                         bool minor)
{
    const auto trimmed = style.trim();
    const auto styleWord = trimmed.substring (0, 1).toUpperCase() + trimmed.substring (1).toLowerCase();

    const double rounded = std::round (tempo); // halves away from zero
    const auto tempoText = std::abs (tempo - rounded) < 0.05 ? juce::String (static_cast<juce::int64> (rounded))
                                                             : juce::String (tempo, 1);

    return "Quorvane - PLINKTON " + styleWord + " " + generation::printNumberText (printNumber) + " - " + tempoText + " BPM "
           + keyName (key) + (minor ? " Min" : " Maj") + ".wav";
}

bool LoopRenderer::isLoopFileName (const juce::String& name)
{
    // The style is any text, the print number six digits or more (six dashes while it has none yet)
    // and the tempo a whole number or one with a single decimal.
    static const std::regex form (R"(Quorvane - PLINKTON .* ([0-9]{6,}|------) - [0-9]+(\.[0-9])? BPM )"
                                  R"((C|C#|D|D#|E|F|F#|G|G#|A|A#|B) (Min|Maj)( \(([2-9]|[1-9][0-9]{1,2})\))?\.wav)");
    return std::regex_match (name.toStdString(), form);
}

juce::Array<juce::File> LoopRenderer::renderTargets (const Request& request, const juce::Array<juce::File>& targets,
                                                     const storage::RenderTag& tag, const std::function<bool()>& shouldStop)
{
    juce::Array<juce::File> written;

    for (int i = 0; i < targets.size(); ++i)
    {
        if (! writeTarget (request, targets.getReference (i), storage::hiddenRenderName (tag, static_cast<uint64_t> (i)),
                           shouldStop))
            return {};

        written.add (targets.getReference (i));
    }

    return written;
}
} // namespace plinkton
