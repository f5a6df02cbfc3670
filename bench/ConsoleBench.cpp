#include "EditorCost.h"
#include "plugin/ProcessorFixture.h"
#include "support/FakeGameModel.h"
#include "support/HandBuiltWorld.h"
#include "ui/ConsoleComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace plinkton;

namespace
{
// The console drawn as the editor shows it, scaled as a whole by `scale` (1: the design size of
// 1536 x 1024; 0.6: the default editor, 921 pixels wide).
struct ScaledConsole
{
    explicit ScaledConsole (float scaleToUse)
        : scale (scaleToUse),
          canvas (juce::Image::ARGB, static_cast<int> (std::lround (ConsoleComponent::designWidth * scale)),
                  static_cast<int> (std::lround (ConsoleComponent::designHeight * scale)), true)
    {
        console.stopTimer();
        console.setVisible (true);
    }

    // Paints the console's `area` (design coordinates) as the window would after a repaint of it.
    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (area);
        console.paintEntireComponent (g, true);
    }

    float scale;
    test::FakeGameModel model;
    ConsoleComponent console { model };
    juce::Image canvas;
};

float scaleOf (const benchmark::State& state)
{
    return static_cast<float> (state.range (0)) / 100.0f;
}
} // namespace

// The whole console painted, shell included, with the screen's placeholder: full repaints are
// rare (opening, resizing, a settings change) and should stay under 10 ms.
static void BM_ConsolePaint (benchmark::State& state)
{
    ScaledConsole scaled (scaleOf (state));

    for (auto _ : state)
    {
        scaled.paint (scaled.console.getLocalBounds());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ConsolePaint)->Arg (100)->Arg (60)->Unit (benchmark::kMillisecond);

// One frame of the game screen: a world-view tick on a prepared 8-bar world playing, then the
// repaint of the screen's area of the console, the shell over it included. Under 5 ms at 0.6, so
// that the 16 ms loop costs less than a third of a core.
static void BM_ScreenFrame (benchmark::State& state)
{
    ScaledConsole scaled (scaleOf (state));
    auto& model = scaled.model;
    model.currentWorldId = 3;
    model.currentWorld = test::builtWorld (*model.assets.getKit (3), 8);

    model.transport = bench::hostPlaying (44100.0);

    auto& screen = scaled.console.screen;
    screen.worldView.tick();

    if (! screen.worldView.worldPrepared)
    {
        state.SkipWithError ("the world was not prepared");
        return;
    }

    double beat = 0.0;

    for (auto _ : state)
    {
        beat = std::fmod (beat + 0.032, 32.0);
        model.transport->positionQuarters = beat;
        model.transport->publishTime = static_cast<uint64_t> (juce::Time::getHighResolutionTicks());
        screen.worldView.tick();
        scaled.paint (screen.getBounds());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ScreenFrame)->Arg (60)->Arg (100)->Unit (benchmark::kMillisecond);

// One tick of the console's 33 ms timer on the real processor with a loop, its world built and
// nothing changed: the export poll, the settings comparison, the cartridge check and the widget
// states. Under 0.1 ms.
static void BM_ConsoleTick (benchmark::State& state)
{
    test::HostedProcessor hosted;
    auto& session = hosted.session();
    ConsoleComponent console (session);
    console.stopTimer();
    console.setVisible (true);

    console.insertCoin();
    test::pumpMessagesUntil ([&] { return console.insertCoinButton.enabled; }, 120000);
    test::pumpMessagesUntil ([&] { return session.getCurrentWorldId() != 0 && ! session.isWorldPreparing(); }, 120000);
    test::pumpMessagesUntil ([&]
    {
        console.timerCallback(); // the tick keeps the export going
        return session.isAudioExportReady();
    }, 120000);

    if (session.getCurrentPrint() == nullptr || session.getCurrentWorldId() == 0 || ! session.isAudioExportReady())
    {
        state.SkipWithError ("no loop with a world and its audio was made");
        return;
    }

    console.timerCallback(); // the cartridge takes the world, the widgets their states

    for (auto _ : state)
    {
        console.timerCallback();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ConsoleTick)->Unit (benchmark::kMicrosecond);
