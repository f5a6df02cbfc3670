#pragma once

#include "model/GameModel.h"
#include "model/Settings.h"
#include "ui/CartridgeComponent.h"
#include "ui/GameScreenComponent.h"
#include "ui/InitialFocus.h"
#include "ui/KeyDisplay.h"
#include "ui/KeyDropdownComponent.h"
#include "ui/KnobValueBubble.h"
#include "ui/LedComponent.h"
#include "ui/PixelButton.h"
#include "ui/PixelKnob.h"
#include "ui/ShellOverlayComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <type_traits>

namespace plinkton
{
// The whole pixel-art console: one component of the fixed design size 1536 x 1024, named "CONSOLE",
// which the editor window scales as a unit. It owns every widget by value, reads and drives the
// processor through the model, and follows it on a 33 ms timer. The children are members in their
// creation and stacking order: the screen, the buttons, knobs, cartridge and LEDs, then the shell
// picture over all of them, and above the shell the key list and the knobs' value bubble, which
// start hidden. Message thread only.
class ConsoleComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int designWidth = 1536;
    static constexpr int designHeight = 1024;
    static constexpr int timerIntervalMs = 33;

    explicit ConsoleComponent (GameModel& model);
    ~ConsoleComponent() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    // Reads the processor's settings into the controls (and into cachedSettings).
    void syncFromModel();
    // Fills the cartridge with the current loop.
    void refreshCartridge();
    // Shows the selected root in the key display.
    void updateKeyDisplay();
    // START: one generation in the selected key.
    void insertCoin();
    // Shows the value bubble above a knob being dragged.
    void showKnobBubble (PixelKnob& knob);

    GameModel& model;

    GameScreenComponent screen;
    PixelButton insertCoinButton;
    PixelButton keyPrevButton;
    KeyDisplay keyDisplay;
    PixelButton keyNextButton;
    PixelButton minorButton;
    PixelButton majorButton;
    PixelButton eightBitButton;
    PixelButton sixteenBitButton;
    PixelButton drumsButton;
    PixelButton octDownButton;
    PixelButton octUpButton;
    PixelButton prevButton;
    PixelButton nextButton;
    PixelButton playButton;
    PixelKnob filterKnob;
    PixelKnob volumeKnob;
    PixelKnob echoKnob;
    CartridgeComponent cartridge;
    LedComponent powerLed;
    LedComponent activityLed;
    ShellOverlayComponent shell;
    KeyDropdownComponent keyMenu;
    KnobValueBubble valueBubble;

    int root = 9;              // selected root pitch class 0..11 (A)
    bool minor = true;         // selected mode
    int lastNoteOnCount = 0;   // the note-on activity the timer saw last
    int activityHold = 0;      // ticks the activity LED stays lit
    int frameCount = 0;        // timer ticks since construction
    int cartridgeWorldId = 0;  // the world the cartridge was last filled for
    uint64_t cartridgePrintNumber = 0; // the number it showed (0: none yet)
    Settings cachedSettings;   // the settings as syncFromModel last read them
    InitialFocus initialFocus; // keyboard focus, taken on the ticks until the console has had it once

    // Shows a folder in the system's file browser; tests put their own in its place.
    std::function<void (const juce::File&)> revealFolder = [] (const juce::File& folder) { folder.revealToUser(); };

    // The status message on the game screen, replacing the one shown, for `ticks` timer ticks.
    void showToast (const juce::String& text, int ticks);

private:
    // The key list's callbacks: the current root and mode, and the pick.
    void installKeyListCallbacks();
    // Every control's action, the sound pick and the cartridge's callbacks.
    void installCallbacks();

    // What the callbacks do where it takes more than a line, and the completion of START.
    void selectKey (int newRoot, bool newMinor);
    void toggleDrums();
    void playOrStop();
    void shiftOctave (int delta);
    void pickSound (int channel, int slot);
    void showBounceFolder();
    void generationFinished (bool ok);

    // The drums sound only while switched on and their channel is not muted.
    static bool drumsOn (const Settings& settings);
    // A pitch class 0..11 for any root, -1 giving 11.
    static int wrappedRoot (int pitchClass);

    // Writes a widget's field and repaints the widget, only when the value changes.
    template <typename Widget, typename Value>
    static void update (Widget& widget, Value Widget::*field, const std::type_identity_t<Value>& value)
    {
        if (widget.*field == value)
            return;

        widget.*field = value;
        widget.repaint();
    }

    JUCE_DECLARE_NON_COPYABLE (ConsoleComponent)
};
} // namespace plinkton
