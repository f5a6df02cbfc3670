#pragma once

#include "plugin/PluginSession.h"
#include "plugin/playback/ChipPlayer.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The object a host creates for each instance of the plug-in: the host's interface around the two
// parts it owns, the chip player (the sound, on the host's audio thread) and the session (the
// message-thread side, which the editor reaches through plinkton::GameModel).
//
// Threads: the host's audio thread runs processBlock and nothing else; the state's two operations
// run on any thread the host calls them on (the session hands the work to the message thread), and
// so does prepareToPlay, never while a block runs; every other operation runs on the message
// thread. What crosses between the two is the session's audio copies of the controls, the player's
// published words and exchange, and the transport snapshot.
class PlinktonAudioProcessor final : public juce::AudioProcessor
{
public:
    PlinktonAudioProcessor();
    ~PlinktonAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    plinkton::ChipPlayer& getPlayer() noexcept { return player; }
    plinkton::PluginSession& getSession() noexcept { return session; }
    const plinkton::PluginSession& getSession() const noexcept { return session; }

private:
    // The player goes after the session: the session reads it to the end.
    plinkton::ChipPlayer player;
    plinkton::PluginSession session { player };
    plinkton::PlayerControls controls; // what the last block played with, or the last preparation read

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlinktonAudioProcessor)
};
