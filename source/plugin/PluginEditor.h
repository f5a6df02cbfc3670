#pragma once

#include "plugin/GameModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PlinktonAudioProcessor;

// The plug-in's editor window: for now a plain panel with START, the preview switch and a line that
// names the current print. It reads and drives the processor only through plinkton::GameModel,
// polling it on a 33 ms timer.
class PlinktonAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                           private juce::Timer
{
public:
    explicit PlinktonAudioProcessorEditor (PlinktonAudioProcessor& owner);
    ~PlinktonAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // What the panel shows, as of the last poll; for checks.
    juce::String getStatusText() const { return status.getText(); }
    juce::String getStartText() const { return startButton.getButtonText(); }

private:
    plinkton::GameModel& model;
    juce::TextButton startButton { "START" };
    juce::TextButton previewButton { "PREVIEW" };
    juce::Label status;
    bool lastGenerationFailed = false;

    void start();
    void togglePreview();
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlinktonAudioProcessorEditor)
};
