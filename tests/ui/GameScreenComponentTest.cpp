// The game screen: how the picture covers it, the bars with their texts, the chips and what the
// mouse does with them, the status line, the sound menu's placement and the overlays' wiring.

#include "support/FakeGameModel.h"
#include "support/GoldenPicture.h"
#include "ui/GameScreenComponent.h"
#include "ui/Palette.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

using plinkton::GameScreenComponent;
using plinkton::test::FakeGameModel;
using plinkton::test::matchesGolden;
using plinkton::test::snapshotOf;
using plinkton::test::SyntheticMouse;

namespace
{
// A print with no notes and no world: key 2 major, number 6, used for the level and key texts.
plinkton::generation::StoredPrint aPrint()
{
    plinkton::generation::StoredPrint print;
    print.styleName = "Castle Crawl";
    print.key = 2;
    print.minor = false;
    print.printNumber = 6;
    return print;
}

// The screen at its size on the console, painted once so that its chips are in place.
struct Screen
{
    // 936 x 509 is the screen's size on the console; the chips' hot zones are placed while
    // painting, so a snapshot is taken before any test reads them.
    Screen()
    {
        screen.setBounds (0, 0, 936, 509);
        screen.setVisible (true);
        snapshotOf (screen);
    }

    juce::Point<float> centreOf (int zone) const
    {
        // The centre of a chip's hot zone, where the synthetic mouse is aimed.
        return screen.hotZones[static_cast<size_t> (zone)].getCentre().toFloat();
    }

    // Declared before the screen that is built from it: members are built in declaration order, so
    // the model exists when the screen takes it, and the mouse is built last, on the finished
    // screen.
    FakeGameModel model;
    GameScreenComponent screen { model };
    SyntheticMouse mouse { screen };
};
} // namespace

TEST (GameScreenComponent, ThePictureCoversTheScreen)
{
    // At 936 wide the scale is 936 / 440, which makes the picture 240 * 936 / 440 = 510.5, rounded
    // to 511, high; the 2 px overflow is split, so the offset is -1. At 1000 x 240 the height is
    // 545, the overflow 305, and half of it, 152.5, gives -153. Only a whole scale, as 880 x 480
    // or 440 x 240 at twice the density, counts as native.
    const struct
    {
        const char* name;
        int width, height;
        float physicalScale;
        bool native;
        float scale;
        int fitWidth, fitHeight;
        juce::Point<float> offset;
    } cases[] {
        { "console size, a 1 px cut at top and bottom", 936, 509, 1.0f, false, 936.0f / 440.0f, 936, 511, { 0.0f, -1.0f } },
        { "exactly twice", 880, 480, 1.0f, true, 2.0f, 880, 480, { 0.0f, 0.0f } },
        { "the default editor's 0.6", 936, 509, 0.6f, false, 562.0f / 440.0f, 562, 306, { 0.0f, 0.0f } },
        { "no physical scale counts as 1", 880, 480, 0.0f, true, 2.0f, 880, 480, { 0.0f, 0.0f } },
        { "twice on a display of twice the density", 440, 240, 2.0f, true, 2.0f, 880, 480, { 0.0f, 0.0f } },
        { "wider than the picture, halves rounded away from zero", 1000, 240, 1.0f, false, 1000.0f / 440.0f, 1000, 545, { 0.0f, -153.0f } },
        { "no area", 0, 0, 1.0f, false, 1.0f / 440.0f, 1, 1, { -1.0f, -1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = GameScreenComponent::screenFitFor (c.width, c.height, c.physicalScale);
        EXPECT_EQ (result.fit.native, c.native);
        EXPECT_FLOAT_EQ (result.fit.scale, c.scale);
        EXPECT_EQ (result.fit.width, c.fitWidth);
        EXPECT_EQ (result.fit.height, c.fitHeight);
        EXPECT_EQ (result.offset, c.offset);

        // The frame's corners land on the fit's corners, in screen pixels.
        const auto ps = c.physicalScale > 0.0f ? c.physicalScale : 1.0f;
        // frameTransform takes the picture's far corner, 440 by 240, to the fit's far corner: the
        // offset plus the fit's size divided by the physical scale.
        auto corner = juce::Point<float> (440.0f, 240.0f).transformedBy (result.frameTransform);
        EXPECT_NEAR (corner.x, c.offset.x + c.fitWidth / ps, 1e-3);
        EXPECT_NEAR (corner.y, c.offset.y + c.fitHeight / ps, 1e-3);

        // A native fit draws the 440 x 240 picture, any other the fit-sized one.
        const auto drawn = c.native ? juce::Point<float> (440.0f, 240.0f) : juce::Point<float> (c.fitWidth, c.fitHeight);
        corner = drawn.transformedBy (result.drawTransform);
        EXPECT_NEAR (corner.x, c.offset.x + c.fitWidth / ps, 1e-3);
        EXPECT_NEAR (corner.y, c.offset.y + c.fitHeight / ps, 1e-3);
    }
}

TEST (GameScreenComponent, ChipsLieRightToLeftInTheBottomBar)
{
    Screen s;
    // From the right: zone 3 ends at 926, 10 px inside the 936 edge, then zones 2, 1 and 0, then
    // mixer zone 4 and speed zone 5, each 10 px left of the one before it, all 24 high at y 480.
    const juce::Rectangle<int> expected[] {
        { 568, 480, 70, 24 }, { 648, 480, 106, 24 }, { 764, 480, 70, 24 },
        { 844, 480, 82, 24 }, { 474, 480, 84, 24 },  { 392, 480, 72, 24 },
    };

    for (int zone = 0; zone < 6; ++zone)
    {
        SCOPED_TRACE (zone);
        EXPECT_EQ (s.screen.hotZones[static_cast<size_t> (zone)], expected[zone]);
    }

    // The speed chip is as wide as its label.
    s.model.settings.speedMode = plinkton::Settings::halfSpeed;
    // Half speed keeps the 72 px width the chip had at the start.
    snapshotOf (s.screen);
    EXPECT_EQ (s.screen.hotZones[5], juce::Rectangle<int> (392, 480, 72, 24));
    // Normal speed has a shorter label: the chip narrows to 48 and moves to x 416, keeping its
    // right edge at 464.
    s.model.settings.speedMode = plinkton::Settings::normalSpeed;
    snapshotOf (s.screen);
    EXPECT_EQ (s.screen.hotZones[5], juce::Rectangle<int> (416, 480, 48, 24));
}

TEST (GameScreenComponent, TopBarTellsLevelKeyTempoAndConsole)
{
    Screen s;
    // Without a print the level line asks for a cartridge and the key comes from the settings.
    EXPECT_EQ (s.screen.levelText(), "INSERT CARTRIDGE");
    EXPECT_EQ (s.screen.keyText(), "A MINOR  120 BPM  16-BIT") << "the settings' key without a print";

    // Console 0 turns the suffix to 8-BIT; half time is on but 1/2X waits for a print.
    s.model.settings.console = 0;
    s.model.halfTime = true;
    s.model.tempo = 119.96;
    EXPECT_EQ (s.screen.keyText(), "A MINOR  120 BPM  8-BIT") << "half time shows only with a print";

    // With a print and no world the level line uses the print's style name; world 7 then gives a
    // two-digit level and that world's own name.
    s.model.currentPrint = aPrint();
    EXPECT_EQ (s.screen.levelText(), "LEVEL 2-3  CASTLE CRAWL");
    s.model.currentWorldId = 7;
    EXPECT_EQ (s.screen.levelText(), "LEVEL 07  SKYLINE CARNIVAL");

    const struct
    {
        double tempo;
        const char* text;
    } tempos[] { { 119.96, "120" }, { 119.5, "119.5" }, { 120.04, "120" }, { 120.06, "120.1" }, { 87.0, "87" } };

    // Tempos show at most one decimal and drop a trailing .0: 119.96 and 120.04 read 120, 120.06
    // reads 120.1, 87 reads 87.
    for (const auto& t : tempos)
    {
        SCOPED_TRACE (t.tempo);
        s.model.tempo = t.tempo;
        // From here the print's own key, 2 major, is shown as D MAJOR instead of the settings'
        // key, and half time appears as 1/2X.
        EXPECT_EQ (s.screen.keyText(), juce::String ("D MAJOR  ") + t.text + " BPM 1/2X  8-BIT");
    }
}

TEST (GameScreenComponent, StatusLineTakesTheFirstThatApplies)
{
    Screen s;
    auto& screen = s.screen;
    auto& model = s.model;
    model.currentPrint = aPrint();
    model.previewActive = true;
    model.hostPlaying = true;
    // Slot 3 for console 1's channel 2; the bass chip's help further down names that sound.
    model.settings.sound[1][2] = 3;

    auto expectStatus = [&] (const juce::String& text, bool toast)
    {
        const auto status = screen.statusLine();
        EXPECT_EQ (status.text, text);
        EXPECT_EQ (status.isToast, toast);
    };

    // From the lowest priority up, each condition added beats all before it.
    model.previewActive = model.hostPlaying = false;
    // Each step turns on one more condition and leaves the earlier ones on, so the line shows
    // which wins: engine missing over loading, loading over no print, no print over preview,
    // preview over host.
    expectStatus ("READY: PLAY OR DRAG CARTRIDGE", false);
    model.hostPlaying = true;
    expectStatus ("SYNCED TO HOST", false);
    model.previewActive = true;
    expectStatus ("PLAYING PREVIEW", false);
    model.currentPrint.reset();
    expectStatus ("PRESS START TO PLAY", false);
    screen.loading = true;
    expectStatus ("LOADING LEVEL", false);
    model.engineReady = false;
    expectStatus ("CORPUS MISSING - REINSTALL", false);

    // Hovering a chip beats all the lines above; zone 2 is the bass.
    screen.hoveredZone = 2;
    expectStatus ("BASS: " + juce::String (plinkton::slotSoundName (1, 2, 3)) + "  -  CLICK TO CHANGE", false);
    EXPECT_EQ (screen.statusLine().shortText, "BASS: " + juce::String (plinkton::slotSoundName (1, 2, 3)) + " - CLICK")
        << "said where the whole help does not fit left of the chips";
    screen.hoveredZone = 4;
    expectStatus ("MIXER: CLICK TO ADJUST LAYERS", false);
    screen.hoveredZone = 5;
    // The speed chip's help follows speedMode: the starting mode reads AUTO, 1 reads FULL and 2
    // reads HALF-TIME.
    expectStatus ("SPEED: AUTO (1/2X OVER 110)", false);
    model.settings.speedMode = 1;
    expectStatus ("SPEED: FULL 1X", false);
    model.settings.speedMode = 2;
    expectStatus ("SPEED: HALF-TIME 1/2X", false);
    // A toast beats even the chip help and is flagged as a toast.
    screen.toastText = "SOUND: BASS";
    expectStatus ("SOUND: BASS", true);

    // While the sound menu is open the chips' help gives way to the rest.
    screen.toastText = {};
    // With the sound menu open the hovered speed chip's help is dropped, and the line falls back
    // to the engine message.
    screen.openSoundMenuFromChip (1);
    expectStatus ("CORPUS MISSING - REINSTALL", false);
}

TEST (GameScreenComponent, PromptBlinksAndLoadingDotsCount)
{
    Screen s;
    // The prompt's underscore is off for ticks 0 to 14 and on for 15 to 29, a blink of 30 ticks;
    // the loading dots add one every 8 ticks and start over at 32, so tick 24 shows three.
    const struct
    {
        bool loading;
        int tick;
        const char* text;
    } cases[] {
        { false, 0, "PRESS START TO PLAY" },   { false, 14, "PRESS START TO PLAY" }, { false, 15, "PRESS START TO PLAY_" },
        { false, 29, "PRESS START TO PLAY_" }, { false, 30, "PRESS START TO PLAY" }, { true, 0, "LOADING LEVEL" },
        { true, 8, "LOADING LEVEL." },         { true, 24, "LOADING LEVEL..." },     { true, 32, "LOADING LEVEL" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tick) + (c.loading ? " loading" : ""));
        // Only loading and tickCount change between rows; with no print and the engine ready the
        // prompt is the line chosen.
        s.screen.loading = c.loading;
        s.screen.tickCount = c.tick;
        EXPECT_EQ (s.screen.statusLine().text, c.text);
    }
}

TEST (GameScreenComponent, SoundNamesFollowTheConsoleAndItsSlots)
{
    Screen s;
    // The name comes from the current console's row: console 0 gives channel 1 slot 4, console 1
    // gives slot 7.
    s.model.settings.console = 0;
    s.model.settings.sound[0][1] = 4;
    s.model.settings.sound[1][1] = 7;
    EXPECT_EQ (s.screen.soundNameFor (1), plinkton::slotSoundName (0, 1, 4));
    s.model.settings.console = 1;
    EXPECT_EQ (s.screen.soundNameFor (1), plinkton::slotSoundName (1, 1, 7));

    // Channel -1 or 4, or slot -1 or 10 on channel 1, gives "?"; for channel 1 the slot is first
    // written into console 1's row.
    for (const auto& [channel, slot] : std::vector<std::pair<int, int>> { { -1, 0 }, { 4, 0 }, { 1, -1 }, { 1, 10 } })
    {
        SCOPED_TRACE (juce::String (channel) + ", " + juce::String (slot));
        if (channel == 1)
            s.model.settings.sound[1][1] = slot;
        EXPECT_EQ (s.screen.soundNameFor (channel), "?");
    }
}

namespace
{
// A press delivered to the screen itself, whatever lies over it: for the rules that apply while an
// overlay would take the click.
void pressScreen (GameScreenComponent& screen, juce::Point<float> point)
{
    // mouseDown is called directly with a left-button event on the screen, so no hit test can send
    // the press to an overlay in front.
    screen.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), point,
                                        juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &screen,
                                        &screen, juce::Time::getCurrentTime(), point, juce::Time::getCurrentTime(), 1, false));
}

// A fresh snapshot on each call, so the pixel reflects the screen's state at that moment.
juce::Colour pixelOf (GameScreenComponent& screen, juce::Point<int> point)
{
    return snapshotOf (screen).getPixelAt (point.x, point.y);
}
} // namespace

TEST (GameScreenComponent, HoverPicksTheTopmostChipAndRepaintsOnlyOnChange)
{
    Screen s;
    const auto& repaints = plinkton::test::countRepaints (s.screen);

    // Entering chip 2 sets the hover and the hand cursor and repaints once; a move within the same
    // chip repaints nothing.
    s.mouse.move (s.centreOf (2));
    EXPECT_EQ (s.screen.hoveredZone, 2);
    EXPECT_EQ (s.screen.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (repaints, 1);
    s.mouse.move (s.centreOf (2) + juce::Point<float> (3.0f, 1.0f));
    EXPECT_EQ (repaints, 1) << "the same chip";

    // The gap between two chips, then a chip's last pixel column and its first beyond.
    const auto bass = s.screen.hotZones[2];
    // Two px right of the bass chip lies in the gap before the next chip: no hover, the plain
    // cursor and a second repaint.
    s.mouse.move ({ static_cast<float> (bass.getRight() + 2), static_cast<float> (bass.getCentreY()) });
    EXPECT_EQ (s.screen.hoveredZone, -1);
    EXPECT_EQ (s.screen.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (repaints, 2);
    // A zone holds its last pixel column and row but not getRight or getBottom, so y at getBottom
    // is already outside.
    s.mouse.move ({ static_cast<float> (bass.getRight() - 1), static_cast<float> (bass.getBottom() - 1) });
    EXPECT_EQ (s.screen.hoveredZone, 2);
    s.mouse.move ({ static_cast<float> (bass.getRight() - 1), static_cast<float> (bass.getBottom()) });
    EXPECT_EQ (s.screen.hoveredZone, -1);

    s.mouse.move (s.centreOf (5));
    EXPECT_EQ (s.screen.hoveredZone, 5);
    const auto before = repaints;
    // Leaving the screen from a chip clears the hover and repaints once.
    s.mouse.leave();
    EXPECT_EQ (s.screen.hoveredZone, -1);
    EXPECT_EQ (repaints, before + 1);
}

// The pointer leaves the screen across its edge from a chip and comes back elsewhere: the cursor
// JUCE shows for the point is the hand over a chip and the plain arrow wherever nothing is clicked.
TEST (GameScreenComponent, TheCursorAfterAnExitAcrossTheEdgeFollowsWhereThePointerComesBack)
{
    Screen s;
    const auto hand = juce::MouseCursor::PointingHandCursor;
    const auto arrow = juce::MouseCursor::NormalCursor;
    const juce::Point<float> picture { 468.0f, 250.0f };    // between the bars
    const juce::Point<float> statusLine { 100.0f, 492.0f }; // the bottom bar left of the chips

    const struct
    {
        const char* what;
        int leftFrom;
        juce::Point<float> back;
        int zone; // the chip hovered once back
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] {
        { "a channel chip, back over the picture", 2, picture, -1, arrow },
        { "the speed chip, back over the picture", GameScreenComponent::speedZone, picture, -1, arrow },
        { "the mixer chip, back onto the status line", GameScreenComponent::mixerZone, statusLine, -1, arrow },
        { "a channel chip, back onto the same chip", 2, s.centreOf (2), 2, hand },
        { "a channel chip, back onto another", 2, s.centreOf (0), 0, hand },
    };

    // Moves the mouse and asks the look-and-feel for the cursor of the component under the point;
    // that component must be the screen itself, not an overlay.
    auto cursorAt = [&] (juce::Point<float> point)
    {
        auto* under = s.mouse.move (point);
        EXPECT_EQ (under, &s.screen);
        return under != nullptr ? under->getLookAndFeel().getMouseCursorFor (*under) : juce::MouseCursor();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts over a chip, with the hand.
        EXPECT_TRUE (cursorAt (s.centreOf (c.leftFrom)) == hand);
        // The pointer leaves straight from the chip; the cursor on return must depend only on
        // where it lands.
        s.mouse.leave();
        EXPECT_TRUE (cursorAt (c.back) == c.cursor);
        EXPECT_EQ (s.screen.hoveredZone, c.zone);
        // Leaving again, so that the next case starts outside the screen.
        s.mouse.leave();
    }
}

TEST (GameScreenComponent, ChannelChipOpensItsMenuAndStaysLitWhileOpen)
{
    Screen s;
    auto& screen = s.screen;
    const auto bass = screen.hotZones[2];
    const juce::Point<int> halo { bass.getX() - 2, bass.getY() - 1 }; // in the highlight, outside the chip
    // The halo pixel's colour before any hover, for comparison.
    const auto plain = pixelOf (screen, halo);

    s.mouse.move (s.centreOf (2));
    const auto hovered = pixelOf (screen, halo);
    EXPECT_NE (hovered, plain);

    EXPECT_EQ (s.mouse.click (s.centreOf (2)), &screen);
    EXPECT_TRUE (screen.soundMenu.isVisible());
    EXPECT_EQ (screen.soundMenu.channel, 2);
    EXPECT_EQ (screen.soundMenu.hoveredItem, -1);
    // The 408-wide panel ends at x 834, the chip's right edge, so it starts at 426; 480 - 160 =
    // 320 puts its bottom at 320 + 154 = 474, 6 px above the chip's top.
    EXPECT_EQ (screen.soundMenu.panel, juce::Rectangle<int> (834 - 408, 480 - 160, 408, 154)) << "6 px above the chip";

    // Lit more strongly than a hover, even once the pointer has gone.
    screen.hoveredZone = -1;
    // With no hover and the menu still open on channel 2, the halo differs from both the plain and
    // the hovered colour and is brighter than the hover.
    const auto open = pixelOf (screen, halo);
    EXPECT_NE (open, hovered);
    EXPECT_NE (open, plain);
    EXPECT_GT (open.getPerceivedBrightness(), hovered.getPerceivedBrightness());

    // Any click on the menu closes it, and the chip goes dark.
    s.mouse.click ({ 20.0f, 20.0f });
    EXPECT_FALSE (screen.soundMenu.isVisible());
    EXPECT_EQ (pixelOf (screen, halo), plain);
}

TEST (GameScreenComponent, MixerChipSwapsTheMenuForTheMixer)
{
    Screen s;
    auto& screen = s.screen;
    screen.openSoundMenuFromChip (0);
    ASSERT_TRUE (screen.soundMenu.isVisible());

    // pressScreen goes to the screen even though the open sound menu lies over it: the mixer zone
    // closes the menu, resets its channel to -1 and shows the mixer.
    pressScreen (screen, s.centreOf (GameScreenComponent::mixerZone));
    EXPECT_FALSE (screen.soundMenu.isVisible());
    EXPECT_EQ (screen.soundMenu.channel, -1);
    EXPECT_TRUE (screen.mixer.isVisible());
    EXPECT_GT (screen.getIndexOfChildComponent (&screen.mixer), screen.getIndexOfChildComponent (&screen.soundMenu))
        << "brought to the front";

    // The mixer's close box hides it again.
    s.mouse.click (screen.mixer.controlBounds (-1, plinkton::MixerScreenComponent::Control::close).getCentre().toFloat());
    EXPECT_FALSE (screen.mixer.isVisible());
}

TEST (GameScreenComponent, SpeedChipCyclesTheThreeModes)
{
    Screen s;
    // Each click moves to the next mode, from normal to half to automatic, where the screen
    // started.
    const int modes[] { plinkton::Settings::normalSpeed, plinkton::Settings::halfSpeed, plinkton::Settings::automatic };

    for (const int mode : modes)
    {
        s.mouse.click (s.centreOf (GameScreenComponent::speedZone));
        EXPECT_EQ (s.model.settings.speedMode, mode);
        snapshotOf (s.screen); // the chip's width follows its label
    }

    // One setSpeedMode call per click.
    EXPECT_EQ (s.model.calls ("setSpeedMode"), 3);

    // Outside every chip a press does nothing.
    s.mouse.click ({ 300.0f, 200.0f });
    EXPECT_EQ (s.model.calls ("setSpeedMode"), 3);
    EXPECT_FALSE (s.screen.soundMenu.isVisible());
    EXPECT_FALSE (s.screen.mixer.isVisible());
}

TEST (GameScreenComponent, SoundMenuIsPlacedWithinTheScreen)
{
    Screen s;
    auto& screen = s.screen;

    // The menu goes 4 px below the anchor: 60 + 20 + 4 = 84. At 100 + 245 + 4 = 349 its bottom,
    // 503, is the lowest allowed, 6 px above 509. When 350 + 154 overruns that, it goes 6 px above
    // the anchor: 300 - 6 - 154 = 140. When neither fits it sits at 349, against the bottom. Its x
    // is held to 10..518, and 518 + 408 + 10 = 936.
    const struct
    {
        const char* name;
        int channel;
        juce::Rectangle<int> anchor;
        int menuChannel;
        juce::Point<int> at;
    } fromMixer[] {
        { "below the box", 1, { 240, 60, 200, 20 }, 1, { 240, 84 } },
        { "just fits below", 0, { 100, 100, 200, 245 }, 0, { 100, 349 } },
        { "above when it does not fit below", 3, { 100, 300, 200, 46 }, 3, { 100, 140 } },
        { "neither: from the bottom", 2, { 100, 100, 200, 300 }, 2, { 100, 349 } },
        { "kept off the left edge", 1, { 2, 60, 200, 20 }, 1, { 10, 84 } },
        { "kept off the right edge", 1, { 700, 60, 200, 20 }, 1, { 518, 84 } },
        { "channel held to 0..3", 9, { 240, 60, 200, 20 }, 3, { 240, 84 } },
        { "channel held to 0..3 below", -2, { 240, 60, 200, 20 }, 0, { 240, 84 } },
    };

    for (const auto& c : fromMixer)
    {
        SCOPED_TRACE (c.name);
        // Each case reopens the menu without closing it; every call sets the position and the
        // channel anew.
        screen.openSoundMenuFromMixer (c.channel, c.anchor);
        EXPECT_TRUE (screen.soundMenu.isVisible());
        EXPECT_EQ (screen.soundMenu.channel, c.menuChannel);
        EXPECT_EQ (screen.soundMenu.panel, juce::Rectangle<int> (c.at.x, c.at.y, 408, 154));
    }

    // On a screen too small for the menu above the chips it starts 6 px from the top, and a screen
    // narrower than the menu keeps it at 10.
    screen.setSize (300, 150);
    snapshotOf (screen);
    // On a 300 x 150 screen the 408 x 154 panel cannot fit, so it stays at x 10 and y 6 and
    // overhangs.
    screen.openSoundMenuFromChip (3);
    EXPECT_EQ (screen.soundMenu.panel, juce::Rectangle<int> (10, 6, 408, 154));

    // From the mixer's own sound-name box, 4 px below it.
    screen.setSize (936, 509);
    screen.soundMenu.setVisible (false);
    screen.mixer.setVisible (true);
    const auto box = screen.mixer.controlBounds (2, plinkton::MixerScreenComponent::Control::soundName);
    // A real click on channel 2's sound-name box in the mixer opens the menu for that channel.
    s.mouse.click (box.getCentre().toFloat());
    EXPECT_TRUE (screen.soundMenu.isVisible());
    EXPECT_EQ (screen.soundMenu.channel, 2);
    // Its left edge is the box's x held to 10..518.
    EXPECT_EQ (screen.soundMenu.panel.getPosition(), juce::Point<int> (std::clamp (box.getX(), 10, 518), box.getBottom() + 4));
}

TEST (GameScreenComponent, OverlaysReachTheModel)
{
    Screen s;
    auto& screen = s.screen;
    auto& model = s.model;
    model.settings.mixer[1].gain = 0.25f;
    model.channelLevels[3] = 0.5f;
    model.settings.console = 0;
    model.settings.sound[0][2] = 6;

    // The mixer reads its gains from the model's settings and writes through setMixerChannel, one
    // call per setMix.
    EXPECT_FLOAT_EQ (screen.mixer.getMix (1).gain, 0.25f);
    plinkton::ChannelMix mix;
    mix.mute = true;
    screen.mixer.setMix (2, mix);
    EXPECT_TRUE (model.settings.mixer[2].mute);
    EXPECT_EQ (model.calls ("setMixerChannel"), 1);
    // Levels come from channelLevels and sound names from the current console's row, here console
    // 0.
    EXPECT_FLOAT_EQ (screen.mixer.getLevel (3), 0.5f);
    EXPECT_EQ (screen.mixer.getSoundName (2), plinkton::slotSoundName (0, 2, 6));

    // The menu asks the model on each call, so a change of console or slot shows without reopening
    // it; channel 4 has no slot and gives -1.
    EXPECT_EQ (screen.soundMenu.getConsole(), 0);
    EXPECT_EQ (screen.soundMenu.getCurrentSlot (2), 6);
    model.settings.console = 1;
    model.settings.sound[1][2] = 8;
    EXPECT_EQ (screen.soundMenu.getConsole(), 1);
    EXPECT_EQ (screen.soundMenu.getCurrentSlot (2), 8);
    EXPECT_EQ (screen.soundMenu.getCurrentSlot (4), -1) << "no channel 4";

    // A pick goes to the console's callback; without one it only repaints.
    screen.soundMenu.onPick (1, 4);
    std::vector<std::pair<int, int>> picks;
    // With a callback set, clicking item 4 in the menu opened for channel 1 reports (1, 4) once
    // and closes the menu.
    screen.onSoundPicked = [&] (int channel, int slot) { picks.emplace_back (channel, slot); };
    screen.openSoundMenuFromChip (1);
    const auto item = screen.soundMenu.itemBounds (4).getCentre().toFloat();
    s.mouse.click (item);
    EXPECT_EQ (picks, (std::vector<std::pair<int, int>> { { 1, 4 } }));
    EXPECT_FALSE (screen.soundMenu.isVisible());
}
