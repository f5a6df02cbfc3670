// The mixer screen: geometry, hit rule, the drag law and its resets, the value texts, the meter and
// the look at the console's size and at small heights.

#include "support/GoldenPicture.h"
#include "support/ImageCompare.h"
#include "ui/MixerScreenComponent.h"
#include "ui/Palette.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using plinkton::ChannelMix;
using plinkton::MixerScreenComponent;
using plinkton::test::Away;
using plinkton::test::cursorShownOver;
using plinkton::test::leaveAndComeBack;
using plinkton::test::matchesGolden;
using plinkton::test::snapshotOf;
using plinkton::test::SyntheticMouse;
using Control = MixerScreenComponent::Control;
using Hit = MixerScreenComponent::Hit;

namespace colour = plinkton::layout::colour;

namespace
{
// A mixer of the game screen's size wired to a model of four channels.
struct Mixer
{
    // Builds a plain parent of the game screen's width with the mixer filling it, so synthetic
    // pointer events on the parent reach the mixer at the same coordinates. Each callback reads
    // from or records into the fields below, so a test checks what the mixer asked for rather than
    // what it drew.
    explicit Mixer (int height = 509)
    {
        screen.setBounds (0, 0, 936, height);
        screen.setVisible (true);
        screen.addAndMakeVisible (mixer);
        mixer.setBounds (screen.getLocalBounds());
        // Channels 0 to 3 index the four-element arrays directly, so a test must only hit strips
        // that exist.
        mixer.getMix = [this] (int channel) { return mixes[static_cast<size_t> (channel)]; };
        // Every store appends its channel, so a test counts stores as well as checking values:
        // five clicks on strip 2 leave five entries of 2.
        mixer.setMix = [this] (int channel, const ChannelMix& mix)
        {
            mixes[static_cast<size_t> (channel)] = mix;
            stored.push_back (channel);
        };
        mixer.getLevel = [this] (int channel) { return levels[static_cast<size_t> (channel)]; };
        mixer.getSoundName = [] (int channel) { return juce::String (std::array { "PULSE 50", "ARP 12", "TRIANGLE", "CLASSIC" }[static_cast<size_t> (channel)]); };
        mixer.openSoundMenu = [this] (int channel, juce::Rectangle<int> anchor) { menus.push_back ({ channel, anchor }); };
        mixer.onClose = [this] { ++closes; };
    }

    // Tests press at a control's centre so that hits never depend on the four-pixel growth checked
    // below.
    juce::Point<float> centreOf (int channel, Control control) const
    {
        return mixer.controlBounds (channel, control).getCentre().toFloat();
    }

    juce::Component screen;
    MixerScreenComponent mixer;
    // Members are built in declaration order, so the parent and the mixer already exist when the
    // mouse is bound to the parent.
    SyntheticMouse mouse { screen };
    // Value-initialised, so every strip starts from ChannelMix's defaults and every level from
    // zero.
    std::array<ChannelMix, 4> mixes {};
    std::array<float, 4> levels {};
    std::vector<int> stored;
    struct Menu
    {
        int channel;
        juce::Rectangle<int> anchor;
    };
    std::vector<Menu> menus;
    int closes = 0;
};

// A row of the meter's segment i at height 509 that no scanline darkens.
int segmentRow (int i)
{
    // The meter's segments sit 8 pixels apart, segment 0 at row 463 and each next one higher; a
    // row divisible by 3 is stepped down one pixel. For example, i = 0 gives 463 (463 % 3 = 1,
    // kept) and i = 11 gives 375, which becomes 376. The rows are only right for the default
    // height of 509.
    const int y = 509 - 46 - 8 * i;
    return y % 3 == 0 ? y + 1 : y;
}
} // namespace

TEST (MixerScreenComponent, LooksMatchTheirGoldens)
{
    Mixer m;
    m.mixes[0].mute = true;
    m.mixes[0].octave = -1;
    m.mixes[0].gain = 1.0f;
    m.mixes[1].highPass = 0.5f;
    m.mixes[1].lowPass = 0.3f;
    m.mixes[1].gain = 0.4f;
    m.mixes[2].solo = true;
    m.mixes[2].crush = 0.5f;
    m.mixes[2].octave = 1;
    m.mixes[3].gain = 0.0f;
    m.levels = { 0.0f, 0.3f, 0.75f, 1.0f };
    // The hover is set on strip 1's high-pass slider before the snapshot, so the golden includes a
    // hovered control; the assertion stops a wrong hover from being blamed on the picture.
    m.mouse.move (m.centreOf (1, Control::highPass));
    ASSERT_EQ (m.mixer.hover, (Hit { Control::highPass, 1 }));
    EXPECT_TRUE (matchesGolden (snapshotOf (m.mixer), "ui/goldens/mixer.png"));

    // Full levels at 320 and 30 pixels show how the meters and strips give way when the screen is
    // too short; the goldens are named by height, such as mixer-320.png.
    for (const int height : { 320, 30 })
    {
        SCOPED_TRACE (height);
        Mixer small (height);
        small.levels = { 1.0f, 1.0f, 1.0f, 1.0f };
        EXPECT_TRUE (matchesGolden (snapshotOf (small.mixer), "ui/goldens/mixer-" + juce::String (height) + ".png"));
    }
}

TEST (MixerScreenComponent, ControlsAtTheConsoleSize)
{
    Mixer m;
    const int strips[] { 20, 247, 474, 701 };

    for (int c = 0; c < 4; ++c)
    {
        SCOPED_TRACE (c);
        // Strips start 227 pixels apart; b is a strip's offset from the first, so strip 1's MUTE
        // starts at 227 + 28 = 255.
        const int b = strips[c] - 20;
        EXPECT_EQ (m.mixer.controlBounds (c, Control::soundName), juce::Rectangle<int> (b + 22, 46, 211, 40));
        EXPECT_EQ (m.mixer.controlBounds (c, Control::mute), juce::Rectangle<int> (b + 28, 92, 96, 26));
        EXPECT_EQ (m.mixer.controlBounds (c, Control::solo), juce::Rectangle<int> (b + 130, 92, 96, 26));
        EXPECT_EQ (m.mixer.controlBounds (c, Control::octaveDown), juce::Rectangle<int> (b + 74, 126, 49, 24));
        EXPECT_EQ (m.mixer.controlBounds (c, Control::octaveZero), juce::Rectangle<int> (b + 125, 126, 49, 24));
        EXPECT_EQ (m.mixer.controlBounds (c, Control::octaveUp), juce::Rectangle<int> (b + 176, 126, 49, 24));
        EXPECT_EQ (m.mixer.controlBounds (c, Control::highPass), juce::Rectangle<int> (b + 28, 174, 199, 16));
        EXPECT_EQ (m.mixer.controlBounds (c, Control::lowPass), juce::Rectangle<int> (b + 28, 210, 199, 16));
        EXPECT_EQ (m.mixer.controlBounds (c, Control::crush), juce::Rectangle<int> (b + 28, 246, 199, 16));
        EXPECT_EQ (m.mixer.controlBounds (c, Control::gain), juce::Rectangle<int> (b + 97, 274, 60, 199));
    }

    // The close box is the same screen-wide rectangle whatever channel is passed; the tests use 2,
    // 0 and -1.
    EXPECT_EQ (m.mixer.controlBounds (2, Control::close), juce::Rectangle<int> (890, 6, 30, 26));
    EXPECT_TRUE (m.mixer.controlBounds (0, Control::none).isEmpty());
}

// Each hit checks a rectangle 4 pixels taller at top and bottom, and where two grown rectangles
// overlap the earlier control wins. MUTE spans 92..117 and grows to 88..121; the name box spans
// 46..85 and grows to 42..89, so rows 88 and 89 go to the name box. The close box and the meter
// are not grown: row 32 under the close box and rows 271 and 473 by the meter hit nothing.
TEST (MixerScreenComponent, HitsUseControlsGrownFourPixelsUpAndDown)
{
    Mixer m;
    const struct
    {
        const char* name;
        int x, y;
        Hit hit;
    } points[] {
        { "close box corner", 890, 6, { Control::close, -1 } },
        { "close box far corner", 919, 31, { Control::close, -1 } },
        { "left of the close box", 889, 6, {} },
        { "below the close box", 900, 32, {} },
        { "2 px above MUTE", 50, 90, { Control::mute, 0 } },
        { "where the name box's grown rectangle meets MUTE's", 50, 88, { Control::soundName, 0 } },
        { "the name box's last grown row, 3 px above MUTE", 50, 89, { Control::soundName, 0 } },
        { "MUTE's last grown row", 50, 121, { Control::mute, 0 } },
        { "crush's last grown row", 50, 265, { Control::crush, 0 } },
        { "3 px above the meter", 120, 271, {} },
        { "the meter's top", 117, 274, { Control::gain, 0 } },
        { "the meter's bottom", 156, 472, { Control::gain, 0 } },
        { "below the meter", 156, 473, {} },
        { "SOLO of the last strip", 700 + 130, 100, { Control::solo, 3 } },
        { "octave +1 of the second strip", 227 + 176, 130, { Control::octaveUp, 1 } },
        { "the gap between strips", 236, 180, {} },
        { "the header", 100, 10, {} },
    };

    for (const auto& point : points)
    {
        SCOPED_TRACE (point.name);
        EXPECT_EQ (m.mixer.hitAt ({ point.x, point.y }), point.hit);
    }
}

TEST (MixerScreenComponent, PressesToggleAndSetTheOctave)
{
    Mixer m;
    // Each press stores once. The octave buttons set −1, 0 or +1 outright, so DOWN after UP gives
    // −1 rather than 0.
    m.mouse.click (m.centreOf (2, Control::mute));
    EXPECT_TRUE (m.mixes[2].mute);
    m.mouse.click (m.centreOf (2, Control::solo));
    EXPECT_TRUE (m.mixes[2].solo);
    m.mouse.click (m.centreOf (2, Control::octaveUp));
    EXPECT_EQ (m.mixes[2].octave, 1);
    m.mouse.click (m.centreOf (2, Control::octaveDown));
    EXPECT_EQ (m.mixes[2].octave, -1);
    m.mouse.click (m.centreOf (2, Control::octaveZero));
    EXPECT_EQ (m.mixes[2].octave, 0);
    EXPECT_EQ (m.stored, std::vector<int> (5, 2));

    // The name box asks for the menu, anchored on its own rectangle, and stores nothing.
    m.mouse.click (m.centreOf (3, Control::soundName));
    ASSERT_EQ (m.menus.size(), 1u);
    EXPECT_EQ (m.menus[0].channel, 3);
    EXPECT_EQ (m.menus[0].anchor, m.mixer.controlBounds (3, Control::soundName));

    m.mouse.click (m.centreOf (0, Control::close));
    EXPECT_EQ (m.closes, 1);
    EXPECT_EQ (m.stored.size(), 5u);
}

// The pointer rests on a control and goes away: across the screen's edge, or as the mixer closes
// from its close box or with Escape and opens again. Where it comes back, the cursor JUCE shows is
// the up-down arrow over a meter, the hand over any other control and the plain arrow wherever
// nothing can be clicked.
TEST (MixerScreenComponent, TheCursorAfterThePointerLeavesAControlFollowsWhereItComesBack)
{
    // This mixer only supplies positions; each case below builds a fresh one so that no hover or
    // cursor state carries over.
    Mixer layout;
    const auto hand = juce::MouseCursor::PointingHandCursor;
    const auto upDown = juce::MouseCursor::UpDownResizeCursor;
    const auto arrow = juce::MouseCursor::NormalCursor;
    const auto mute = layout.centreOf (0, Control::mute), close = layout.centreOf (-1, Control::close);
    const auto meter = layout.centreOf (1, Control::gain), otherMeter = layout.centreOf (2, Control::gain);
    const auto solo = layout.centreOf (3, Control::solo);
    const juce::Point<float> leftOfTheStrips { 10.0f, 200.0f }, header { 100.0f, 20.0f };

    const struct
    {
        const char* what;
        juce::Point<float> from;
        Away away;
        juce::Point<float> back;
        Hit hover; // once back
        juce::MouseCursor::StandardCursorType cursor;
    } cases[] {
        { "MUTE, across the edge, back left of the strips", mute, Away::acrossTheEdge, leftOfTheStrips, {}, arrow },
        { "the close box, across the edge, back onto the header", close, Away::acrossTheEdge, header, {}, arrow },
        { "a meter, across the edge, back left of the strips", meter, Away::acrossTheEdge, leftOfTheStrips, {}, arrow },
        { "a meter, across the edge, back onto the same meter", meter, Away::acrossTheEdge, meter, { Control::gain, 1 }, upDown },
        { "MUTE, across the edge, back onto a meter", mute, Away::acrossTheEdge, otherMeter, { Control::gain, 2 }, upDown },
        { "a meter, across the edge, back onto SOLO", meter, Away::acrossTheEdge, solo, { Control::solo, 3 }, hand },
        { "the close box, clicked and opened again, back left of the strips", close, Away::byAClick, leftOfTheStrips, {}, arrow },
        { "a meter, closed with Escape and opened again, back onto the header", meter, Away::byEscape, header, {}, arrow },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Mixer m;
        // Closed and opened as the game screen and the console do.
        m.mixer.onClose = [&m] { m.mixer.setVisible (false); };
        const auto reopen = [&m]
        {
            m.mixer.setVisible (true);
            m.mixer.toFront (false);
        };
        // Before leaving, the starting point must already show its cursor: up-down on the meter,
        // the hand on MUTE, SOLO or the close box.
        EXPECT_TRUE (cursorShownOver (m.mouse.move (c.from)) == (c.from == meter ? upDown : hand));
        // Returns the component under the pointer once it is back, whose cursor is then compared;
        // hover must follow the point it returns to, and be empty where nothing can be clicked.
        auto* under = leaveAndComeBack (m.mouse, c.from, c.away, c.back, m.mixer.onClose, reopen);
        EXPECT_TRUE (cursorShownOver (under) == c.cursor);
        EXPECT_EQ (m.mixer.hover, c.hover);
    }
}

// The meter maps y in 274..472 to 1 − (y − 274) / 199, and a slider maps x to (x − left) / 199,
// both clamped to 0..1. For example, y = 373 gives 1 − 99/199, and on strip 1's high-pass (left
// 255) x = 354 gives 99/199. Only the pressed control's axis counts, so the crush drag that also
// moves down still sets 1.
TEST (MixerScreenComponent, DragLawClampsToTheControl)
{
    // The meter of strip 1 spans y 274..472; the sliders of strip 1 x 255..453.
    const struct
    {
        const char* name;
        Control control;
        juce::Point<float> press, drag;
        float expected;
    } drags[] {
        { "meter top", Control::gain, { 350, 274 }, { 350, 274 }, 1.0f },
        { "above the meter", Control::gain, { 350, 300 }, { 350, 100 }, 1.0f },
        { "below the meter", Control::gain, { 350, 300 }, { 350, 500 }, 0.0f },
        { "meter middle", Control::gain, { 350, 300 }, { 350, 373 }, 1.0f - 99.0f / 199.0f },
        { "high-pass half", Control::highPass, { 300, 180 }, { 354, 180 }, 99.0f / 199.0f },
        { "low-pass left of the track", Control::lowPass, { 300, 215 }, { 100, 215 }, 0.0f },
        { "crush right of the track", Control::crush, { 300, 250 }, { 900, 400 }, 1.0f },
    };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.name);
        Mixer m;
        m.mouse.press (d.press);
        // A press on a slider or meter captures the drag for that control and strip, and the
        // release clears it.
        EXPECT_EQ (m.mixer.drag, (Hit { d.control, 1 }));
        m.mouse.drag (d.drag);
        m.mouse.release (d.drag);
        EXPECT_EQ (m.mixer.drag, Hit {});

        auto* value = d.control == Control::gain       ? &m.mixes[1].gain
                      : d.control == Control::highPass ? &m.mixes[1].highPass
                      : d.control == Control::lowPass  ? &m.mixes[1].lowPass
                                                       : &m.mixes[1].crush;
        EXPECT_FLOAT_EQ (*value, d.expected);

        // Moves after the release change nothing.
        const auto before = m.mixes;
        // With the drag cleared, moving across other controls must leave all four mixes as they
        // were.
        m.mouse.move ({ 10, 400 });
        EXPECT_EQ (m.mixes, before);
    }

    // The press alone applies the law: one store, at the press point.
    Mixer m;
    // x = 453 is the slider's last pixel, so the value is 198/199 rather than 1: the track is 199
    // pixels and the right edge is not reached.
    m.mouse.press ({ 453, 180 });
    EXPECT_EQ (m.stored, std::vector<int> { 1 });
    EXPECT_FLOAT_EQ (m.mixes[1].highPass, 198.0f / 199.0f);

    // Another control changes nothing and stores nothing.
    m.mixer.applyDrag ({ Control::mute, 1 }, { 300, 100 });
    m.mixer.applyDrag ({ Control::gain, -1 }, { 300, 300 });
    EXPECT_EQ (m.stored.size(), 1u);
}

TEST (MixerScreenComponent, DoubleClickResetsSlidersAndGainOnly)
{
    const struct
    {
        Control control;
        ChannelMix reset;
    } resets[] {
        { Control::highPass, [] { ChannelMix mix; mix.lowPass = 0.2f; mix.crush = 0.6f; mix.gain = 0.3f; mix.highPass = 0.0f; return mix; }() },
        { Control::lowPass, [] { ChannelMix mix; mix.highPass = 0.7f; mix.crush = 0.6f; mix.gain = 0.3f; mix.lowPass = 1.0f; return mix; }() },
        { Control::crush, [] { ChannelMix mix; mix.highPass = 0.7f; mix.lowPass = 0.2f; mix.gain = 0.3f; mix.crush = 0.0f; return mix; }() },
        { Control::gain, [] { ChannelMix mix; mix.highPass = 0.7f; mix.lowPass = 0.2f; mix.crush = 0.6f; mix.gain = 0.8f; return mix; }() },
    };

    for (const auto& r : resets)
    {
        SCOPED_TRACE (static_cast<int> (r.control));
        Mixer m;
        // Fields in declaration order: gain 0.3, mute, solo, high-pass 0.7, low-pass 0.2, crush
        // 0.6, octave 0, so the reset control's field is the only one that changes.
        m.mixes[0] = { 0.3f, false, false, 0.7f, 0.2f, 0.6f, 0 };
        // The first press of a double click moves the value to the centre of the control; the
        // reset then overwrites it, which is why the expected mix ignores the presses.
        m.mouse.doubleClick (m.centreOf (0, r.control));
        EXPECT_EQ (m.mixes[0], r.reset) << "whatever the two presses set";
        EXPECT_EQ (m.mixer.drag, Hit {});
    }

    // MUTE toggles once per press and is left as it was.
    Mixer m;
    // MUTE has no reset: two presses toggle twice and store twice, leaving it off.
    m.mouse.doubleClick (m.centreOf (0, Control::mute));
    EXPECT_FALSE (m.mixes[0].mute);
    EXPECT_EQ (m.stored.size(), 2u);
}

TEST (MixerScreenComponent, ValueTexts)
{
    const auto mixWith = [] (float highPass, float lowPass, float crush, float gain)
    {
        ChannelMix mix;
        mix.highPass = highPass;
        mix.lowPass = lowPass;
        mix.crush = crush;
        mix.gain = gain;
        return mix;
    };

    const struct
    {
        Control control;
        ChannelMix mix;
        const char* text;
    } texts[] {
        { Control::highPass, mixWith (0.0f, 1, 0, 0.8f), "OFF" },
        { Control::highPass, mixWith (0.005f, 1, 0, 0.8f), "OFF" },
        { Control::highPass, mixWith (0.5f, 1, 0, 0.8f), "200HZ" },
        { Control::highPass, mixWith (1.0f, 1, 0, 0.8f), "2.0K" },
        { Control::lowPass, mixWith (0, 0.995f, 0, 0.8f), "OFF" },
        { Control::lowPass, mixWith (0, 0.0f, 0, 0.8f), "300HZ" },
        { Control::lowPass, mixWith (0, -0.5f, 0, 0.8f), "300HZ" },
        { Control::lowPass, mixWith (0, 0.28659f, 0, 0.8f), "1000HZ" }, // 999.6 Hz
        { Control::lowPass, mixWith (0, 0.9f, 0, 0.8f), "13.1K" },
        { Control::crush, mixWith (0, 1, 0.0f, 0.8f), "OFF" },
        { Control::crush, mixWith (0, 1, 0.5f, 0.8f), "10 BIT" }, // 9.5 goes up
        { Control::crush, mixWith (0, 1, 1.0f, 0.8f), "3 BIT" },
        { Control::gain, mixWith (0, 1, 0, 0.8f), "+0.0 DB" },
        { Control::gain, mixWith (0, 1, 0, 1.0f), "+10.0 DB" },
        { Control::gain, mixWith (0, 1, 0, 1.5f), "+10.0 DB" },
        { Control::gain, mixWith (0, 1, 0, 0.4f), "-6.0 DB" },
        { Control::gain, mixWith (0, 1, 0, 0.0f), "-INF" },
        { Control::gain, mixWith (0, 1, 0, 0.9f), "+5.0 DB" },
        { Control::mute, mixWith (0, 1, 0, 0.8f), "" },
    };

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.text);
        EXPECT_EQ (MixerScreenComponent::valueText (t.control, t.mix), t.text);
    }
}

TEST (MixerScreenComponent, MeterShowsLevelTicksUnityAndHandle)
{
    Mixer m;
    m.levels = { 0.5f, 0.0f, 0.0f, 1.0f };
    const auto picture = snapshotOf (m.mixer);
    // The first strip's meter starts at x 97 and is 60 pixels wide. Sampling at x + 10 stays
    // inside the segments, clear of the ticks at x − 6 and the handle's ends.
    const int mx = 97; // the first strip's meter

    // 23 segments; level 0.5 lights round(11.5) = 12 of them.
    EXPECT_EQ (picture.getPixelAt (mx + 10, segmentRow (0)), colour::green);
    EXPECT_EQ (picture.getPixelAt (mx + 10, segmentRow (11)), colour::green);
    EXPECT_NE (picture.getPixelAt (mx + 10, segmentRow (12)), colour::green);
    // segmentRow(12) + 6 is 373, inside the gap under segment 12, which must stay unlit too.
    EXPECT_NE (picture.getPixelAt (mx + 10, segmentRow (12) + 6), colour::green) << "nothing between segments";

    // A full meter: green to 0.6, yellow to 0.85, red above; segment 22 is the top one.
    const int mx3 = 681 + 97;
    EXPECT_EQ (picture.getPixelAt (mx3 + 10, segmentRow (13)), colour::green);
    EXPECT_EQ (picture.getPixelAt (mx3 + 10, segmentRow (14)), colour::yellow);
    EXPECT_EQ (picture.getPixelAt (mx3 + 10, segmentRow (19)), colour::yellow);
    EXPECT_EQ (picture.getPixelAt (mx3 + 10, segmentRow (20)), juce::Colour (0xffe0485au));
    EXPECT_EQ (picture.getPixelAt (mx3 + 10, segmentRow (22)), juce::Colour (0xffe0485au));
    EXPECT_NE (picture.getPixelAt (mx3 + 10, segmentRow (22) - 8), juce::Colour (0xffe0485au));

    // Ticks at 278, 325, 373, 421 and 469; the unity mark at 315 (its second row, 316, is clear of
    // the scanlines); the handle for gain 0.8 at 314 with its ends in the strip's colour.
    for (const int y : { 278, 325, 373, 421, 469 })
    {
        SCOPED_TRACE (y);
        EXPECT_EQ (picture.getPixelAt (mx - 6, y), colour::textDim);
        EXPECT_NE (picture.getPixelAt (mx - 6, y + 1), colour::textDim);
    }

    EXPECT_EQ (picture.getPixelAt (mx - 8, 316), colour::text);
    EXPECT_NE (picture.getPixelAt (mx - 8, 317), colour::text);
    // Gain 0.8 puts the handle at 274 + 0.2 × 199 = 313.8, drawn on row 314. The handle runs from
    // x − 2 to x + 61, past the meter on both sides, with ends in channel 0's colour.
    EXPECT_EQ (picture.getPixelAt (mx + 20, 314), colour::text);
    EXPECT_NE (picture.getPixelAt (mx + 20, 313), colour::text);
    EXPECT_EQ (picture.getPixelAt (mx - 2, 314), colour::lead);
    EXPECT_EQ (picture.getPixelAt (mx + 61, 314), colour::lead);
}

TEST (MixerScreenComponent, MissingCallbacksAreNoOps)
{
    Mixer wired;
    // The reference picture has default mixes and zero levels, but still draws the sound names.
    const auto defaults = snapshotOf (wired.mixer);

    Mixer m;
    m.mixer.getMix = nullptr;
    m.mixer.setMix = nullptr;
    m.mixer.getLevel = nullptr;
    m.mixer.getSoundName = nullptr;
    m.mixer.openSoundMenu = nullptr;
    m.mixer.onClose = nullptr;

    // Every kind of control on strip 1 gets a press, a drag, a release and a double click, none of
    // which may reach a missing callback or leave a drag captured.
    for (const auto control : { Control::close, Control::soundName, Control::mute, Control::octaveUp, Control::highPass, Control::gain })
    {
        SCOPED_TRACE (static_cast<int> (control));
        m.mouse.press (m.centreOf (1, control));
        m.mouse.drag (m.centreOf (1, control) + juce::Point<float> (20, 20));
        m.mouse.release (m.centreOf (1, control));
        m.mouse.doubleClick (m.centreOf (1, control));
        EXPECT_EQ (m.mixer.drag, Hit {});
    }

    EXPECT_TRUE (m.stored.empty());
    EXPECT_TRUE (m.menus.empty());
    EXPECT_EQ (m.closes, 0);

    // Without getMix the strips show the default mix; without getSoundName no name.
    m.mixer.hover = {};
    // Without names the wired mixer must match the unwired one pixel for pixel, and must differ
    // from the named reference, which shows that the names were drawn at all.
    wired.mixer.getSoundName = [] (int) { return juce::String(); };
    EXPECT_EQ (plinkton::test::firstPixelDifference (snapshotOf (m.mixer), snapshotOf (wired.mixer)), "");
    EXPECT_NE (plinkton::test::firstPixelDifference (defaults, snapshotOf (wired.mixer)), "");

    // The sound-name box needs the mix callbacks too.
    Mixer unmixed;
    // setMix and openSoundMenu are still wired here, yet the click opens no menu once getMix is
    // gone.
    unmixed.mixer.getMix = nullptr;
    unmixed.mouse.click (unmixed.centreOf (0, Control::soundName));
    EXPECT_TRUE (unmixed.menus.empty());
}
