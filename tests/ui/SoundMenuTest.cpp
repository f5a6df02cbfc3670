// The sound menu: its look, the item hit rule, hover, the pick for the channel it was open for,
// and the one sound-name function.

#include "chip/SoundSet.h"
#include "support/GoldenPicture.h"
#include "support/ImageCompare.h"
#include "ui/SoundMenuComponent.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using plinkton::SoundMenuComponent;
using plinkton::test::Away;
using plinkton::test::cursorShownOver;
using plinkton::test::leaveAndComeBack;
using plinkton::test::matchesGolden;
using plinkton::test::snapshotOf;
using plinkton::test::SyntheticMouse;

namespace
{
// The menu open over the game screen as the game screen opens it: full size, with the 408 x 154
// panel at (264, 120), a widget underneath and the picks recorded.
struct OpenMenu
{
    // Each fixture opens the menu for channel 1 unless given another channel.
    explicit OpenMenu (int openFor = 1)
    {
        screen.setBounds (0, 0, 936, 509);
        screen.setVisible (true);
        screen.addAndMakeVisible (beneath);
        // The widget underneath fills the screen, so any click the menu passed through would land
        // on it.
        beneath.setBounds (screen.getLocalBounds());
        // Added hidden; open() is what shows the menu.
        screen.addChildComponent (menu);
        // The menu covers the whole screen, not just its panel, so clicks outside the panel still
        // reach it.
        menu.setBounds (screen.getLocalBounds());
        // Both callbacks read the fixture at call time, so tests change console and current after
        // construction. Only channel 1 has current as its slot; every other channel reports slot
        // 0.
        menu.getConsole = [this] { return console; };
        menu.getCurrentSlot = [this] (int channel) { return channel == 1 ? current : 0; };
        menu.onPick = [this] (int channel, int slot)
        {
            // These checks inside the callback prove the menu is hidden and its channel cleared
            // before the pick is reported.
            EXPECT_FALSE (menu.isVisible());
            EXPECT_EQ (menu.channel, -1) << "closed before the pick is reported";
            picks.emplace_back (channel, slot);
        };
        open (openFor);
    }

    // Sets the state directly, as the game screen does, and clears any hover left from an earlier
    // opening.
    void open (int channel)
    {
        menu.channel = channel;
        menu.panel = { 264, 120, 408, 154 };
        menu.hoveredItem = -1;
        menu.setVisible (true);
        menu.toFront (false);
    }

    juce::Component screen;
    juce::Component beneath;
    SoundMenuComponent menu;
    SyntheticMouse mouse { screen };
    int console = 0;
    int current = 2;
    std::vector<std::pair<int, int>> picks;
};
} // namespace

TEST (SoundMenuComponent, LooksMatchTheirGoldens)
{
    OpenMenu open;
    open.console = 1;
    // (480, 160) is (216, 40) inside the panel, which is the second column's first row, and the
    // second column starts at index 5.
    open.mouse.move ({ 480.0f, 160.0f }); // item 6, second column, first row
    ASSERT_EQ (open.menu.hoveredItem, 5);
    EXPECT_TRUE (matchesGolden (snapshotOf (open.menu), "ui/goldens/sound-menu-hovered-and-current.png"));

    // Hovered and current on one item: "*", the stronger highlight, white.
    open.console = 0;
    // (36, 85) inside the panel is row (85 - 36) / 22 = 2 of the first column, so item 2. That is
    // also current's slot, 2.
    open.mouse.move ({ 300.0f, 205.0f }); // item 3
    ASSERT_EQ (open.menu.hoveredItem, 2);
    EXPECT_TRUE (matchesGolden (snapshotOf (open.menu), "ui/goldens/sound-menu-hovered-current.png"));
}

// From these points, the columns span x 8 to 203 and 204 to 399, and the rows are 22 pixels tall
// from y 36 to 145. The item index is column * 5 + row. For example, (204, 102) is row 3 of column
// 1, giving item 8.
TEST (SoundMenuComponent, ItemsLieInTwoColumnsOfFiveBelowTheTitle)
{
    OpenMenu open;
    const int px = 264, py = 120;
    const struct
    {
        int x, y, item;
    } points[] {
        { px + 7, py + 36, -1 },   { px + 8, py + 36, 0 },    { px + 203, py + 36, 0 },  { px + 204, py + 36, 5 },
        { px + 399, py + 36, 5 },  { px + 400, py + 36, -1 }, { px + 8, py + 35, -1 },   { px + 8, py + 57, 0 },
        { px + 8, py + 58, 1 },    { px + 8, py + 145, 4 },   { px + 8, py + 146, -1 },  { px + 399, py + 145, 9 },
        { px + 12, py + 10, -1 },  { px + 100, py + 30, -1 }, { 10, 10, -1 },            { px + 204, py + 102, 8 },
    };

    for (const auto& point : points)
    {
        SCOPED_TRACE (juce::String (point.x - px) + ", " + juce::String (point.y - py));
        EXPECT_EQ (open.menu.itemAt ({ point.x, point.y }), point.item);
    }
}

TEST (SoundMenuComponent, HoverFollowsThePointerAndRepaintsOnChange)
{
    OpenMenu open;
    const auto& repaints = plinkton::test::countRepaints (open.menu);

    open.mouse.move ({ 300.0f, 160.0f });
    EXPECT_EQ (open.menu.hoveredItem, 0);
    // Only a change of hovered item repaints, which includes a change to -1 over the title.
    EXPECT_EQ (repaints, 1);
    open.mouse.move ({ 302.0f, 161.0f });
    EXPECT_EQ (repaints, 1) << "same item";
    open.mouse.move ({ 300.0f, 130.0f }); // the title
    EXPECT_EQ (open.menu.hoveredItem, -1);
    EXPECT_EQ (repaints, 2);
    open.mouse.move ({ 300.0f, 160.0f });
    // Leaving clears the hover.
    open.mouse.leave();
    EXPECT_EQ (open.menu.hoveredItem, -1);
}

// The pointer rests on an item and goes away: across the screen's edge, or as the menu closes with a
// pick or with Escape and opens again. Where it comes back, the cursor JUCE shows is the hand over an
// item and the plain arrow wherever nothing can be clicked.
TEST (SoundMenuComponent, TheCursorAfterThePointerLeavesAnItemFollowsWhereItComesBack)
{
    const auto hand = juce::MouseCursor::PointingHandCursor;
    const auto arrow = juce::MouseCursor::NormalCursor;
    // (370, 233) is (106, 113) in the panel, which is item 3. (566, 211) is (302, 91), which is
    // item 7.
    const juce::Point<float> item3 { 370.0f, 233.0f }, item7 { 566.0f, 211.0f };
    const juce::Point<float> picture { 100.0f, 400.0f }, title { 300.0f, 130.0f };

    const struct
    {
        const char* what;
        Away away;
        juce::Point<float> back;
        int item; // hovered once back
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] {
        { "across the edge, back over the picture", Away::acrossTheEdge, picture, -1, arrow },
        { "across the edge, back onto the title", Away::acrossTheEdge, title, -1, arrow },
        { "across the edge, back onto the same item", Away::acrossTheEdge, item3, 3, hand },
        { "across the edge, back onto another item", Away::acrossTheEdge, item7, 7, hand },
        { "picked and opened again, back over the picture", Away::byAClick, picture, -1, arrow },
        { "closed with Escape and opened again, back onto the title", Away::byEscape, title, -1, arrow },
        { "closed with Escape and opened again, back onto another item", Away::byEscape, item7, 7, hand },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh menu for each case, open for channel 1, so a click on item 3 picks (1, 3).
        OpenMenu open;
        // Closed as the console closes it on Escape.
        const auto close = [&open]
        {
            open.menu.setVisible (false);
            open.menu.channel = -1;
        };
        EXPECT_TRUE (cursorShownOver (open.mouse.move (item3)) == hand);
        // The close lambda is used for Escape, and the reopen lambda reopens for channel 1 before
        // the pointer comes back.
        auto* under = leaveAndComeBack (open.mouse, item3, c.away, c.back, close, [&open] { open.open (1); });
        EXPECT_TRUE (cursorShownOver (under) == c.cursor);
        EXPECT_EQ (open.menu.hoveredItem, c.item);
        using Picks = std::vector<std::pair<int, int>>;
        EXPECT_EQ (open.picks, (c.away == Away::byAClick ? Picks { { 1, 3 } } : Picks {}));
    }
}

TEST (SoundMenuComponent, AnyClickClosesAndOnlyAnItemPicks)
{
    const struct
    {
        const char* name;
        float x, y;
        int slot; // -1: no pick
    } clicks[] {
        { "first item", 280.0f, 160.0f, 0 }, { "last item", 660.0f, 260.0f, 9 }, { "title", 290.0f, 130.0f, -1 },
        { "separator", 400.0f, 150.0f, -1 }, { "margin", 268.0f, 200.0f, -1 }, { "outside", 50.0f, 50.0f, -1 },
    };

    for (const auto& click : clicks)
    {
        SCOPED_TRACE (click.name);
        // Opened for channel 3, so any pick reports channel 3. The last item, (660, 260), is (396,
        // 140) in the panel, which is column 1, row 4, giving item 9.
        OpenMenu open (3);
        // The full-screen menu takes every click, including one outside its panel.
        EXPECT_EQ (open.mouse.click ({ click.x, click.y }), &open.menu) << "nothing falls through to the screen";
        EXPECT_FALSE (open.menu.isVisible());
        EXPECT_EQ (open.menu.channel, -1);

        if (click.slot < 0)
            EXPECT_TRUE (open.picks.empty());
        else
            EXPECT_EQ (open.picks, (std::vector<std::pair<int, int>> { { 3, click.slot } }));
    }

    // Without a pick callback the menu still closes.
    OpenMenu bare;
    // Picking with no callback must still hide the menu.
    bare.menu.onPick = nullptr;
    bare.mouse.click ({ 280.0f, 160.0f });
    EXPECT_FALSE (bare.menu.isVisible());
}

TEST (SoundMenuComponent, NamesFollowTheConsoleAtPaintTime)
{
    OpenMenu open;
    open.console = 0;
    const auto eightBit = snapshotOf (open.menu);
    // Paint reads getConsole every time, so the same open menu repaints with other names.
    open.console = 7; // any console above 0 is the 16-bit
    const auto sixteenBit = snapshotOf (open.menu);
    EXPECT_NE (plinkton::test::firstPixelDifference (eightBit, sixteenBit), "");
    open.console = 1;
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (open.menu), sixteenBit), "");

    // Missing callbacks: the 8-bit console and no current slot.
    open.current = -1;
    open.console = 0;
    // This reference is the 8-bit console with no slot marked. With both callbacks removed, the
    // menu should paint the same.
    const auto unmarked = snapshotOf (open.menu);
    open.menu.getConsole = nullptr;
    open.menu.getCurrentSlot = nullptr;
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (open.menu), unmarked), "");

    // A closed menu paints nothing.
    open.menu.channel = -1;
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (open.menu), juce::Image (juce::Image::ARGB, 936, 509, true)), "");
}

TEST (SoundMenuComponent, SlotSoundNamesComeFromTheConsoleSoundSet)
{
    // All 80 console, channel and slot combinations are checked against the engine name of the
    // matching liteSounds entry. ASSERT_STREQ stops at the first mismatch.
    for (int console : { 0, 1 })
        for (int channel = 0; channel < 4; ++channel)
            for (int slot = 0; slot < 10; ++slot)
                ASSERT_STREQ (plinkton::slotSoundName (console, channel, slot),
                              plinkton::engineSoundName (console, channel, plinkton::detail::liteSounds[console][channel][slot]));

    // Console numbers are folded: above 1 acts as 1, below 0 acts as 0.
    EXPECT_STREQ (plinkton::slotSoundName (3, 2, 4), plinkton::slotSoundName (1, 2, 4));
    EXPECT_STREQ (plinkton::slotSoundName (-1, 2, 4), plinkton::slotSoundName (0, 2, 4));

    // A channel outside 0 to 3 or a slot outside 0 to 9 gives "?".
    for (const auto& [channel, slot] : std::vector<std::pair<int, int>> { { -1, 0 }, { 4, 0 }, { 0, -1 }, { 0, 10 } })
    {
        SCOPED_TRACE (juce::String (channel) + ", " + juce::String (slot));
        EXPECT_STREQ (plinkton::slotSoundName (0, channel, slot), "?");
    }
}
