/*
 * Runs the start screen: a status line and START and PREVIEW buttons over a flat background, all
 * refreshed from the GameModel by one routine. timerCallback is both the 33 ms poll and the
 * refresh called right after each action and from the generation callback. The button text,
 * enabled state, toggle and status therefore follow the model without waiting for the next tick.
 * lastGenerationFailed is the only state the panel keeps of its own: it is cleared when a
 * generation starts and set from its result.
 */
#include "ui/StartPanel.h"

#include "plugin/Settings.h"

namespace plinkton
{
namespace
{
    // About 30 polls a second.
    constexpr int pollIntervalMs = 33;

    // "PRINT #000012  CASTLE  A MINOR" for the current print.
    juce::String describe (const midiprinter::StoredPrint& print)
    {
        // A print number of 12 shows as 000012.
        return "PRINT #" + juce::String (static_cast<juce::int64> (print.printNumber)).paddedLeft ('0', 6) + "  "
             + print.styleName.toUpperCase() + "  " + keyName (print.key) + (print.minor ? " MINOR" : " MAJOR");
    }
} // namespace

StartPanel::StartPanel (GameModel& gameModel)
    : model (gameModel)
{
    startButton.onClick = [this] { start(); };
    // The button never flips itself, and its state is set from the model in timerCallback.
    previewButton.setClickingTogglesState (false);
    previewButton.onClick = [this] { togglePreview(); };
    status.setJustificationType (juce::Justification::centred);
    status.setFont (juce::Font (96.0f));

    addAndMakeVisible (startButton);
    addAndMakeVisible (previewButton);
    addAndMakeVisible (status);

    setWantsKeyboardFocus (true);
    setSize (designWidth, designHeight);
    // This refresh makes the first paint show the model's state before the first tick.
    timerCallback();
    startTimer (pollIntervalMs);
}

StartPanel::~StartPanel()
{
    stopTimer();
}

void StartPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2b33));
}

StartPanel::Layout StartPanel::layout()
{
    Layout parts;
    // After a 96-unit inset, the top half holds the status. Below a 48-unit gap, the rest is split
    // into two halves, each inset 24 units at the sides.
    auto area = juce::Rectangle<int> (designWidth, designHeight).reduced (96);
    parts.status = area.removeFromTop (area.getHeight() / 2);
    area.removeFromTop (48);
    parts.start = area.removeFromLeft (area.getWidth() / 2).reduced (24, 0);
    parts.preview = area.reduced (24, 0);
    return parts;
}

void StartPanel::resized()
{
    const auto parts = layout();
    status.setBounds (parts.status);
    startButton.setBounds (parts.start);
    previewButton.setBounds (parts.preview);
}

void StartPanel::start()
{
    // A click on a disabled-looking button still arrives here, so the action checks for itself.
    if (! model.isEngineReady() || model.isGenerating())
        return;

    lastGenerationFailed = false;
    // The result may arrive after the panel is gone, so the callback touches it only through this
    // pointer.
    juce::Component::SafePointer<StartPanel> panel (this);

    model.generateAsync ([panel] (bool ok)
    {
        if (panel != nullptr)
        {
            panel->lastGenerationFailed = ! ok;
            panel->timerCallback();
        }
    });

    // This refresh shows LOADING... and disables START at once, without waiting for the next poll.
    timerCallback();
}

void StartPanel::togglePreview()
{
    if (model.isPreviewActive())
        model.stopPreview();
    else
        model.startPreview();

    timerCallback();
}

void StartPanel::timerCallback()
{
    focus.tick (*this);

    const bool ready = model.isEngineReady();
    const bool generating = model.isGenerating();

    startButton.setButtonText (generating ? "LOADING..." : "START");
    startButton.setEnabled (ready && ! generating);
    previewButton.setToggleState (model.isPreviewActive(), juce::dontSendNotification);

    juce::String text;

    // An unavailable generator outranks a failed attempt, which outranks the current print.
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
} // namespace plinkton
