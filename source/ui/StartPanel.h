#pragma once

#include "plugin/GameModel.h"
#include "ui/InitialFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace plinkton
{
// The plain panel the editor window shows until the pixel-art console takes its place: START, the
// preview switch and a line that names the current print, laid out in the console's 1536 x 1024
// design size, which the window scales as a whole. It reads and drives the processor only through
// GameModel, polling it on a 33 ms timer; the same tick takes keyboard focus once the panel shows.
class StartPanel final : public juce::Component,
                         private juce::Timer
{
public:
    static constexpr int designWidth = 1536;
    static constexpr int designHeight = 1024;

    explicit StartPanel (GameModel& model);
    ~StartPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Where the panel's parts lie, in its design coordinates.
    struct Layout
    {
        juce::Rectangle<int> status, start, preview;
    };

    static Layout layout();

    // What the panel shows, as of the last poll; for checks.
    juce::String getStatusText() const { return status.getText(); }
    juce::Button& getStartButton() noexcept { return startButton; }
    juce::Button& getPreviewButton() noexcept { return previewButton; }

private:
    GameModel& model;
    juce::TextButton startButton { "START" };
    juce::TextButton previewButton { "PREVIEW" };
    juce::Label status;
    InitialFocus focus;
    bool lastGenerationFailed = false;

    void start();
    void togglePreview();
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartPanel)
};
} // namespace plinkton
