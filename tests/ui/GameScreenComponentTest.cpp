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
midiprinter::StoredPrint aPrint()
{
    midiprinter::StoredPrint print;
    print.styleName = "Castle Crawl";
    print.key = 2;
    print.minor = false;
    print.printNumber = 6;
    return print;
}

// The screen at its size on the console, painted once so that its chips are in place.
struct Screen
{
    Screen()
    {
        screen.setBounds (0, 0, 936, 509);
        screen.setVisible (true);
        snapshotOf (screen);
    }

    juce::Point<float> centreOf (int zone) const
    {
        return screen.hotZones[static_cast<size_t> (zone)].getCentre().toFloat();
    }

    FakeGameModel model;
    GameScreenComponent screen { model };
    SyntheticMouse mouse { screen };
};
} // namespace

TEST (GameScreenComponent, ThePictureCoversTheScreen)
{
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
    snapshotOf (s.screen);
    EXPECT_EQ (s.screen.hotZones[5], juce::Rectangle<int> (392, 480, 72, 24));
    s.model.settings.speedMode = plinkton::Settings::normalSpeed;
    snapshotOf (s.screen);
    EXPECT_EQ (s.screen.hotZones[5], juce::Rectangle<int> (416, 480, 48, 24));
}

TEST (GameScreenComponent, TopBarTellsLevelKeyTempoAndConsole)
{
    Screen s;
    EXPECT_EQ (s.screen.levelText(), "INSERT CARTRIDGE");
    EXPECT_EQ (s.screen.keyText(), "A MINOR  120 BPM  16-BIT") << "the settings' key without a print";

    s.model.settings.console = 0;
    s.model.halfTime = true;
    s.model.tempo = 119.96;
    EXPECT_EQ (s.screen.keyText(), "A MINOR  120 BPM  8-BIT") << "half time shows only with a print";

    s.model.currentPrint = aPrint();
    EXPECT_EQ (s.screen.levelText(), "LEVEL 2-3  CASTLE CRAWL");
    s.model.currentWorldId = 7;
    EXPECT_EQ (s.screen.levelText(), "LEVEL 07  SKYLINE CARNIVAL");

    const struct
    {
        double tempo;
        const char* text;
    } tempos[] { { 119.96, "120" }, { 119.5, "119.5" }, { 120.04, "120" }, { 120.06, "120.1" }, { 87.0, "87" } };

    for (const auto& t : tempos)
    {
        SCOPED_TRACE (t.tempo);
        s.model.tempo = t.tempo;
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
    model.settings.sound[1][2] = 3;

    auto expectStatus = [&] (const juce::String& text, bool toast)
    {
        const auto status = screen.statusLine();
        EXPECT_EQ (status.text, text);
        EXPECT_EQ (status.isToast, toast);
    };

    // From the lowest priority up, each condition added beats all before it.
    model.previewActive = model.hostPlaying = false;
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

    const juce::String channelHelp[] { "LEAD", "HARMONY", "BASS: " + screen.soundNameFor (2) + "  -  CLICK TO CHANGE", "DRUMS" };
    screen.hoveredZone = 2;
    expectStatus (channelHelp[2], false);
    screen.hoveredZone = 4;
    expectStatus ("MIXER: CLICK TO ADJUST LAYERS", false);
    screen.hoveredZone = 5;
    expectStatus ("SPEED: AUTO (1/2X OVER 110)", false);
    model.settings.speedMode = 1;
    expectStatus ("SPEED: FULL 1X", false);
    model.settings.speedMode = 2;
    expectStatus ("SPEED: HALF-TIME 1/2X", false);
    screen.toastText = "SOUND: BASS";
    expectStatus ("SOUND: BASS", true);

    // While the sound menu is open the chips' help gives way to the rest.
    screen.toastText = {};
    screen.openSoundMenuFromChip (1);
    expectStatus ("CORPUS MISSING - REINSTALL", false);
}

TEST (GameScreenComponent, PromptBlinksAndLoadingDotsCount)
{
    Screen s;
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
        s.screen.loading = c.loading;
        s.screen.tickCount = c.tick;
        EXPECT_EQ (s.screen.statusLine().text, c.text);
    }
}

TEST (GameScreenComponent, SoundNamesFollowTheConsoleAndItsSlots)
{
    Screen s;
    s.model.settings.console = 0;
    s.model.settings.sound[0][1] = 4;
    s.model.settings.sound[1][1] = 7;
    EXPECT_EQ (s.screen.soundNameFor (1), plinkton::slotSoundName (0, 1, 4));
    s.model.settings.console = 1;
    EXPECT_EQ (s.screen.soundNameFor (1), plinkton::slotSoundName (1, 1, 7));

    for (const auto& [channel, slot] : std::vector<std::pair<int, int>> { { -1, 0 }, { 4, 0 }, { 1, -1 }, { 1, 10 } })
    {
        SCOPED_TRACE (juce::String (channel) + ", " + juce::String (slot));
        if (channel == 1)
            s.model.settings.sound[1][1] = slot;
        EXPECT_EQ (s.screen.soundNameFor (channel), "?");
    }
}
