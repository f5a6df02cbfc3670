// The whole console: its children with their identities, places, tooltips and stacking, what lies
// over what for the mouse, the layout pass and its picture.

#include "support/FakeGameModel.h"
#include "support/GoldenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/ConsoleComponent.h"
#include "ui/Palette.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <memory>

using plinkton::ConsoleComponent;
using plinkton::test::FakeGameModel;

namespace colour = plinkton::layout::colour;

namespace
{
// Selects which widget type a table row must be and which extra fields the loop below compares for
// it.
enum class Kind
{
    screen,
    button,
    keyDisplay,
    knob,
    cartridge,
    led,
    shell,
    keyMenu,
    bubble
};

// One expected child of the console; fields a kind does not use are left as "", 0, an empty colour
// or false, and the test reads only the fields that belong to the row's kind.
struct Child
{
    const char* name; // "" for the unnamed ones
    Kind kind;
    const char* label; // buttons only
    // Compared with a PixelButton's scale only; every non-button row holds 0 here.
    int scale;
    juce::Colour colour; // a button's face, an LED's lamp
    // Compared with a PixelButton's toggle flag; in the table only MINOR, MAJOR, EIGHT_BIT,
    // SIXTEEN_BIT and DRUMS set it.
    bool toggle;
    juce::Rectangle<int> bounds; // empty: not laid out
    const char* tooltip;         // "" for none
    // Whether the child is visible straight after construction; only the key menu and the value
    // bubble start hidden.
    bool visible;
};

// The console's children in their creation and stacking order.
const Child children[] {
    { "SCREEN", Kind::screen, "", 0, {}, false, { 93, 160, 936, 509 }, "", true },
    { "INSERT_COIN", Kind::button, "START", 4, colour::faceInsertCoin, false, { 1128, 182, 321, 84 },
      "Start: generate a new 8-bar video game loop in the selected key", true },
    { "KEY_PREV", Kind::button, "<", 4, colour::faceLight, false, { 1100, 367, 69, 54 }, "Previous root note", true },
    { "KEY", Kind::keyDisplay, "", 0, {}, false, { 1187, 369, 195, 52 },
      "Root note: click for the list of keys in the selected mode", true },
    { "KEY_NEXT", Kind::button, ">", 4, colour::faceLight, false, { 1401, 369, 69, 52 }, "Next root note", true },
    { "MINOR", Kind::button, "MINOR", 3, colour::faceDark, true, { 1101, 441, 178, 49 }, "Minor scale", true },
    { "MAJOR", Kind::button, "MAJOR", 3, colour::faceLight, true, { 1291, 442, 177, 49 }, "Major scale", true },
    { "EIGHT_BIT", Kind::button, "8-BIT", 3, colour::faceLight, true, { 1100, 548, 182, 50 },
      "8-BIT console: pulse / triangle / noise APU", true },
    { "SIXTEEN_BIT", Kind::button, "16-BIT", 3, colour::faceDark, true, { 1290, 546, 181, 51 },
      "16-BIT console: BRR sample DSP with echo", true },
    { "DRUMS", Kind::button, "DRUMS", 3, colour::faceLight, true, { 1101, 619, 160, 51 },
      "Add a chip drum lane (kick, snare, hats)", true },
    { "OCT_DOWN", Kind::button, "OCT-", 3, colour::faceDark, false, { 1282, 620, 91, 51 }, "Shift the loop down an octave", true },
    { "OCT_UP", Kind::button, "OCT+", 3, colour::faceDark, false, { 1386, 621, 87, 50 }, "Shift the loop up an octave", true },
    { "PREV", Kind::button, "< PREV", 3, colour::faceLight, false, { 1099, 690, 174, 49 }, "Previous generated loop", true },
    { "NEXT", Kind::button, "NEXT >", 3, colour::faceLight, false, { 1299, 691, 172, 47 }, "Next generated loop", true },
    { "PLAY", Kind::button, "PLAY", 4, colour::facePlay, false, { 1107, 768, 362, 59 },
      "Preview the loop (space). Host transport takes over when the DAW plays.", true },
    { "FILTER", Kind::knob, "", 0, {}, false, { 79, 767, 71, 71 },
      "Filter: the hardware the loop plays through, ten notches from OFF to DIRTY CART (disc console, 64-bit, 16-bit, "
      "8-bit on a TV, arcade cabinet, handheld, dying batteries, LCD watch)",
      true },
    { "VOLUME", Kind::knob, "", 0, {}, false, { 234, 767, 71, 71 },
      "Volume: master output, silence at the left, unity at three quarters, +10 dB at the right", true },
    { "ECHO", Kind::knob, "", 0, {}, false, { 386, 767, 71, 71 }, "Echo: the console's FIR echo with feedback", true },
    { "CARTRIDGE", Kind::cartridge, "", 0, {}, false, { 611, 727, 370, 203 },
      "Drag the cartridge into your DAW: it drops the loop exactly as you hear it (WAV). Right-click to save.", true },
    { "", Kind::led, "", 0, colour::green, false, { 79, 910, 23, 23 }, "", true },
    { "", Kind::led, "", 0, colour::yellow, false, { 198, 908, 24, 26 }, "", true },
    { "SHELL", Kind::shell, "", 0, {}, false, { 0, 0, 1536, 1024 }, "", true },
    { "KEY_MENU", Kind::keyMenu, "", 0, {}, false, { 0, 0, 1536, 1024 }, "", false },
    { "", Kind::bubble, "", 0, {}, false, {}, "", false },
};

// Reads the tooltip through the TooltipClient interface, so a child that does not implement it
// yields an empty string and matches a row with no tooltip.
juce::String tooltipOf (juce::Component& component)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        return client->getTooltip();

    // A default juce::String is empty, the same as the table's entry for children without a
    // tooltip.
    return {};
}

// The console as the editor shows it: visible, so that it answers for the points it covers.
struct ConsoleFixture
{
    // getComponentAt skips a component that is not visible, so without this every hit-testing
    // check below would find nothing.
    ConsoleFixture() { console->setVisible (true); }

    // Declared before console, so it is built first and destroyed last; the console receives it at
    // construction.
    FakeGameModel model;
    // Held by unique_ptr so a test can destroy the console part-way through with reset while the
    // model stays alive.
    std::unique_ptr<ConsoleComponent> console = std::make_unique<ConsoleComponent> (model);
};
} // namespace

// Child i of the console is compared with row i of the table, so the table order is also checked
// as the creation and stacking order: a child out of place fails on its name first.
TEST (ConsoleComponent, ChildrenMatchTheirTableFieldByField)
{
    ConsoleFixture fixture;
    auto& console = *fixture.console;
    EXPECT_EQ (console.getName(), "CONSOLE");
    EXPECT_EQ (console.getBounds(), juce::Rectangle<int> (0, 0, 1536, 1024));
    EXPECT_TRUE (console.getWantsKeyboardFocus());
    // ASSERT ends the test here, so the loop never indexes past the table or past the children.
    ASSERT_EQ (console.getNumChildComponents(), static_cast<int> (std::size (children)));

    for (int i = 0; i < console.getNumChildComponents(); ++i)
    {
        const auto& expected = children[i];
        auto& child = *console.getChildComponent (i);
        // The trace gives the 1-based row number with the name, which is what tells the two
        // unnamed LEDs and the bubble apart.
        SCOPED_TRACE (juce::String (i + 1) + " " + expected.name);

        EXPECT_EQ (child.getName(), expected.name);
        EXPECT_EQ (child.isVisible(), expected.visible);
        EXPECT_EQ (tooltipOf (child), expected.tooltip);

        // Only the bubble row has empty bounds, so its position is left unchecked here.
        if (! expected.bounds.isEmpty())
        {
            EXPECT_EQ (child.getBounds(), expected.bounds);
        }

        switch (expected.kind)
        {
            case Kind::screen: EXPECT_NE (dynamic_cast<plinkton::GameScreenComponent*> (&child), nullptr); break;
            case Kind::keyDisplay:
                ASSERT_NE (dynamic_cast<plinkton::KeyDisplay*> (&child), nullptr);
                // The key display starts out showing "A".
                EXPECT_EQ (static_cast<plinkton::KeyDisplay&> (child).text, "A");
                break;
            case Kind::cartridge: EXPECT_NE (dynamic_cast<plinkton::CartridgeComponent*> (&child), nullptr); break;
            case Kind::shell:
                ASSERT_NE (dynamic_cast<plinkton::ShellOverlayComponent*> (&child), nullptr);
                // The shell must have its image loaded; the mouse test below reads its pixels to
                // find where the frame covers each widget.
                EXPECT_TRUE (static_cast<plinkton::ShellOverlayComponent&> (child).image.isValid());
                break;
            case Kind::keyMenu: EXPECT_NE (dynamic_cast<plinkton::KeyDropdownComponent*> (&child), nullptr); break;
            case Kind::bubble:
                EXPECT_NE (dynamic_cast<plinkton::KnobValueBubble*> (&child), nullptr);
                // The bubble must also be always on top, besides being created after the shell.
                EXPECT_TRUE (child.isAlwaysOnTop());
                break;
            case Kind::button:
            {
                auto* button = dynamic_cast<plinkton::PixelButton*> (&child);
                ASSERT_NE (button, nullptr);
                EXPECT_EQ (button->label, expected.label);
                EXPECT_EQ (button->scale, expected.scale);
                EXPECT_EQ (button->face, expected.colour);
                EXPECT_EQ (button->toggle, expected.toggle);
                // Only the PLAY button carries icon 1; every other button has 0.
                EXPECT_EQ (button->icon, expected.name == juce::String ("PLAY") ? 1 : 0);
                break;
            }
            case Kind::knob:
            {
                auto* knob = dynamic_cast<plinkton::PixelKnob*> (&child);
                ASSERT_NE (knob, nullptr);
                const bool filter = expected.name == juce::String ("FILTER");
                // Only FILTER has notches, ten of them, as its tooltip lists ten settings from OFF
                // to DIRTY CART; VOLUME and ECHO have 0.
                EXPECT_EQ (knob->notches, filter ? 10 : 0);
                // FILTER defaults to 0, VOLUME to 0.75, the three-quarters point its tooltip calls
                // unity, and ECHO, the remaining knob, to 0.35.
                EXPECT_FLOAT_EQ (knob->defaultValue, filter ? 0.0f : expected.name == juce::String ("VOLUME") ? 0.75f : 0.35f);
                break;
            }
            case Kind::led:
            {
                auto* led = dynamic_cast<plinkton::LedComponent*> (&child);
                ASSERT_NE (led, nullptr);
                EXPECT_EQ (led->colour, expected.colour);
                // The comparison makes the LED exposed as powerLed lit and the other one unlit.
                EXPECT_EQ (led->lit, led == &console.powerLed) << "the power LED says the engine is ready";
                break;
            }
        }
    }

    // The screen's mixer and sound menu start as hidden overlays covering its whole area, the
    // sound menu stacked directly above the mixer.
    auto& screen = console.screen;
    EXPECT_EQ (screen.mixer.getName(), "MIXER");
    EXPECT_EQ (screen.soundMenu.getName(), "SOUND_MENU");
    EXPECT_EQ (screen.getIndexOfChildComponent (&screen.soundMenu), screen.getIndexOfChildComponent (&screen.mixer) + 1);
    EXPECT_FALSE (screen.mixer.isVisible());
    EXPECT_FALSE (screen.soundMenu.isVisible());
    EXPECT_EQ (screen.mixer.getBounds(), screen.getLocalBounds());
    EXPECT_EQ (screen.soundMenu.getBounds(), screen.getLocalBounds());

    // The console's state straight after construction, before any input: root 9, minor mode,
    // cartridge world 0 and a running timer.
    EXPECT_EQ (console.root, 9);
    EXPECT_TRUE (console.minor);
    EXPECT_EQ (console.cartridgeWorldId, 0);
    EXPECT_TRUE (console.isTimerRunning());
    EXPECT_EQ (console.getTimerInterval(), 33);
}

TEST (ConsoleComponent, EveryWidgetTakesTheMouseThroughTheShell)
{
    ConsoleFixture fixture;
    auto& console = *fixture.console;
    const auto& shell = console.shell.image;

    // 21 is SHELL's index in the table, so i covers exactly the widgets created beneath the shell,
    // from SCREEN to the yellow LED.
    for (int i = 0; i < 21; ++i)
    {
        auto* child = console.getChildComponent (i);
        SCOPED_TRACE (juce::String (i + 1) + " " + child->getName());
        const auto bounds = child->getBounds();

        // Its centre, and the first point along its edge where the shell's frame is drawn over it.
        std::vector<juce::Point<int>> points { bounds.getCentre() };

        // Walks the top edge left to right and stops at the first shell pixel that is not fully
        // transparent, because points then holds two entries.
        for (int x = bounds.getX(); x < bounds.getRight() && points.size() == 1; ++x)
            if (shell.getPixelAt (x, bounds.getY()).getAlpha() != 0)
                points.emplace_back (x, bounds.getY());

        // If no shell pixel along the top edge has any alpha, only the centre was collected and
        // this fails.
        EXPECT_EQ (points.size(), 2u) << "the shell frames the widget's top edge";

        for (const auto point : points)
        {
            // Both points must resolve to the widget or one of its descendants, so the shell,
            // though stacked above, has to let the mouse through even where it draws its frame.
            auto* hit = console.getComponentAt (point);
            EXPECT_TRUE (hit == child || child->isParentOf (hit)) << (hit != nullptr ? hit->getName() : "nothing");
        }
    }
}

// The cursor the platform shows is the one the look and feel gives for the component under the
// pointer: over the cartridge the dragging hand (it is dragged into the host), over the key
// display the pointing hand (a click opens the key list).
TEST (ConsoleComponent, TheCartridgeAndTheKeyDisplayShowTheirHands)
{
    ConsoleFixture fixture;
    auto& console = *fixture.console;

    // Each case pairs a point in console coordinates with the standard cursor expected for
    // whatever component lies under it.
    const struct
    {
        const char* what;
        juce::Point<int> point;
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] {
        { "the cartridge's middle", console.cartridge.getBounds().getCentre(), juce::MouseCursor::DraggingHandCursor },
        { "the cartridge's corner under the shell", console.cartridge.getBounds().getTopLeft() + juce::Point<int> (4, 4),
          juce::MouseCursor::DraggingHandCursor },
        { "the key display", console.keyDisplay.getBounds().getCentre(), juce::MouseCursor::PointingHandCursor },
        { "the key display's edge", console.keyDisplay.getBounds().getBottomRight() - juce::Point<int> (2, 2),
          juce::MouseCursor::PointingHandCursor },
        { "the console's body beside them", { 1000, 900 }, juce::MouseCursor::NormalCursor },
    };

    // Feeds synthetic mouse events into the console; move returns the component under the given
    // point.
    plinkton::test::SyntheticMouse mouse (console);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* under = mouse.move (c.point.toFloat());
        ASSERT_NE (under, nullptr);
        // The cursor is asked of the look and feel for that component, the same query described
        // above for the one the platform shows.
        EXPECT_TRUE (under->getLookAndFeel().getMouseCursorFor (*under) == c.cursor) << under->getName();
    }

    // Pressing and dragging on the cartridge keeps its hand.
    const auto middle = console.cartridge.getBounds().getCentre().toFloat();
    // A full press, a drag of 2 px right and 1 px down, and a release, so the cursor is read on
    // the cartridge itself in the middle of a drag.
    mouse.press (middle);
    mouse.drag (middle + juce::Point<float> (2.0f, 1.0f));
    EXPECT_TRUE (console.cartridge.getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
    mouse.release (middle);
}

// getComponentAt checks later siblings first, so both overlays must come after the shell to be
// reached before it.
TEST (ConsoleComponent, TheKeyListAndTheBubbleLieAboveTheShell)
{
    ConsoleFixture fixture;
    auto& console = *fixture.console;
    const auto shellIndex = console.getIndexOfChildComponent (&console.shell);
    EXPECT_GT (console.getIndexOfChildComponent (&console.keyMenu), shellIndex);
    EXPECT_GT (console.getIndexOfChildComponent (&console.valueBubble), shellIndex);

    // Shown, the key list takes every click, so nothing reaches the widgets beneath.
    console.keyMenu.setVisible (true);
    // The PLAY button's centre lies inside the full-size key menu, which is returned instead of
    // the button.
    EXPECT_EQ (console.getComponentAt (console.playButton.getBounds().getCentre()), &console.keyMenu);
    console.keyMenu.setVisible (false);

    // The bubble lets clicks through to the knob it stands over.
    console.valueBubble.setBounds (console.filterKnob.getBounds());
    // Placed exactly over the filter knob before being shown, so only the bubble's own hit testing
    // can let the click reach the knob.
    console.valueBubble.setVisible (true);
    EXPECT_EQ (console.getComponentAt (console.filterKnob.getBounds().getCentre()), &console.filterKnob);
}

TEST (ConsoleComponent, ALayoutPassHidesTheValueBubble)
{
    ConsoleFixture fixture;
    auto& console = *fixture.console;
    // Arbitrary bounds, set and then shown, so the test can tell hiding apart from moving.
    console.valueBubble.setBounds (60, 700, 120, 50);
    console.valueBubble.setVisible (true);

    // Called directly with the console's size unchanged, so only the layout pass itself acts on
    // the bubble.
    console.resized();
    EXPECT_FALSE (console.valueBubble.isVisible());
    EXPECT_EQ (console.valueBubble.getBounds(), juce::Rectangle<int> (60, 700, 120, 50)) << "only showing the bubble places it";
}

TEST (ConsoleComponent, LooksMatchItsGolden)
{
    ConsoleFixture fixture;
    // First compared at the console's own scale against its golden image.
    EXPECT_TRUE (plinkton::test::matchesGolden (plinkton::test::snapshotOf (*fixture.console), "ui/goldens/console.png"));

    // At the default editor width of 921 pixels: every text on whole device pixels.
    EXPECT_TRUE (plinkton::test::matchesGolden (fixture.console->createComponentSnapshot (fixture.console->getLocalBounds(), true, 921.0f / 1536.0f),
                                                "ui/goldens/console-921.png"));
}

// Checks that destroying the console while its own timer and the world view's timer run, with
// repaints pending, neither crashes nor runs callbacks into the destroyed components.
TEST (ConsoleComponent, GoesAwayCleanlyWhileTheWorldRuns)
{
    ConsoleFixture fixture;
    auto& view = fixture.console->screen.worldView;
    // With the console's timer stopped, its tick cannot stop the world view while that view's 16
    // ms timer runs until it has counted at least three frames.
    fixture.console->stopTimer(); // a console that is not showing stops the world on its next tick
    view.startTimer (16);
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return view.frameCounter >= 3; }));

    // Destroyed with both timers running and repaints of the screen still queued.
    fixture.console->startTimer (ConsoleComponent::timerIntervalMs);
    fixture.console->screen.repaint();
    fixture.console.reset();
    // Pumping messages for 50 ms after reset gives any callback still registered for the destroyed
    // components the chance to run; the test passes if nothing fails during it.
    plinkton::test::pumpMessagesFor (50);
}
