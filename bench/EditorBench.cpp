#include "plugin/PluginEditor.h"
#include "plugin/ProcessorFixture.h"

#include <benchmark/benchmark.h>

#include <memory>

// Opening the editor on the real processor: its construction (the console, the settings file read,
// the restored size) and its first full paint at the default 921 x 614, into an image as a window's
// first frame would be.
static void BM_EditorOpen (benchmark::State& state)
{
    plinkton::test::FreshUserFolders folders;
    plinkton::test::HostedProcessor hosted;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (hosted.processor->createEditor());
        juce::Image frame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (0, 0));

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_EditorOpen)->Unit (benchmark::kMillisecond);
