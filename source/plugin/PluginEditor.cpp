#include "plugin/PluginEditor.h"

#include "plugin/PluginProcessor.h"

namespace
{
constexpr int pollIntervalMs = 33;

// "PRINT #000012  CASTLE  A MINOR" for the current print.
juce::String describe (const midiprinter::StoredPrint& print)
{
    return "PRINT #" + juce::String (static_cast<juce::int64> (print.printNumber)).paddedLeft ('0', 6) + "  "
         + print.styleName.toUpperCase() + "  " + plinkton::keyName (print.key)
         + (print.minor ? " MINOR" : " MAJOR");
}
} // namespace

PlinktonAudioProcessorEditor::PlinktonAudioProcessorEditor (PlinktonAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      model (owner.getSession())
{
    startButton.onClick = [this] { start(); };
    previewButton.setClickingTogglesState (false);
    previewButton.onClick = [this] { togglePreview(); };
    status.setJustificationType (juce::Justification::centred);

    addAndMakeVisible (startButton);
    addAndMakeVisible (previewButton);
    addAndMakeVisible (status);

    setSize (480, 160);
    timerCallback();
    startTimer (pollIntervalMs);
}

PlinktonAudioProcessorEditor::~PlinktonAudioProcessorEditor()
{
    stopTimer();
}

void PlinktonAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2b33));
}

void PlinktonAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (16);
    status.setBounds (area.removeFromTop (area.getHeight() / 2));
    area.removeFromTop (8);
    startButton.setBounds (area.removeFromLeft (area.getWidth() / 2).reduced (4, 0));
    previewButton.setBounds (area.reduced (4, 0));
}

void PlinktonAudioProcessorEditor::start()
{
    // A click on a disabled-looking button still arrives here, so the action checks for itself.
    if (! model.isEngineReady() || model.isGenerating())
        return;

    lastGenerationFailed = false;
    juce::Component::SafePointer<PlinktonAudioProcessorEditor> editor (this);

    model.generateAsync ([editor] (bool ok)
    {
        if (editor != nullptr)
        {
            editor->lastGenerationFailed = ! ok;
            editor->timerCallback();
        }
    });

    timerCallback();
}

void PlinktonAudioProcessorEditor::togglePreview()
{
    if (model.isPreviewActive())
        model.stopPreview();
    else
        model.startPreview();

    timerCallback();
}

void PlinktonAudioProcessorEditor::timerCallback()
{
    const bool ready = model.isEngineReady();
    const bool generating = model.isGenerating();

    startButton.setButtonText (generating ? "LOADING..." : "START");
    startButton.setEnabled (ready && ! generating);
    previewButton.setToggleState (model.isPreviewActive(), juce::dontSendNotification);

    juce::String text;

    if (! ready)
        text = "GENERATOR UNAVAILABLE";
    else if (lastGenerationFailed)
        text = "NO NEW LOOP FOUND - TRY AGAIN";
    else if (const auto* print = model.getCurrentPrint())
        text = describe (*print);
    else
        text = "PRESS START";

    status.setText (text, juce::dontSendNotification);
}
