// How the console follows the fake model: what it reads at construction, its ticks run by hand, the
// keyboard, and the value bubble over a dragged knob.

#include "FakeConsole.h"

#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using plinkton::ConsoleComponent;
using plinkton::test::countRepaints;
using plinkton::test::FakeConsole;

// No tick runs before these asserts, so each value must come from what the constructor reads from
// the model; that is why the settings and the print are set before open().
TEST (ConsoleTimer, TheNewConsoleShowsTheModelAtOnce)
{
    FakeConsole f;
    auto& s = f.model.settings;
    // Console 0 is the one that lights the 8-BIT button and leaves 16-BIT dark.
    s.console = 0;
    s.drums = true;
    // Root 4 with minor off is what the key display shows as "E", with MAJOR lit and MINOR dark.
    s.key = 4;
    s.minor = false;
    s.masterFilter = 3.0f / 9.0f;
    s.masterGain = 0.5f;
    s.echo = 0.1f;
    // givePrint stores a print built by consolePrint with its default key 9 minor, so the print
    // and the selected E major disagree, and the cartridge must follow the print.
    f.givePrint (2);
    auto& console = f.open();

    EXPECT_EQ (console.root, 4);
    EXPECT_FALSE (console.minor);
    EXPECT_EQ (console.keyDisplay.text, "E");
    EXPECT_TRUE (console.majorButton.lit);
    EXPECT_FALSE (console.minorButton.lit);
    EXPECT_TRUE (console.eightBitButton.lit);
    EXPECT_FALSE (console.sixteenBitButton.lit);
    EXPECT_TRUE (console.drumsButton.lit);
    EXPECT_FLOAT_EQ (console.filterKnob.value, 3.0f / 9.0f);
    EXPECT_FLOAT_EQ (console.volumeKnob.value, 0.5f);
    EXPECT_FLOAT_EQ (console.echoKnob.value, 0.1f);
    EXPECT_TRUE (console.powerLed.lit);
    EXPECT_EQ (console.cartridge.keyText, "A MINOR  #000002") << "the print's own key, not the selection";

    // The power LED is read at construction too: with the engine not ready it is dark straight
    // after open(), before any tick.
    FakeConsole noEngine;
    noEngine.model.engineReady = false;
    EXPECT_FALSE (noEngine.open().powerLed.lit);
}

TEST (ConsoleTimer, TheToastCountsDownAndGoes)
{
    FakeConsole f;
    auto& console = f.open();
    // A toast of two ticks: the first takes its count to 1 and keeps the text, the second takes it
    // to 0 and clears the text.
    console.showToast ("HELLO", 2);

    f.tick();
    EXPECT_EQ (console.screen.toastTicks, 1);
    EXPECT_EQ (console.screen.toastText, "HELLO");
    f.tick();
    EXPECT_EQ (console.screen.toastTicks, 0);
    EXPECT_TRUE (console.screen.toastText.isEmpty());
    // The screen's tickCount and the console's frameCount each advance by exactly one per tick.
    EXPECT_EQ (console.screen.tickCount, 2);
    EXPECT_EQ (console.frameCount, 2);
}

TEST (ConsoleTimer, ExportStateIsStoredAndRepaintedOnlyWhenItChanges)
{
    FakeConsole f;
    auto& console = f.open();
    const auto& repaints = countRepaints (console.cartridge);

    // The tick polls updateAudioExport once; both flags still match what the cartridge holds, so
    // it is not repainted.
    f.tick();
    EXPECT_EQ (f.model.calls ("updateAudioExport"), 1);
    EXPECT_EQ (repaints, 0);

    // Rendering turns on: the next tick stores the new pair and repaints the cartridge once.
    f.model.audioExportRendering = true;
    f.tick();
    EXPECT_TRUE (console.cartridge.exportRendering);
    EXPECT_FALSE (console.cartridge.exportReady);
    EXPECT_EQ (repaints, 1);

    f.model.audioExportRendering = false;
    f.model.audioExportReady = true;
    // Two ticks with ready set: the first stores the change and repaints, the second finds the
    // same pair, so the count goes from 1 to 2 and not to 3.
    f.tick(2);
    EXPECT_TRUE (console.cartridge.exportReady);
    EXPECT_FALSE (console.cartridge.exportRendering);
    EXPECT_EQ (repaints, 2);
}

// Each case counts the reads of isEngineReady and getCurrentArrangement over three ticks after one
// change; by the rule in the comment below, 1 means the change caused one resync and 0 means the
// console ignored it.
TEST (ConsoleTimer, OnlyTheSettingsTheConsoleShowsCauseAResync)
{
    // syncFromModel is the timer's only reader of isEngineReady, refreshCartridge its only reader of
    // the arrangement.
    const struct
    {
        const char* name;
        std::function<void (plinkton::Settings&)> change;
        // Resyncs expected over the three ticks, 0 or 1, never one per tick.
        int resyncs;
    } cases[] {
        { "echo by 0.0005", [] (auto& s) { s.echo += 0.0005f; }, 0 },
        { "echo by 0.002", [] (auto& s) { s.echo += 0.002f; }, 1 },
        { "master filter", [] (auto& s) { s.masterFilter = 1.0f / 9.0f; }, 1 },
        { "master gain", [] (auto& s) { s.masterGain -= 0.01f; }, 1 },
        { "console", [] (auto& s) { s.console = 0; }, 1 },
        { "drums", [] (auto& s) { s.drums = true; }, 1 },
        { "key", [] (auto& s) { s.key = 3; }, 1 },
        { "mode", [] (auto& s) { s.minor = false; }, 1 },
        { "a sound", [] (auto& s) { s.sound[1][2] = 5; }, 0 },
        { "the mixer", [] (auto& s) { s.mixer[0].gain = 0.1f; s.mixer[3].solo = true; }, 0 },
        { "complexity, energy and speed",
          [] (auto& s)
          {
              s.complexity = 0.9f;
              s.energy = 0.1f;
              s.speedMode = plinkton::Settings::halfSpeed;
          },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh fixture per case, so no change carries into the next one.
        FakeConsole f;
        f.givePrint();
        f.open();
        f.tick();
        // Opening, the first tick and the reset take the reads made by construction and the first
        // sync out of the counts.
        f.model.resetCalls();

        c.change (f.model.settings);
        // Three ticks but at most one resync: the first tick copies the changed settings into the
        // cache, so the next two find nothing new.
        f.tick (3);
        EXPECT_EQ (f.model.calls ("isEngineReady"), c.resyncs);
        EXPECT_EQ (f.model.calls ("getCurrentArrangement"), c.resyncs);
    }

    // Small changes add up until they count.
    FakeConsole f;
    auto& console = f.open();
    // Echo rises by 0.0008 twice. The first step is too small and the cache keeps its old value;
    // the second is measured from the cache, not from the last tick, so the total 0.0016 counts,
    // just as 0.002 does in the table while 0.0005 does not.
    f.model.settings.echo += 0.0008f;
    f.tick();
    // 0.35 is the echo the cache took from the fake model at construction.
    EXPECT_FLOAT_EQ (console.cachedSettings.echo, 0.35f);
    f.model.settings.echo += 0.0008f;
    f.tick();
    EXPECT_FLOAT_EQ (console.cachedSettings.echo, f.model.settings.echo);
}

// The count is of getCurrentArrangement calls, so it tells how often the cartridge was refreshed:
// on every tick while it holds no loop, once when the world id or the print number changes, and
// not at all otherwise.
TEST (ConsoleTimer, TheCartridgeCatchesUpWithLoopsAndWorldsMadeElsewhere)
{
    const struct
    {
        const char* name;
        std::function<void (FakeConsole&)> before; // the console then opens with print 7 in world 2
        std::function<void (FakeConsole&)> after;
        // 0 for a cartridge left as it is, 1 for a single catch-up, 3 for a refresh retried on
        // each tick.
        int refreshesOverThreeTicks;
    } cases[] {
        { "nothing changed", nullptr, nullptr, 0 },
        { "no arrangement", [] (FakeConsole& f) { f.model.currentArrangement.reset(); }, nullptr, 3 },
        { "an arrangement with empty lanes", [] (FakeConsole& f) { f.model.currentArrangement = plinkton::ChipArrangement {}; },
          nullptr, 3 },
        { "a new world id", nullptr, [] (FakeConsole& f) { f.model.currentWorldId = 9; }, 1 },
        { "a number for a print that came without one", [] (FakeConsole& f) { f.model.currentPrint->printNumber = 0; },
          [] (FakeConsole& f) { f.model.currentPrint->printNumber = 12; }, 1 },
        { "the print gone", nullptr, [] (FakeConsole& f) { f.model.currentPrint.reset(); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeConsole f;
        // Every case starts from print 7 in world 2 with a note in each lane; the hooks then
        // change that before or after the console opens.
        f.givePrint (7, 2);

        if (c.before)
            c.before (f);

        // Opening between the two hooks: before shapes what the constructor reads, after changes
        // the model behind the console's back.
        f.open();

        if (c.after)
            c.after (f);

        // Reset after open, so that only the three ticks' calls are counted.
        f.model.resetCalls();
        f.tick (3);
        EXPECT_EQ (f.model.calls ("getCurrentArrangement"), c.refreshesOverThreeTicks);
    }

    // A loop that became current while the console had none: filled on the next tick.
    FakeConsole f;
    auto& console = f.open();
    // The console opened and ticked with no print; the print arrives only after this tick.
    f.tick();
    f.givePrint (8);
    f.tick();
    // The very next tick fills the cartridge with print 8's key and number.
    EXPECT_EQ (console.cartridge.keyText, "A MINOR  #000008");
    EXPECT_EQ (f.model.calls ("getCurrentWorldId"), 1) << "the world is asked only when the lanes hold notes";
}

TEST (ConsoleTimer, ActivityLedHoldsForFourTicksAfterEachChange)
{
    FakeConsole f;
    auto& console = f.open();
    auto& led = console.activityLed;

    // No count has changed yet, so the first tick leaves the LED dark.
    f.tick();
    EXPECT_FALSE (led.lit);

    // A count that changes every tick keeps it lit without a gap.
    for (int i = 1; i <= 10; ++i)
    {
        // A new count on every tick restarts the hold each time, so there is never a dark tick.
        f.model.noteOnActivity = i;
        f.tick();
        EXPECT_TRUE (led.lit) << i;
    }

    // The tick that saw the last change and the three after it are lit; of these four further
    // ticks the first three are lit and the fourth is the first dark one.
    f.tick (4);
    EXPECT_FALSE (led.lit);

    // One change lights it for exactly four ticks.
    f.model.noteOnActivity = 99;
    int litTicks = 0;

    for (int i = 0; i < 10; ++i)
    {
        f.tick();
        litTicks += led.lit ? 1 : 0;
    }

    // Ten ticks after one change to 99: the tick that sees it and the next three are lit, the
    // other six dark.
    EXPECT_EQ (litTicks, 4);
    // The last count seen is kept, so the ticks after the first find no change.
    EXPECT_EQ (console.lastNoteOnCount, 99);
}

TEST (ConsoleTimer, ButtonsFollowTheModelAndRepaintOnlyOnChange)
{
    FakeConsole f;
    auto& console = f.open();
    f.tick();
    // Counting starts after a first tick, so that only the repaints caused by the changes below
    // are counted.
    const auto& playRepaints = countRepaints (console.playButton);

    f.model.previewActive = true;
    // Two ticks but two repaints: the first changes the label and the icon, one repaint each, and
    // the second finds nothing to change.
    f.tick (2);
    EXPECT_EQ (console.playButton.label, "STOP");
    // Icon 2 goes with STOP and icon 1 with PLAY.
    EXPECT_EQ (console.playButton.icon, 2);
    EXPECT_EQ (playRepaints, 2) << "the label and the icon, once";

    f.model.previewActive = false;
    f.tick();
    EXPECT_EQ (console.playButton.label, "PLAY");
    EXPECT_EQ (console.playButton.icon, 1);

    // Drums on in the settings is not enough: with channel 3 muted in the mixer DRUMS stays dark,
    // and it lights on the tick after the mute is lifted.
    f.model.settings.drums = true;
    f.model.settings.mixer[3].mute = true;
    f.tick();
    EXPECT_FALSE (console.drumsButton.lit);
    f.model.settings.mixer[3].mute = false;
    f.tick();
    EXPECT_TRUE (console.drumsButton.lit);

    for (const bool selectable : { true, false })
    {
        // The arrows' enabled states mirror the model's two selectable flags, tried both ways
        // round.
        f.model.previousPrintSelectable = selectable;
        f.model.nextPrintSelectable = ! selectable;
        f.tick();
        EXPECT_EQ (console.prevButton.enabled, selectable);
        EXPECT_EQ (console.nextButton.enabled, ! selectable);
    }
}

TEST (ConsoleTimer, OctaveButtonsAreEnabledTowardsTheRoomLeft)
{
    const struct
    {
        // Without a print both octave buttons are off whatever the shift; with one, down is off at
        // -1 and up is off at +1, the ends these cases reach.
        bool print;
        int shift;
        bool downEnabled, upEnabled;
    } cases[] {
        { false, 0, false, false },
        { true, -1, false, true },
        { true, 0, true, true },
        { true, 1, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.print ? "print, shift " : "no print, shift ") + juce::String (c.shift));
        FakeConsole f;

        if (c.print)
            f.givePrint();

        // The shift is set before open, so the constructor and the first tick both see it.
        f.model.octaveShift = c.shift;
        auto& console = f.open();
        f.tick();
        EXPECT_EQ (console.octDownButton.enabled, c.downEnabled);
        EXPECT_EQ (console.octUpButton.enabled, c.upEnabled);
    }
}

TEST (ConsoleTimer, StartPulsesWithoutALoopBlinksWhileGeneratingAndRestsOnceALoopExists)
{
    FakeConsole f;
    auto& console = f.open();
    auto& glow = console.insertCoinButton.glow;

    // Idle without a loop: a slow pulse, followed within the repaint threshold.
    for (int i = 0; i < 60; ++i)
    {
        f.tick();
        // The glow expected at frame n is clamp(0.5 + 0.5 sin(0.12 n), 0, 1); at frame 13, for
        // example, sin(1.56) is about 1 and the glow is near 1. The 0.02 tolerance allows for a
        // glow that follows the curve only once it has moved past the repaint threshold.
        const float pulse = std::clamp (0.5f + 0.5f * std::sin (0.12f * static_cast<float> (console.frameCount)), 0.0f, 1.0f);
        EXPECT_NEAR (glow, pulse, 0.02f) << console.frameCount;
    }

    // Generating: 0.8 and 0.2, four ticks each.
    f.model.generating = true;
    // Frames 8 to 11 give 0.8, 12 to 15 give 0.2 and frame 16 gives 0.8 again: while generating
    // the glow flips every four frames, with 0.8 on the block that starts at a multiple of eight.
    console.frameCount = 7; // the next tick is frame 8
    const float expected[] { 0.8f, 0.8f, 0.8f, 0.8f, 0.2f, 0.2f, 0.2f, 0.2f, 0.8f };

    for (const float g : expected)
    {
        f.tick();
        EXPECT_FLOAT_EQ (glow, g) << console.frameCount;
    }

    // With a loop and nothing generating, dark.
    f.model.generating = false;
    // A print now exists and nothing is generating, so the next tick sets the glow to 0.
    f.givePrint();
    f.tick();
    EXPECT_FLOAT_EQ (glow, 0.0f);
}

TEST (ConsoleTimer, AConsoleThatIsNotShowingKeepsTheWorldStopped)
{
    FakeConsole f;
    auto& console = f.open();
    auto& view = console.screen.worldView;
    // The world view's timer is started by hand; the console is visible but in no window, so it is
    // not showing, and each tick leaves that timer stopped.
    view.startTimer (16);

    f.tick();
    EXPECT_FALSE (view.isTimerRunning());
    f.tick();
    EXPECT_FALSE (view.isTimerRunning());
}

TEST (ConsoleTimer, TheOpenMixerIsRepaintedEveryTick)
{
    FakeConsole f;
    auto& console = f.open();
    // A visible mixer is repainted once per tick even when nothing has changed: three ticks, three
    // repaints.
    console.screen.mixer.setVisible (true);
    const auto& mixerRepaints = countRepaints (console.screen.mixer);

    f.tick (3);
    EXPECT_EQ (mixerRepaints, 3);
}

//==============================================================================
namespace
{
// One row of the keyboard table: the key, what keyPressed must return for it, and an optional
// check run on the fixture afterwards.
struct KeyCase
{
    const char* name;
    juce::KeyPress key;
    // True when the console takes the key, false when it leaves it for the host.
    bool used;
    std::function<void (FakeConsole&)> check;
};

// Short names for the modifier flags used in the table's key presses.
const auto shift = juce::ModifierKeys::shiftModifier;
const auto control = juce::ModifierKeys::ctrlModifier;
const auto alt = juce::ModifierKeys::altModifier;

// Generations are counted as calls to the model's generateAsync.
void expectGenerations (FakeConsole& f, int count)
{
    EXPECT_EQ (f.model.calls ("generateAsync"), count);
}

// The operation's name goes into the failure message, so a wrong count says which call it was.
void expectCalls (FakeConsole& f, const char* operation, int count)
{
    EXPECT_EQ (f.model.calls (operation), count) << operation;
}
} // namespace

TEST (ConsoleKeys, EachShortcutActsOrIsLeftToTheHost)
{
    // G is taken in either case and with Control or Alt, Control+G arriving as character 7; Shift
    // on Space, Return or an arrow, Control on an arrow and Alt on Escape pass the key to the
    // host, as do x and Tab; Escape is taken even with nothing to close.
    const KeyCase cases[] {
        { "Space", juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), true,
          [] (FakeConsole& f) { EXPECT_TRUE (f.model.previewActive); } },
        { "Shift+Space", juce::KeyPress (juce::KeyPress::spaceKey, shift, ' '), false,
          [] (FakeConsole& f) { expectCalls (f, "startPreview", 0); } },
        { "Escape with nothing open", juce::KeyPress (juce::KeyPress::escapeKey), true, nullptr },
        { "Alt+Escape", juce::KeyPress (juce::KeyPress::escapeKey, alt, 0), false, nullptr },
        { "G", juce::KeyPress ('G', shift, 'G'), true, [] (FakeConsole& f) { expectGenerations (f, 1); } },
        { "g", juce::KeyPress ('g', {}, 'g'), true, [] (FakeConsole& f) { expectGenerations (f, 1); } },
        { "Control+G, typed as a control character", juce::KeyPress ('g', control, 7), true,
          [] (FakeConsole& f) { expectGenerations (f, 1); } },
        { "Alt+g", juce::KeyPress ('g', alt, 'g'), true, [] (FakeConsole& f) { expectGenerations (f, 1); } },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), true, [] (FakeConsole& f) { expectGenerations (f, 1); } },
        { "Shift+Return", juce::KeyPress (juce::KeyPress::returnKey, shift, 0), false,
          [] (FakeConsole& f) { expectGenerations (f, 0); } },
        { "Up", juce::KeyPress (juce::KeyPress::upKey), true, [] (FakeConsole& f) { EXPECT_EQ (f.model.octaveShift, 1); } },
        { "Down", juce::KeyPress (juce::KeyPress::downKey), true, [] (FakeConsole& f) { EXPECT_EQ (f.model.octaveShift, -1); } },
        { "Left", juce::KeyPress (juce::KeyPress::leftKey), true, [] (FakeConsole& f) { expectCalls (f, "selectPreviousPrint", 1); } },
        { "Right", juce::KeyPress (juce::KeyPress::rightKey), true, [] (FakeConsole& f) { expectCalls (f, "selectNextPrint", 1); } },
        { "Control+Up", juce::KeyPress (juce::KeyPress::upKey, control, 0), false,
          [] (FakeConsole& f) { expectCalls (f, "shiftOctave", 0); } },
        { "Shift+Right", juce::KeyPress (juce::KeyPress::rightKey, shift, 0), false,
          [] (FakeConsole& f) { expectCalls (f, "selectNextPrint", 0); } },
        { "x", juce::KeyPress ('x', {}, 'x'), false, nullptr },
        { "Tab", juce::KeyPress (juce::KeyPress::tabKey), false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeConsole f;
        // Each key gets a fresh console that already has a print, so Space has a loop to preview.
        f.givePrint();
        auto& console = f.open();
        // Reset after open, so that only the calls caused by the key press are counted.
        f.model.resetCalls();

        // The return value must match the row's used flag.
        EXPECT_EQ (console.keyPressed (c.key), c.used);

        if (c.check)
            c.check (f);
    }
}

TEST (ConsoleKeys, ArrowsActWhateverTheButtonsLook)
{
    FakeConsole f;
    auto& console = f.open(); // no print: both octave buttons are drawn disabled
    f.tick();
    ASSERT_FALSE (console.octUpButton.enabled);

    // Up is still taken and reaches the model's shiftOctave once: the buttons' disabled look does
    // not gate the keys.
    EXPECT_TRUE (console.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (f.model.calls ("shiftOctave"), 1) << "the model decides";

    // Space with no print is taken too, and answers with a toast.
    EXPECT_TRUE (console.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')));
    EXPECT_EQ (console.screen.toastText, "NOTHING TO PLAY - PRESS START");
}

TEST (ConsoleKeys, EscapeClosesOnlyTheTopmostOverlay)
{
    FakeConsole f;
    auto& console = f.open();
    auto& screen = console.screen;
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // Three overlays are opened: the key menu from the key display, the sound menu for channel 2,
    // and the mixer.
    console.keyDisplay.onClick();
    screen.openSoundMenuFromChip (2);
    screen.mixer.setVisible (true);
    ASSERT_TRUE (console.keyMenu.isVisible() && screen.soundMenu.isVisible());
    ASSERT_EQ (screen.soundMenu.channel, 2);

    // Each Escape closes one overlay, from the top down: the key menu, then the sound menu, then
    // the mixer.
    EXPECT_TRUE (console.keyPressed (escape));
    EXPECT_FALSE (console.keyMenu.isVisible());
    EXPECT_TRUE (screen.soundMenu.isVisible());
    EXPECT_TRUE (screen.mixer.isVisible());

    EXPECT_TRUE (console.keyPressed (escape));
    EXPECT_FALSE (screen.soundMenu.isVisible());
    // Closing the sound menu also resets its channel to -1.
    EXPECT_EQ (screen.soundMenu.channel, -1);
    EXPECT_TRUE (screen.mixer.isVisible());

    EXPECT_TRUE (console.keyPressed (escape));
    EXPECT_FALSE (screen.mixer.isVisible());

    EXPECT_TRUE (console.keyPressed (escape)) << "taken with nothing open";
}

//==============================================================================
TEST (ConsoleBubble, SaysEachKnobsValueInItsOwnWords)
{
    FakeConsole f;
    auto& console = f.open();

    // The filter names its nine steps in ninths, with OFF at 0; the volume reads 0.0 DB at 0.75,
    // +10.0 DB at 1 and -20.0 DB at 0.5, to one decimal so that 0.7499 still reads 0.0 DB, and
    // SILENT at 0.02 and at 0; the echo is a whole percent.
    const struct
    {
        plinkton::PixelKnob& knob;
        float value;
        const char* text;
    } cases[] {
        { console.filterKnob, 0.0f, "OFF" },
        { console.filterKnob, 1.0f / 9.0f, "DISC STATION" },
        { console.filterKnob, 2.0f / 9.0f, "ULTRA 64" },
        { console.filterKnob, 3.0f / 9.0f, "MEGA 16" },
        { console.filterKnob, 4.0f / 9.0f, "FAMI-8" },
        { console.filterKnob, 5.0f / 9.0f, "ARCADE CAB" },
        { console.filterKnob, 6.0f / 9.0f, "POCKET BOY" },
        { console.filterKnob, 7.0f / 9.0f, "LOW BATTERY" },
        { console.filterKnob, 8.0f / 9.0f, "LCD WATCH" },
        { console.filterKnob, 1.0f, "DIRTY CART" },
        { console.volumeKnob, 0.75f, "0.0 DB" },
        { console.volumeKnob, 1.0f, "+10.0 DB" },
        { console.volumeKnob, 0.5f, "-20.0 DB" },
        { console.volumeKnob, 0.7499f, "0.0 DB" },
        { console.volumeKnob, 0.021f, "-58.3 DB" },
        { console.volumeKnob, 0.02f, "SILENT" },
        { console.volumeKnob, 0.0f, "SILENT" },
        { console.echoKnob, 0.35f, "35%" },
        { console.echoKnob, 1.0f, "100%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob.getName() + " " + juce::String (c.value));
        // showKnobBubble shows a bubble only for a knob being dragged, so dragging is set just
        // around the call; clearing it afterwards leaves the bubble as shown.
        c.knob.value = c.value;
        c.knob.dragging = true;
        console.showKnobBubble (c.knob);
        c.knob.dragging = false;

        const auto& bubble = console.valueBubble;
        EXPECT_EQ (bubble.text, c.text);
        EXPECT_TRUE (bubble.isVisible());

        // The bubble is 12 px per character plus 18 wide, centred 35 px right of the knob's x but
        // never left of 0, 38 px above the knob and 34 tall; for "35%" three characters give 54
        // px, so it starts at the knob's x + 8.
        const int width = 12 * juce::String (c.text).length() + 18;
        EXPECT_EQ (bubble.getBounds(), juce::Rectangle<int> (std::max (0, c.knob.getX() + 35 - width / 2), c.knob.getY() - 38, width, 34));
    }

    // A knob near the console's left edge: the bubble starts at x 0.
    console.filterKnob.setTopLeftPosition (10, 767);
    // "DISC STATION" has 12 characters: 12 * 12 + 18 = 162 wide; 10 + 35 - 81 = -36 is held to 0,
    // and 767 - 38 = 729 is its top.
    console.filterKnob.value = 1.0f / 9.0f;
    console.filterKnob.dragging = true;
    console.showKnobBubble (console.filterKnob);
    EXPECT_EQ (console.valueBubble.getBounds(), juce::Rectangle<int> (0, 729, 162, 34));

    // No bubble without a drag.
    console.valueBubble.setVisible (false);
    // The bubble is hidden first, so that its state afterwards shows what this call did without a
    // drag.
    console.filterKnob.dragging = false;
    console.showKnobBubble (console.filterKnob);
    EXPECT_FALSE (console.valueBubble.isVisible());
}

TEST (ConsoleBubble, FollowsADragAndGoesWithIt)
{
    FakeConsole f;
    auto& console = f.open();
    plinkton::test::SyntheticMouse mouse (console);
    const auto centre = console.volumeKnob.getBounds().getCentre().toFloat();

    // A press alone shows the bubble with the knob's current value; the starting gain reads 0.0
    // DB, which the table above gives for 0.75.
    mouse.press (centre);
    EXPECT_TRUE (console.valueBubble.isVisible());
    EXPECT_EQ (console.valueBubble.text, "0.0 DB");
    // The bubble is the console's last child, so it is drawn in front of every other component.
    EXPECT_EQ (console.getIndexOfChildComponent (&console.valueBubble), console.getNumChildComponents() - 1);

    mouse.drag (centre.translated (0.0f, -40.0f)); // a quarter of the range up
    // 40 px is a quarter of the range, so 0.75 + 0.25 = 1.0, the top, which reads +10.0 DB.
    EXPECT_FLOAT_EQ (f.model.settings.masterGain, 1.0f);
    EXPECT_EQ (console.valueBubble.text, "+10.0 DB");

    mouse.release (centre.translated (0.0f, -40.0f));
    EXPECT_FALSE (console.valueBubble.isVisible());

    // A value the processor sets while nothing is dragged shows no bubble.
    f.model.settings.masterGain = 0.3f;
    // The tick moves the knob to the model's new value without any drag, so the bubble stays
    // hidden.
    f.tick();
    EXPECT_FLOAT_EQ (console.volumeKnob.value, 0.3f);
    EXPECT_FALSE (console.valueBubble.isVisible());
}
