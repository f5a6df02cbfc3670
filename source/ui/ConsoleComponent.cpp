/*
 * Builds and lays out the console. Each control is constructed with its name, label, text scale,
 * face colour and a flag, added as a child, given a tooltip, and then wired by installCallbacks.
 * The key menu and value bubble start hidden. After wiring, syncFromModel and refreshCartridge
 * bring the controls and cartridge in line with the model before the timer starts, and the
 * destructor stops the timer. resized places every child at fixed pixel bounds within the design
 * size.
 */
#include "ui/ConsoleComponent.h"

#include "ui/Palette.h"

namespace plinkton
{
namespace colour = layout::colour;

ConsoleComponent::ConsoleComponent (GameModel& modelToUse)
    : model (modelToUse),
      screen (modelToUse),
      insertCoinButton ("INSERT_COIN", "START", 4, colour::faceInsertCoin, false),
      keyPrevButton ("KEY_PREV", "<", 4, colour::faceLight, false),
      keyNextButton ("KEY_NEXT", ">", 4, colour::faceLight, false),
      minorButton ("MINOR", "MINOR", 3, colour::faceDark, true),
      majorButton ("MAJOR", "MAJOR", 3, colour::faceLight, true),
      eightBitButton ("EIGHT_BIT", "8-BIT", 3, colour::faceLight, true),
      sixteenBitButton ("SIXTEEN_BIT", "16-BIT", 3, colour::faceDark, true),
      drumsButton ("DRUMS", "DRUMS", 3, colour::faceLight, true),
      octDownButton ("OCT_DOWN", "OCT-", 3, colour::faceDark, false),
      octUpButton ("OCT_UP", "OCT+", 3, colour::faceDark, false),
      prevButton ("PREV", "< PREV", 3, colour::faceLight, false),
      nextButton ("NEXT", "NEXT >", 3, colour::faceLight, false),
      playButton ("PLAY", "PLAY", 4, colour::facePlay, false),
      filterKnob ("FILTER", 0.0f),
      volumeKnob ("VOLUME", 0.75f),
      echoKnob ("ECHO", 0.35f),
      powerLed (colour::green),
      activityLed (colour::yellow)
{
    keyDisplay.setName ("KEY");
    keyDisplay.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    cartridge.setName ("CARTRIDGE");
    cartridge.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    shell.setName ("SHELL");
    // The shell's picture is set once here.
    shell.image = shellPicture();
    keyMenu.setName ("KEY_MENU");

    setName ("CONSOLE");
    setOpaque (true); // the body colour fills it all: nothing behind it needs painting
    setSize (designWidth, designHeight);
    setWantsKeyboardFocus (true);
    grabKeyboardFocus(); // no effect until the console shows: the timer asks again (initialFocus)

    // Children added later sit in front, so the shell, last of these, lies in front of every
    // control.
    for (auto* child : std::initializer_list<juce::Component*> {
             &screen, &insertCoinButton, &keyPrevButton, &keyDisplay, &keyNextButton, &minorButton, &majorButton,
             &eightBitButton, &sixteenBitButton, &drumsButton, &octDownButton, &octUpButton, &prevButton, &nextButton,
             &playButton, &filterKnob, &volumeKnob, &echoKnob, &cartridge, &powerLed, &activityLed, &shell })
        addAndMakeVisible (child);

    // Added after the shell, so when shown they come in front of it.
    addChildComponent (keyMenu);
    addChildComponent (valueBubble);

    installKeyListCallbacks();

    insertCoinButton.setTooltip ("Start: generate a new 8-bar video game loop in the selected key");
    keyPrevButton.setTooltip ("Previous root note");
    keyDisplay.setTooltip ("Root note: click for the list of keys in the selected mode");
    keyNextButton.setTooltip ("Next root note");
    minorButton.setTooltip ("Minor scale");
    majorButton.setTooltip ("Major scale");
    eightBitButton.setTooltip ("8-BIT console: pulse / triangle / noise APU");
    sixteenBitButton.setTooltip ("16-BIT console: BRR sample DSP with echo");
    drumsButton.setTooltip ("Add a chip drum lane (kick, snare, hats)");
    octDownButton.setTooltip ("Shift the loop down an octave");
    octUpButton.setTooltip ("Shift the loop up an octave");
    prevButton.setTooltip ("Previous generated loop");
    nextButton.setTooltip ("Next generated loop");
    playButton.setTooltip ("Preview the loop (space). Host transport takes over when the DAW plays.");
    filterKnob.notches = 10;
    // The stored value passes through setValue again now that the knob has ten notches.
    filterKnob.setValue (filterKnob.value);
    filterKnob.setTooltip ("Filter: the hardware the loop plays through, ten notches from OFF to DIRTY CART (disc console, "
                           "64-bit, 16-bit, 8-bit on a TV, arcade cabinet, handheld, dying batteries, LCD watch)");
    volumeKnob.setTooltip ("Volume: master output, silence at the left, unity at three quarters, +10 dB at the right");
    echoKnob.setTooltip ("Echo: the console's FIR echo with feedback");
    cartridge.setTooltip ("Drag the cartridge into your DAW: it drops the loop exactly as you hear it (WAV). "
                          "Right-click to save.");

    // Wired once the children and key list exist, since the lambdas reach them through this.
    installCallbacks();

    // The play button starts on icon 1, repainted only if that changed it.
    if (playButton.icon != 1)
    {
        playButton.icon = 1;
        playButton.repaint();
    }

    syncFromModel();
    refreshCartridge();
    // The periodic tick starts last, once every control holds the model's state.
    startTimer (timerIntervalMs);
}

ConsoleComponent::~ConsoleComponent()
{
    // Stopped first so that no tick runs while members are being destroyed.
    stopTimer();
}

void ConsoleComponent::paint (juce::Graphics& g)
{
    // Fills the whole area, which setOpaque relies on.
    g.fillAll (colour::body);
}

void ConsoleComponent::resized()
{
    // Fixed positions in design pixels; only the shell and key menu follow the console's size.
    screen.setBounds (93, 160, 936, 509);
    insertCoinButton.setBounds (1128, 182, 321, 84);
    keyPrevButton.setBounds (1100, 367, 69, 54);
    keyDisplay.setBounds (1187, 369, 195, 52);
    keyNextButton.setBounds (1401, 369, 69, 52);
    minorButton.setBounds (1101, 441, 178, 49);
    majorButton.setBounds (1291, 442, 177, 49);
    eightBitButton.setBounds (1100, 548, 182, 50);
    sixteenBitButton.setBounds (1290, 546, 181, 51);
    drumsButton.setBounds (1101, 619, 160, 51);
    octDownButton.setBounds (1282, 620, 91, 51);
    octUpButton.setBounds (1386, 621, 87, 50);
    prevButton.setBounds (1099, 690, 174, 49);
    nextButton.setBounds (1299, 691, 172, 47);
    playButton.setBounds (1107, 768, 362, 59);
    filterKnob.setBounds (79, 767, 71, 71);
    volumeKnob.setBounds (234, 767, 71, 71);
    echoKnob.setBounds (386, 767, 71, 71);
    cartridge.setBounds (611, 727, 370, 203);
    powerLed.setBounds (79, 910, 23, 23);
    activityLed.setBounds (198, 908, 24, 26);
    shell.setBounds (getLocalBounds());
    keyMenu.setBounds (getLocalBounds());

    // The bubble stands above a knob being dragged; a new layout moves the knob away from it. It
    // comes back at the knob's next change.
    if (valueBubble.isVisible())
        valueBubble.setVisible (false);
}
} // namespace plinkton
