// The editor in real windows on a real X server, under the window entry of the test list (Xvfb,
// 1280 x 1024 at 96 dpi, no window manager); started any other way these cases skip themselves.
// First the editor on an in-process processor, then the built bundle loaded as a host loads it,
// driven by real pointer clicks through XTEST and judged by the server's own pixels, which are kept
// as PNG files in the build tree's test-artefact folder.

#include "ProcessorFixture.h"

#include "plugin/PluginEditor.h"
#include "support/FakePlayHead.h"
#include "support/TestEnvironment.h"
#include "support/XServer.h"
#include "ui/StartPanel.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <thread>

using plinkton::StartPanel;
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

bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A panel rectangle in window pixels, at the editor's scale.
juce::Rectangle<int> scaled (juce::Rectangle<int> panelArea, int windowWidth)
{
    const float scale = static_cast<float> (windowWidth) / static_cast<float> (StartPanel::designWidth);
    return panelArea.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
}

// Calls processBlock on a thread of its own in real-time steps of 512 samples at 48 kHz, with a
// stopped play head, and measures what comes out since the last reset.
class AudioThread
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    explicit AudioThread (juce::AudioPluginInstance& instance) : plugin (instance)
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
    juce::AudioPluginInstance& plugin;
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

// The editor on the real processor in a window: it opens at 921 x 614 on this screen, and the
// console takes keyboard focus once shown, without a click.
TEST_F (EditorWindow, TheConsoleHasKeyboardFocusOnceShown)
{
    HostedProcessor hosted;
    auto* editor = dynamic_cast<PlinktonAudioProcessorEditor*> (hosted.processor->createEditor());
    ASSERT_NE (editor, nullptr);
    auto host = std::make_unique<HostWindow> (std::unique_ptr<juce::AudioProcessorEditor> (editor));
    ASSERT_EQ (editor->getWidth(), 921);
    ASSERT_EQ (editor->getHeight(), 614);

    auto& console = editor->getConsole();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return console.isShowing(); }, 20000)) << "the window never showed";
    EXPECT_EQ (server->originOnScreen (host->window.getWindowHandle()), windowPlace);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return console.hasKeyboardFocus (true); }, 20000))
        << "the console never took keyboard focus";

    host.reset();
    pumpMessagesFor (50);
}

// The built bundle as a host runs it: START and the preview clicked with the real pointer, the
// loop made and sounding, and the screen showing it.
TEST_F (EditorWindow, TheBundleMakesAndPlaysALoopFromRealClicks)
{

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
    EXPECT_EQ (editor->getWidth(), 921);
    EXPECT_EQ (editor->getHeight(), 614);

    // The plug-in draws into a window of its own inside the host's; its pixels are the server's.
    const auto origin = server->originOnScreen (host->window.getWindowHandle());
    ASSERT_EQ (origin, windowPlace);
    const juce::Rectangle<int> onScreen (origin.x, origin.y, editor->getWidth(), editor->getHeight());
    const auto status = scaled (StartPanel::layout().status, editor->getWidth());
    const auto startCentre = origin + scaled (StartPanel::layout().start, editor->getWidth()).getCentre();
    const auto previewCentre = origin + scaled (StartPanel::layout().preview, editor->getWidth()).getCentre();

    auto capture = [&] (const juce::String& name)
    {
        server->movePointer (pointerRest);
        pumpMessagesFor (50);
        auto picture = server->capture (onScreen);
        kept.add (keep (picture, name));
        return picture;
    };

    auto click = [&] (juce::Point<int> at)
    {
        server->movePointer (at);
        server->pressButton();
        server->releaseButton();
    };

    // Before START: the panel drawn and still.
    juce::Image first;
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        first = server->capture (onScreen);
        return ! isFlat (first);
    }, 20000)) << stage ("drawn before START");
    first = capture ("1-before-start");
    const auto second = capture ("2-before-start-again");
    ASSERT_TRUE (samePixels (first, second, status)) << stage ("still before START");

    click (startCentre);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! samePixels (first, server->capture (onScreen), status); }, 60000))
        << stage ("print");

    click (previewCentre);
    audio->resetMeter();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return decibels (audio->peakSinceReset()) > -40.0f; }, 30000))
        << stage ("sound") << ", peak " << decibels (audio->peakSinceReset()) << " dBFS";

    audio->resetMeter();
    pumpMessagesFor (2000);
    EXPECT_TRUE (audio->finiteSinceReset());
    EXPECT_GT (decibels (audio->peakSinceReset()), -40.0f);

    const auto playing = capture ("3-playing");
    EXPECT_FALSE (isFlat (playing)) << stage ("playing");
    EXPECT_FALSE (samePixels (first, playing, status)) << stage ("playing");

    // Teardown in a host's order: the sound first, then the window, then the instance.
    audio->stop();
    host.reset();
    pumpMessagesFor (100);
    audio.reset();
    plugin.reset();
    pumpMessagesFor (100);
}
