#include "plugin/PluginProcessor.h"

#include "plugin/PluginEditor.h"
#include "plugin/TempoRange.h"

#include <cmath>
#include <thread>

using namespace plinkton;

namespace
{
// The host's transport. Without a play head or a position the block counts as stopped at 0 and
// 120 BPM; a value the host reports but that is not a number counts as 0.
ChipPlayer::HostTransport readPlayHead (juce::AudioPlayHead* head)
{
    ChipPlayer::HostTransport host;

    if (head == nullptr)
        return host;

    if (const auto position = head->getPosition())
    {
        host.playing = position->getIsPlaying();

        if (const auto ppq = position->getPpqPosition())
            host.ppq = std::isfinite (*ppq) ? *ppq : 0.0;

        // A tempo that is no finite float counts as 0; above 999 BPM the loop plays at 999.
        if (const auto bpm = position->getBpm())
            host.bpm = tempo::playable (*bpm);
    }

    return host;
}

// Controllers 123 (all notes off) and 120 (all sound off), read from the raw bytes, which costs no
// copy; all other MIDI is ignored.
bool silencesNotes (const juce::MidiMessageMetadata& event) noexcept
{
    return event.numBytes >= 3 && (event.data[0] & 0xf0) == 0xb0 && (event.data[1] == 123 || event.data[1] == 120);
}
} // namespace

//==================================================================================================
PlinktonAudioProcessor::PlinktonAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

PlinktonAudioProcessor::~PlinktonAudioProcessor() = default;

const juce::String PlinktonAudioProcessor::getName() const { return "Quorvane PLINKTON"; }

void PlinktonAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Not the audio callback, so it may wait for a publication in progress (the host may call it
    // on any thread while the message thread publishes): the session published the controls once
    // when it was made, so a read fails only while a write overlaps it. The first block starts
    // from the same whole controls, even if its own read meets a write.
    const auto& copies = session.getAudioCopies();

    while (copies.sequence() != 0 && ! copies.read (controls))
        std::this_thread::yield();

    player.prepare (AudioFormat::from (sampleRate, maximumExpectedSamplesPerBlock), controls.console);
}

void PlinktonAudioProcessor::releaseResources() {}

double PlinktonAudioProcessor::getTailLengthSeconds() const { return 0.5; }
bool PlinktonAudioProcessor::acceptsMidi() const { return true; }
bool PlinktonAudioProcessor::producesMidi() const { return false; }
bool PlinktonAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* PlinktonAudioProcessor::createEditor() { return new PlinktonAudioProcessorEditor (*this); }
bool PlinktonAudioProcessor::hasEditor() const { return true; }

int PlinktonAudioProcessor::getNumPrograms() { return 1; }
int PlinktonAudioProcessor::getCurrentProgram() { return 0; }
void PlinktonAudioProcessor::setCurrentProgram (int) {}
const juce::String PlinktonAudioProcessor::getProgramName (int) { return {}; }
void PlinktonAudioProcessor::changeProgramName (int, const juce::String&) {}

// Hosts call these on any thread; the session takes care of it.
void PlinktonAudioProcessor::getStateInformation (juce::MemoryBlock& destData) { session.getState (destData); }

void PlinktonAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    session.setState (data, sizeInBytes);
}

//==================================================================================================
// The audio callback. It takes no lock, allocates nothing and never waits.
void PlinktonAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear(); // every channel, unless the buffer is already marked clear

    const auto host = readPlayHead (getPlayHead());

    for (const auto event : midi)
        if (silencesNotes (event))
            player.reset();

    midi.clear();

    // One channel takes both sides of the player, which colours such a buffer once.
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    float* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : left;

    // A block that meets a publication in progress plays with the controls of the block before.
    session.getAudioCopies().read (controls);

    if (! player.process (left, right, numSamples, host, controls))
        return;

    if (numChannels == 1)
        juce::FloatVectorOperations::multiply (left, 0.5f, numSamples);

    player.publishSnapshot();
}

//==================================================================================================
// The plug-in wrapper's factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlinktonAudioProcessor();
}
