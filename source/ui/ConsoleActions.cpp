/*
 * Wires and carries out the console's controls. Each button, knob, screen and cartridge callback
 * is installed once and forwards to the model, then updates the matching display. Key changes pass
 * through selectKey, which wraps the root, and changes that alter the loop call refreshCartridge
 * so the cartridge's fields and label follow the model's current print. START disables itself and
 * calls generateAsync, whose completion reaches generationFinished only while the console exists;
 * that restores the button and, on success, shows the new loop and previews it unless the host is
 * playing.
 */
#include "ui/ConsoleComponent.h"

#include "generation/memory/StoredPrint.h"
#include "ui/LevelLine.h"
#include "ui/Palette.h"
#include "world/kit/WorldAssetCache.h"

// What the console's controls do: the key, the console and drum switches, the octave and loop
// steps, the preview, the knobs, the sound pick, the cartridge, and START with its completion.
namespace plinkton
{
bool ConsoleComponent::drumsOn (const Settings& settings)
{
    // Drums count as on only when switched on and channel 3 is not muted; either alone turns them
    // off.
    return settings.drums && ! settings.mixer[3].mute;
}

int ConsoleComponent::wrappedRoot (int pitchClass)
{
    // Wraps any integer into 0 to 11, negatives included: -1 gives 11 and 13 gives 1.
    return ((pitchClass % 12) + 12) % 12;
}

void ConsoleComponent::installKeyListCallbacks()
{
    // The key list reads the current root and mode when asked, and a pick keeps the current mode.
    keyMenu.getRoot = [this] { return root; };
    keyMenu.isMinor = [this] { return minor; };
    keyMenu.onPick = [this] (int picked) { selectKey (picked, minor); };
}

void ConsoleComponent::installCallbacks()
{
    insertCoinButton.onClick = [this] { insertCoin(); };
    // Adding 11 steps down a semitone once wrapped: root 0 becomes 11.
    keyPrevButton.onClick = [this] { selectKey (root + 11, minor); };
    keyNextButton.onClick = [this] { selectKey (root + 1, minor); };
    keyDisplay.onClick = [this]
    {
        // The panel's y is 23 or 423 depending on whether the menu is at most 774 pixels tall;
        // hoverRow -1 starts with no row hovered.
        keyMenu.panel = { 1189, keyMenu.getHeight() <= 774 ? 23 : 423, 236, 344 };
        keyMenu.hoverRow = -1;
        keyMenu.setVisible (true);
        keyMenu.toFront (false);
        keyMenu.repaint();
    };
    minorButton.onClick = [this] { selectKey (root, true); };
    majorButton.onClick = [this] { selectKey (root, false); };
    eightBitButton.onClick = [this]
    {
        // syncFromModel after each console switch brings every control in line with the model.
        model.setConsole (Console::eightBit);
        syncFromModel();
        showToast ("8-BIT: PULSE / TRIANGLE / NOISE", 45);
    };
    sixteenBitButton.onClick = [this]
    {
        model.setConsole (Console::sixteenBit);
        syncFromModel();
        showToast ("16-BIT: BRR SAMPLES + ECHO", 45);
    };
    drumsButton.onClick = [this] { toggleDrums(); };
    octDownButton.onClick = [this] { shiftOctave (-1); };
    octUpButton.onClick = [this] { shiftOctave (+1); };
    prevButton.onClick = [this]
    {
        // The cartridge is refreshed only when the selection actually moved.
        if (model.selectPreviousPrint())
            refreshCartridge();
    };
    nextButton.onClick = [this]
    {
        if (model.selectNextPrint())
            refreshCartridge();
    };
    playButton.onClick = [this] { playOrStop(); };

    filterKnob.onChange = [this] (float v)
    {
        model.setMasterFilter (v);
        filterKnob.setValue (model.getSettings().masterFilter); // the notch the processor kept
        showKnobBubble (filterKnob);
    };
    volumeKnob.onChange = [this] (float v)
    {
        model.setMasterGain (v);
        showKnobBubble (volumeKnob);
    };
    echoKnob.onChange = [this] (float v)
    {
        model.setEcho (v);
        showKnobBubble (echoKnob);
    };

    // Dragging any of the three knobs shows the value bubble; releasing hides it.
    for (auto* knob : { &filterKnob, &volumeKnob, &echoKnob })
        knob->onDragStateChanged = [this, knob] (bool started)
        {
            if (started)
                showKnobBubble (*knob);
            else
                valueBubble.setVisible (false);
        };

    screen.onSoundPicked = [this] (int channel, int slot) { pickSound (channel, slot); };

    // The cartridge reaches the model only through these hooks; its problem texts show for 90
    // ticks.
    cartridge.getFiles = [this] { return model.ensureAudioExportReady(); };
    cartridge.persistFiles = [this] (const juce::Array<juce::File>& files) { return model.persistFilesForDrag (files); };
    cartridge.showFolder = [this] { showBounceFolder(); };
    cartridge.saveTo = [this] (const juce::File& target) { return model.saveCurrentAudioTo (target); };
    cartridge.onProblem = [this] (const juce::String& text) { showToast (text, 90); };
}

void ConsoleComponent::showToast (const juce::String& text, int ticks)
{
    // A new toast replaces whatever toast is showing, with a fresh lifetime in ticks.
    screen.toastText = text;
    screen.toastTicks = ticks;
    screen.repaint();
}

void ConsoleComponent::selectKey (int newRoot, bool newMinor)
{
    // Wrapped before storing, so 12 becomes 0, then pushed to the model and the display.
    root = wrappedRoot (newRoot);
    minor = newMinor;
    model.setKey (root, minor);
    updateKeyDisplay();
}

void ConsoleComponent::toggleDrums()
{
    const bool on = drumsOn (model.getSettings());

    // Switching off mutes the drum channel, switching on un-mutes it, so that DRUMS always ends lit
    // exactly when the drums sound.
    auto mix = model.getMixerChannel (3);
    mix.mute = on;
    model.setMixerChannel (3, mix);
    model.setDrums (! on);

    // The button is lit from the new state directly.
    update (drumsButton, &PixelButton::lit, ! on);
    refreshCartridge();
}

void ConsoleComponent::shiftOctave (int delta)
{
    // A refused shift changes neither the cartridge nor the toast.
    if (! model.shiftOctave (delta))
        return;

    refreshCartridge();
    // A negative shift carries its own minus sign, so only positive ones get "+": "OCTAVE +1",
    // "OCTAVE -1".
    showToast ((delta > 0 ? "OCTAVE +" : "OCTAVE ") + juce::String (model.getOctaveShift()), 30);
}

void ConsoleComponent::playOrStop()
{
    // Without a current print there is nothing to preview; the toast points to START.
    if (model.getCurrentPrint() == nullptr)
    {
        showToast ("NOTHING TO PLAY - PRESS START", 45);
        return;
    }

    // PLAY's label and icon follow on the next tick.
    if (model.isPreviewActive())
        model.stopPreview();
    else
        model.startPreview();
}

void ConsoleComponent::pickSound (int channel, int slot)
{
    model.setSound (channel, slot);

    const auto console = model.getSettings().console;
    // Sound names exist only for consoles 0 and 1; any other value shows "?".
    const char* sound = console == 0 || console == 1 ? slotSoundName (console, channel, slot) : "?";
    showToast (juce::String (channelNames (channel)) + ": " + sound, 40);
}

void ConsoleComponent::showBounceFolder()
{
    const auto folder = model.getBounceFolder();

    // A missing folder is created first; if creation fails nothing is revealed.
    if (folder.isDirectory() || folder.createDirectory().wasOk())
        revealFolder (folder);
}

//==============================================================================
void ConsoleComponent::refreshCartridge()
{
    const auto* print = model.getCurrentPrint();

    // With no print the texts and arrangement are cleared, so hasLoop is false and paint shows the
    // empty cartridge.
    if (print == nullptr)
    {
        cartridge.arrangement = nullptr;
        cartridge.titleText = {};
        cartridge.keyText = {};
        cartridge.barsText = {};
        cartridge.repaint();
        return;
    }

    const int worldId = model.getCurrentWorldId();
    // Only world ids 1 to 20 get a cartridge label; any other gives an empty image, and paint then
    // draws the text and piano roll.
    const bool hasWorld = worldId >= 1 && worldId <= 20;

    cartridge.arrangement = model.getCurrentArrangement();
    cartridge.titleText = levelLine (*print, worldId, " ");
    cartridge.keyText = juce::String (keyName (print->key)) + (print->minor ? " MINOR" : " MAJOR") + "  #"
                        + generation::printNumberText (print->printNumber);
    cartridge.barsText = juce::String (print->bars) + " BARS";
    cartridge.art = hasWorld ? model.getWorldAssets().getCartridgeLabel (worldId) : juce::Image();
    cartridge.repaint();
    // Records which world and print the cartridge now shows.
    cartridgeWorldId = worldId;
    cartridgePrintNumber = print->printNumber;
}

//==============================================================================
void ConsoleComponent::insertCoin()
{
    // Ignored while the engine is not ready or a generation runs, so repeated presses start only
    // one.
    if (! model.isEngineReady() || model.isGenerating())
        return;

    // Loading shows and START is disabled before the asynchronous call.
    screen.loading = true;
    screen.repaint();
    update (insertCoinButton, &PixelButton::enabled, false);
    update (insertCoinButton, &PixelButton::label, "LOADING...");

    // The completion may come after the editor closed: it holds nothing of the console but a
    // pointer that empties when the console goes.
    model.generateAsync ([console = SafePointer<ConsoleComponent> (this)] (bool ok)
    {
        if (console != nullptr)
            console->generationFinished (ok);
    });
}

void ConsoleComponent::generationFinished (bool ok)
{
    // Undoes every change insertCoin made, on failure as on success.
    screen.loading = false;
    screen.repaint();
    update (insertCoinButton, &PixelButton::enabled, true);
    update (insertCoinButton, &PixelButton::label, "START");

    if (! ok)
    {
        showToast ("NO LOOP FOUND - TRY AGAIN", 90);
        return;
    }

    // Only a successful generation changes the cartridge.
    refreshCartridge();

    // While the host plays, its transport plays the new loop.
    if (! model.isHostPlaying())
        model.startPreview();
}
} // namespace plinkton
