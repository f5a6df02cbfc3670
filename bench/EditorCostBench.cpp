#include "EditorCost.h"
#include "support/FakeGameModel.h"
#include "support/HandBuiltWorld.h"
#include "support/TestEnvironment.h"
#include "ui/ConsoleComponent.h"
#include "ui/Palette.h"
#include "world/kit/EmbeddedResource.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace plinkton;

namespace
{
// The editor as a window shows it, without a display: the console scaled as a whole into a window
// of `width` pixels, whose repaint requests are gathered as a window's are and painted into an
// image of the window's size, region by region, at 60 frames a second, as the platform's window
// does (the regions cleared, then everything under them painted).
class OffscreenEditor
{
public:
    explicit OffscreenEditor (int width)
    {
        const float scale = static_cast<float> (width) / static_cast<float> (ConsoleComponent::designWidth);
        const int height = static_cast<int> (std::lround (ConsoleComponent::designHeight * scale));
        window.setBounds (0, 0, width, height);
        editor.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (editor);
        editor.addAndMakeVisible (console);
        console.setTransform (juce::AffineTransform::scale (scale));
        window.setVisible (true);
        window.setCachedComponentImage (new RepaintSink (dirty)); // the window owns it
        pixels = juce::Image (juce::Image::ARGB, width, height, true);

        // The console's own timer and the world view's are driven by hand.
        console.stopTimer();
        console.screen.worldView.stopTimer();
        dirty.add (window.getLocalBounds());
    }

    // Paints what was asked for since the last frame.
    void paintFrame()
    {
        if (dirty.isEmpty())
            return;

        const auto regions = dirty;
        dirty.clear();

        for (const auto& r : regions)
            pixels.clear (r);

        juce::LowLevelGraphicsSoftwareRenderer context (pixels, {}, regions);
        juce::Graphics g (context);
        editor.paintEntireComponent (g, true);
    }

    test::FakeGameModel model { world::embeddedResource };
    ConsoleComponent console { model };

private:
    // As the editor paints behind the console.
    struct Editor : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            if (auto* console = getChildComponent (0); console != nullptr && console->isOpaque())
                g.excludeClipRegion (console->getBoundsInParent().withTrimmedRight (1).withTrimmedBottom (1));

            g.fillAll (layout::colour::body);
        }
    };

    // Takes the repaint requests of everything in the window, as the window's peer would.
    struct RepaintSink : juce::CachedComponentImage
    {
        explicit RepaintSink (juce::RectangleList<int>& regions) : dirty (regions) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return false; }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            dirty.add (area);
            return false;
        }
        void releaseResources() override {}

        juce::RectangleList<int>& dirty;
    };

    juce::RectangleList<int> dirty;
    juce::Component window;
    Editor editor;
    juce::Image pixels;
};
} // namespace

// What the open editor costs while the loop plays, as a share of one core: the console's 33 ms
// timer, the world view's 16 ms frames and the window's repaints at 60 frames a second, run for two
// simulated seconds per iteration on a world of the builder in the embedded world 3, the host
// playing, a note every eighth (the activity LED blinking) and the preview's STOP showing.
// `core_share` is the message thread's CPU seconds per simulated second. Targets: 0.10 at the
// default 921 pixels, 0.15 at 1536. At 1444 pixels the game screen is twice the world picture's
// size, a whole-number scale, where the picture takes the other road (the CRT pass at frame time,
// the graphics context's own nearest-neighbour scaling).
static void BM_EditorCoreShare (benchmark::State& state)
{
    OffscreenEditor window (static_cast<int> (state.range (0)));
    auto& model = window.model;
    model.currentPrint = generation::StoredPrint {};
    model.currentPrint->styleName = "Castle Crawl";
    model.currentArrangement = ChipArrangement {};
    model.currentArrangement->lanes[0] = { { 0, 960, 72, 100 }, { 960, 960, 76, 100 } };
    model.currentWorldId = 3;
    model.currentWorld = test::builtWorld (*model.assets.getKit (3), 8);
    model.previewActive = true;
    model.hostPlaying = true;

    model.transport = bench::hostPlaying (48000.0);

    auto& console = window.console;
    auto& view = console.screen.worldView;

    // The world's atlas is decoded on the asset cache's pool.
    test::pumpMessagesUntil ([&]
    {
        view.tick();
        return view.worldPrepared;
    });

    if (! view.worldPrepared)
    {
        state.SkipWithError ("the world was not prepared");
        return;
    }

    constexpr int simulatedMs = 2000;
    double ms = 0.0, nextConsole = 0.0, nextView = 0.0, nextFrame = 0.0, nextNote = 0.0;
    double cpu = 0.0;
    int64_t simulated = 0;

    for (auto _ : state)
    {
        const double cpuBefore = bench::threadCpuSeconds();

        for (int step = 0; step < simulatedMs; ++step, ms += 1.0)
        {
            if (ms >= nextNote)
            {
                ++model.noteOnActivity;
                nextNote += 250.0;
            }

            if (ms >= nextConsole)
            {
                console.timerCallback();
                nextConsole += ConsoleComponent::timerIntervalMs;
            }

            if (ms >= nextView)
            {
                model.transport->positionQuarters = std::fmod (ms / 500.0, 32.0);
                model.transport->publishTime = static_cast<uint64_t> (juce::Time::getHighResolutionTicks());
                view.tick();
                nextView += 16.0;
            }

            if (ms >= nextFrame)
            {
                window.paintFrame();
                nextFrame += 1000.0 / 60.0;
            }
        }

        cpu += bench::threadCpuSeconds() - cpuBefore;
        simulated += simulatedMs;
    }

    state.counters["core_share"] = cpu / (static_cast<double> (simulated) / 1000.0);
}
BENCHMARK (BM_EditorCoreShare)->Arg (921)->Arg (1444)->Arg (1536)->Unit (benchmark::kMillisecond);
