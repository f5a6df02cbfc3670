#pragma once

#include "chip/sequence/ChipArrangement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace plinkton
{
// The game cartridge that stands for the current loop. It shows the loop's label picture, or three
// lines of text and a small piano roll of its notes, and tells in its bottom bar whether the loop's
// audio is still rendering. Dragging it drags the loop's WAV files out of the plug-in; a right
// click offers to save a copy or to show the folder of dragged copies. It knows neither the
// processor nor the export: the owner fills the fields and gives it the callbacks.
//
// Each gesture tries the external drag at most once: the first drag event 5 pixels from the press
// fetches the files (which may render the loop) and, when there are none or the drag cannot
// start, reports it through `onProblem`; the rest of the gesture does nothing.
class CartridgeComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    CartridgeComponent();
    ~CartridgeComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // "DRAG LOOP TO DAW", or "RENDERING.." while the loop's audio renders, centred on the bar.
    void paintBarStatus (juce::Graphics&, juce::Rectangle<int> bar);

    // Whether there is a loop to show: an arrangement with at least one note.
    bool hasLoop() const noexcept;

    // Where the save dialog starts: the first export file's name (else "PLINKTON loop.wav") in the
    // Desktop folder, or in the home folder when there is no Desktop.
    static juce::File proposedSaveFile (const juce::Array<juce::File>& files);

    // The callbacks to the loop's audio; each is called only when set.
    std::function<juce::Array<juce::File>()> getFiles;                                     // renders first when needed
    std::function<bool (const juce::File&)> saveTo;                                        // writes a copy of the loop
    std::function<juce::Array<juce::File> (const juce::Array<juce::File>&)> persistFiles;  // lasting copies to drag
    std::function<void()> showFolder;                                                      // reveals the dragged copies
    std::function<void (const juce::String&)> onProblem;                                   // a failure to tell the user

    // What is shown; the owner repaints after writing them.
    const ChipArrangement* arrangement = nullptr;
    juce::String titleText;
    juce::String keyText;
    juce::String barsText;
    juce::Image art; // replaced, never drawn into, when the label changes

    bool dragging = false;        // an external drag started here has not ended
    bool exportReady = false;     // finished audio files match the current loop
    bool exportRendering = false; // the loop's audio is rendering
    std::unique_ptr<juce::FileChooser> chooser; // the save dialog last opened

    // The platform's side, replaceable so that tests answer instead of a person; the defaults are
    // the real menu, dialogs and drag. Each completion may arrive after the cartridge has gone.
    std::function<void (juce::PopupMenu, std::function<void (int)>)> showMenu;
    std::function<void (juce::FileChooser&, std::function<void (const juce::File&)>)> launchSaveDialog; // empty file: cancelled
    std::function<void (const juce::File&, std::function<void (bool)>)> askToReplace;                  // true: replace
    std::function<bool()> canStartDrag;                                                                // a window to drag from
    std::function<bool (const juce::StringArray&, std::function<void()>)> startDrag;                    // false: no drag began

    static constexpr int menuSave = 1;
    static constexpr int menuShowFolder = 6;

private:
    void openSaveDialog();
    void saveChosenFile (const juce::File& chosen);
    void writeCopy (const juce::File& target);
    void startExternalDrag();

    // The label picture scaled to the cartridge's width and cut at the bar, made again only when
    // the picture or the size changes.
    const juce::Image& labelFor (int width, int height);

    bool dragTried = false; // this gesture has had its one attempt at an external drag
    juce::Image labelSource; // the picture scaledLabel was made from
    juce::Image scaledLabel;
};
} // namespace plinkton
