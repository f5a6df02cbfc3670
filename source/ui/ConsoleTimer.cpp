#include "ui/ConsoleComponent.h"

#include "chip/fx/MediaSpectrum.h"

#include <algorithm>
#include <cmath>
#include <utility>

// How the console follows the processor: the 33 ms tick, the settings copied into the controls, the
// keyboard and the value bubble over a dragged knob.
namespace plinkton
{
namespace
{
    constexpr int worldViewIntervalMs = 16;
    constexpr int activityHoldTicks = 4;
    constexpr float settingsTolerance = 0.001f;
    constexpr float glowTolerance = 0.02f;

    // Whether the settings the console shows differ from `cached`. Sounds, the mixer, complexity,
    // energy and the speed settings have views of their own and are not compared.
    bool shownSettingsDiffer (const Settings& now, const Settings& cached)
    {
        const auto moved = [] (float a, float b) { return std::abs (a - b) > settingsTolerance; };

        return now.console != cached.console || now.drums != cached.drums || now.key != cached.key
            || now.minor != cached.minor || moved (now.echo, cached.echo) || moved (now.masterFilter, cached.masterFilter)
            || moved (now.masterGain, cached.masterGain);
    }

    // The master volume in decibels as the bubble says it: 0.75 is 0 dB, the top +10 dB, the
    // bottom fiftieth silent.
    juce::String volumeText (float value)
    {
        const double x = std::clamp (value, 0.0f, 1.0f);

        if (x <= 0.02)
            return "SILENT";

        const double db = x >= 0.75 ? 40.0 * (x - 0.75) : 80.0 * (x - 0.75);
        const double gain = std::pow (10.0, db / 20.0);

        if (gain <= 0.0)
            return "SILENT";

        const double level = 20.0 * std::log10 (gain);
        const double tenths = std::round (level * 10.0) / 10.0 + 0.0; // + 0.0: no "-0.0"
        return (level >= 0.05 ? "+" : "") + juce::String (tenths, 1) + " DB";
    }

    juce::String knobText (const PixelKnob& knob, const PixelKnob& filter, const PixelKnob& volume)
    {
        if (&knob == &filter)
        {
            const auto profile = static_cast<int> (std::round (9.0f * std::clamp (knob.value, 0.0f, 1.0f)));
            return MediaSpectrum::names[std::clamp (profile, 0, MediaSpectrum::numProfiles - 1)];
        }

        if (&knob == &volume)
            return volumeText (knob.value);

        return juce::String (juce::roundToInt (100.0f * knob.value)) + "%";
    }
} // namespace

void ConsoleComponent::timerCallback()
{
    // The keys reach the console without a first click: the request made at construction came
    // before the console was in a window.
    initialFocus.tick (*this);

    ++frameCount;
    ++screen.tickCount;

    if (screen.toastTicks > 0 && --screen.toastTicks == 0)
        screen.toastText = {};

    // The world picture runs only while it can be seen; the sound menu leaves it running.
    auto& view = screen.worldView;
    const bool worldRuns = screen.isShowing() && ! screen.mixer.isVisible();

    if (worldRuns && ! view.isTimerRunning())
        view.startTimer (worldViewIntervalMs);
    else if (! worldRuns && view.isTimerRunning())
        view.stopTimer();

    // While the world view draws a world it repaints the screen itself.
    if (screen.mixer.isVisible())
        screen.mixer.repaint();
    else if (view.world == nullptr || ! view.worldPrepared)
        screen.repaint();

    model.updateAudioExport();
    const bool exportReady = model.isAudioExportReady();
    const bool exportRendering = model.isAudioExportRendering();

    if (exportReady != cartridge.exportReady || exportRendering != cartridge.exportRendering)
    {
        cartridge.exportReady = exportReady;
        cartridge.exportRendering = exportRendering;
        cartridge.repaint();
    }

    const auto& settings = model.getSettings();

    if (shownSettingsDiffer (settings, cachedSettings))
    {
        syncFromModel();
        refreshCartridge();
        repaint();
    }

    // A loop that became current without the console (another editor, a restored state, a
    // generation that finished while no console listened), and a world chosen or a number given
    // (to a print that came without one) after the cartridge was filled.
    const auto* print = model.getCurrentPrint();
    const bool hasPrint = print != nullptr;

    if (hasPrint
        && (! cartridge.hasLoop() || model.getCurrentWorldId() != cartridgeWorldId || print->printNumber != cartridgePrintNumber))
        refreshCartridge();

    const int noteOns = model.getNoteOnActivity();

    if (noteOns != lastNoteOnCount)
    {
        lastNoteOnCount = noteOns;
        activityHold = activityHoldTicks;
    }

    update (activityLed, &LedComponent::lit, activityHold > 0);

    if (activityHold > 0)
        --activityHold;

    update (drumsButton, &PixelButton::lit, drumsOn (settings));

    const bool previewing = model.isPreviewActive();
    update (playButton, &PixelButton::label, previewing ? "STOP" : "PLAY");
    update (playButton, &PixelButton::icon, previewing ? 2 : 1);

    update (prevButton, &PixelButton::enabled, model.canGoPrevious());
    update (nextButton, &PixelButton::enabled, model.canGoNext());

    const int shift = hasPrint ? model.getOctaveShift() : 0;
    update (octDownButton, &PixelButton::enabled, hasPrint && shift >= 0);
    update (octUpButton, &PixelButton::enabled, hasPrint && shift <= 0);

    // START blinks while a loop is made and pulses to invite a first press.
    const bool generating = model.isGenerating();
    float glow = 0.0f;

    if (generating)
        glow = (frameCount / 4) % 2 == 0 ? 0.8f : 0.2f;
    else if (! hasPrint)
        glow = std::clamp (0.5f + 0.5f * std::sin (0.12f * static_cast<float> (frameCount)), 0.0f, 1.0f);

    if (std::abs (glow - insertCoinButton.glow) > glowTolerance)
    {
        insertCoinButton.glow = glow;
        insertCoinButton.repaint();
    }
}

bool ConsoleComponent::keyPressed (const juce::KeyPress& key)
{
    const bool plain = ! key.getModifiers().isAnyModifierKeyDown();

    if (plain && key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        playOrStop();
        return true;
    }

    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // The topmost open overlay closes; with none open the key is still taken.
        if (keyMenu.isVisible())
        {
            keyMenu.setVisible (false);
            keyMenu.repaint();
        }
        else if (screen.soundMenu.isVisible() && screen.soundMenu.channel >= 0)
        {
            screen.soundMenu.setVisible (false);
            screen.soundMenu.channel = -1;
            screen.soundMenu.repaint();
            screen.repaint();
        }
        else if (screen.mixer.isVisible())
        {
            screen.mixer.setVisible (false);
            screen.repaint();
        }

        return true;
    }

    // G with any modifier. With Control held the platform types a control character, so the key
    // itself decides then.
    const auto typed = key.getTextCharacter();
    const auto letter = typed >= 0x20 ? typed : static_cast<juce::juce_wchar> (key.getKeyCode());

    if (letter == 'G' || letter == 'g')
    {
        insertCoin();
        return true;
    }

    if (! plain)
        return false;

    const auto code = key.getKeyCode();

    for (const auto& [arrow, button] : { std::pair { juce::KeyPress::upKey, &octUpButton },
                                         std::pair { juce::KeyPress::downKey, &octDownButton },
                                         std::pair { juce::KeyPress::leftKey, &prevButton },
                                         std::pair { juce::KeyPress::rightKey, &nextButton } })
        if (code == arrow)
        {
            button->onClick();
            return true;
        }

    if (code == juce::KeyPress::returnKey)
    {
        insertCoin();
        return true;
    }

    return false;
}

void ConsoleComponent::syncFromModel()
{
    cachedSettings = model.getSettings();
    root = wrappedRoot (cachedSettings.key);
    minor = cachedSettings.minor;
    updateKeyDisplay();

    update (eightBitButton, &PixelButton::lit, cachedSettings.console == 0);
    update (sixteenBitButton, &PixelButton::lit, cachedSettings.console == 1);
    update (drumsButton, &PixelButton::lit, drumsOn (cachedSettings));

    filterKnob.setValue (cachedSettings.masterFilter);
    volumeKnob.setValue (cachedSettings.masterGain);
    echoKnob.setValue (cachedSettings.echo);

    update (powerLed, &LedComponent::lit, model.isEngineReady());
}

void ConsoleComponent::updateKeyDisplay()
{
    update (keyDisplay, &KeyDisplay::text, keyName (root));
    update (minorButton, &PixelButton::lit, minor);
    update (majorButton, &PixelButton::lit, ! minor);
}

void ConsoleComponent::showKnobBubble (PixelKnob& knob)
{
    if (! knob.dragging)
        return;

    const auto text = knobText (knob, filterKnob, volumeKnob);
    const int width = text.isEmpty() ? 20 : 12 * text.length() + 18;
    const int x = knob.getX() + knob.getWidth() / 2 - width / 2;

    valueBubble.text = text;
    valueBubble.setBounds (std::clamp (x, 0, std::max (0, getWidth() - width)), knob.getY() - 38, width, 34);
    valueBubble.setVisible (true);
    valueBubble.repaint();
    valueBubble.toFront (false);
}
} // namespace plinkton
