// The knob (its look, the drag measured from its start, notches, the double click, setValue) and
// the value bubble above it.

#include "support/GoldenPicture.h"
#include "ui/KnobValueBubble.h"
#include "ui/PixelKnob.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using plinkton::KnobValueBubble;
using plinkton::PixelKnob;
using plinkton::test::SyntheticMouse;
using plinkton::test::matchesGolden;
using plinkton::test::snapshotOf;

namespace
{
// Only an exact opaque white counts, so a partly covered or blended edge pixel reads as not white.
bool isWhite (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB() == 0xffffffffu;
}

// A console-sized knob at (40, 100) on a panel, with its reports recorded.
struct KnobPanel
{
    // The knob's default value is passed straight through, and notches defaults to 0, which the
    // drag cases treat as continuous.
    explicit KnobPanel (float defaultValue, int notches = 0) : knob ("VOLUME", defaultValue)
    {
        // The panel is the root given to the SyntheticMouse, so every point in these tests is in
        // panel coordinates.
        panel.setBounds (0, 0, 200, 400);
        panel.setVisible (true);
        panel.addAndMakeVisible (knob);
        // At 71 x 71 from (40, 100), the knob's centre is (40 + 35.5, 100 + 35.5) = (75.5, 135.5),
        // which is the point that dragBy and the double clicks use.
        knob.setBounds (40, 100, 71, 71);
        knob.notches = notches;
        // Both callbacks capture this, so a KnobPanel has to stay where it was built. They record
        // every value and every start or end report in order.
        knob.onChange = [this] (float v) { changes.push_back (v); };
        knob.onDragStateChanged = [this] (bool starts) { dragReports.push_back (starts); };
    }

    // A drag from the knob's centre by (dx, dy), in steps, then the release.
    void dragBy (const std::vector<juce::Point<float>>& steps)
    {
        const juce::Point<float> centre { 75.5f, 135.5f };
        mouse.press (centre);

        for (const auto step : steps)
            mouse.drag (centre + step);

        // The release happens at the last step, so steps must hold at least one point.
        mouse.release (centre + steps.back());
    }

    juce::Component panel;
    PixelKnob knob;
    // Declared after panel, so the mouse is built once the panel exists.
    SyntheticMouse mouse { panel };
    std::vector<float> changes;
    std::vector<bool> dragReports;
};
} // namespace

TEST (PixelKnob, LooksMatchTheirGoldens)
{
    for (const float value : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (value);
        PixelKnob knob ("VOLUME", value);
        knob.setBounds (0, 0, 71, 71);
        const auto picture = snapshotOf (knob);
        // juce::String (value, 1) gives one decimal place, so the goldens are knob-0.0.png,
        // knob-0.5.png and knob-1.0.png.
        EXPECT_TRUE (matchesGolden (picture, "ui/goldens/knob-" + juce::String (value, 1) + ".png"));

        if (value == 0.5f)
        {
            // Straight up, from radius 8.875 to 28.5 around (35.5, 35.5), 4 pixels wide.
            EXPECT_TRUE (isWhite (picture, 34, 8));
            EXPECT_TRUE (isWhite (picture, 36, 25));
            // The indicator's tip is at 35.5 - 28.5 = 7, so row 6 lies above it.
            EXPECT_FALSE (isWhite (picture, 35, 6));
            // The indicator's inner end is at 35.5 - 8.875 = 26.625, so row 28 lies in the empty
            // middle.
            EXPECT_FALSE (isWhite (picture, 35, 28));
            // A 4-wide bar centred on 35.5 spans 33.5 to 37.5, so column 32 lies outside it.
            EXPECT_FALSE (isWhite (picture, 32, 15));
        }
    }

    PixelKnob knob ("VOLUME", 0.75f);
    // The constructor stores the default as given.
    EXPECT_EQ (knob.value, 0.75f);
    EXPECT_EQ (knob.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

// Worked from the cases, 160 pixels of vertical travel cover the whole range. For example, 80 up
// from 0.25 gives 0.25 + 80/160 = 0.75. Each step is measured from the press point, not from the
// previous step.
TEST (PixelKnob, DragsFollowTheirStart)
{
    const struct
    {
        const char* name;
        float start;
        int notches;
        std::vector<juce::Point<float>> steps;
        std::vector<float> changes;
    } cases[] {
        { "80 up from 0.25", 0.25f, 0, { { 0, -80 } }, { 0.75f } },
        { "on up past the top", 0.25f, 0, { { 0, -80 }, { 0, -130 }, { 0, -200 }, { 0, -400 } }, { 0.75f, 1.0f } },
        { "down past the bottom", 0.25f, 0, { { 0, 10 }, { 0, 60 } }, { 0.1875f, 0.0f } },
        { "back to the start", 0.5f, 0, { { 0, -16 }, { 0, 0 } }, { 0.6f, 0.5f } },
        { "sideways only", 0.5f, 0, { { -50, 0 }, { 90, 0 } }, {} },
        { "below the smallest change", 0.5f, 0, { { 0, -0.07f } }, {} },
        { "10 notches, 0 to 0.05", 0.0f, 10, { { 0, -8 } }, {} },
        { "10 notches, 0 to 0.06", 0.0f, 10, { { 0, -8 }, { 0, -9.6f } }, { 1.0f / 9.0f } },
        { "1 notch is continuous", 0.0f, 1, { { 0, -8 } }, { 0.05f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KnobPanel panel (c.start, c.notches);
        panel.dragBy (c.steps);

        // The sizes are asserted first so the loop below never indexes past the recorded changes.
        ASSERT_EQ (panel.changes.size(), c.changes.size());

        for (size_t i = 0; i < c.changes.size(); ++i)
            EXPECT_FLOAT_EQ (panel.changes[i], c.changes[i]);

        EXPECT_FLOAT_EQ (panel.knob.value, c.changes.empty() ? c.start : c.changes.back());
        // Every drag reports exactly one start and one end, even when no value changed.
        EXPECT_EQ (panel.dragReports, (std::vector<bool> { true, false }));
        EXPECT_FALSE (panel.knob.dragging);
    }
}

TEST (PixelKnob, DoubleClickRestoresTheDefault)
{
    KnobPanel atDefault (0.35f);
    // Each click of the double click reports its own start and end, and restoring a default the
    // knob already holds reports no change.
    atDefault.mouse.doubleClick ({ 75.5f, 135.5f });
    EXPECT_TRUE (atDefault.changes.empty());
    EXPECT_EQ (atDefault.dragReports, (std::vector<bool> { true, false, true, false }));

    // Turned away first; the default is snapped to the notches.
    KnobPanel turned (0.35f, 10);
    // setValue reports nothing, so the single recorded change below comes from the double click.
    // With 10 notches, 0.35 * 9 = 3.15 rounds to notch 3, giving 3/9.
    turned.knob.setValue (1.0f);
    turned.mouse.doubleClick ({ 75.5f, 135.5f });
    ASSERT_EQ (turned.changes.size(), 1u);
    EXPECT_FLOAT_EQ (turned.changes[0], 3.0f / 9.0f);
    EXPECT_FLOAT_EQ (turned.knob.value, 3.0f / 9.0f);

    // A default outside the range comes back clamped.
    KnobPanel beyond (1.5f);
    // The constructor does not clamp the default; only the restore on double click brings it to
    // 1.0 and reports it.
    EXPECT_EQ (beyond.knob.value, 1.5f);
    beyond.mouse.doubleClick ({ 75.5f, 135.5f });
    EXPECT_EQ (beyond.changes, (std::vector<float> { 1.0f }));
}

// Tiny here means within 0.0005 of the stored value. With 10 notches, 0.6 * 9 = 5.4 snaps to 5/9,
// while 0.35 snaps to 3/9, the current notch, so nothing repaints.
TEST (PixelKnob, SetValueClampsSnapsAndIgnoresTinyChanges)
{
    const struct
    {
        const char* name;
        int notches;
        float start, set, stored;
        bool repaints;
    } cases[] {
        { "above the range", 0, 0.5f, 1.7f, 1.0f, true },
        { "below the range", 0, 0.5f, -0.3f, 0.0f, true },
        { "within 0.0005", 0, 0.5f, 0.5004f, 0.5f, false },
        { "0.0006 away", 0, 0.5f, 0.5006f, 0.5006f, true },
        { "onto another notch", 10, 3.0f / 9.0f, 0.6f, 5.0f / 9.0f, true },
        { "onto the current notch", 10, 3.0f / 9.0f, 0.35f, 3.0f / 9.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KnobPanel panel (c.start, c.notches);
        // The counter is held by reference and read after setValue, so it sees the repaints that
        // call caused.
        const auto& repaints = plinkton::test::countRepaints (panel.knob);
        panel.knob.setValue (c.set);
        EXPECT_FLOAT_EQ (panel.knob.value, c.stored);
        EXPECT_EQ (repaints > 0, c.repaints);
        // setValue never fires onChange or onDragStateChanged.
        EXPECT_TRUE (panel.changes.empty());
        EXPECT_TRUE (panel.dragReports.empty());
    }
}

TEST (KnobValueBubble, DrawsBoxTailAndTextAndLetsClicksThrough)
{
    KnobValueBubble bubble;
    bubble.text = "+10.0 DB";
    // The bubble is 12 * 8 + 18 = 114 wide, so its centre is x = 57. The 8-character text is 2 *
    // (6 * 8 - 1) = 94 wide at scale 2, so it starts at 57 - 47 = 10.
    bubble.setBounds (0, 0, 12 * 8 + 18, 34);
    const auto picture = snapshotOf (bubble);
    EXPECT_TRUE (matchesGolden (picture, "ui/goldens/knob-bubble.png"));

    // The text's first cell box at (57 - 47, 7): "+" has its bar in row 4.
    EXPECT_TRUE (isWhite (picture, 10, 13));
    // The "+" glyph's row above the bar is "..#..", so at scale 2 the pixels at y 11 and 12 leave
    // column 0 dark.
    EXPECT_FALSE (isWhite (picture, 10, 11));
    // The tail: two pixels wide at the bottom row, twelve at its top row.
    EXPECT_EQ (picture.getPixelAt (56, 33).getARGB(), picture.getPixelAt (57, 33).getARGB());
    EXPECT_EQ (picture.getPixelAt (55, 33).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (58, 33).getAlpha(), 0);
    // At row 28, columns 51 to 62 are the tail's twelve pixels, centred like the bottom pair on
    // 56.5.
    EXPECT_NE (picture.getPixelAt (51, 28).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (50, 28).getAlpha(), 0);

    // Clicks go to the knob beneath it, and it stays above its siblings.
    KnobPanel panel (0.5f);
    KnobValueBubble above;
    panel.panel.addAndMakeVisible (above);
    above.setBounds (40, 90, 71, 50);
    // Bringing the knob to the front does not lift it above the bubble. The bubble stays always on
    // top, at the last child index.
    panel.knob.toFront (false);
    EXPECT_TRUE (above.isAlwaysOnTop());
    // The point (75, 120) lies inside the bubble's bounds, yet the knob is found there, so the
    // bubble takes no clicks.
    EXPECT_EQ (panel.panel.getComponentAt (juce::Point<int> (75, 120)), &panel.knob);
    EXPECT_EQ (panel.panel.getIndexOfChildComponent (&above), 1);
}
