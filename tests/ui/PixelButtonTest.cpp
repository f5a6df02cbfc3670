// The console's button: its look in every state, drawn without a display, and its mouse rules.

#include "support/GoldenPicture.h"
#include "support/ImageCompare.h"
#include "ui/Palette.h"
#include "ui/PixelButton.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <memory>

using plinkton::PixelButton;
using plinkton::test::SyntheticMouse;
using plinkton::test::matchesGolden;
using plinkton::test::snapshotOf;

namespace colour = plinkton::layout::colour;

namespace
{
// Builds the START button at 321 by 84 with the insert-coin face and a false last argument, which
// the label-colour test below passes as its toggle flag. The third argument, 4, matches the
// 4-pixel cells that the label checks below step by.
std::unique_ptr<PixelButton> startButton()
{
    auto button = std::make_unique<PixelButton> ("INSERT_COIN", "START", 4, colour::faceInsertCoin, false);
    button->setBounds (0, 0, 321, 84);
    return button;
}

// Builds a 362 by 59 play button. The icon is set after construction: 1 draws the triangle, 2 the
// square and 0 none, as the tests below use it.
std::unique_ptr<PixelButton> playButton (const juce::String& label, int icon)
{
    auto button = std::make_unique<PixelButton> ("PLAY", label, 4, colour::facePlay, false);
    button->setBounds (0, 0, 362, 59);
    button->icon = icon;
    return button;
}

// Compares against opaque white exactly, so a tinted, faded or blended pixel counts as not white.
bool isWhite (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB() == 0xffffffffu;
}
} // namespace

TEST (PixelButton, StartInEachStateMatchesItsGolden)
{
    const struct
    {
        const char* name;
        bool hovered, pressed, enabled;
        float glow;
    } states[] {
        { "idle", false, false, true, 0.0f },     { "hovered", true, false, true, 0.0f },   { "pressed", true, true, true, 0.0f },
        { "glowing", false, false, true, 1.0f },  { "disabled", false, false, false, 0.0f },
    };

    // Each state gets a fresh button, so hover, press or glow from an earlier case can't leak into
    // the next golden.
    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        auto button = startButton();
        button->hovered = state.hovered;
        button->pressed = state.pressed;
        button->enabled = state.enabled;
        button->glow = state.glow;
        EXPECT_TRUE (matchesGolden (snapshotOf (*button), juce::String ("ui/goldens/button-start-") + state.name + ".png"));
    }

    // The label's top-left cell box sits at (102, 28): S has a lit cell in row 2, column 1.
    auto button = startButton();
    const auto idle = snapshotOf (*button);
    // With the box at (102, 28) and 4-pixel cells, (102, 32) is one cell down and (106, 28) one
    // cell right. The false checks one pixel to the left of and above the box prove that the box
    // starts exactly there.
    EXPECT_TRUE (isWhite (idle, 102, 32));
    EXPECT_FALSE (isWhite (idle, 101, 32));
    EXPECT_TRUE (isWhite (idle, 106, 28));
    EXPECT_FALSE (isWhite (idle, 106, 27));

    // A glow of 0 or below leaves the face as it is.
    button->glow = -1.0f;
    // The snapshot must match the idle one pixel for pixel, so a negative glow may not tint,
    // brighten or blend anything.
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (*button), idle), "");
}

TEST (PixelButton, TogglesAndPlayMatchTheirGoldens)
{
    const struct
    {
        const char* name;
        const char* label;
        juce::Colour face;
        int width, height;
    } toggles[] {
        { "light", "MAJOR", colour::faceLight, 177, 49 },
        { "dark", "MINOR", colour::faceDark, 178, 49 },
    };

    for (const auto& toggle : toggles)
        for (const bool lit : { false, true })
        {
            SCOPED_TRACE (juce::String (toggle.name) + (lit ? " lit" : " unlit"));
            // Uses 3-pixel cells and marks the button as a toggle; only `lit` differs between the
            // two snapshots of each face.
            PixelButton button (toggle.label, toggle.label, 3, toggle.face, true);
            button.setBounds (0, 0, toggle.width, toggle.height);
            button.lit = lit;
            EXPECT_TRUE (matchesGolden (snapshotOf (button), juce::String ("ui/goldens/button-toggle-") + toggle.name + (lit ? "-lit" : "-unlit") + ".png"));
        }

    // The two buttons differ only in label and icon: 1 gives PLAY its triangle and 2 gives STOP
    // its square.
    const auto play = snapshotOf (*playButton ("PLAY", 1));
    EXPECT_TRUE (matchesGolden (play, "ui/goldens/button-play.png"));
    EXPECT_TRUE (matchesGolden (snapshotOf (*playButton ("STOP", 2)), "ui/goldens/button-stop.png"));

    // The triangle (122, 20), (122, 38), (137, 29) and the label's cell box at (148, 15).
    EXPECT_TRUE (isWhite (play, 123, 29));
    EXPECT_TRUE (isWhite (play, 130, 29));
    // x 121 is one pixel left of the triangle's left edge at 122, and y 17 is above its top at 20
    // while still within its width.
    EXPECT_FALSE (isWhite (play, 121, 29));
    EXPECT_FALSE (isWhite (play, 123, 17));
    EXPECT_TRUE (isWhite (play, 148, 15));
    // The pixels just left of and just above the label box's corner must stay unlit.
    EXPECT_FALSE (isWhite (play, 147, 15));
    EXPECT_FALSE (isWhite (play, 148, 14));
}

TEST (PixelButton, ContentIsCentredOnCodePointsAndTheIcon)
{
    // An icon alone sits at w / 2 - 13: the stop square covers (168, 21) to (183, 36).
    const auto square = snapshotOf (*playButton ({}, 2));
    // 362 / 2 - 13 = 168, and the square runs from 168 to 183 inclusive, which is 16 pixels on
    // each side.
    EXPECT_TRUE (isWhite (square, 168, 21));
    EXPECT_TRUE (isWhite (square, 183, 36));
    // One pixel past the left, right and top edges must be unlit, which pins the square's size and
    // position.
    EXPECT_FALSE (isWhite (square, 167, 21));
    EXPECT_FALSE (isWhite (square, 184, 36));
    EXPECT_FALSE (isWhite (square, 168, 20));

    // Two accented letters are two characters wide, drawn where two boxes would be.
    auto accented = playButton (juce::String (juce::CharPointer_UTF8 ("\xc3\x89\xc3\x89")), 0);
    // The UTF-8 bytes make two code points, so the label must be measured as two characters and
    // not four bytes. Its whole snapshot must equal the one for "$$".
    auto boxes = playButton ("$$", 0);
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (*accented), snapshotOf (*boxes)), "");
}

TEST (PixelButton, LabelColourFollowsTheFaceAndTheState)
{
    // Sampled in the middle of the "M" of MAJOR / MINOR, a lit cell of row 2, column 1.
    const struct
    {
        const char* name;
        juce::Colour face;
        bool toggle, lit, enabled;
        juce::Colour label;
    } cases[] {
        { "light face", colour::faceLight, false, false, true, colour::ink },
        { "dark face", colour::faceDark, false, false, true, juce::Colours::white },
        { "unlit toggle", colour::faceDark, true, false, true, juce::Colours::white.withAlpha (static_cast<juce::uint8> (115)) },
        { "lit toggle", colour::faceDark, true, true, true, juce::Colours::white },
        { "disabled unlit toggle", colour::faceLight, true, false, false, colour::ink.withAlpha (static_cast<juce::uint8> (89)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PixelButton button ("M", "M", 3, c.face, c.toggle);
        button.setBounds (0, 0, 40, 40);
        button.lit = c.lit;
        button.enabled = c.enabled;

        // The face alone, with the label drawn over it by hand in the expected colour.
        PixelButton bare ("M", {}, 3, c.face, c.toggle);
        bare.setBounds (button.getBounds());
        bare.lit = c.lit;
        auto expected = snapshotOf (bare);
        {
            juce::Graphics g (expected);
            g.setColour (c.label);
            // 40 / 2 - 7 + 3 = 16 and 40 / 2 - 10 + 3 = 13, so the cell covers (16..18, 13..15),
            // and (17, 14) below is its middle pixel.
            g.fillRect (20 - 7 + 3, 20 - 10 + 3, 3, 3);
        }

        EXPECT_EQ (snapshotOf (button).getPixelAt (17, 14).getARGB(), expected.getPixelAt (17, 14).getARGB());
    }
}

TEST (PixelButton, ClicksOnAReleaseInsideWithAnyButton)
{
    const struct
    {
        const char* name;
        juce::ModifierKeys buttons;
        juce::Point<float> press, release;
        bool enabled;
        int clicks;
    } cases[] {
        { "left click", juce::ModifierKeys::leftButtonModifier, { 60, 40 }, { 60, 40 }, true, 1 },
        { "released elsewhere inside", juce::ModifierKeys::leftButtonModifier, { 60, 40 }, { 148, 59 }, true, 1 },
        { "dragged off and released outside", juce::ModifierKeys::leftButtonModifier, { 60, 40 }, { 160, 40 }, true, 0 },
        { "released on the first pixel outside", juce::ModifierKeys::leftButtonModifier, { 60, 40 }, { 150, 40 }, true, 0 },
        { "drawn disabled", juce::ModifierKeys::leftButtonModifier, { 60, 40 }, { 60, 40 }, false, 1 },
        { "right click", juce::ModifierKeys::rightButtonModifier, { 60, 40 }, { 60, 40 }, true, 1 },
        { "control click", juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier, { 60, 40 }, { 60, 40 }, true, 1 },
        { "pressed beside it", juce::ModifierKeys::leftButtonModifier, { 5, 40 }, { 60, 40 }, true, 0 },
    };

    // The button spans x 10 to 149 and y 20 to 59 inside the panel. So (148, 59) is its last
    // inside corner, (150, 40) is the first column outside and (5, 40) hits the panel only. Right
    // and control clicks still count. A disabled button also clicks here, since `enabled` changes
    // only its drawing in these cases.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component panel;
        panel.setBounds (0, 0, 200, 100);
        panel.setVisible (true);
        PixelButton button ("B", "B", 3, colour::faceLight, false);
        panel.addAndMakeVisible (button);
        button.setBounds (10, 20, 140, 40);
        button.enabled = c.enabled;
        int clicks = 0;
        // The callback checks that `pressed` is already cleared when it runs, so the click comes
        // after the release state has been reset.
        button.onClick = [&] {
            ++clicks;
            EXPECT_FALSE (button.pressed);
        };

        SyntheticMouse mouse (panel);
        // `pressed` must be set only when the press actually landed on the button.
        const bool onButton = mouse.press (c.press, c.buttons) == &button;
        EXPECT_EQ (button.pressed, onButton);
        // The drag comes before the release so that the button sees the pointer leave in the
        // outside cases.
        mouse.drag (c.release);
        mouse.release (c.release);

        EXPECT_EQ (clicks, c.clicks);
        // The press state is cleared after every release, whether or not it clicked.
        EXPECT_FALSE (button.pressed);
    }
}

TEST (PixelButton, HoverFollowsTheMouse)
{
    juce::Component panel;
    panel.setBounds (0, 0, 200, 100);
    panel.setVisible (true);
    PixelButton button ("B", "B", 3, colour::faceLight, false);
    panel.addAndMakeVisible (button);
    button.setBounds (10, 20, 140, 40);
    const auto& repaints = plinkton::test::countRepaints (button);

    SyntheticMouse mouse (panel);
    // (20, 30) lies inside the button's bounds and (180, 30) lies outside them, so the hover flag
    // must follow the pointer both ways.
    mouse.move ({ 20, 30 });
    EXPECT_TRUE (button.hovered);
    EXPECT_GE (repaints, 1);
    mouse.move ({ 180, 30 });
    EXPECT_FALSE (button.hovered);
    // The pointing-hand cursor is expected, and the component name comes from the constructor's
    // first argument.
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (button.getName(), "B");
}
