#include "plugin/PluginProcessor.h"

PlinktonAudioProcessor::PlinktonAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

PlinktonAudioProcessor::~PlinktonAudioProcessor() = default;

const juce::String PlinktonAudioProcessor::getName() const { return "Quorvane PLINKTON"; }

void PlinktonAudioProcessor::prepareToPlay (double, int) {}

void PlinktonAudioProcessor::releaseResources() {}

void PlinktonAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}

double PlinktonAudioProcessor::getTailLengthSeconds() const { return 0.5; }
bool PlinktonAudioProcessor::acceptsMidi() const { return true; }
bool PlinktonAudioProcessor::producesMidi() const { return false; }
bool PlinktonAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* PlinktonAudioProcessor::createEditor() { return nullptr; }
bool PlinktonAudioProcessor::hasEditor() const { return false; }

int PlinktonAudioProcessor::getNumPrograms() { return 1; }
int PlinktonAudioProcessor::getCurrentProgram() { return 0; }
void PlinktonAudioProcessor::setCurrentProgram (int) {}
const juce::String PlinktonAudioProcessor::getProgramName (int) { return {}; }
void PlinktonAudioProcessor::changeProgramName (int, const juce::String&) {}

void PlinktonAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void PlinktonAudioProcessor::setStateInformation (const void*, int) {}

// The plug-in wrapper's factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlinktonAudioProcessor();
}
