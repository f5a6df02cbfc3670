// The editor in real windows on a real X server, under the window entry of the test list (Xvfb,
// 1280 x 1024 at 96 dpi, no window manager); started any other way these cases skip themselves.
// First the editor on an in-process processor, then the built bundle loaded as a host loads it,
// driven by real pointer input through XTEST and judged by the server's own pixels (a snapshot of
// the host's components cannot see the plug-in's own window inside them), which are kept as PNG
// files in the build tree's test-artefact folder.

#include "ProcessorFixture.h"

#include "plugin/PluginEditor.h"
#include "plugin/StateContainer.h"
#include "support/FakeGameModel.h"
#include "support/FakePlayHead.h"
#include "support/ImageCompare.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "ui/AttractScene.h"
#include "ui/ConsoleComponent.h"
#include "ui/Palette.h"
#include "world/service/VisualWorldCoordinator.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

using plinkton::ConsoleComponent;
using plinkton::test::FakePlayHead;
using plinkton::test::FreshUserFolders;
using plinkton::test::HostedProcessor;
using plinkton::test::pumpMessagesFor;
using plinkton::test::pumpMessagesUntil;
using plinkton::test::XServer;

namespace
{
// Where the host window is put: without a window manager it lands exactly there.
const juce::Point<int> windowPlace { 40, 40 };
// A screen point away from every window, for the pointer while the screen is captured.
const juce::Point<int> pointerRest { 1270, 1010 };

// Writes a capture into the artefact folder, says where, and answers the path.
juce::String keep (const juce::Image& picture, const juce::String& name)
{
    const auto file = plinkton::test::windowCapturesFolder().getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (picture, out);

    std::cout << "capture: " << file.getFullPathName() << std::endl;
    return file.getFullPathName();
}

bool isFlat (const juce::Image& picture)
{
    const auto first = picture.getPixelAt (0, 0);

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y) != first)
                return false;

    return true;
}

// Whether a capture of the screen's picture (ConsoleLayout::picture) shows the flat screen the game
// screen paints before it has any picture.
bool showsTheFlatScreen (const juce::Image& capture)
{
    return isFlat (capture) && capture.getPixelAt (0, 0) == plinkton::layout::colour::screenBack;
}

// A console rectangle in window pixels, at the editor's scale.
juce::Rectangle<int> scaled (juce::Rectangle<int> consoleArea, int windowWidth)
{
    const float scale = static_cast<float> (windowWidth) / static_cast<float> (ConsoleComponent::designWidth);
    return consoleArea.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
}

// Where the console's parts lie, in its own coordinates: those of a console made on a fake model.
struct ConsoleLayout
{
    juce::Rectangle<int> start, screen, cartridge;

    ConsoleLayout()
    {
        plinkton::test::FakeGameModel model;
        ConsoleComponent console (model);
        start = console.insertCoinButton.getBounds();
        screen = console.screen.getBounds();
        cartridge = console.cartridge.getBounds();
    }

    // The picture below the screen's top bar and above the middle, where the flat screen has its
    // text, away from the shell's rounded corners.
    juce::Rectangle<int> picture() const
    {
        return { screen.getX() + 24, screen.getY() + 40, screen.getWidth() - 48, screen.getHeight() / 2 - 60 };
    }

    // The attract scene's title on the screen, a little inside its letters' box: the picture spans
    // the screen's width and (nearly) its height.
    juce::Rectangle<int> title() const
    {
        namespace attract = plinkton::attract;
        const float sx = static_cast<float> (screen.getWidth()) / static_cast<float> (plinkton::GameWorldView::width);
        const float sy = static_cast<float> (screen.getHeight()) / static_cast<float> (plinkton::GameWorldView::height);
        const auto left = static_cast<float> (attract::titleLeft ("PLINKTON"));
        const juce::Rectangle<float> letters (left, static_cast<float> (attract::titleTop),
                                              static_cast<float> (attract::titleWidth ("PLINKTON")), 7.0f * attract::titleCell);
        return letters.transformedBy (juce::AffineTransform::scale (sx, sy).translated (screen.getPosition().toFloat()))
            .reduced (4.0f)
            .getSmallestIntegerContainer();
    }
};

// Pixels of `area` equal in both pictures.
std::vector<juce::Point<int>> unchangedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    std::vector<juce::Point<int>> same;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) == b.getPixelAt (x, y))
                same.push_back ({ x, y });

    return same;
}

// Checks `done` every `everyMs` while the message loop runs, until it answers true or the time-out
// passes; answers whether it became true.
bool pollUntil (const std::function<bool()>& done, int timeoutMs, int everyMs = 100)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        pumpMessagesFor (everyMs);
    }

    return true;
}

// Whether the hosted instance's state, read as a host keeps it and with our own reader, holds a
// current print and, remembered for its loop, a built world (a non-zero signature).
bool holdsAPrintAndItsWorld (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock wrapped, state;
    plugin.getStateInformation (wrapped);

    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), static_cast<int> (wrapped.getSize())))
        if (const auto* component = xml->getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText());

    plinkton::StateRecord record;

    if (! plinkton::StateContainer::read (state.getData(), static_cast<int> (state.getSize()), record) || ! record.print.has_value())
        return false;

    plinkton::world::WorldAssetCache assets;
    plinkton::world::VisualWorldCoordinator coordinator (assets);
    juce::MemoryInputStream block (record.worldBlock, false);

    if (! coordinator.readState (block))
        return false;

    const auto descriptor = coordinator.findDescriptor (record.print->printNumber);
    return descriptor.has_value() && descriptor->signature != 0;
}

// The bounce copies of dragged loops below a folder.
juce::Array<juce::File> bounceCopies (const juce::File& root)
{
    juce::Array<juce::File> copies;

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*.wav", juce::File::findFiles))
        if (entry.getFile().getFullPathName().contains ("/Bounces/"))
            copies.add (entry.getFile());

    return copies;
}

// Calls processBlock on a thread of its own in real-time steps of 512 samples at 48 kHz, with a
// stopped play head, and measures what comes out since the last reset.
class AudioThread
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    explicit AudioThread (juce::AudioProcessor& instance) : plugin (instance)
    {
        head.playing = false;
        plugin.setPlayHead (&head);
        plugin.setRateAndBufferSizeDetails (rate, blockSize);
        plugin.prepareToPlay (rate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        if (! thread.joinable())
            return;

        running = false;
        thread.join();
        plugin.releaseResources();
        plugin.setPlayHead (nullptr);
    }

    void resetMeter()
    {
        peak = 0.0f;
        finite = true;
    }

    float peakSinceReset() const { return peak; }
    bool finiteSinceReset() const { return finite; }

private:
    juce::AudioProcessor& plugin;
    FakePlayHead head;
    std::atomic<bool> running { true };
    std::atomic<float> peak { 0.0f };
    std::atomic<bool> finite { true };
    std::thread thread;

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto step = std::chrono::microseconds (static_cast<int64_t> (1.0e6 * blockSize / rate));
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            buffer.clear();
            midi.clear();
            plugin.processBlock (buffer, midi);

            float largest = 0.0f;
            bool allFinite = true;

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = buffer.getSample (c, i);
                    allFinite = allFinite && std::isfinite (v);
                    largest = std::max (largest, std::abs (v));
                }

            if (! allFinite)
                finite = false;

            if (largest > peak)
                peak = largest;

            next += step;
            std::this_thread::sleep_until (next);
        }
    }
};

// A plain window a host would give the editor: a component on the desktop at a set place. It owns
// the editor and deletes it before the window goes, as a host does.
struct HostWindow
{
    explicit HostWindow (std::unique_ptr<juce::AudioProcessorEditor> editorToShow) : editor (std::move (editorToShow))
    {
        window.setBounds (juce::Rectangle<int> (windowPlace, windowPlace + juce::Point<int> (editor->getWidth(), editor->getHeight())));
        window.addAndMakeVisible (*editor);
        window.setOpaque (true);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~HostWindow()
    {
        editor.reset();
        window.removeFromDesktop();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Component window;
};

float decibels (float gain)
{
    return juce::Decibels::gainToDecibels (gain, -200.0f);
}

// The test's own connection to the X server, checked to be the screen the entry asks for.
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! plinkton::test::startedForWindowTests())
            GTEST_SKIP() << "runs only under the window entry of the test list (xvfb-run)";

        server = XServer::connect();
        ASSERT_NE (server, nullptr) << "no X server, though started by the window entry";
        ASSERT_TRUE (server->hasXTest()) << "the X server has no XTEST extension";
        ASSERT_EQ (server->screenBounds(), juce::Rectangle<int> (0, 0, 1280, 1024));

        // No window manager: the whole screen is the work area, at scale 1.
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        ASSERT_EQ (display->scale, 1.0);
        ASSERT_EQ (display->userArea, juce::Rectangle<int> (0, 0, 1280, 1024));
    }

    std::unique_ptr<XServer> server;
    FreshUserFolders folders;
};
} // namespace

// The editor on the real processor in a window: it opens at 921 x 614 on this screen; the console
// takes keyboard focus once shown, without a click; the world view runs while the screen shows and
// stops while the mixer covers it.
TEST_F (EditorWindow, TheConsoleTakesTheKeysAndRunsTheWorldWhileItShows)
{
    HostedProcessor hosted;
    auto* editor = dynamic_cast<PlinktonAudioProcessorEditor*> (hosted.processor->createEditor());
    ASSERT_NE (editor, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> owned (editor);
    auto& console = editor->getConsole();
    auto& worldView = console.screen.worldView;
    ASSERT_EQ (editor->getWidth(), 921);
    ASSERT_EQ (editor->getHeight(), 614);

    pumpMessagesFor (100); // a few of the console's ticks while it is in no window
    EXPECT_FALSE (worldView.isTimerRunning());

    auto host = std::make_unique<HostWindow> (std::move (owned));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return console.isShowing(); }, 20000)) << "the window never showed";
    EXPECT_EQ (server->originOnScreen (host->window.getWindowHandle()), windowPlace);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return console.hasKeyboardFocus (true); }, 20000))
        << "the console never took keyboard focus";

    EXPECT_TRUE (pumpMessagesUntil ([&] { return worldView.isTimerRunning(); }));
    console.screen.mixer.setVisible (true);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! worldView.isTimerRunning(); }));
    console.screen.mixer.setVisible (false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return worldView.isTimerRunning(); }));

    host.reset();
    pumpMessagesFor (50);
}

// The built bundle as a host runs it: START clicked with the real pointer makes a loop and its
// world, the loop sounds, the world replaces the attract scene on the screen, and a drag of the
// cartridge leaves its bounce copy.
TEST_F (EditorWindow, TheBundleShowsAWorldAndPlaysTheLoopAfterARealStartClick)
{
    const ConsoleLayout layout;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, PLINKTON_VST3_BUNDLE);
    ASSERT_EQ (types.size(), 1) << PLINKTON_VST3_BUNDLE;

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], AudioThread::rate, AudioThread::blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto audio = std::make_unique<AudioThread> (*plugin);
    auto* editor = plugin->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    auto host = std::make_unique<HostWindow> (std::unique_ptr<juce::AudioProcessorEditor> (editor));

    // Stage deadlines; a failure names the stage and the pictures kept so far.
    juce::StringArray kept;
    auto stage = [&] (const char* name) { return juce::String ("stage '") + name + "'; captures: " + kept.joinIntoString (", "); };

    ASSERT_TRUE (pumpMessagesUntil ([&] { return host->window.isShowing(); }, 20000)) << stage ("window");
    ASSERT_EQ (editor->getWidth(), 921);
    ASSERT_EQ (editor->getHeight(), 614);

    // The plug-in draws into a window of its own inside the host's; its pixels are the server's.
    const auto origin = server->originOnScreen (host->window.getWindowHandle());
    ASSERT_EQ (origin, windowPlace);
    const juce::Rectangle<int> onScreen (origin.x, origin.y, editor->getWidth(), editor->getHeight());
    const auto title = scaled (layout.title(), editor->getWidth());
    const auto startCentre = origin + scaled (layout.start, editor->getWidth()).getCentre();
    const auto cartridgeCentre = origin + scaled (layout.cartridge, editor->getWidth()).getCentre();

    auto capture = [&]
    {
        server->movePointer (pointerRest);
        return server->capture (onScreen);
    };

    // Before START: the attract scene, its title still while the world behind it moves.
    juce::Image first, second;
    std::vector<juce::Point<int>> titlePixels;
    const bool attract = pollUntil ([&]
    {
        first = second;
        second = capture();
        titlePixels = first.isValid() ? unchangedPixels (first, second, title) : std::vector<juce::Point<int>> {};
        return ! isFlat (second) && static_cast<int> (titlePixels.size()) * 4 >= title.getWidth() * title.getHeight();
    }, 20000, 250);
    kept.add (keep (first, "1-attract"));
    kept.add (keep (second, "2-attract-again"));
    ASSERT_TRUE (attract) << stage ("attract");

    server->movePointer (startCentre);
    server->pressButton();
    server->releaseButton();
    ASSERT_TRUE (pollUntil ([&] { return holdsAPrintAndItsWorld (*plugin); }, 60000, 250)) << stage ("print and world");

    // The title's pixels are gone from the screen once the world shows.
    juce::Image world;
    const bool shown = pollUntil ([&]
    {
        world = capture();
        const auto unchanged = std::count_if (titlePixels.begin(), titlePixels.end(), [&] (auto p)
        {
            return world.getPixelAt (p.x, p.y) == second.getPixelAt (p.x, p.y);
        });
        return ! isFlat (world) && unchanged * 5 < static_cast<std::ptrdiff_t> (titlePixels.size());
    }, 30000, 250);
    kept.add (keep (world, "3-world"));
    ASSERT_TRUE (shown) << stage ("picture");

    // However slowly a loaded machine lets the audio thread run, the loop becomes audible.
    audio->resetMeter();
    EXPECT_TRUE (pollUntil ([&] { return decibels (audio->peakSinceReset()) > -40.0f; }, 60000, 50)) << stage ("sound");
    EXPECT_TRUE (audio->finiteSinceReset()) << stage ("sound");
    kept.add (keep (capture(), "4-playing"));

    // The cartridge dragged out of the window: its copy lands in the bounce folder while the button
    // is still down; the drag's pointer grab ends with the release.
    server->movePointer (cartridgeCentre);
    server->pressButton();

    for (int step = 1; step <= 8; ++step)
    {
        server->movePointer (cartridgeCentre + juce::Point<int> (0, 40 * step));
        pumpMessagesFor (30);
    }

    const bool copied = pollUntil ([&] { return ! bounceCopies (folders.root.path()).isEmpty(); }, 30000);
    server->releaseButton();
    ASSERT_TRUE (copied) << stage ("copy");
    EXPECT_TRUE (pollUntil ([&] { return ! server->pointerIsGrabbed(); }, 30000)) << stage ("drag end");

    // Teardown in a host's order: the sound first, then the window, then the instance.
    audio->stop();
    host.reset();
    pumpMessagesFor (100);
    audio.reset();
    plugin.reset();
    pumpMessagesFor (100);
}

// START pressed with the real pointer while a world plays: from the press until the new world's
// dissolve is over, the game screen never falls to the flat screen it shows before it has any
// picture. The screen is captured as often as the loop allows, for five new worlds.
TEST_F (EditorWindow, StartOnAPlayingWorldKeepsAPictureOnTheScreenUntilTheNewWorldDissolvesIn)
{
    const ConsoleLayout layout;
    HostedProcessor hosted;
    auto& session = hosted.session();
    AudioThread audio (*hosted.processor);
    auto* editor = dynamic_cast<PlinktonAudioProcessorEditor*> (hosted.processor->createEditor());
    ASSERT_NE (editor, nullptr);
    auto& view = editor->getConsole().screen.worldView;
    auto host = std::make_unique<HostWindow> (std::unique_ptr<juce::AudioProcessorEditor> (editor));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host->window.isShowing(); }, 20000));

    const auto origin = server->originOnScreen (host->window.getWindowHandle());
    const auto startCentre = origin + scaled (layout.start, editor->getWidth()).getCentre();
    const auto picture = scaled (layout.picture(), editor->getWidth()) + origin;

    auto pressStart = [&]
    {
        server->movePointer (startCentre);
        server->pressButton();
        server->releaseButton();
        server->movePointer (pointerRest);
    };

    // A world of our own on the screen, playing (the preview starts when a loop is made), its
    // dissolve over.
    pressStart();
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        return view.world != nullptr && view.worldPrepared && view.transitionStartMs < 0.0 && session.isPreviewActive()
            && ! isFlat (server->capture (picture));
    }, 120000)) << "no world played after the first START";

    int newWorlds = 0;

    for (int attempt = 0; attempt < 10 && newWorlds < 5; ++attempt)
    {
        SCOPED_TRACE (attempt);
        const auto oldWorld = view.world;
        const auto oldPrint = session.getCurrentPrint() != nullptr ? session.getCurrentPrint()->printNumber : 0;
        std::vector<juce::Image> flat;
        bool started = false, newWorldShown = false;
        pressStart();

        // Until the new world is prepared and its dissolve is over, or the generation ended without
        // a new loop.
        const bool settled = pumpMessagesUntil ([&]
        {
            const auto capture = server->capture (picture);

            if (showsTheFlatScreen (capture))
                flat.push_back (capture);

            const auto* print = session.getCurrentPrint();
            const bool samePrint = print != nullptr && print->printNumber == oldPrint;
            started = started || session.isGenerating() || ! samePrint;
            newWorldShown = view.world != nullptr && view.world != oldWorld && view.worldPrepared;
            const bool dissolved = newWorldShown && view.transitionStartMs < 0.0 && ! view.snapshotFrame.isValid();
            const bool noNewLoop = started && ! session.isGenerating() && samePrint && view.world == oldWorld;
            return dissolved || noNewLoop;
        }, 120000);

        ASSERT_TRUE (settled) << "the new world never finished its dissolve";

        for (size_t i = 0; i < flat.size(); ++i)
            keep (flat[i], "start-flat-" + juce::String (attempt) + "-" + juce::String (static_cast<int> (i)));

        EXPECT_TRUE (flat.empty()) << flat.size() << " captures of the flat screen";

        if (newWorldShown)
            ++newWorlds;
    }

    EXPECT_EQ (newWorlds, 5);
    audio.stop();
    host.reset();
    pumpMessagesFor (100);
}

// The editor closed and opened again on a playing world, five times: from the new window's first
// paint the game screen shows the world, never the flat screen it keeps for the time before it has
// a picture. Each run of captures starts as the editor is made, before its window can paint, and
// ends once the world's picture is on the screen.
TEST_F (EditorWindow, AnEditorOpenedAgainOnAPlayingWorldShowsTheWorldFromItsFirstPaint)
{
    const ConsoleLayout layout;
    HostedProcessor hosted;
    auto& session = hosted.session();
    AudioThread audio (*hosted.processor);

    auto open = [&]
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.processor->createEditor());
        return std::make_unique<HostWindow> (std::move (editor));
    };
    auto consoleOf = [] (const HostWindow& host) -> ConsoleComponent&
    { return dynamic_cast<PlinktonAudioProcessorEditor&> (*host.editor).getConsole(); };

    // The screen's own pixels where the picture will be, before any window lies there.
    const int width = std::unique_ptr<juce::AudioProcessorEditor> (hosted.processor->createEditor())->getWidth();
    const auto picture = scaled (layout.picture(), width) + windowPlace;
    server->movePointer (pointerRest);
    const auto bare = server->capture (picture);
    auto isBare = [&] (const juce::Image& capture) { return plinkton::test::firstPixelDifference (capture, bare).isEmpty(); };

    // A world of our own playing (the preview starts when a loop is made).
    auto host = open();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host->window.isShowing(); }, 20000));
    ASSERT_EQ (server->originOnScreen (host->window.getWindowHandle()), windowPlace);
    consoleOf (*host).insertCoinButton.onClick();
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            const auto& view = consoleOf (*host).screen.worldView;
            return view.world != nullptr && view.worldPrepared && view.transitionStartMs < 0.0 && session.isPreviewActive()
                   && ! isFlat (server->capture (picture));
        },
        120000))
        << "no world played after START";

    const auto world = session.getCurrentWorld();

    for (int reopen = 1; reopen <= 5; ++reopen)
    {
        SCOPED_TRACE (reopen);
        host.reset();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return isBare (server->capture (picture)); }, 20000))
            << "the closed window stayed on the screen";

        host = open();
        ASSERT_EQ (host->editor->getWidth(), width);
        std::vector<juce::Image> flat;
        juce::Image capture;

        // Anything but the bare screen now comes from the new window.
        const bool shown = pumpMessagesUntil (
            [&]
            {
                capture = server->capture (picture);

                if (showsTheFlatScreen (capture))
                    flat.push_back (capture);

                return ! isBare (capture) && ! isFlat (capture);
            },
            20000);

        for (size_t i = 0; i < flat.size(); ++i)
            keep (flat[i], "reopen-flat-" + juce::String (reopen) + "-" + juce::String (static_cast<int> (i)));

        ASSERT_TRUE (shown) << "the world's picture never showed; capture: " << keep (capture, "reopen-" + juce::String (reopen));
        EXPECT_TRUE (flat.empty()) << flat.size() << " captures of the flat screen";
        EXPECT_EQ (consoleOf (*host).screen.worldView.world, world);
    }

    EXPECT_EQ (session.getCurrentWorld(), world) << "the world changed while the editor was closed and opened";
    audio.stop();
    host.reset();
    pumpMessagesFor (100);
}
