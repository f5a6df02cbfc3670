// The console on the real processor, in fresh user folders: START makes a loop that the cartridge
// shows with its world and the preview plays; the loop steps and the octave act on real prints; a
// save from the cartridge writes a WAV that reads back; a console closed during a generation goes
// cleanly. The console's timer is stopped and its ticks run by hand; the message loop is pumped as
// a host would run it.

#include "plugin/ProcessorFixture.h"
#include "support/ExportChecks.h"
#include "ui/ConsoleComponent.h"
#include "ui/LevelLine.h"

#include <gtest/gtest.h>

using plinkton::ConsoleComponent;
using plinkton::test::FreshUserFolders;
using plinkton::test::HostedProcessor;
using plinkton::test::pumpMessagesUntil;

namespace
{
constexpr int generationTimeoutMs = 120000;

struct ConsoleOnProcessor
{
    ConsoleOnProcessor() { console->stopTimer(); }

    // START, then the message loop until START is back; whether it came back.
    bool start()
    {
        console->insertCoinButton.onClick();
        return pumpMessagesUntil ([this] { return console->insertCoinButton.enabled; }, generationTimeoutMs);
    }

    FreshUserFolders folders;
    HostedProcessor hosted;
    std::unique_ptr<ConsoleComponent> console = std::make_unique<ConsoleComponent> (hosted.session());
};
} // namespace

TEST (ConsoleOnProcessor, StartMakesALoopThatTheCartridgeShowsAndThePreviewPlays)
{
    ConsoleOnProcessor f;
    auto& session = f.hosted.session();
    auto& console = *f.console;
    ASSERT_TRUE (console.powerLed.lit);

    console.insertCoinButton.onClick();
    EXPECT_EQ (console.insertCoinButton.label, "LOADING...");
    EXPECT_TRUE (console.screen.loading);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return console.insertCoinButton.enabled; }, generationTimeoutMs));
    EXPECT_EQ (console.insertCoinButton.label, "START");
    EXPECT_FALSE (console.screen.loading);

    const auto* print = session.getCurrentPrint();
    ASSERT_NE (print, nullptr);
    EXPECT_EQ (console.cartridge.arrangement, session.getCurrentArrangement());
    EXPECT_TRUE (console.cartridge.hasLoop());
    EXPECT_EQ (console.cartridge.keyText, "A MINOR  #000001");
    EXPECT_EQ (console.cartridge.barsText, "8 BARS");

    // The preview starts with the host stopped, and PLAY says so on the next tick.
    EXPECT_TRUE (session.isPreviewActive());
    console.timerCallback();
    EXPECT_EQ (console.playButton.label, "STOP");

    float peak = 0.0f;
    ASSERT_TRUE (f.hosted.run (200, 512, &peak));
    EXPECT_GT (peak, 0.01f) << "the preview sounds";
    console.timerCallback();
    EXPECT_TRUE (console.activityLed.lit);

    // The loop's world is built in the background; a tick then puts its level and label on the
    // cartridge.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.getCurrentWorldId() != 0; }, generationTimeoutMs));
    console.timerCallback();
    const int worldId = session.getCurrentWorldId();
    EXPECT_EQ (console.cartridgeWorldId, worldId);
    EXPECT_EQ (console.cartridge.titleText, plinkton::levelLine (*print, worldId, " "));
    EXPECT_TRUE (console.cartridge.titleText.startsWith ("LEVEL " + juce::String (worldId).paddedLeft ('0', 2) + " "));
    EXPECT_TRUE (console.cartridge.art.isValid());

    // PLAY stops it again.
    console.playButton.onClick();
    console.timerCallback();
    EXPECT_FALSE (session.isPreviewActive());
    EXPECT_EQ (console.playButton.label, "PLAY");
}

TEST (ConsoleOnProcessor, LoopStepsAndOctavesActOnRealPrints)
{
    ConsoleOnProcessor f;
    auto& session = f.hosted.session();
    auto& console = *f.console;
    ASSERT_TRUE (f.start());
    ASSERT_TRUE (f.start());
    ASSERT_EQ (session.getCurrentPrint()->printNumber, 2u);

    console.timerCallback();
    EXPECT_TRUE (console.prevButton.enabled);
    EXPECT_FALSE (console.nextButton.enabled);

    console.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (session.getCurrentPrint()->printNumber, 1u);
    EXPECT_TRUE (console.cartridge.keyText.endsWith ("#000001"));
    console.timerCallback();
    EXPECT_FALSE (console.prevButton.enabled);
    EXPECT_TRUE (console.nextButton.enabled);

    console.nextButton.onClick();
    EXPECT_TRUE (console.cartridge.keyText.endsWith ("#000002"));

    // Up an octave, refused above that, and back.
    const auto* arrangement = session.getCurrentArrangement();
    const auto firstLead = arrangement->lanes[0].front().pitch;
    console.octUpButton.onClick();
    EXPECT_EQ (session.getOctaveShift(), 1);
    EXPECT_EQ (console.screen.toastText, "OCTAVE +1");
    EXPECT_EQ (session.getCurrentArrangement()->lanes[0].front().pitch, firstLead + 12);
    console.timerCallback();
    EXPECT_FALSE (console.octUpButton.enabled);

    console.screen.toastText = {};
    console.octUpButton.onClick();
    EXPECT_EQ (session.getOctaveShift(), 1);
    EXPECT_TRUE (console.screen.toastText.isEmpty());

    console.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (session.getOctaveShift(), 0);
    EXPECT_EQ (console.screen.toastText, "OCTAVE 0");
}

TEST (ConsoleOnProcessor, ASaveFromTheCartridgeWritesAWavThatReadsBack)
{
    ConsoleOnProcessor f;
    ASSERT_TRUE (f.start());

    const auto target = f.folders.root.child ("home/My loop.wav");
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (f.console->cartridge.saveTo (target));

    const auto wav = plinkton::test::readWav (target);
    ASSERT_TRUE (wav.opened);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.bits, 24);
    EXPECT_EQ (wav.sampleRate, f.hosted.sampleRate);
    EXPECT_GT (wav.audio.getNumSamples(), 0);
    EXPECT_GT (wav.audio.getMagnitude (0, wav.audio.getNumSamples()), 0.01f);
}

TEST (ConsoleOnProcessor, ClosingTheConsoleDuringAGenerationIsClean)
{
    ConsoleOnProcessor f;
    auto& session = f.hosted.session();
    f.console->insertCoin();
    ASSERT_TRUE (session.isGenerating());

    f.console.reset();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! session.isGenerating(); }, generationTimeoutMs));
    ASSERT_NE (session.getCurrentPrint(), nullptr);
    EXPECT_FALSE (session.isPreviewActive()) << "no console took the completion";

    // The next console shows the loop the closed one asked for.
    ConsoleComponent reopened (session);
    reopened.stopTimer();
    EXPECT_TRUE (reopened.cartridge.hasLoop());
    EXPECT_TRUE (reopened.insertCoinButton.enabled);
}
