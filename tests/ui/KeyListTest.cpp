// The key display and the list of roots: their look, the list's hit rule, hover and pick, and the
// display's click.

#include "support/GoldenPicture.h"
#include "support/ImageCompare.h"
#include "ui/KeyDisplay.h"
#include "ui/KeyDropdownComponent.h"
#include "ui/Palette.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using plinkton::KeyDisplay;
using plinkton::KeyDropdownComponent;
using plinkton::test::Away;
using plinkton::test::cursorShownOver;
using plinkton::test::leaveAndComeBack;
using plinkton::test::SyntheticMouse;
using plinkton::test::matchesGolden;
using plinkton::test::snapshotOf;

namespace colour = plinkton::layout::colour;

namespace
{
bool isWhite (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB() == 0xffffffffu;
}

// The list open over a widget, as on the console: the console's 236 x 344 panel at (20, 30) on an
// overlay that covers a 300 x 420 parent, with a button-like widget underneath.
struct OpenList
{
    OpenList()
    {
        parent.setBounds (0, 0, 300, 420);
        parent.setVisible (true);
        parent.addAndMakeVisible (beneath);
        beneath.setBounds (0, 0, 300, 420);
        parent.addChildComponent (list);
        list.setBounds (parent.getLocalBounds());
        list.panel = { 20, 30, 236, 344 };
        list.getRoot = [this] { return root; };
        list.isMinor = [this] { return minor; };
        list.onPick = [this] (int row) {
            EXPECT_FALSE (list.isVisible()); // hidden before the pick is reported
            picks.push_back (row);
        };
        open();
    }

    // As the console opens it.
    void open()
    {
        list.hoverRow = -1;
        list.setVisible (true);
        list.toFront (false);
    }

    juce::Component parent;
    juce::Component beneath;
    KeyDropdownComponent list;
    SyntheticMouse mouse { parent };
    int root = 9;
    bool minor = true;
    std::vector<int> picks;
};
} // namespace

TEST (KeyDisplay, DrawsTheRootCentred)
{
    KeyDisplay display;
    display.setBounds (0, 0, 195, 52);
    EXPECT_EQ (display.text, "A");
    const auto a = snapshotOf (display);
    EXPECT_TRUE (matchesGolden (a, "ui/goldens/key-display.png"));

    // "A" at (85, 9): its top row is lit from column 1, its second row at column 0.
    EXPECT_TRUE (isWhite (a, 90, 9));
    EXPECT_FALSE (isWhite (a, 85, 9));
    EXPECT_TRUE (isWhite (a, 85, 14));
    EXPECT_FALSE (isWhite (a, 84, 14));

    // "C#" at (70, 9).
    display.text = "C#";
    const auto cSharp = snapshotOf (display);
    EXPECT_TRUE (isWhite (cSharp, 75, 9));
    EXPECT_TRUE (isWhite (cSharp, 70, 14));
    EXPECT_FALSE (isWhite (cSharp, 69, 14));

    // Nothing but the face and its top edge for an empty text.
    display.text = {};
    const auto empty = snapshotOf (display);
    EXPECT_EQ (empty.getPixelAt (97, 26).getARGB(), colour::keyFace.getARGB());
}

TEST (KeyDisplay, ClicksOnAReleaseInside)
{
    const struct
    {
        const char* name;
        std::vector<juce::Point<float>> path; // press, drags, release
        int clicks;
    } cases[] {
        { "click", { { 50, 40 }, { 50, 40 } }, 1 },
        { "dragged off and back", { { 50, 40 }, { 260, 40 }, { 60, 45 } }, 1 },
        { "dragged off and released outside", { { 50, 40 }, { 60, 45 }, { 260, 40 } }, 0 },
        { "pressed outside, released inside", { { 5, 5 }, { 50, 40 } }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component panel;
        panel.setBounds (0, 0, 300, 100);
        panel.setVisible (true);
        KeyDisplay display;
        panel.addAndMakeVisible (display);
        display.setBounds (20, 20, 195, 52);
        int clicks = 0;
        display.onClick = [&] { ++clicks; };

        SyntheticMouse mouse (panel);
        mouse.press (c.path.front());

        for (size_t i = 1; i + 1 < c.path.size(); ++i)
            mouse.drag (c.path[i]);

        mouse.release (c.path.back());
        EXPECT_EQ (clicks, c.clicks);
    }
}

TEST (KeyDropdownComponent, ExampleMatchesItsGolden)
{
    // A minor current, the mouse on row 0.
    OpenList open;
    open.beneath.setVisible (false);
    open.mouse.move ({ 100, 40 });
    EXPECT_EQ (open.list.hoverRow, 0);
    EXPECT_TRUE (matchesGolden (snapshotOf (open.list), "ui/goldens/key-list-a-minor.png"));

    const auto picture = snapshotOf (open.list);
    const auto rowFill = [&] (int row) { return picture.getPixelAt (20 + 8, 30 + 4 + 28 * row + 2).getARGB(); };
    EXPECT_EQ (rowFill (0), colour::purple.getARGB());
    EXPECT_EQ (rowFill (9), colour::purpleDeep.getARGB());
    EXPECT_EQ (rowFill (5), colour::keyFace.getARGB());
    EXPECT_EQ (picture.getPixelAt (5, 5).getAlpha(), 0); // the overlay around the panel stays clear

    // A root outside 0..11 marks no row.
    for (const int root : { -1, 12, 21, -3 })
    {
        SCOPED_TRACE (root);
        open.root = root;
        const auto unmarked = snapshotOf (open.list);

        for (int row = 1; row < 12; ++row)
            EXPECT_EQ (unmarked.getPixelAt (28, 30 + 4 + 28 * row + 2).getARGB(), colour::keyFace.getARGB()) << "row " << row;

        EXPECT_EQ (unmarked.getPixelAt (28, 36).getARGB(), colour::purple.getARGB());
    }

    // The mode word: the sixth character of row 5 is the I of "  F MINOR" or the A of "  F MAJOR",
    // whose top-left cell is lit and empty.
    const juce::Point<int> modeCell { 34 + 5 * 18 + 1, 30 + 4 + 28 * 5 + 4 + 1 };
    EXPECT_EQ (snapshotOf (open.list).getPixelAt (modeCell.x, modeCell.y).getARGB(), colour::label.getARGB());
    open.minor = false;
    EXPECT_EQ (snapshotOf (open.list).getPixelAt (modeCell.x, modeCell.y).getARGB(), colour::keyFace.getARGB());

    // Empty callbacks: no current root, and the mode counts as minor.
    open.root = -1;
    open.minor = true;
    KeyDropdownComponent bare;
    bare.setBounds (open.list.getBounds());
    bare.panel = open.list.panel;
    bare.hoverRow = open.list.hoverRow;
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (bare), snapshotOf (open.list)), "");
}

TEST (KeyDropdownComponent, PressesPickRowsOrOnlyClose)
{
    // The panel is (20, 30, 236, 344): rows span x 24..251 and y 34 + 28i to 61 + 28i.
    const struct
    {
        const char* name;
        juce::Point<float> press;
        std::optional<int> pick;
    } cases[] {
        { "row 0", { 100, 34 }, 0 },
        { "last pixel row of row 0", { 100, 61 }, 0 },
        { "first pixel row of row 1", { 100, 62 }, 1 },
        { "last pixel row of row 11", { 100, 34 + 28 * 11 + 27 }, 11 },
        { "row 9, left edge", { 24, 290 }, 9 },
        { "row 9, right edge", { 251, 290 }, 9 },
        { "top margin", { 100, 33 }, std::nullopt },
        { "bottom margin", { 100, 370 }, std::nullopt },
        { "left margin", { 23, 100 }, std::nullopt },
        { "right margin", { 252, 100 }, std::nullopt },
        { "outside the panel", { 280, 400 }, std::nullopt },
        { "in the shadow", { 260, 378 }, std::nullopt },
        { "right button on a row", { 100, 100 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OpenList open;
        int beneathPresses = 0;
        struct Listener : juce::MouseListener
        {
            explicit Listener (int& count) : presses (count) {}
            void mouseDown (const juce::MouseEvent&) override { ++presses; }
            int& presses;
        } listener (beneathPresses);
        open.beneath.addMouseListener (&listener, false);

        const auto buttons = juce::String (c.name).startsWith ("right") ? juce::ModifierKeys::rightButtonModifier
                                                                         : juce::ModifierKeys::leftButtonModifier;
        EXPECT_EQ (open.mouse.press (c.press, buttons), &open.list);
        open.mouse.release (c.press);

        EXPECT_FALSE (open.list.isVisible());
        EXPECT_EQ (open.picks, c.pick ? std::vector<int> { *c.pick } : std::vector<int> {});
        EXPECT_EQ (beneathPresses, 0); // a press never falls through the open list
        open.beneath.removeMouseListener (&listener);
    }
}

TEST (KeyDropdownComponent, HoverRepaintsOnlyWhenTheRowChanges)
{
    OpenList open;
    const auto& repaints = plinkton::test::countRepaints (open.list);

    const struct
    {
        const char* name;
        juce::Point<float> to;
        int row;
        int repaints;
        bool hand;
    } steps[] {
        { "onto row 0", { 100, 40 }, 0, 1, true },
        { "within row 0", { 180, 61 }, 0, 1, true },
        { "into row 1", { 180, 62 }, 1, 2, true },
        { "within row 1", { 30, 70 }, 1, 2, true },
        { "into the margin", { 22, 70 }, -1, 3, false },
        { "outside the panel", { 280, 70 }, -1, 3, false },
        { "onto row 11", { 100, 360 }, 11, 4, true },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        open.mouse.move (step.to);
        EXPECT_EQ (open.list.hoverRow, step.row);
        EXPECT_EQ (repaints, step.repaints);
        EXPECT_EQ (open.list.getMouseCursor(),
                   juce::MouseCursor (step.hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor));
    }

    // Leaving the overlay clears the hover.
    open.mouse.leave();
    EXPECT_EQ (open.list.hoverRow, -1);
    EXPECT_EQ (repaints, 5);
}

// The pointer rests on a row and goes away: out of the window, or as the list closes with a pick or
// with Escape and opens again. Where it comes back, the cursor JUCE shows is the hand over a row and
// the plain arrow wherever nothing can be clicked.
TEST (KeyDropdownComponent, TheCursorAfterThePointerLeavesARowFollowsWhereItComesBack)
{
    const auto hand = juce::MouseCursor::PointingHandCursor;
    const auto arrow = juce::MouseCursor::NormalCursor;
    const juce::Point<float> row2 { 100.0f, 104.0f }, row7 { 100.0f, 244.0f };
    const juce::Point<float> outside { 280.0f, 70.0f }, margin { 22.0f, 70.0f };

    const struct
    {
        const char* what;
        Away away;
        juce::Point<float> back;
        int row; // hovered once back
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] {
        { "out of the window, back outside the panel", Away::acrossTheEdge, outside, -1, arrow },
        { "out of the window, back onto the margin", Away::acrossTheEdge, margin, -1, arrow },
        { "out of the window, back onto the same row", Away::acrossTheEdge, row2, 2, hand },
        { "out of the window, back onto another row", Away::acrossTheEdge, row7, 7, hand },
        { "picked and opened again, back outside the panel", Away::byAClick, outside, -1, arrow },
        { "closed with Escape and opened again, back onto the margin", Away::byEscape, margin, -1, arrow },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OpenList open;
        EXPECT_TRUE (cursorShownOver (open.mouse.move (row2)) == hand);
        // Closed as the console closes it on Escape.
        const auto close = [&open] { open.list.setVisible (false); };
        auto* under = leaveAndComeBack (open.mouse, row2, c.away, c.back, close, [&open] { open.open(); });
        EXPECT_TRUE (cursorShownOver (under) == c.cursor);
        EXPECT_EQ (open.list.hoverRow, c.row);
        EXPECT_EQ (open.picks, c.away == Away::byAClick ? std::vector<int> { 2 } : std::vector<int> {});
    }
}
