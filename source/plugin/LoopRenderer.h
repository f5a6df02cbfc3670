#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "generation/Note.h"
#include "model/PlayerControls.h"
#include "storage/OwnNames.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plinkton
{
class ChipPlayer;

// Plays one loop offline through a private ChipPlayer, the class of the live sound path, as a host
// that always plays, so that the file sounds exactly like what the host plays. It renders the loop
// twice and keeps the second pass: echoes and releases that ring over the loop's end are then
// already in its first samples.
// The engines are not in the same state at the start of the third pass as at the start of the
// second (the 8-bit oscillators run freely from note to note, its 60 Hz frame clock is out of step
// with most loop lengths), so the file's first samples would not follow on from its last. The
// render therefore goes on for a short seam past the second pass and the file's first seam
// samples fade from that continuation (what really follows the file's last sample) into the
// second pass: the file plays end to start without a step.
//
// An object renders one loop, block by block, for as long as it is asked; renderTargets turns a
// request into WAV files. Neither touches anything but its own objects, so renders may run on any
// thread, several at once.
class LoopRenderer
{
public:
    // Everything that decides the rendered sound, copied whole so that a render needs nothing else.
    struct Request
    {
        std::array<std::vector<generation::Note>, ChipArrangement::numLanes> lanes; // lead, harmony, bass, drums
        int32_t bars = 8;
        PlayerControls controls;             // its console: 1 the 16-bit console, anything else the 8-bit one
        double tempo = 120.0;                // the host's BPM; with controls.halfTime the loop plays at half of it
        double sampleRate = 44100.0;
        int32_t laneMask = 15;               // bit c renders lane c

        // The BPM the loop plays at.
        double playedTempo() const noexcept { return controls.halfTime ? tempo * 0.5 : tempo; }
    };

    // The engine renders in blocks of this many samples, as a host would call it.
    static constexpr int blockSize = 512;

    explicit LoopRenderer (const Request& request);
    ~LoopRenderer();

    LoopRenderer (const LoopRenderer&) = delete;
    LoopRenderer& operator= (const LoopRenderer&) = delete;

    // What is rendered: a request's played tempo of 1 BPM or less (or not a number) plays at 120,
    // its rate passes through AudioFormat::validRate, and fewer than one bar plays as 8 bars.
    double getSampleRate() const noexcept { return rate; }
    double getTempo() const noexcept { return tempo; }
    int32_t getBars() const noexcept { return bars; }

    // One pass of the loop in samples: bars × 4 quarters at the tempo, rounded to whole samples.
    int64_t getLoopLength() const noexcept { return loopLength; }

    // The seam of a loop of `loopLength` samples at `sampleRate`: 5 ms, rounded to whole samples,
    // and at most a quarter of the loop.
    static int64_t seamLength (int64_t loopLength, double sampleRate) noexcept;

    // The share of the second pass in the file's sample i of a seam of `length` samples, a raised
    // cosine from 0 before the seam to 1 after it: 0.5 - 0.5 cos (pi (i + 1) / (length + 1)). The
    // rest, 1 minus it, comes from the continuation past the second pass.
    static double seamWeight (int64_t i, int64_t length) noexcept;

    // Writes (not adds) the next `numSamples` samples (1..blockSize) of the endlessly repeated
    // loop into both buffers. The transport plays from the loop start at the first call.
    void renderBlock (float* left, float* right, int numSamples) noexcept;

    // The export file name of a loop: "Quorvane - PLINKTON " + the style + " " + the print number
    // in six or more digits ("------" without one, see generation::printNumberText) + " - " + the
    // tempo + " BPM " + the key name + " Min" or " Maj" + ".wav".
    static juce::String loopFileName (const juce::String& style, uint64_t printNumber, double tempo, int32_t key,
                                      bool minor);

    // Whether `name` is one that loopFileName makes (of any style), or that of a copy of such a
    // file under a free name, " (2)" up to " (999)" before ".wav" (copyUnderFreeName): the loop
    // files the product writes into folders it shares with the user.
    static bool isLoopFileName (const juce::String& name);

    // Renders the request into each target as a 24-bit stereo WAV file holding exactly one pass:
    // render samples L .. 2L - 1 of a loop of L samples, whose first N (the seam) are faded in from
    // render samples 2L .. 2L + N - 1 (sample i of the file is (1 - w) × render (2L + i) +
    // w × render (L + i), w = seamWeight (i, N)).
    // Each file is written first as the hidden file of `tag` and its index (storage::hiddenRenderName)
    // beside its target and moved over it only once every byte is on it, so that a reader never
    // sees half a file; nothing waits for the disk to sync (the export folders are caches, see
    // InstanceFolders). Returns the targets when all were written, else an empty list (files
    // already moved into place for earlier targets stay).
    // `shouldStop`, asked once per block, abandons the render when it answers true.
    static juce::Array<juce::File> renderTargets (const Request& request, const juce::Array<juce::File>& targets,
                                                  const storage::RenderTag& tag, const std::function<bool()>& shouldStop = {});

private:
    double rate = 44100.0;
    double tempo = 120.0;
    int32_t bars = 8;
    int64_t loopLength = 0;

    PlayerControls controls;
    std::unique_ptr<ChipPlayer> player;
    int64_t samplesDone = 0;
};
} // namespace plinkton
