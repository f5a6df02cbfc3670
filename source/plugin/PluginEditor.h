#pragma once

#include "ui/ConsoleComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

class PlinktonAudioProcessor;

namespace plinkton
{
// The size of the editor window and its limits: the window keeps the console's aspect ratio 1.5.
struct EditorSize
{
    static constexpr int minWidth = 768, maxWidth = 3072;
    static constexpr int minHeight = 512, maxHeight = 2048;
    static constexpr int defaultWidth = 921; // when nothing remembers a width

    int width = 0;
    int height = 0;

    friend bool operator== (const EditorSize&, const EditorSize&) = default;
};

// The size an editor window opens at. The width remembered by the processor (when 1 or more), else
// the settings file's text (`storedText`, none when the file has no width; text that is no number
// reads as 0), else 921; kept to at least 768 and at most the larger of 768 and what 92 % of the
// primary display's user area allows (3072 without a display). The height follows the aspect.
EditorSize restoredEditorSize (int processorWidth, const std::optional<juce::String>& storedText,
                               const std::optional<juce::Rectangle<int>>& userArea);
} // namespace plinkton

// The plug-in's editor window. It shows the console panel at its design size of 1536 x 1024,
// scaled as a whole to the window's width, keeps the window at the aspect ratio 1.5 within fixed
// limits and remembers the chosen width twice: in the processor's settings, which travel with the
// host's project, and in a small per-user settings file, from which new instances take it. It also
// holds the widgets' tooltip window and is the container that external file drags run in.
//
// Everything here runs on the message thread, which reads the settings file when the window opens
// (only a regular file of at most 64 KB: never what would block it or never end) but never writes
// it: 800 ms after the last change, and at once when the window closes with a change still waiting,
// it hands the file's text to the file worker (storage::FileWorker), which writes it safely
// (storage::writeFile) in place of any earlier text still waiting. A settings file that is there
// but could not be read (too large, no regular file, unreadable, not the window's XML) is never
// written over with the little the window knows: the width then lives in the processor alone.
class PlinktonAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                           public juce::DragAndDropContainer
{
public:
    explicit PlinktonAudioProcessorEditor (PlinktonAudioProcessor& owner);
    ~PlinktonAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    plinkton::ConsoleComponent& getConsole() noexcept { return console; }

    // The per-user settings file, "PLINKTON.settings" in the user's PLINKTON folder.
    static juce::File settingsFilePath();

private:
    PlinktonAudioProcessor& processor;
    plinkton::ConsoleComponent console;
    juce::TooltipWindow tooltipWindow;
    std::unique_ptr<juce::PropertySet> settings; // what the settings file holds, as the window changes it
    class SettingsSaver;
    std::unique_ptr<SettingsSaver> settingsSaver;
    bool constructing = true; // while set, resized() remembers nothing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlinktonAudioProcessorEditor)
};
