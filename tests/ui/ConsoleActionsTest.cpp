// What the console's controls do on the fake model: the model calls, the console's own state and the
// toast of each control; the cartridge's callbacks; what the cartridge shows; START and its
// completion.

#include "FakeConsole.h"

#include "support/TestEnvironment.h"
#include "ui/Palette.h"
#include "world/kit/EmbeddedResource.h"
#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>

#include <functional>

using plinkton::ConsoleComponent;
using plinkton::test::FakeConsole;
using plinkton::test::FakeGameModel;

namespace
{
// One row of the table below. setUp and check may be null, and the test then skips them. toast and
// toastTicks are what the screen must hold after act. Because the test zeroes the ticks before
// act, an empty text with 0 ticks means the control started no toast.
struct ControlCase
{
    const char* name;
    std::function<void (FakeConsole&)> setUp;  // before the console opens
    std::function<void (ConsoleComponent&)> act;
    std::function<void (FakeConsole&)> check;
    juce::String toast; // empty: none
    int toastTicks = 0;
};

// Picks a root through the key list's onPick callback, as a click on a row does. The cases give it
// -1 and 12 to show that a pick outside 0..11 wraps round to B (11) or C (0).
void selectRoot (ConsoleComponent& console, int root)
{
    console.keyMenu.onPick (root);
}

// The cases run in order on a fresh FakeConsole each. Several check the model's settings and the
// console's own copy together, because a control must keep both in step.
const ControlCase controlCases[] {
    { "KEY_PREV from C gives B, the mode kept",
      [] (FakeConsole& f) { f.model.settings.key = 0; f.model.settings.minor = false; },
      [] (ConsoleComponent& c) { c.keyPrevButton.onClick(); },
      [] (FakeConsole& f)
      {
          // One step down from C (0) wraps to 11. The console's root and the model's key both
          // move, and the mode stays major.
          EXPECT_EQ (f.console->root, 11);
          EXPECT_FALSE (f.console->minor);
          EXPECT_EQ (f.model.settings.key, 11);
          EXPECT_FALSE (f.model.settings.minor);
          EXPECT_EQ (f.console->keyDisplay.text, "B");
      } },
    { "KEY_NEXT from B gives C",
      [] (FakeConsole& f) { f.model.settings.key = 11; },
      [] (ConsoleComponent& c) { c.keyNextButton.onClick(); },
      [] (FakeConsole& f)
      {
          // One step up from 11 wraps to 0. Minor is expected though setUp never sets it, so it is
          // the fake's starting mode, left untouched.
          EXPECT_EQ (f.model.settings.key, 0);
          EXPECT_TRUE (f.model.settings.minor);
          EXPECT_EQ (f.console->keyDisplay.text, "C");
      } },
    { "a pick of -1 gives B",
      nullptr,
      [] (ConsoleComponent& c) { selectRoot (c, -1); },
      [] (FakeConsole& f)
      {
          // -1 is one below C, so the pick lands on 11 and the display shows B.
          EXPECT_EQ (f.model.settings.key, 11);
          EXPECT_EQ (f.console->keyDisplay.text, "B");
      } },
    { "a pick of 12 gives C",
      nullptr,
      [] (ConsoleComponent& c) { selectRoot (c, 12); },
      [] (FakeConsole& f) { EXPECT_EQ (f.model.settings.key, 0); } },
    { "MAJOR keeps the root",
      [] (FakeConsole& f) { f.model.settings.key = 4; },
      [] (ConsoleComponent& c) { c.majorButton.onClick(); },
      [] (FakeConsole& f)
      {
          // A mode button changes only the mode. The two mode buttons light as a pair, one on and
          // one off.
          EXPECT_EQ (f.model.settings.key, 4);
          EXPECT_FALSE (f.model.settings.minor);
          EXPECT_TRUE (f.console->majorButton.lit);
          EXPECT_FALSE (f.console->minorButton.lit);
          EXPECT_EQ (f.console->keyDisplay.text, "E");
      } },
    { "MINOR keeps the root",
      [] (FakeConsole& f) { f.model.settings.key = 4; f.model.settings.minor = false; },
      [] (ConsoleComponent& c) { c.minorButton.onClick(); },
      [] (FakeConsole& f)
      {
          EXPECT_EQ (f.model.settings.key, 4);
          EXPECT_TRUE (f.model.settings.minor);
          EXPECT_TRUE (f.console->minorButton.lit);
          EXPECT_FALSE (f.console->majorButton.lit);
      } },
    { "EIGHT_BIT",
      nullptr,
      [] (ConsoleComponent& c) { c.eightBitButton.onClick(); },
      [] (FakeConsole& f)
      {
          // Console 0 is the 8-bit sound and 1 the 16-bit, as setUp and check show. Each switch
          // says which chips it uses for 45 ticks.
          EXPECT_EQ (f.model.settings.console, 0);
          EXPECT_TRUE (f.console->eightBitButton.lit);
          EXPECT_FALSE (f.console->sixteenBitButton.lit);
      },
      "8-BIT: PULSE / TRIANGLE / NOISE", 45 },
    { "SIXTEEN_BIT",
      [] (FakeConsole& f) { f.model.settings.console = 0; },
      [] (ConsoleComponent& c) { c.sixteenBitButton.onClick(); },
      [] (FakeConsole& f)
      {
          EXPECT_EQ (f.model.settings.console, 1);
          EXPECT_TRUE (f.console->sixteenBitButton.lit);
          EXPECT_FALSE (f.console->eightBitButton.lit);
      },
      "16-BIT: BRR SAMPLES + ECHO", 45 },
    { "DRUMS switched on but muted counts as off: un-muted and on",
      [] (FakeConsole& f)
      {
          // givePrint gives the model a current print, so the change can refill the cartridge.
          // Channel 3 of the mixer is the drums channel.
          f.givePrint();
          f.model.settings.drums = true;
          f.model.settings.mixer[3].mute = true;
          f.model.settings.mixer[3].gain = 0.3f;
      },
      [] (ConsoleComponent& c) { c.drumsButton.onClick(); },
      [] (FakeConsole& f)
      {
          // A drums flag that is on but muted counts as off. The press turns the drums on by
          // clearing only the mute, and leaves the gain of 0.3 as it was.
          EXPECT_TRUE (f.model.settings.drums);
          EXPECT_FALSE (f.model.settings.mixer[3].mute);
          EXPECT_FLOAT_EQ (f.model.settings.mixer[3].gain, 0.3f) << "the rest of the channel's mix stays";
          EXPECT_TRUE (f.console->drumsButton.lit);
          EXPECT_EQ (f.model.calls ("getCurrentArrangement"), 1) << "the cartridge is filled again";
      } },
    { "DRUMS on and sounding: muted and off",
      [] (FakeConsole& f) { f.model.settings.drums = true; },
      [] (ConsoleComponent& c) { c.drumsButton.onClick(); },
      [] (FakeConsole& f)
      {
          // From on and sounding, the press turns the flag off and mutes channel 3.
          EXPECT_FALSE (f.model.settings.drums);
          EXPECT_TRUE (f.model.settings.mixer[3].mute);
          EXPECT_FALSE (f.console->drumsButton.lit);
      } },
    { "OCT_UP from -1",
      [] (FakeConsole& f) { f.givePrint(); f.model.octaveShift = -1; },
      [] (ConsoleComponent& c) { c.octUpButton.onClick(); },
      [] (FakeConsole& f)
      {
          // The toast shows the new shift with its sign. Here -1 + 1 gives "OCTAVE +0", while
          // coming down from +1 gives "OCTAVE 0". Each octave toast lasts 30 ticks.
          EXPECT_EQ (f.model.octaveShift, 0);
          EXPECT_EQ (f.model.calls ("getCurrentArrangement"), 1);
      },
      "OCTAVE +0", 30 },
    { "OCT_UP from 0",
      [] (FakeConsole& f) { f.givePrint(); },
      [] (ConsoleComponent& c) { c.octUpButton.onClick(); },
      nullptr,
      "OCTAVE +1", 30 },
    { "OCT_DOWN from +1",
      [] (FakeConsole& f) { f.givePrint(); f.model.octaveShift = 1; },
      [] (ConsoleComponent& c) { c.octDownButton.onClick(); },
      [] (FakeConsole& f) { EXPECT_EQ (f.model.calls ("getCurrentArrangement"), 1); },
      "OCTAVE 0", 30 },
    { "OCT_DOWN from 0",
      [] (FakeConsole& f) { f.givePrint(); },
      [] (ConsoleComponent& c) { c.octDownButton.onClick(); },
      nullptr,
      "OCTAVE -1", 30 },
    { "OCT_DOWN refused (at -1, or without a print)",
      [] (FakeConsole& f) { f.givePrint(); f.model.octaveShift = -1; f.model.octaveShiftAllowed = false; },
      [] (ConsoleComponent& c) { c.octDownButton.onClick(); },
      [] (FakeConsole& f)
      {
          // A refused shift still asks the model once, but it refills nothing and starts no toast,
          // since the case expects empty text and 0 ticks.
          EXPECT_EQ (f.model.calls ("shiftOctave"), 1);
          EXPECT_EQ (f.model.calls ("getCurrentArrangement"), 0);
      } },
    { "PREV moves and fills the cartridge",
      [] (FakeConsole& f) { f.givePrint(); f.model.previousPrintSelectable = true; },
      [] (ConsoleComponent& c) { c.prevButton.onClick(); },
      [] (FakeConsole& f) { EXPECT_EQ (f.model.calls ("getCurrentArrangement"), 1); } },
    { "NEXT refused changes nothing",
      [] (FakeConsole& f) { f.givePrint(); },
      [] (ConsoleComponent& c) { c.nextButton.onClick(); },
      [] (FakeConsole& f)
      {
          // The fake refuses the next print unless told otherwise. The console asks once and
          // leaves the cartridge alone.
          EXPECT_EQ (f.model.calls ("selectNextPrint"), 1);
          EXPECT_EQ (f.model.calls ("getCurrentArrangement"), 0);
      } },
    { "PLAY starts the preview",
      [] (FakeConsole& f) { f.givePrint(); },
      [] (ConsoleComponent& c) { c.playButton.onClick(); },
      [] (FakeConsole& f)
      {
          // The click changes only the model. The button's label is read on a tick, as
          // ConsoleStart shows with "STOP".
          EXPECT_TRUE (f.model.previewActive);
          EXPECT_EQ (f.console->playButton.label, "PLAY") << "the label follows on the next tick";
      } },
    { "PLAY stops the preview",
      [] (FakeConsole& f) { f.givePrint(); f.model.previewActive = true; },
      [] (ConsoleComponent& c) { c.playButton.onClick(); },
      [] (FakeConsole& f) { EXPECT_FALSE (f.model.previewActive); } },
    { "PLAY without a print",
      nullptr,
      [] (ConsoleComponent& c) { c.playButton.onClick(); },
      [] (FakeConsole& f)
      {
          // Without a print neither preview call is made. The toast sends the player to START
          // instead.
          EXPECT_EQ (f.model.calls ("startPreview") + f.model.calls ("stopPreview"), 0);
          EXPECT_FALSE (f.model.previewActive);
      },
      "NOTHING TO PLAY - PRESS START", 45 },
    { "FILTER turned to 0.5 stays on the notch 5/9",
      nullptr,
      [] (ConsoleComponent& c) { c.filterKnob.onChange (0.5f); },
      [] (FakeConsole& f)
      {
          // The model keeps the raw 0.5, but the knob shows a notch: 0.5 × 9 = 4.5 lands on notch
          // 5, so the knob reads 5/9 ≈ 0.556.
          EXPECT_FLOAT_EQ (f.model.settings.masterFilter, 0.5f);
          EXPECT_FLOAT_EQ (f.console->filterKnob.value, 5.0f / 9.0f);
      } },
    { "VOLUME",
      nullptr,
      [] (ConsoleComponent& c) { c.volumeKnob.onChange (0.4f); },
      [] (FakeConsole& f) { EXPECT_FLOAT_EQ (f.model.settings.masterGain, 0.4f); } },
    { "ECHO",
      nullptr,
      [] (ConsoleComponent& c) { c.echoKnob.onChange (0.9f); },
      [] (FakeConsole& f)
      {
          // The value bubble belongs to a knob drag; a bare onChange does not raise it.
          EXPECT_FLOAT_EQ (f.model.settings.echo, 0.9f);
          EXPECT_FALSE (f.console->valueBubble.isVisible()) << "no bubble without a drag";
      } },
    { "a sound picked on the 8-bit console",
      [] (FakeConsole& f) { f.model.settings.console = 0; },
      [] (ConsoleComponent& c) { c.screen.onSoundPicked (1, 3); },
      [] (FakeConsole& f) { EXPECT_EQ (f.model.settings.sound[0][1], 3); },
      juce::String ("HARMONY: ") + plinkton::slotSoundName (0, 1, 3), 40 },
    { "a sound picked for no channel",
      nullptr,
      [] (ConsoleComponent& c) { c.screen.onSoundPicked (7, 3); },
      nullptr,
      "?: ?", 40 },
    { "a second toast replaces the first",
      nullptr,
      [] (ConsoleComponent& c)
      {
          // Two toasts in a row: the second one's text and its 45 ticks replace the first one's.
          c.eightBitButton.onClick();
          c.playButton.onClick();
      },
      nullptr,
      "NOTHING TO PLAY - PRESS START", 45 },
};
} // namespace

// setUp runs before open so the console reads the prepared model as it opens.
TEST (ConsoleActions, EachControlCallsTheModelAndSaysWhatItDid)
{
    for (const auto& c : controlCases)
    {
        SCOPED_TRACE (c.name);
        FakeConsole f;

        if (c.setUp)
            c.setUp (f);

        auto& console = f.open();
        // Zeroing the ticks and the call counts here means that whatever opening the console did
        // is not counted against the control.
        console.screen.toastTicks = 0;
        f.model.resetCalls();

        c.act (console);

        if (c.check)
            c.check (f);

        EXPECT_EQ (console.screen.toastText, c.toast);
        EXPECT_EQ (console.screen.toastTicks, c.toastTicks);
    }
}

// The key list is placed from the key display's position, and it takes the root and mode from the
// model's settings.
TEST (ConsoleActions, TheKeyListOpensWhereItFitsAndAsksTheConsole)
{
    FakeConsole f;
    f.model.settings.key = 2;
    auto& console = f.open();
    // A hover left over from earlier is set here, so the test can show that opening the list
    // clears it to -1.
    console.keyMenu.hoverRow = 5;

    console.keyDisplay.onClick();
    EXPECT_TRUE (console.keyMenu.isVisible());
    EXPECT_EQ (console.keyMenu.panel, juce::Rectangle<int> (1189, 423, 236, 344));
    EXPECT_EQ (console.keyMenu.hoverRow, -1);
    EXPECT_EQ (console.getIndexOfChildComponent (&console.keyMenu), console.getNumChildComponents() - 2)
        << "in front of everything but the bubble, which is always on top";
    EXPECT_EQ (console.keyMenu.getRoot(), 2);
    EXPECT_TRUE (console.keyMenu.isMinor());

    // On a console too short for the list below the key, it starts near the top.
    console.keyMenu.setBounds (0, 0, 1536, 774);
    // A second click places the list again, this time from the new bounds.
    console.keyDisplay.onClick();
    EXPECT_EQ (console.keyMenu.panel.getY(), 23);
}

// The console wires each cartridge callback to a model call. getFiles first has the export made
// ready. persistFiles hands the files to the model and returns the model's copies. saveTo passes
// on the model's result.
TEST (ConsoleActions, TheCartridgeReachesTheLoopsAudioThroughTheModel)
{
    plinkton::test::TempFolder temp;
    FakeConsole f;
    f.model.audioExportFiles.add (temp.child ("loop.wav"));
    auto& cartridge = f.open().cartridge;

    EXPECT_EQ (cartridge.getFiles(), f.model.audioExportFiles);
    EXPECT_EQ (f.model.calls ("ensureAudioExportReady"), 1);

    const juce::Array<juce::File> copies { temp.child ("copy.wav") };
    f.model.dragCopies = copies;
    EXPECT_EQ (cartridge.persistFiles (f.model.audioExportFiles), copies);
    EXPECT_EQ (f.model.lastDragFiles, f.model.audioExportFiles);

    f.model.saveSucceeds = false;
    EXPECT_FALSE (cartridge.saveTo (temp.child ("mine.wav")));
    EXPECT_EQ (f.model.lastSaveTarget, temp.child ("mine.wav"));

    // Its problems are said on the screen for three seconds.
    for (const char* problem : { "NO AUDIO TO DRAG - TRY AGAIN", "DRAG FAILED - TRY AGAIN", "SAVE FAILED" })
    {
        SCOPED_TRACE (problem);
        cartridge.onProblem (problem);
        EXPECT_EQ (f.console->screen.toastText, problem);
        // 90 ticks make the three seconds of the comment above, so the screen runs at 30 ticks a
        // second.
        EXPECT_EQ (f.console->screen.toastTicks, 90);
    }
}

// The blocker is a plain file, so no folder can be made beneath it. An empty File stands for no
// folder at all.
TEST (ConsoleActions, TheBounceFolderIsShownWhenItExistsOrCanBeMade)
{
    plinkton::test::TempFolder temp;
    const auto existing = temp.child ("existing");
    ASSERT_TRUE (existing.createDirectory().wasOk());
    const auto blocker = temp.child ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    const struct
    {
        const char* name;
        juce::File folder;
        bool shown;
    } cases[] {
        { "an existing folder", existing, true },
        { "a missing folder, made", temp.child ("new/bounces"), true },
        { "a folder that cannot be made", blocker.getChildFile ("bounces"), false },
        { "no folder at all", juce::File(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeConsole f;
        f.model.bounceFolder = c.folder;
        f.open().cartridge.showFolder();

        // revealed counts the requests to show a folder. When one is made, it names the bounce
        // folder itself, and the isDirectory check proves a missing one was created.
        EXPECT_EQ (f.revealed->size(), c.shown ? 1 : 0);

        if (c.shown)
        {
            EXPECT_EQ (f.revealed->getFirst(), c.folder);
            EXPECT_TRUE (c.folder.isDirectory());
        }
    }
}

//==============================================================================
TEST (ConsoleCartridge, ShowsTheCurrentLoopWithItsLevelKeyAndLength)
{
    // The key line is the root name, the mode, two spaces and '#' with the number padded to six
    // digits. A seven-digit number keeps all its digits, and number 0 shows dashes. Key -1 wraps
    // to B as a key pick does. World 21, outside 1..20, gets the fallback title and no label, yet
    // cartridgeWorldId still records 21.
    const struct
    {
        const char* name;
        uint64_t number;
        int key;
        bool minor;
        int bars;
        int worldId;
        juce::String title, keyLine, barsLine;
    } cases[] {
        { "print 7 in world 3", 7, 9, true, 8, 3,
          "LEVEL 03 " + juce::String (plinkton::world::catalogEntry (3).name).toUpperCase(), "A MINOR  #000007", "8 BARS" },
        { "the same print without a world", 7, 9, true, 8, 0, "LEVEL 2-4 CHIP HERO", "A MINOR  #000007", "8 BARS" },
        { "a number of seven digits", 1234567, 9, true, 8, 0, "LEVEL 2-4 CHIP HERO", "A MINOR  #1234567", "8 BARS" },
        { "A# major, 4 bars, not numbered yet", 0, 10, false, 4, 0, "LEVEL 1-1 CHIP HERO", "A# MAJOR  #------", "4 BARS" },
        { "a key out of range", 32, -1, false, 8, 21, "LEVEL 1-1 CHIP HERO", "B MAJOR  #000032", "8 BARS" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fake is given the embedded resource so that world assets, and with them the label
        // art, can be loaded.
        FakeConsole f (plinkton::world::embeddedResource);
        f.model.currentPrint = plinkton::test::consolePrint (c.number, c.key, c.minor, c.bars);
        f.model.currentArrangement = plinkton::test::arrangementWithNotes();
        f.model.currentWorldId = c.worldId;
        auto& console = f.open();
        const auto& cartridge = console.cartridge;

        // The cartridge holds the address of the model's arrangement, so the test compares
        // pointers.
        EXPECT_EQ (cartridge.arrangement, &*f.model.currentArrangement);
        EXPECT_EQ (cartridge.titleText, c.title);
        EXPECT_EQ (cartridge.keyText, c.keyLine);
        EXPECT_EQ (cartridge.barsText, c.barsLine);
        EXPECT_EQ (cartridge.art.isValid(), c.worldId == 3) << "the label of a world 1..20 only";
        EXPECT_EQ (console.cartridgeWorldId, c.worldId);
    }
}

// With no print yet, the console never asks for world assets.
TEST (ConsoleCartridge, IsEmptyBeforeTheFirstLoopAndKeepsItsLabelWhenTheLoopGoes)
{
    FakeConsole f (plinkton::world::embeddedResource);
    auto& console = f.open();
    EXPECT_EQ (console.cartridge.arrangement, nullptr);
    EXPECT_TRUE (console.cartridge.titleText.isEmpty());
    EXPECT_FALSE (console.cartridge.art.isValid());
    EXPECT_EQ (console.cartridgeWorldId, 0);
    EXPECT_EQ (f.model.calls ("getWorldAssets"), 0);

    f.givePrint (3, 5);
    console.refreshCartridge();
    ASSERT_TRUE (console.cartridge.art.isValid());

    // When the print goes, the texts and the arrangement clear. The label and the world id stay at
    // 5, the world given to givePrint.
    f.model.currentPrint.reset();
    console.refreshCartridge();
    EXPECT_EQ (console.cartridge.arrangement, nullptr);
    EXPECT_TRUE (console.cartridge.titleText.isEmpty() && console.cartridge.keyText.isEmpty()
                 && console.cartridge.barsText.isEmpty());
    EXPECT_TRUE (console.cartridge.art.isValid()) << "left as it was";
    EXPECT_EQ (console.cartridgeWorldId, 5);
}

//==============================================================================
TEST (ConsoleStart, TwoPressesMakeOneGenerationAndItsLoopPlays)
{
    // insertCoin and the START button's click together make one generation. While it runs, the
    // button is disabled and reads "LOADING...", and the screen shows loading.
    FakeConsole f;
    auto& console = f.open();
    auto& start = console.insertCoinButton;

    console.insertCoin();
    start.onClick();
    EXPECT_EQ (f.model.calls ("generateAsync"), 1);
    EXPECT_EQ (start.label, "LOADING...");
    EXPECT_FALSE (start.enabled);
    EXPECT_TRUE (console.screen.loading);

    f.givePrint (1, 4);
    // A successful finish gives the button back, fills the cartridge from the new print and starts
    // the preview.
    f.model.finishGeneration (true);
    EXPECT_EQ (start.label, "START");
    EXPECT_TRUE (start.enabled);
    EXPECT_FALSE (console.screen.loading);
    EXPECT_EQ (console.cartridge.arrangement, &*f.model.currentArrangement);
    EXPECT_EQ (console.cartridgeWorldId, 4);
    EXPECT_TRUE (f.model.previewActive);

    // Only a tick brings the play button's label and icon in line with the running preview.
    f.tick();
    EXPECT_EQ (console.playButton.label, "STOP");
    EXPECT_EQ (console.playButton.icon, 2);
}

TEST (ConsoleStart, WithTheHostPlayingNoPreviewStarts)
{
    // With the host playing, the loop still reaches the cartridge, but no preview starts.
    FakeConsole f;
    f.model.hostPlaying = true;
    auto& console = f.open();

    console.insertCoin();
    f.givePrint();
    f.model.finishGeneration (true);
    EXPECT_EQ (f.model.calls ("startPreview"), 0);
    EXPECT_EQ (console.cartridge.arrangement, &*f.model.currentArrangement);
}

TEST (ConsoleStart, AFailureSaysSoAndChangesNothingElse)
{
    // Either way the generation fails: the fake refuses it at once, or it finishes without a loop.
    // Both give the same toast for 90 ticks. The cartridge's key line and the key display stay as
    // they were, and nothing is refilled or played.
    for (const bool refusedAtOnce : { false, true })
    {
        SCOPED_TRACE (refusedAtOnce ? "refused at once" : "no loop found");
        FakeConsole f;
        f.givePrint (12);
        f.model.generationRefused = refusedAtOnce;
        auto& console = f.open();
        const auto keyLine = console.cartridge.keyText;
        f.model.resetCalls();

        console.insertCoin();
        f.model.finishGeneration (false);

        EXPECT_EQ (console.insertCoinButton.label, "START");
        EXPECT_TRUE (console.insertCoinButton.enabled);
        EXPECT_FALSE (console.screen.loading);
        EXPECT_EQ (console.screen.toastText, "NO LOOP FOUND - TRY AGAIN");
        EXPECT_EQ (console.screen.toastTicks, 90);
        EXPECT_EQ (console.cartridge.keyText, keyLine);
        EXPECT_EQ (console.keyDisplay.text, "A");
        EXPECT_EQ (f.model.calls ("getCurrentArrangement"), 0);
        EXPECT_EQ (f.model.calls ("startPreview"), 0);
    }
}

TEST (ConsoleStart, DoesNothingWithoutAnEngineOrWhileALoopIsMade)
{
    // Without an engine, or while a generation runs, START makes no request, changes no label and
    // starts no toast.
    for (const bool engineReady : { false, true })
    {
        SCOPED_TRACE (engineReady ? "generating" : "no engine");
        FakeConsole f;
        f.model.engineReady = engineReady;
        f.model.generating = engineReady;
        auto& console = f.open();
        console.screen.toastTicks = 0;

        console.insertCoin();
        EXPECT_EQ (f.model.calls ("generateAsync"), 0);
        EXPECT_EQ (console.insertCoinButton.label, "START");
        EXPECT_TRUE (console.insertCoinButton.enabled);
        EXPECT_FALSE (console.screen.loading);
        EXPECT_EQ (console.screen.toastTicks, 0);
    }
}

TEST (ConsoleStart, ACompletionAfterTheConsoleWentDoesNothing)
{
    // The fake keeps the pending completion after the console is reset. Finishing it must make no
    // call on the model.
    FakeConsole f;
    f.open().insertCoin();
    ASSERT_TRUE (f.model.pendingGeneration != nullptr);

    f.console.reset();
    f.givePrint();
    f.model.finishGeneration (true);
    EXPECT_EQ (f.model.calls ("startPreview"), 0);
    EXPECT_EQ (f.model.calls ("getCurrentArrangement"), 0);
}
