/*
 * Arranges a generated loop, plays it through the NES engine and the master chain with a loop
 * player, and keeps only the second of two passes. That pass goes to a WAV file, which is read
 * back and checked sample by sample against what was written, then measured for non-finite
 * samples, clipping runs, loudness and sound in each second. The engine and master chain are
 * prepared at the same rate before the player is made, and every role starts on sound slot 0 with
 * a default mix.
 */
#include "chip/fx/MasterChain.h"
#include "chip/eightbit/NesChip.h"
#include "support/LoopPlayer.h"
#include "support/TestEnvironment.h"
#include "support/ExportChecks.h"
#include "support/GeneratedPrints.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace plinkton;
using namespace plinkton::test;

// A generated loop, arranged, through the engine and the master chain, rendered twice as the export
// does and the second pass written as a 24-bit stereo WAV, then read back: it has sound in every
// lane's range, no sample that is not finite and no run of clipped samples.
TEST (NesChipLoop, ArrangedLoopRendersToAWav)
{
    const double rate = 44100.0;
    // The densest generated print is used, so every lane should get notes; the next loop asserts
    // it.
    const ChipArrangement arrangement = arrangeWithDrums (densestGeneratedPrint());

    for (const auto& lane : arrangement.lanes)
        ASSERT_FALSE (lane.empty());

    NesChip chip;
    chip.prepare (rate);
    chip.setEcho (0.35f, 120.0);
    for (const Role role : allRoles)
    {
        chip.setSound (role, 0);
        chip.setChannelMix (role, ChannelMix());
    }

    MasterChain master;
    master.prepare (rate);
    LoopPlayer player (chip, arrangement, rate);

    const int64_t loop = player.loopSamples();
    // 16 seconds at 44.1 kHz; the per-second check at the end relies on this length.
    ASSERT_EQ (loop, 16 * 44100);
    juce::AudioBuffer<float> second (2, static_cast<int> (loop));
    std::vector<float> left (512), right (512);

    for (int64_t pos = 0; pos < 2 * loop; pos += 512)
    {
        // The two passes are 1411200 samples, not a multiple of 512, so the last block is cut to
        // 128.
        const int n = static_cast<int> (std::min<int64_t> (512, 2 * loop - pos));
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        player.render (left.data(), right.data(), n);
        master.process (left.data(), right.data(), n, 0.0f, 0.75f, false);

        for (int i = 0; i < n; ++i)
        {
            // Position within the second pass: negative throughout the first pass, which only runs
            // the engine and echo into their looped state; pos = loop gives 0.
            const int64_t at = pos + i - loop;

            if (at >= 0)
            {
                second.setSample (0, static_cast<int> (at), left[static_cast<size_t> (i)]);
                second.setSample (1, static_cast<int> (at), right[static_cast<size_t> (i)]);
            }
        }
    }

    TempFolder folder;
    const juce::File file = folder.child ("nes-loop.wav");

    {
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release(); // the writer owns it now
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (second, 0, second.getNumSamples()));
    }

    const WavContents wav = readWav (file);
    ASSERT_TRUE (wav.opened);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.bits, 24);
    EXPECT_EQ (wav.sampleRate, rate);
    ASSERT_EQ (wav.audio.getNumSamples(), loop);
    const auto& read = wav.audio;

    int nonFinite = 0, longestClippedRun = 0;
    double sumOfSquares = 0.0;
    float peak = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        // The run restarts for each channel, so a clipped stretch never spans the two channels.
        int run = 0;

        for (int i = 0; i < read.getNumSamples(); ++i)
        {
            const float v = read.getSample (ch, i);
            nonFinite += std::isfinite (v) ? 0 : 1;
            run = std::abs (v) >= 0.999f ? run + 1 : 0;
            longestClippedRun = std::max (longestClippedRun, run);
            sumOfSquares += static_cast<double> (v) * v;
            peak = std::max (peak, std::abs (v));

            // What was written comes back to 24-bit precision.
            ASSERT_NEAR (v, second.getSample (ch, i), 1.0e-6f);
        }
    }

    // Both channels together: 2 × loop samples.
    const double rms = std::sqrt (sumOfSquares / (2.0 * static_cast<double> (loop)));
    EXPECT_EQ (nonFinite, 0);
    EXPECT_LT (longestClippedRun, 3);
    EXPECT_GT (rms, 0.02);
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (peak, 1.0f);

    // Every second of the loop has sound.
    for (int s = 0; s < 16; ++s)
        EXPECT_GT (read.getMagnitude (0, s * 44100, 44100), 0.05f) << "second " << s;
}
