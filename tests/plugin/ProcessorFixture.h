#pragma once

// Helpers for driving the real processor in-process: a play head the test moves, block runs, and
// the processor's two parts, the session and the player, for tests that drive them directly.

#include "plugin/PluginProcessor.h"
#include "support/FakePlayHead.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace plinkton::test
{
// HOME, the XDG folders and the temporary folder all inside one fresh folder, so that a processor
// made meanwhile starts with no print history and writes nowhere else.
struct FreshUserFolders
{
    TempFolder root;
    ScopedVariable home { "HOME", root.child ("home").getFullPathName().toStdString() };
    ScopedVariable data { "XDG_DATA_HOME", root.child ("data").getFullPathName().toStdString() };
    ScopedVariable config { "XDG_CONFIG_HOME", root.child ("config").getFullPathName().toStdString() };
    ScopedVariable cache { "XDG_CACHE_HOME", root.child ("cache").getFullPathName().toStdString() };
    ScopedVariable state { "XDG_STATE_HOME", root.child ("state").getFullPathName().toStdString() };
    ScopedVariable temporary { "TMPDIR", root.child ("tmp").getFullPathName().toStdString() };

    juce::File historyFile() const { return root.child ("data/Quorvane/PLINKTON Lite/print-history.bin"); }

    // Every file below the root, by path relative to it.
    juce::StringArray files() const
    {
        juce::StringArray paths;

        for (const auto& entry : juce::RangedDirectoryIterator (root.path(), true, "*", juce::File::findFiles))
            paths.add (entry.getFile().getRelativePathFrom (root.path()));

        return paths;
    }
};

// An engine that logs every call in order, with the block it came in, and adds a constant to
// each side for every sample it renders. After allNotesOff it stays audible for `ringBlocks`
// more renders of its own, so that a ring-out can be watched. Not for real-time checks: it
// allocates as it logs.
class LoggingEngine final : public ChipEngine
{
public:
    enum class Kind
    {
        prepare,
        noteOn,
        noteOff,
        allNotesOff,
        render,
        setEcho,
        setSound,
        setChannelMix
    };

    struct Call
    {
        Kind kind;
        int64_t block; // the value of `currentBlock` at the call
        int a = 0;     // role, channel or sample count
        int b = 0;     // note, slot
    };

    explicit LoggingEngine (float sideValue = 1.0f) : value (sideValue) {}

    void prepare (double rate) override
    {
        sampleRate = rate;
        log (Kind::prepare);
    }

    void noteOn (Role role, int note, int) noexcept override
    {
        log (Kind::noteOn, roleIndex (role), note);
        ++sounding;
    }

    void noteOff (Role role, int note) noexcept override
    {
        log (Kind::noteOff, roleIndex (role), note);
        sounding = std::max (0, sounding - 1);
    }

    void allNotesOff() noexcept override
    {
        log (Kind::allNotesOff);
        ringLeft = sounding > 0 || ringLeft > 0 ? ringBlocks : 0;
        sounding = 0;
    }

    void render (float* left, float* right, int numSamples) noexcept override
    {
        log (Kind::render, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] += value;
            right[i] += 2.0f * value;
        }

        if (sounding == 0 && ringLeft > 0)
            --ringLeft;
    }

    bool isSilent() const noexcept override { return sounding == 0 && ringLeft == 0; }

    void setEcho (float amount, double bpm) noexcept override
    {
        echo = amount;
        echoBpm = bpm;
        log (Kind::setEcho);
    }

    void setSound (Role role, int slot) noexcept override
    {
        if (isRole (role))
            sounds[static_cast<size_t> (roleIndex (role))] = slot;

        log (Kind::setSound, roleIndex (role), slot);
    }

    void setChannelMix (Role channel, const ChannelMix& mix) noexcept override
    {
        if (isRole (channel))
            mixes[static_cast<size_t> (roleIndex (channel))] = mix;

        log (Kind::setChannelMix, roleIndex (channel));
    }

    float getChannelLevel (Role channel) const noexcept override
    {
        return 0.1f * static_cast<float> (roleIndex (channel) + 1) * value;
    }

    int count (Kind kind, int64_t block = -1) const
    {
        return static_cast<int> (std::count_if (calls.begin(), calls.end(), [&] (const Call& c)
        {
            return c.kind == kind && (block < 0 || c.block == block);
        }));
    }

    int64_t currentBlock = 0;
    int ringBlocks = 3;
    float value;
    int sounding = 0;
    int ringLeft = 0;
    double sampleRate = 0.0, echoBpm = 0.0;
    float echo = 0.0f;
    std::array<int, 4> sounds {};
    std::array<ChannelMix, 4> mixes {};
    std::vector<Call> calls;

private:
    void log (Kind kind, int a = 0, int b = 0) { calls.push_back ({ kind, currentBlock, a, b }); }
};

// A processor made on the heap (its block arrays are large), prepared, with a fake play head.
struct HostedProcessor
{
    explicit HostedProcessor (double rate = 48000.0, int maxBlock = 512)
        : processor (std::make_unique<PlinktonAudioProcessor>()),
          sampleRate (rate)
    {
        processor->setPlayHead (&playHead);
        processor->setRateAndBufferSizeDetails (rate, maxBlock);
        processor->prepareToPlay (rate, maxBlock);
    }

    ~HostedProcessor()
    {
        if (processor != nullptr)
            processor->setPlayHead (nullptr);
    }

    // One block of `numSamples` into `buffer` (resized without allocating when it is large enough),
    // then the play head moves on. `midi` is emptied by the processor.
    void block (juce::AudioBuffer<float>& buffer, int numSamples, juce::MidiBuffer& midi)
    {
        buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
        processor->processBlock (buffer, midi);
        playHead.advance (numSamples, sampleRate);
    }

    void block (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        juce::MidiBuffer midi;
        block (buffer, numSamples, midi);
    }

    // Runs `count` blocks of `numSamples` on stereo and answers whether every sample was finite;
    // `peak` receives the largest magnitude.
    bool run (int count, int numSamples, float* peak = nullptr)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        bool finite = true;
        float largest = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            block (buffer, numSamples);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int s = 0; s < numSamples; ++s)
                {
                    const float v = buffer.getSample (c, s);
                    finite = finite && std::isfinite (v);
                    largest = std::max (largest, std::abs (v));
                }
        }

        if (peak != nullptr)
            *peak = largest;

        return finite;
    }

    PluginSession& session() { return processor->getSession(); }
    ChipPlayer& player() { return processor->getPlayer(); }

    std::unique_ptr<PlinktonAudioProcessor> processor;
    FakePlayHead playHead;
    double sampleRate;
};

// The controls the session has published for the audio thread's next block.
inline PlayerControls publishedControls (const PluginSession& session)
{
    PlayerControls controls;
    EXPECT_TRUE (session.getAudioCopies().read (controls));
    return controls;
}

// An eight-bar print in A minor standing in for a generated loop: a sixteenth-note lead, half-note
// chords and an eighth-note bass. `seed` changes its hashes (and so its speed choice and drums).
inline generation::StoredPrint testPrint (uint64_t seed = 1, int bars = 8)
{
    generation::StoredPrint print;
    print.styleId = "test";
    print.styleName = "Test";
    print.key = 9;
    print.minor = true;
    print.bars = bars;
    print.energy = 0.8f;
    print.jitter = 0.3f;
    print.seed = seed;
    print.exactHash = 0x1000 + seed;
    print.shapeHash = 0x2000 + seed;
    print.printNumber = seed;

    const uint8_t scale[] = { 57, 59, 60, 62, 64, 65, 67, 69 };

    for (int step = 0; step < bars * 16; ++step)
        print.notes.push_back ({ step * 240, 200, static_cast<uint8_t> (scale[(step * 3 + seed) % 8] + 12), 100 });

    for (int half = 0; half < bars * 2; ++half)
        for (uint8_t pitch : { 57, 60, 64 })
            print.notes.push_back ({ half * 1920, 1800, static_cast<uint8_t> (pitch + (half % 2) * 2), 80 });

    for (int eighth = 0; eighth < bars * 8; ++eighth)
        print.notes.push_back ({ eighth * 480, 400, static_cast<uint8_t> (eighth % 4 == 0 ? 33 : 40), 90 });

    std::sort (print.notes.begin(), print.notes.end(), [] (const auto& a, const auto& b)
    {
        return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
    });

    return print;
}
} // namespace plinkton::test
