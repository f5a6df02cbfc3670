// The cartridge: its look in each state, the external drag (one attempt per gesture, no window, a
// refused start), the menu and the save dialog with its replace question. Menus, dialogs and the
// drag are answered by the test through the cartridge's replaceable platform calls.

#include "support/GoldenPicture.h"
#include "support/ImageCompare.h"
#include "support/TestEnvironment.h"
#include "ui/CartridgeComponent.h"
#include "ui/Palette.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using plinkton::CartridgeComponent;
using plinkton::ChipArrangement;
using plinkton::test::matchesGolden;
using plinkton::test::snapshotOf;
using plinkton::test::SyntheticMouse;
using plinkton::test::TempFolder;

namespace colour = plinkton::layout::colour;

namespace
{
plinkton::generation::Note note (int start, int length, int pitch)
{
    return { start, length, static_cast<uint8_t> (pitch), 100 };
}

// Two bars: a lead line over a held harmony, a walking bass and a few drum hits.
ChipArrangement smallLoop()
{
    ChipArrangement loop;
    loop.bars = 2;
    loop.lanes[0] = { note (0, 480, 72), note (480, 480, 76), note (960, 960, 79), note (1920, 240, 84), note (2400, 1440, 74) };
    loop.lanes[1] = { note (0, 1920, 64), note (0, 1920, 67), note (1920, 1920, 65) };
    loop.lanes[2] = { note (0, 960, 48), note (960, 960, 43), note (1920, 960, 41), note (2880, 960, 45) };
    loop.lanes[3] = { note (0, 120, 36), note (960, 120, 38), note (1920, 120, 36), note (2880, 120, 38) };
    return loop;
}

ChipArrangement drumsOnly()
{
    ChipArrangement loop;
    loop.lanes[3] = { note (0, 120, 36), note (1920, 120, 38) };
    return loop;
}

// A label picture of the asset size whose rows below the cut are pure red.
juce::Image labelArt()
{
    juce::Image art (juce::Image::ARGB, 887, 443, false);

    for (int y = 0; y < art.getHeight(); ++y)
        for (int x = 0; x < art.getWidth(); ++x)
            art.setPixelAt (x, y, y >= 415 ? juce::Colours::red
                                           : juce::Colour (static_cast<juce::uint8> (x * 255 / 886), static_cast<juce::uint8> (y * 255 / 414),
                                                           static_cast<juce::uint8> ((x / 40 + y / 40) % 2 == 0 ? 200 : 60)));

    return art;
}

// A console-sized cartridge showing a loop (none when null).
void fill (CartridgeComponent& cartridge, const ChipArrangement* loop, const juce::Image& art = {}, bool rendering = false)
{
    cartridge.setBounds (0, 0, 370, 203);
    cartridge.arrangement = loop;
    cartridge.titleText = "LEVEL 07 SKYLINE CARNIVAL";
    cartridge.keyText = "A MINOR  #000007";
    cartridge.barsText = "2 BARS";
    cartridge.art = art;
    cartridge.exportRendering = rendering;
}

juce::Image cartridgePicture (const ChipArrangement* loop, const juce::Image& art = {}, bool rendering = false)
{
    CartridgeComponent cartridge;
    fill (cartridge, loop, art, rendering);
    return snapshotOf (cartridge);
}

bool hasColour (const juce::Image& picture, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (picture.getPixelAt (x, y) == colour)
                return true;

    return false;
}

// A console-sized cartridge at (20, 30) on a panel, with a loop and export files whose names have
// spaces, as every loop file's has. Every callback and platform call is counted; the platform
// calls are answered by the test.
struct Cartridge
{
    // Without a fake window the cartridge keeps its own check for one, which a test never has.
    explicit Cartridge (bool fakeWindow = true)
    {
        panel.setBounds (0, 0, 420, 260);
        panel.setVisible (true);
        panel.addAndMakeVisible (cartridge);
        cartridge.setBounds (20, 30, 370, 203);
        cartridge.arrangement = &loop;

        files.add (folder.child ("PLINKTON loop 120 BPM.wav"));
        files.getReference (0).replaceWithText ("RIFF");

        cartridge.getFiles = [this] { ++fetches; return files; };
        cartridge.persistFiles = [this] (const juce::Array<juce::File>& given) { ++persists; persisted = given; return given; };
        cartridge.saveTo = [this] (const juce::File& target) { saves.push_back (target); return saveWorks; };
        cartridge.showFolder = [this] { ++folderShows; };
        cartridge.onProblem = [this] (const juce::String& problem) { problems.add (problem); };

        cartridge.showMenu = [this] (juce::PopupMenu shown, std::function<void (int)> done) { menu = shown; ++menus; answerMenu = std::move (done); };
        cartridge.launchSaveDialog = [this] (juce::FileChooser&, std::function<void (const juce::File&)> done) { ++dialogs; answerDialog.push_back (std::move (done)); };
        cartridge.askToReplace = [this] (const juce::File& file, std::function<void (bool)> done) { questions.push_back (file); answerQuestion = std::move (done); };
        if (fakeWindow)
            cartridge.canStartDrag = [] { return true; };

        cartridge.startDrag = [this] (const juce::StringArray& paths, std::function<void()> done)
        {
            dragged.push_back (paths);
            endDrag = std::move (done);
            return dragStarts;
        };
    }

    // A left press in the middle of the cartridge and a drag by (dx, dy).
    void dragBy (float dx, float dy, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        mouse.press (centre, buttons);
        mouse.drag (centre + juce::Point<float> (dx, dy));
    }

    // The save item chosen from the menu, and the dialog answered with a file.
    void saveAs (const juce::File& chosen)
    {
        mouse.click (centre, juce::ModifierKeys::rightButtonModifier);
        answerMenu (CartridgeComponent::menuSave);
        answerDialog.back() (chosen);
    }

    // The cartridge goes; answers that arrive later must find nothing to touch.
    void destroy()
    {
        panel.removeAllChildren();
        owned.reset();
    }

    TempFolder folder;
    ChipArrangement loop = smallLoop();
    juce::Array<juce::File> files;
    juce::Component panel;
    std::unique_ptr<CartridgeComponent> owned = std::make_unique<CartridgeComponent>();
    CartridgeComponent& cartridge = *owned;
    SyntheticMouse mouse { panel };
    const juce::Point<float> centre { 205.0f, 130.0f };

    int fetches = 0, persists = 0, folderShows = 0, menus = 0, dialogs = 0;
    bool saveWorks = true, dragStarts = true;
    juce::Array<juce::File> persisted;
    std::vector<juce::File> saves, questions;
    juce::StringArray problems;
    std::vector<juce::StringArray> dragged;
    juce::PopupMenu menu;
    std::function<void (int)> answerMenu;
    std::vector<std::function<void (const juce::File&)>> answerDialog;
    std::function<void (bool)> answerQuestion;
    std::function<void()> endDrag;
};
} // namespace

TEST (CartridgeComponent, LooksMatchTheirGoldens)
{
    const auto loop = smallLoop();
    const auto drums = drumsOnly();

    EXPECT_TRUE (matchesGolden (cartridgePicture (nullptr), "ui/goldens/cartridge-empty.png"));
    EXPECT_TRUE (matchesGolden (cartridgePicture (&loop), "ui/goldens/cartridge-notes.png"));
    EXPECT_TRUE (matchesGolden (cartridgePicture (&drums), "ui/goldens/cartridge-drums-only.png"));
    EXPECT_TRUE (matchesGolden (cartridgePicture (&loop, labelArt()), "ui/goldens/cartridge-label.png"));
    EXPECT_TRUE (matchesGolden (cartridgePicture (&loop, {}, true), "ui/goldens/cartridge-rendering.png"));

    // An arrangement without a note is no loop.
    const ChipArrangement silent;
    EXPECT_EQ (plinkton::test::firstPixelDifference (cartridgePicture (&silent), cartridgePicture (nullptr)), "");
}

TEST (CartridgeComponent, NotesFollowThePitchRangeAndLeaveTheDrumsOut)
{
    const auto drums = drumsOnly();
    const auto picture = cartridgePicture (&drums);

    // The note window (10, 70, 350, 95) and its skyline, but no bar in a channel colour.
    EXPECT_EQ (picture.getPixelAt (20, 75), colour::screenBack);
    EXPECT_EQ (picture.getPixelAt (15, 164), colour::mountainFar);
    for (const auto c : { colour::lead, colour::harmony, colour::bass, colour::drums })
        EXPECT_FALSE (hasColour (picture, { 0, 0, 370, 173 }, c));

    // One pitch: rows 13, the notes at y = 70 + 11 * 89 / 13 = 145.3, two pixels high.
    ChipArrangement single;
    single.bars = 1;
    single.lanes[0] = { note (0, 1920, 60) };
    const auto one = cartridgePicture (&single);
    EXPECT_EQ (one.getPixelAt (100, 146), colour::lead);
    EXPECT_NE (one.getPixelAt (100, 144), colour::lead);
    EXPECT_NE (one.getPixelAt (100, 148), colour::lead);
    // 1920 of 3840 ticks across 350 pixels, less one: the bar ends at x = 184.
    EXPECT_EQ (one.getPixelAt (183, 146), colour::lead);
    EXPECT_NE (one.getPixelAt (185, 146), colour::lead);
}

TEST (CartridgeComponent, LabelIsCutAtTheBarAndTheBarTellsTheExportState)
{
    const auto loop = smallLoop();
    const auto labelled = cartridgePicture (&loop, labelArt());
    EXPECT_FALSE (hasColour (labelled, { 0, 0, 370, 173 }, juce::Colours::red)) << "rows below 415 of the label are not shown";
    EXPECT_EQ (labelled.getPixelAt (5, 175), colour::cartBar);

    // A new picture or a new size is scaled anew.
    CartridgeComponent relabelled;
    fill (relabelled, &loop, labelArt());
    snapshotOf (relabelled);
    relabelled.art = juce::Image (juce::Image::RGB, 887, 443, true);
    relabelled.art.clear (relabelled.art.getBounds(), juce::Colours::blue);
    EXPECT_EQ (snapshotOf (relabelled).getPixelAt (200, 100), juce::Colours::blue);
    relabelled.setSize (185, 203);
    const auto narrow = snapshotOf (relabelled);
    EXPECT_EQ (narrow.getPixelAt (180, 170), juce::Colours::blue);
    EXPECT_EQ (narrow.getPixelAt (184, 175), colour::cartBar);

    // "DRAG LOOP TO DAW" from (90, 181), "RENDERING.." from (120, 181): their first letters' top-left cells.
    EXPECT_EQ (labelled.getPixelAt (90, 181), colour::label);
    EXPECT_EQ (labelled.getPixelAt (89, 181), colour::cartBar);
    const auto rendering = cartridgePicture (&loop, {}, true);
    EXPECT_EQ (rendering.getPixelAt (120, 181), colour::yellow);
    EXPECT_EQ (rendering.getPixelAt (119, 181), colour::cartBar);

    // Ready files beat a render in progress.
    CartridgeComponent both;
    fill (both, &loop, {}, true);
    both.exportReady = true;
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (both), cartridgePicture (&loop)), "");
}

TEST (CartridgeComponent, DragStartsFiveRoundedPixelsFromThePress)
{
    const struct
    {
        float dx, dy;
        bool drags;
    } moves[] {
        { 4.0f, 0.0f, false }, { 0.0f, -4.4f, false }, { 3.0f, 4.0f, true }, { 3.5f, 3.5f, true }, { -5.0f, 0.0f, true },
    };

    for (const auto& move : moves)
    {
        SCOPED_TRACE (juce::String (move.dx) + ", " + juce::String (move.dy));
        Cartridge c;
        c.dragBy (move.dx, move.dy);
        EXPECT_EQ (c.fetches, move.drags ? 1 : 0);
        EXPECT_EQ (c.dragged.size(), move.drags ? 1u : 0u);
        EXPECT_EQ (c.cartridge.dragging, move.drags);
    }
}

TEST (CartridgeComponent, DragHandsOverEscapedUrlsAndEndsWithThePlatform)
{
    Cartridge c;
    c.files.add (c.folder.child ("missing.wav"));      // gone: left out
    c.files.add (c.folder.path());                     // a folder: left out
    c.dragBy (10.0f, 0.0f);

    ASSERT_EQ (c.dragged.size(), 1u);
    EXPECT_EQ (c.persisted, juce::Array<juce::File> { c.files[0] });
    EXPECT_EQ (c.dragged[0], juce::StringArray { "file://" + c.folder.path().getFullPathName().replace (" ", "%20") + "/PLINKTON%20loop%20120%20BPM.wav" });
    EXPECT_TRUE (c.problems.isEmpty());

    // While the drag runs, further drag events do nothing; the platform's end clears it.
    c.mouse.drag (c.centre + juce::Point<float> (30.0f, 0.0f));
    EXPECT_EQ (c.fetches, 1);
    c.endDrag();
    EXPECT_FALSE (c.cartridge.dragging);

    // The drag's end may come after the cartridge has gone.
    c.mouse.release (c.centre);
    c.dragBy (10.0f, 0.0f);
    ASSERT_EQ (c.dragged.size(), 2u);
    c.destroy();
    c.endDrag();
}

TEST (CartridgeComponent, OneAttemptPerGestureWhenNoAudioCanBeHad)
{
    Cartridge c;
    c.files.clear();
    c.dragBy (6.0f, 0.0f);
    c.mouse.drag (c.centre + juce::Point<float> (20.0f, 0.0f));
    c.mouse.drag (c.centre + juce::Point<float> (40.0f, 5.0f));

    EXPECT_EQ (c.fetches, 1);
    EXPECT_EQ (c.persists, 1) << "the copies are asked for even with nothing to copy";
    EXPECT_EQ (c.problems, juce::StringArray { "NO AUDIO TO DRAG - TRY AGAIN" });
    EXPECT_TRUE (c.dragged.empty());
    EXPECT_FALSE (c.cartridge.dragging);

    // The next press is a new gesture with its own attempt.
    c.mouse.release (c.centre);
    c.dragBy (6.0f, 0.0f);
    EXPECT_EQ (c.fetches, 2);
    EXPECT_EQ (c.problems.size(), 2);

    // A persistFiles that finds nothing to keep counts as no audio too.
    c.mouse.release (c.centre);
    c.files.add (c.folder.child ("kept.wav"));
    c.files.getReference (0).replaceWithText ("RIFF");
    c.cartridge.persistFiles = [] (const juce::Array<juce::File>&) { return juce::Array<juce::File>(); };
    c.dragBy (6.0f, 0.0f);
    EXPECT_EQ (c.problems.size(), 3);
    EXPECT_TRUE (c.dragged.empty());
}

TEST (CartridgeComponent, DragThatCannotStartFetchesNothingOrReportsTheRefusal)
{
    {
        SCOPED_TRACE ("no window: the real check, on a cartridge without a peer");
        Cartridge c (false);
        c.dragBy (20.0f, 0.0f);
        EXPECT_EQ (c.fetches, 0);
        EXPECT_EQ (c.persists, 0);
        EXPECT_TRUE (c.dragged.empty());
        EXPECT_TRUE (c.problems.isEmpty());
        EXPECT_FALSE (c.cartridge.dragging);
    }
    {
        SCOPED_TRACE ("the platform refuses the drag");
        Cartridge c;
        c.dragStarts = false;
        c.dragBy (20.0f, 0.0f);
        EXPECT_EQ (c.dragged.size(), 1u);
        EXPECT_FALSE (c.cartridge.dragging);
        EXPECT_EQ (c.problems, juce::StringArray { "DRAG FAILED - TRY AGAIN" });

        // And the next gesture may try again.
        c.mouse.release (c.centre);
        c.dragStarts = true;
        c.dragBy (20.0f, 0.0f);
        EXPECT_TRUE (c.cartridge.dragging);
    }
}

TEST (CartridgeComponent, PopupButtonsNeverDragAndAnEmptyCartridgeHasNoMenu)
{
    const struct
    {
        const char* name;
        juce::ModifierKeys buttons;
    } presses[] {
        { "right", juce::ModifierKeys::rightButtonModifier },
        { "control", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier) },
    };

    for (const auto& press : presses)
    {
        SCOPED_TRACE (press.name);
        Cartridge c;
        c.dragBy (30.0f, 0.0f, press.buttons);
        EXPECT_EQ (c.fetches, 0);
        EXPECT_TRUE (c.dragged.empty());
        EXPECT_EQ (c.menus, 1) << "it is a menu press";

        c.mouse.release (c.centre);
        c.cartridge.arrangement = nullptr;
        c.mouse.click (c.centre, press.buttons);
        EXPECT_EQ (c.menus, 1);

        c.dragBy (30.0f, 0.0f);
        EXPECT_EQ (c.fetches, 0) << "no loop, no drag";
    }

    Cartridge left;
    left.mouse.click (left.centre);
    EXPECT_EQ (left.menus, 0);
}

TEST (CartridgeComponent, MenuSavesOrShowsTheFolder)
{
    Cartridge c;
    c.mouse.click (c.centre, juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (c.menus, 1);

    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it (c.menu); it.next();)
    {
        const auto& item = it.getItem();
        items.emplace_back (item.itemID, item.isSeparator ? juce::String ("-") : item.text + (item.isEnabled ? "" : " (disabled)"));
    }
    const std::vector<std::pair<int, juce::String>> expected { { 1, "Save Audio Loop (WAV)..." }, { 0, "-" }, { 6, "Show Bounces Folder" } };
    EXPECT_EQ (items, expected);

    c.answerMenu (0);
    EXPECT_EQ (c.folderShows + c.dialogs + c.fetches, 0) << "dismissed";
    c.answerMenu (6);
    EXPECT_EQ (c.folderShows, 1);
    EXPECT_EQ (c.dialogs, 0);
    c.answerMenu (1);
    EXPECT_EQ (c.dialogs, 1);
    EXPECT_NE (c.cartridge.chooser, nullptr);

    // A menu that answers after the cartridge has gone does nothing.
    c.mouse.click (c.centre, juce::ModifierKeys::rightButtonModifier);
    c.destroy();
    c.answerMenu (6);
    c.answerMenu (1);
    EXPECT_EQ (c.folderShows, 1);
    EXPECT_EQ (c.dialogs, 1);
}

TEST (CartridgeComponent, SavedCopiesAreWavFilesAndReplacingAnotherNameAsksFirst)
{
    const struct
    {
        const char* chosen;
        const char* saved; // empty: nothing is written
    } answers[] {
        { "loop.wav", "loop.wav" }, { "loop.mp3", "loop.wav" }, { "loop", "loop.wav" }, { "my loop.WAV", "my loop.wav" }, { "", "" },
    };

    for (const auto& answer : answers)
    {
        SCOPED_TRACE (answer.chosen);
        Cartridge c;
        c.saveAs (*answer.chosen == 0 ? juce::File() : c.folder.child (answer.chosen));

        if (*answer.saved == 0)
            EXPECT_TRUE (c.saves.empty());
        else
            EXPECT_EQ (c.saves, std::vector<juce::File> { c.folder.child (answer.saved) });

        EXPECT_TRUE (c.questions.empty()) << "no .wav file was there to replace";
        EXPECT_TRUE (c.problems.isEmpty());
    }

    // With "loop.wav" there, a chosen "loop.wav" was the dialog's to warn about; "loop" and
    // "loop.mp3" become it and are asked about here.
    const struct
    {
        const char* chosen;
        bool asked;
        std::optional<bool> reply;
        bool written;
    } replacing[] {
        { "loop.wav", false, std::nullopt, true },
        { "loop", true, false, false },
        { "loop.mp3", true, true, true },
    };

    for (const auto& replace : replacing)
    {
        SCOPED_TRACE (replace.chosen);
        Cartridge c;
        const auto existing = c.folder.child ("loop.wav");
        existing.replaceWithText ("old");
        c.saveAs (c.folder.child (replace.chosen));
        EXPECT_EQ (c.questions.size(), replace.asked ? 1u : 0u);

        if (replace.asked)
        {
            EXPECT_EQ (c.questions[0], existing);
            EXPECT_TRUE (c.saves.empty()) << "nothing is written before the answer";
            c.answerQuestion (*replace.reply);
        }

        EXPECT_EQ (c.saves.size(), replace.written ? 1u : 0u);
    }
}

TEST (CartridgeComponent, SaveFailuresAreReportedAndOnlyTheLastDialogSaves)
{
    Cartridge c;
    c.saveWorks = false;
    c.saveAs (c.folder.child ("loop.wav"));
    EXPECT_EQ (c.problems, juce::StringArray { "SAVE FAILED" });

    // A second save replaces the first dialog; the first one's late answer writes nothing.
    c.saveWorks = true;
    c.mouse.click (c.centre, juce::ModifierKeys::rightButtonModifier);
    c.answerMenu (CartridgeComponent::menuSave);
    const auto* first = c.cartridge.chooser.get();
    c.mouse.click (c.centre, juce::ModifierKeys::rightButtonModifier);
    c.answerMenu (CartridgeComponent::menuSave);
    EXPECT_NE (c.cartridge.chooser.get(), first);
    ASSERT_EQ (c.answerDialog.size(), 3u);
    c.answerDialog[1] (c.folder.child ("first.wav"));
    EXPECT_EQ (c.saves.size(), 1u);
    c.answerDialog[2] (c.folder.child ("second.wav"));
    ASSERT_EQ (c.saves.size(), 2u);
    EXPECT_EQ (c.saves.back(), c.folder.child ("second.wav"));
    EXPECT_EQ (c.problems.size(), 1);

    // Answers after the cartridge has gone are dropped.
    c.mouse.click (c.centre, juce::ModifierKeys::rightButtonModifier);
    c.answerMenu (CartridgeComponent::menuSave);
    c.destroy();
    c.answerDialog.back() (c.folder.child ("late.wav"));
    EXPECT_EQ (c.saves.size(), 2u);
}

TEST (CartridgeComponent, SaveDialogStartsOnTheDesktopWithTheLoopFileName)
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_EQ (home, plinkton::test::isolatedHome());

    const juce::Array<juce::File> files { juce::File ("/tmp/exports/PLINKTON loop 120 BPM.wav") };
    ASSERT_TRUE (desktop.createDirectory());
    EXPECT_EQ (CartridgeComponent::proposedSaveFile (files), desktop.getChildFile ("PLINKTON loop 120 BPM.wav"));
    EXPECT_EQ (CartridgeComponent::proposedSaveFile ({}), desktop.getChildFile ("PLINKTON loop.wav"));

    ASSERT_TRUE (desktop.deleteRecursively());
    EXPECT_EQ (CartridgeComponent::proposedSaveFile (files), home.getChildFile ("PLINKTON loop 120 BPM.wav"));
    desktop.createDirectory();
}
