#include "ui/CartridgeComponent.h"
#include "ui/MixerScreenComponent.h"
#include "ui/ShellOverlayComponent.h"

#include <benchmark/benchmark.h>

#include <array>

// One paint of the mixer at the game screen's size on the console: it repaints on every 33 ms tick
// while it is open, and should stay under 2 ms.
static void BM_MixerPaint (benchmark::State& state)
{
    plinkton::MixerScreenComponent mixer;
    mixer.setBounds (0, 0, 936, 509);
    std::array<plinkton::ChannelMix, 4> mixes {};
    mixes[0].mute = true;
    mixes[1].highPass = 0.5f;
    mixes[2].crush = 0.5f;
    mixes[3].lowPass = 0.3f;
    const std::array levels { 0.2f, 0.5f, 0.8f, 1.0f };
    mixer.getMix = [&] (int channel) { return mixes[static_cast<size_t> (channel)]; };
    mixer.getLevel = [&] (int channel) { return levels[static_cast<size_t> (channel)]; };
    mixer.getSoundName = [] (int) { return juce::String ("PULSE 50"); };

    juce::Image canvas (juce::Image::ARGB, 936, 509, true);

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        mixer.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_MixerPaint)->Unit (benchmark::kMicrosecond);

// One paint of the cartridge on the console with a world's label picture (887 x 443, scaled down
// with bilinear sampling): under 1 ms.
static void BM_CartridgePaint (benchmark::State& state)
{
    plinkton::ChipArrangement loop;
    loop.lanes[0] = { { 0, 960, 72, 100 } };

    juce::Image art (juce::Image::ARGB, 887, 443, false);

    for (int y = 0; y < art.getHeight(); ++y)
        for (int x = 0; x < art.getWidth(); ++x)
            art.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (0xff000000u | (static_cast<juce::uint32> (x * 7919 + y * 104729) & 0xffffffu))));

    plinkton::CartridgeComponent cartridge;
    cartridge.setBounds (0, 0, 370, 203);
    cartridge.arrangement = &loop;
    cartridge.art = art;

    juce::Image canvas (juce::Image::ARGB, 370, 203, true);

    for (auto _ : state)
    {
        juce::Graphics g (canvas);
        cartridge.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_CartridgePaint)->Unit (benchmark::kMicrosecond);

// The shell over a repaint of the game screen's area, as every frame of the world asks for, in an
// editor of the given width: the shell's windows let it draw little there.
static void BM_ShellOverScreen (benchmark::State& state)
{
    const auto width = static_cast<int> (state.range (0));
    const float scale = static_cast<float> (width) / 1536.0f;
    plinkton::ShellOverlayComponent shell;
    shell.image = plinkton::shellPicture();
    shell.setBounds (0, 0, 1536, 1024);

    juce::Image canvas (juce::Image::ARGB, width, width * 2 / 3, true);
    const auto screen = juce::Rectangle<int> (93, 160, 936, 509).toFloat().transformedBy (juce::AffineTransform::scale (scale));

    for (auto _ : state)
    {
        juce::LowLevelGraphicsSoftwareRenderer context (canvas, {}, juce::RectangleList<int> (screen.getSmallestIntegerContainer()));
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (scale));
        shell.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ShellOverScreen)->Arg (921)->Arg (1536)->Unit (benchmark::kMicrosecond);
