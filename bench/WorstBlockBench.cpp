#include "plugin/ProcessorFixture.h"
#include "support/GeneratedPrints.h"

#include "chip/sequence/ChipArranger.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

using namespace plinkton;

namespace
{
double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

// What the user, the session or the host changes between two blocks while the host plays.
enum class Change
{
    soundPick,
    consoleSwitch,
    octave,
    mixer,
    echo,
    medium,
    newLoop,
    hostJump
};

const char* nameOf (Change change)
{
    switch (change)
    {
        case Change::soundPick: return "sound pick";
        case Change::consoleSwitch: return "console switch";
        case Change::octave: return "octave change";
        case Change::mixer: return "mixer change";
        case Change::echo: return "echo change";
        case Change::medium: return "medium change";
        case Change::newLoop: return "new loop";
        case Change::hostJump: return "host jump";
    }

    return "?";
}

struct Step
{
    Change change;
    int console = 0;
    int channel = 0;
    int value = 0;
};

// The changes in the order they come, for each console in turn: the switch to it; every slot of
// every role, a new loop after each round of four picks and the host looping back after every
// other; each channel's octave down, up and back; on each channel the mixer's gain, high-pass,
// low-pass, crush, mute and solo moved and put back; the echo and the medium moved three times.
std::vector<Step> script()
{
    std::vector<Step> steps;

    for (int console = 0; console < 2; ++console)
    {
        steps.push_back ({ Change::consoleSwitch, console });

        for (int slot = 1; slot <= 10; ++slot)
        {
            for (int channel = 0; channel < 4; ++channel)
                steps.push_back ({ Change::soundPick, console, channel, slot % 10 });

            steps.push_back ({ slot % 2 == 0 ? Change::hostJump : Change::newLoop, console });
        }

        for (int channel = 0; channel < 4; ++channel)
            for (int octave : { -1, 1, 0 })
                steps.push_back ({ Change::octave, console, channel, octave });

        for (int channel = 0; channel < 4; ++channel)
            for (int move = 0; move < 7; ++move)
                steps.push_back ({ Change::mixer, console, channel, move });

        for (int value = 0; value < 3; ++value)
        {
            steps.push_back ({ Change::echo, console, 0, value });
            steps.push_back ({ Change::medium, console, 0, value });
        }
    }

    return steps;
}

// One move of the mixer away from the default mix, or (past the sixth) back to it.
ChannelMix mixerMove (int move)
{
    ChannelMix mix;

    switch (move)
    {
        case 0: mix.gain = 0.95f; break;
        case 1: mix.highPass = 0.4f; break;
        case 2: mix.lowPass = 0.3f; break;
        case 3: mix.crush = 0.6f; break;
        case 4: mix.mute = true; break;
        case 5: mix.solo = true; break;
        default: break;
    }

    return mix;
}

// The processor playing generated loops with drums, the changes applied between its blocks as the
// message thread and the host make them.
struct Scene
{
    explicit Scene (int blockSize) : hosted (rate, blockSize), buffer (2, blockSize)
    {
        auto& session = hosted.session();
        session.setEcho (0.35f);
        publishNextLoop();
        hosted.playHead.playing = true;

        // Into the loop, each engine having played.
        for (int console : { 0, 1 })
        {
            session.setConsole (static_cast<Console> (console));

            for (int i = 0; i < 200; ++i)
                block();
        }
    }

    void block()
    {
        hosted.block (buffer, buffer.getNumSamples(), midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // As a new print reaches the player: arranged with drums and published between blocks.
    void publishNextLoop()
    {
        const auto& prints = test::generatedPrints();
        const auto& next = prints[static_cast<size_t> (loopCount++) % prints.size()];
        hosted.player().getExchange().publish (ChipArranger::arrange (next.print, true, next.styleIndex));
    }

    void apply (const Step& step)
    {
        auto& session = hosted.session();

        switch (step.change)
        {
            case Change::soundPick: session.setSound (step.channel, step.value); break;
            case Change::consoleSwitch: session.setConsole (static_cast<Console> (step.console)); break;
            case Change::octave:
            {
                ChannelMix mix = session.getMixerChannel (step.channel);
                mix.octave = step.value;
                session.setMixerChannel (step.channel, mix);
                break;
            }
            case Change::mixer: session.setMixerChannel (step.channel, mixerMove (step.value)); break;
            case Change::echo: session.setEcho (0.25f + 0.35f * static_cast<float> (step.value)); break;
            case Change::medium: session.setMasterFilter (static_cast<float> (4 * step.value + 1) / 9.0f); break;
            case Change::newLoop: publishNextLoop(); break;
            case Change::hostJump: *hosted.playHead.ppq = std::max (0.0, *hosted.playHead.ppq - 16.0); break;
        }
    }

    static constexpr double rate = 48000.0;
    test::HostedProcessor hosted;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int loopCount = 0;
};
} // namespace

// The worst audio blocks of the real processor at 48 kHz (the block size is the argument) while the
// host plays generated loops and the changes of the script above come one every twelve blocks:
// sound picks on every role of both consoles, console switches, octave and mixer changes, echo and
// medium moves, new loops published and the host looping back, all while playing. Each block's
// thread CPU time is taken, so that time the thread waits pre-empted does not count. `max_ms` and
// `p999_ms` are the largest and the 99.9th percentile over the blocks of three replays of the same
// script, `median_ms` their median. A loaded machine still adds to some blocks (caches lost to other
// processes, interrupts); `floor_max_ms` and `floor_p999_ms` take each block at the least it cost in
// the three replays, which leaves what the code costs, and the label names the change before the
// block that is largest so.
static void BM_WorstBlock (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    constexpr int blocksPerChange = 12;
    constexpr int blocks = 20000;
    constexpr int replays = 3;

    if (test::generatedPrints().empty())
    {
        state.SkipWithError ("the generator wrote no loop");
        return;
    }

    const auto steps = script();
    std::vector<double> every;
    every.reserve (static_cast<size_t> (blocks * replays));
    std::vector<double> least (blocks, 1.0e9);

    for (auto _ : state)
    {
        for (int replay = 0; replay < replays; ++replay)
        {
            Scene scene (blockSize);

            for (int b = 0; b < blocks; ++b)
            {
                if (b % blocksPerChange == 0)
                    scene.apply (steps[static_cast<size_t> (b / blocksPerChange) % steps.size()]);

                const double start = threadSeconds();
                scene.block();
                const double millis = 1.0e3 * (threadSeconds() - start);
                every.push_back (millis);
                least[static_cast<size_t> (b)] = std::min (least[static_cast<size_t> (b)], millis);
            }
        }
    }

    const auto worst = std::max_element (least.begin(), least.end()) - least.begin();
    const auto& cause = steps[static_cast<size_t> (worst / blocksPerChange) % steps.size()];
    state.SetLabel (std::string ("floor worst after a ") + nameOf (cause.change) + " on the "
                    + (cause.console == 0 ? "8-bit" : "16-bit"));

    // The value with a thousandth of the values above it.
    const auto p999 = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() - values.size() / 1000 - 1];
    };

    state.counters["max_ms"] = *std::max_element (every.begin(), every.end());
    state.counters["p999_ms"] = p999 (every);
    std::nth_element (every.begin(), every.begin() + static_cast<std::ptrdiff_t> (every.size() / 2), every.end());
    state.counters["median_ms"] = every[every.size() / 2];
    state.counters["floor_max_ms"] = least[static_cast<size_t> (worst)];
    state.counters["floor_p999_ms"] = p999 (least);
    state.counters["budget_ms"] = 1.0e3 * blockSize / Scene::rate;
}
BENCHMARK (BM_WorstBlock)->Arg (64)->Arg (256)->Iterations (1)->Unit (benchmark::kMillisecond);
