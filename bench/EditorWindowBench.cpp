#include "EditorCost.h"
#include "plugin/PluginEditor.h"
#include "plugin/ProcessorFixture.h"
#include "support/XServer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
// The host's audio thread: blocks of 256 samples at 48 kHz in real time, the play head playing.
class PlayingHost
{
public:
    static constexpr int blockSize = 256;

    explicit PlayingHost (plinkton::test::HostedProcessor& hostedToRun) : hosted (hostedToRun)
    {
        hosted.playHead.playing = true;
        thread = std::thread ([this] { run(); });
    }

    ~PlayingHost()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto step = std::chrono::microseconds (static_cast<int64_t> (1.0e6 * blockSize / hosted.sampleRate));
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            buffer.clear();
            hosted.block (buffer, blockSize);
            next += step;
            std::this_thread::sleep_until (next);
        }
    }

    plinkton::test::HostedProcessor& hosted;
    std::atomic<bool> running { true };
    std::thread thread;
};

struct Share
{
    double process = 0.0; // CPU seconds of every thread per wall second
    double message = 0.0; // the message thread's
};

// The message loop run for `seconds` of wall time, and what it cost.
Share measureFor (double seconds)
{
    const double process = plinkton::bench::processCpuSeconds(), message = plinkton::bench::threadCpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    plinkton::test::pumpMessagesFor (static_cast<int> (seconds * 1000.0));
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall).count();
    return { (plinkton::bench::processCpuSeconds() - process) / elapsed, (plinkton::bench::threadCpuSeconds() - message) / elapsed };
}
} // namespace

// The editor in a real window on the X server that DISPLAY names (run the benchmark under
// xvfb-run), on the real processor with a generated loop and its world while the host plays at
// 48 kHz in blocks of 256: the process's CPU time per wall second over ten seconds with the editor
// closed (closed_share), then over ten seconds with it open at the width given (core_share, and
// message_share for the message thread alone). Skipped without a display.
static void BM_EditorWindowCoreShare (benchmark::State& state)
{
    // The connection also makes failed requests harmless, as hosts do (see XServer).
    const auto server = plinkton::test::XServer::connect();

    if (server == nullptr)
    {
        state.SkipWithError ("needs an X server: run under xvfb-run");
        return;
    }

    constexpr double seconds = 10.0;
    plinkton::test::FreshUserFolders folders;
    plinkton::test::HostedProcessor hosted (48000.0, PlayingHost::blockSize);
    auto& session = hosted.session();
    bool generated = false;
    session.generateAsync ([&] (bool ok) { generated = ok; });
    plinkton::test::pumpMessagesUntil ([&] { return generated; }, 120000);
    plinkton::test::pumpMessagesUntil ([&] { return session.getCurrentWorldId() != 0 && ! session.isWorldPreparing(); }, 120000);

    if (! generated || session.getCurrentWorld() == nullptr)
    {
        state.SkipWithError ("no loop with a world was made");
        return;
    }

    PlayingHost host (hosted);
    Share closed, open;

    for (auto _ : state)
    {
        closed = measureFor (seconds);

        std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.processor->createEditor());
        const auto width = static_cast<int> (state.range (0));
        editor->setSize (width, width * 2 / 3);
        juce::Component window;
        window.setBounds (0, 0, editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.setOpaque (true);
        window.addToDesktop (0);
        window.setVisible (true);
        plinkton::test::pumpMessagesUntil ([&] { return window.isShowing(); }, 20000);
        plinkton::test::pumpMessagesFor (2000); // the window shown, the world running

        open = measureFor (seconds);
        editor.reset();
        window.removeFromDesktop();
    }

    state.counters["closed_share"] = closed.process;
    state.counters["core_share"] = open.process;
    state.counters["message_share"] = open.message;
    state.counters["editor_share"] = open.process - closed.process;
}
BENCHMARK (BM_EditorWindowCoreShare)->Arg (921)->Arg (1536)->Iterations (1)->Unit (benchmark::kSecond);
