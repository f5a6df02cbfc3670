// The one record of what the sound is made of (PlayerControls) on its three roads: every field the
// console changes reaches live playback, the export's key and the rendered file.

#include "plugin/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 480.0;
constexpr int bars = 1;

// Every field of the records, one name each: a field added to PlayerControls or ChannelMix stops
// this from compiling until the table below has a row that changes it.
[[maybe_unused]] void everyField (const PlayerControls& controls, const ChannelMix& mix)
{
    [[maybe_unused]] const auto& [console, echo, sound, mixes, masterFilter, masterGain, halfTime] = controls;
    [[maybe_unused]] const auto& [gain, mute, solo, highPass, lowPass, crush, octave] = mix;
}

// A processor whose host stands still at `bpm`, at normal speed, with a one-bar loop current.
std::unique_ptr<HostedProcessor> hostedLoop()
{
    auto hosted = std::make_unique<HostedProcessor> (rate, blockSize);
    hosted->playHead.bpm = bpm;
    hosted->run (1, blockSize); // the player learns the host's tempo
    hosted->session().setSpeedMode (Settings::normalSpeed);
    hosted->session().restorePrint (testPrint (3, bars));
    return hosted;
}

// One pass of the loop as the host plays it from the start.
juce::AudioBuffer<float> playLive (HostedProcessor& hosted)
{
    const auto numSamples = static_cast<int> (std::llround (bars * 4 * 60.0 / bpm * rate));
    juce::AudioBuffer<float> out (2, numSamples), buffer (2, blockSize);
    juce::MidiBuffer midi;
    hosted.playHead.playing = true;

    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = std::min (blockSize, numSamples - done);
        hosted.playHead.ppq = done * bpm / 60.0 / rate;
        buffer.setSize (2, n, false, false, true);
        hosted.processor->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, done, buffer, ch, 0, n);
    }

    return out;
}

bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;

    return true;
}

// The bytes of the exported file, rendered now if it is not ready.
juce::MemoryBlock exportedBytes (PluginSession& session)
{
    const auto files = session.ensureAudioExportReady();
    juce::MemoryBlock bytes;
    EXPECT_EQ (files.size(), 1);
    EXPECT_TRUE (files.size() == 1 && files[0].loadFileAsData (bytes));
    return bytes;
}

// Everything the three roads carry of one session.
struct Roads
{
    PlayerControls live;
    AudioExportKey key;
    LoopRenderer::Request request;
    juce::MemoryBlock file;
    juce::AudioBuffer<float> played;
};

Roads roadsOf (HostedProcessor& hosted)
{
    auto& session = hosted.session();
    Roads roads;
    roads.live = publishedControls (session);
    roads.key = session.currentExportKey();
    roads.request = session.makeRenderRequest (roads.key);
    roads.file = exportedBytes (session);
    roads.played = playLive (hosted);
    return roads;
}

ChannelMix mixWith (const std::function<void (ChannelMix&)>& change)
{
    ChannelMix mix;
    change (mix);
    return mix;
}
} // namespace

// For each field, a session changed through the console's own operation against one left alone:
// the changed field is what the audio thread reads, what the export's key and its render request
// carry, and the exported file and the live sound both differ.
TEST (SessionControls, EveryFieldReachesPlaybackTheExportKeyAndTheRender)
{
    struct Row
    {
        const char* field;
        std::function<void (PluginSession&)> change;
        std::function<bool (const PlayerControls&, const PlayerControls&)> differs;
    };

    const auto lead = [] (const PlayerControls& a, const PlayerControls& b) { return a.mixes[0] != b.mixes[0]; };

    const Row rows[] = {
        { "console", [] (PluginSession& p) { p.setConsole (Console::eightBit); },
          [] (const PlayerControls& a, const PlayerControls& b) { return a.console != b.console; } },
        { "echo", [] (PluginSession& p) { p.setEcho (0.9f); },
          [] (const PlayerControls& a, const PlayerControls& b) { return a.echo != b.echo; } },
        { "sound", [] (PluginSession& p) { p.setSound (0, (p.getSettings().sound[1][0] + 5) % Settings::numSoundSlots); },
          [] (const PlayerControls& a, const PlayerControls& b) { return a.sound != b.sound; } },
        { "mixes: gain", [] (PluginSession& p) { p.setMixerChannel (0, mixWith ([] (ChannelMix& m) { m.gain = 0.3f; })); }, lead },
        { "mixes: mute", [] (PluginSession& p) { p.setMixerChannel (0, mixWith ([] (ChannelMix& m) { m.mute = true; })); }, lead },
        { "mixes: solo", [] (PluginSession& p) { p.setMixerChannel (1, mixWith ([] (ChannelMix& m) { m.solo = true; })); },
          [] (const PlayerControls& a, const PlayerControls& b) { return a.mixes[1] != b.mixes[1]; } },
        { "mixes: high pass", [] (PluginSession& p) { p.setMixerChannel (0, mixWith ([] (ChannelMix& m) { m.highPass = 0.6f; })); }, lead },
        { "mixes: low pass", [] (PluginSession& p) { p.setMixerChannel (0, mixWith ([] (ChannelMix& m) { m.lowPass = 0.3f; })); }, lead },
        { "mixes: crush", [] (PluginSession& p) { p.setMixerChannel (0, mixWith ([] (ChannelMix& m) { m.crush = 0.7f; })); }, lead },
        { "mixes: octave", [] (PluginSession& p) { p.setMixerChannel (0, mixWith ([] (ChannelMix& m) { m.octave = 1; })); }, lead },
        { "master filter", [] (PluginSession& p) { p.setMasterFilter (5.0f / 9.0f); },
          [] (const PlayerControls& a, const PlayerControls& b) { return a.masterFilter != b.masterFilter; } },
        { "master gain", [] (PluginSession& p) { p.setMasterGain (0.4f); },
          [] (const PlayerControls& a, const PlayerControls& b) { return a.masterGain != b.masterGain; } },
        { "half time", [] (PluginSession& p) { p.setSpeedMode (Settings::halfSpeed); },
          [] (const PlayerControls& a, const PlayerControls& b) { return a.halfTime != b.halfTime; } },
    };

    const auto untouchedHost = hostedLoop();
    const auto untouched = roadsOf (*untouchedHost);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.field);
        const auto hosted = hostedLoop();
        row.change (hosted->session());
        const auto changed = roadsOf (*hosted);

        EXPECT_TRUE (row.differs (untouched.live, changed.live)) << "what the audio thread reads";
        EXPECT_EQ (changed.live, hosted->session().currentControls());

        EXPECT_TRUE (row.differs (untouched.key.controls, changed.key.controls));
        EXPECT_EQ (changed.key.controls, changed.live);
        EXPECT_FALSE (changed.key == untouched.key) << "the export's key";

        EXPECT_EQ (changed.request.controls, changed.live) << "the render request";
        EXPECT_FALSE (changed.file == untouched.file) << "the exported file";
        EXPECT_FALSE (sameAudio (changed.played, untouched.played)) << "the live sound";
    }
}
