// Where the console's widgets put their texts. For the longest texts each widget can show, every line
// lies inside its widget and inside the clip it is drawn into (nothing cut), keeps three clear
// pixels from every other line, and nothing else is drawn within three pixels of it: drawn without
// its texts, a widget shows only plain background, one colour along each pixel row, under and
// around each line (nothing covering or touching it). The console is built on a fake model, so the
// texts come from the console's own wording.

#include "ui/SoundMenuComponent.h"
#include "support/FakeGameModel.h"
#include "ui/ConsoleComponent.h"
#include "ui/PixelFont.h"
#include "ui/WidgetTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

using plinkton::ConsoleComponent;
using plinkton::PixelFont;
using plinkton::test::FakeGameModel;

namespace
{
constexpr int clearance = 3; // pixels kept free around every line

std::string describe (juce::Rectangle<int> r)
{
    return r.toString().toStdString();
}

// The largest difference of the two colours' red, green and blue.
int difference (juce::Colour a, juce::Colour b)
{
    const auto apart = [] (juce::uint8 p, juce::uint8 q) { return std::abs (static_cast<int> (p) - static_cast<int> (q)); };
    return std::max ({ apart (a.getRed(), b.getRed()), apart (a.getGreen(), b.getGreen()), apart (a.getBlue(), b.getBlue()) });
}

// The widget drawn once as it is, checked line by line.
void expectTextsStandClear (juce::Component& widget)
{
    PixelFont::Log log (false);
    const auto withoutText = plinkton::test::snapshotOf (widget);
    const auto bounds = widget.getLocalBounds();
    const juce::Image::BitmapData pixels (withoutText, juce::Image::BitmapData::readOnly);
    ASSERT_FALSE (log.texts.empty()) << "the widget drew no text";

    for (size_t i = 0; i < log.texts.size(); ++i)
    {
        const auto& line = log.texts[i];

        if (line.text.isEmpty())
            continue;

        SCOPED_TRACE ("\"" + line.text.toStdString() + "\" at " + describe (line.box));
        EXPECT_TRUE (bounds.contains (line.box)) << "outside the widget " << describe (bounds);
        EXPECT_TRUE (line.clip.contains (line.box)) << "cut by the clip " << describe (line.clip);

        for (size_t j = i + 1; j < log.texts.size(); ++j)
            if (log.texts[j].text.isNotEmpty())
                EXPECT_FALSE (line.box.expanded (clearance).intersects (log.texts[j].box))
                    << "too near \"" << log.texts[j].text << "\" at " << describe (log.texts[j].box);

        // Along each row one colour; and above and below the line no row that stands out from the
        // line's own first or last row half as much as the text does (a gradient, a scanline or the
        // edge of the text's own highlight moves the colour a little, a frame or a handle a lot).
        const auto around = line.box.expanded (clearance).getIntersection (bounds);
        int strays = 0, edges = 0;

        for (int y = around.getY(); y < around.getBottom(); ++y)
        {
            const auto rowColour = pixels.getPixelColour (around.getX(), y);

            for (int x = around.getX() + 1; x < around.getRight(); ++x)
                if (pixels.getPixelColour (x, y) != rowColour)
                    ++strays;

            const int inside = std::clamp (y, line.box.getY(), line.box.getBottom() - 1);

            if (inside != y)
            {
                const auto under = pixels.getPixelColour (around.getX(), inside);

                if (2 * difference (rowColour, under) >= difference (line.colour, under))
                    ++edges;
            }
        }

        EXPECT_EQ (strays, 0) << "pixels of something else within " << clearance << " pixels of the line";
        EXPECT_EQ (edges, 0) << "an edge within " << clearance << " pixels above or below the line";
    }
}

struct Console
{
    Console()
    {
        plinkton::generation::StoredPrint print;
        print.styleName = "Overworld";
        print.key = 1; // C#
        print.minor = true;
        print.printNumber = 999999;
        print.bars = 16;
        model.currentPrint = print;
        model.halfTime = true;
        model.tempo = 119.5;
        model.currentWorldId = 1;
        console = std::make_unique<ConsoleComponent> (model);
        console->setVisible (true);
    }

    FakeGameModel model;
    std::unique_ptr<ConsoleComponent> console;
};
} // namespace

TEST (TextPlacement, CartridgeLinesStayOnTheCartridge)
{
    Console c;
    auto& cartridge = c.console->cartridge;
    c.model.currentArrangement = plinkton::ChipArrangement {};
    c.model.currentArrangement->lanes[0] = { { 0, 480, 72, 100 } };

    {
        SCOPED_TRACE ("no loop");
        c.model.currentPrint.reset();
        c.console->refreshCartridge();
        expectTextsStandClear (cartridge);
    }

    auto print = c.model.currentPrint.emplace();
    print.key = 1;
    print.printNumber = 999999;

    // The level line of every world, and of the print-number form with every style name.
    for (int world = 0; world <= 20; ++world)
        for (const auto* style : { "Overworld", "Dungeon", "Boss", "Title", "Village", "Flight" })
        {
            if (world > 0 && juce::String (style) != "Overworld")
                continue;

            SCOPED_TRACE ("world " + std::to_string (world) + ", style " + style);
            c.model.currentPrint->styleName = style;
            c.model.currentPrint->printNumber = 999999;
            c.model.currentPrint->bars = 16;
            c.model.currentWorldId = world;
            c.console->refreshCartridge();
            cartridge.art = {}; // the text lines show where a world's label picture is missing
            cartridge.exportRendering = world % 2 == 0;
            expectTextsStandClear (cartridge);
        }

    // A print number past six digits still keeps to the cartridge.
    c.model.currentPrint->printNumber = 123456789012ull;
    c.console->refreshCartridge();
    cartridge.art = {};
    expectTextsStandClear (cartridge);
}

TEST (TextPlacement, ScreenBarsKeepLeftOfTheChipsAndApart)
{
    Console c;
    auto& screen = c.console->screen;

    for (int world = 0; world <= 20; ++world)
    {
        SCOPED_TRACE ("world " + std::to_string (world));
        c.model.currentWorldId = world;
        expectTextsStandClear (screen);
    }

    // Each chip's help for every sound of both consoles, with each speed chip beside it.
    for (const int console : { 0, 1 })
        for (int channel = 0; channel < 4; ++channel)
            for (int slot = 0; slot < 10; ++slot)
                for (const int speed : { 0, 1, 2 })
                {
                    SCOPED_TRACE ("console " + std::to_string (console) + ", " + plinkton::slotSoundName (console, channel, slot)
                                  + ", speed " + std::to_string (speed));
                    c.model.settings.console = console;
                    c.model.settings.sound[static_cast<size_t> (console)][static_cast<size_t> (channel)] = slot;
                    c.model.settings.speedMode = speed;
                    screen.hoveredZone = channel;
                    expectTextsStandClear (screen);
                }

    for (int zone = 4; zone < 6; ++zone)
        for (const int speed : { 0, 1, 2 })
        {
            SCOPED_TRACE ("zone " + std::to_string (zone) + ", speed " + std::to_string (speed));
            c.model.settings.speedMode = speed;
            screen.hoveredZone = zone;
            expectTextsStandClear (screen);
        }

    // The console's toasts: the two console switches, an octave and a sound picked in the menu.
    screen.hoveredZone = -1;
    c.model.settings.speedMode = 0;
    const std::function<void()> actions[] {
        [&] { c.console->eightBitButton.onClick(); },
        [&] { c.console->sixteenBitButton.onClick(); },
        [&] { c.console->octUpButton.onClick(); },
        [&] { screen.onSoundPicked (1, 7); },
        [&] { c.console->showToast ("A TOAST FAR TOO LONG FOR THE STATUS LINE OF THE SCREEN", 40); },
    };

    for (const auto& action : actions)
    {
        action();
        SCOPED_TRACE ("toast " + screen.toastText.toStdString());
        ASSERT_TRUE (screen.toastText.isNotEmpty());
        expectTextsStandClear (screen);
    }
}

TEST (TextPlacement, MixerTextsClearOfHandlesAtEveryValue)
{
    Console c;
    auto& mixer = c.console->screen.mixer;
    mixer.setVisible (true);
    c.model.settings.console = 1;

    for (int channel = 0; channel < 4; ++channel)
        c.model.settings.sound[1][static_cast<size_t> (channel)] = 9;

    // The sliders and the gain at both ends and just inside them, where the handles stand under
    // the texts and the value texts are longest.
    for (const float value : { 0.0f, 0.01f, 0.5f, 0.99f, 1.0f })
        for (const bool muted : { false, true })
        {
            SCOPED_TRACE ("value " + std::to_string (value) + (muted ? ", muted" : ""));

            for (int channel = 0; channel < 4; ++channel)
            {
                auto& mix = c.model.settings.mixer[static_cast<size_t> (channel)];
                mix.highPass = mix.lowPass = mix.crush = mix.gain = value;
                mix.mute = mix.solo = muted;
                mix.octave = muted ? 1 : -1;
            }

            expectTextsStandClear (mixer);
        }
}

TEST (TextPlacement, ListsKeepTheirRowsApart)
{
    Console c;
    auto& screen = c.console->screen;
    auto& menu = screen.soundMenu;

    for (const int console : { 0, 1 })
        for (int channel = 0; channel < 4; ++channel)
            for (int slot = 0; slot < 10; ++slot)
            {
                SCOPED_TRACE ("sound menu, console " + std::to_string (console) + ", channel " + std::to_string (channel) + ", slot "
                              + std::to_string (slot));
                c.model.settings.console = console;
                c.model.settings.sound[static_cast<size_t> (console)][static_cast<size_t> (channel)] = slot;
                screen.openSoundMenuFromChip (channel);
                menu.hoveredItem = 9 - slot;
                expectTextsStandClear (menu);
            }

    auto& keyMenu = c.console->keyMenu;
    c.console->keyDisplay.onClick();
    ASSERT_TRUE (keyMenu.isVisible());

    for (const bool minor : { true, false })
        for (int root = 0; root < 12; ++root)
        {
            SCOPED_TRACE ("key list, root " + std::to_string (root) + (minor ? " minor" : " major"));
            c.model.settings.minor = minor;
            c.model.settings.key = root;
            c.console->syncFromModel();
            keyMenu.hoverRow = 11 - root;
            expectTextsStandClear (keyMenu);
        }
}

TEST (TextPlacement, ButtonsKeyDisplayAndBubbleHoldTheirTexts)
{
    Console c;
    auto& console = *c.console;

    for (auto* child : console.getChildren())
        if (auto* button = dynamic_cast<plinkton::PixelButton*> (child))
        {
            SCOPED_TRACE (button->getName().toStdString());
            expectTextsStandClear (*button);
        }

    console.insertCoin(); // "LOADING..." while the generation runs
    ASSERT_EQ (console.insertCoinButton.label, "LOADING...");
    expectTextsStandClear (console.insertCoinButton);

    for (int root = 0; root < 12; ++root)
    {
        SCOPED_TRACE ("root " + std::to_string (root));
        c.model.settings.key = root;
        console.syncFromModel();
        expectTextsStandClear (console.keyDisplay);
    }

    for (auto* knob : { &console.filterKnob, &console.volumeKnob, &console.echoKnob })
        for (int step = 0; step <= 9; ++step)
        {
            SCOPED_TRACE (knob->getName().toStdString() + " at " + std::to_string (step) + "/9");
            knob->dragging = true;
            knob->setValue (static_cast<float> (step) / 9.0f);
            console.showKnobBubble (*knob);
            expectTextsStandClear (console.valueBubble);
        }
}
