#include "support/BlockFixture.h"
#include "RecordingEngine.h"

#include "chip/sequence/ChipArranger.h"
#include "chip/fx/MasterChain.h"
#include "chip/eightbit/NesChip.h"
#include "chip/sixteenbit/SnesChip.h"
#include "generation/Rng.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <thread>
#include <vector>

using namespace plinkton;
using plinkton::test::BlockFixture;
using plinkton::test::RealtimeCheck;
using plinkton::test::RecordingEngine;

namespace
{
// What the message thread may publish: full slots that overflow the event lists, real arranged
// prints of several lengths, and nothing at all.
std::vector<ChipArrangement> arrangementsToPublish()
{
    std::vector<ChipArrangement> result;

    ChipArrangement full;

    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < 1500; ++i)
            full.lanes[static_cast<size_t> (lane)].push_back ({ i * 20, 1 + (i * 7) % 90, static_cast<uint8_t> ((i * 5 + lane) % 128), 100 });

    result.push_back (full);

    for (int bars : { 8, 1, 3 })
    {
        generation::StoredPrint print;
        print.bars = bars;
        print.seed = static_cast<uint64_t> (bars) * 1000003u;
        print.energy = 0.8f;

        for (int i = 0; i < bars * 16; ++i)
            print.notes.push_back ({ i * 240, 1 + (i % 3) * 200, static_cast<uint8_t> (36 + (i * 11) % 60), 90 });

        result.push_back (ChipArranger::arrange (print, true, bars % 6));
    }

    result.push_back (ChipArrangement());
    return result;
}

struct BlockRun
{
    int blocks = 0;
    int64_t samples = 0;
    int64_t allocations = 0;
    int64_t locks = 0;
};

// Runs blocks of random sizes 1..8192 at 48 kHz while another thread keeps publishing, with the host
// transport starting, stopping, jumping and changing tempo (absurd values included) and the preview
// toggling: at least `minBlocks`, and on until several new slots have arrived mid-run, however the
// threads are scheduled. `vary` may change further settings before each block. Counts what the
// blocks allocate and lock.
BlockRun runBlocksWhilePublishing (BlockFixture& fixture, ChipSequenceExchange& exchange, int minBlocks,
                                   const std::function<void (generation::Rng&)>& vary)
{
    const auto arrangements = arrangementsToPublish();
    exchange.publish (arrangements.front());

    std::atomic<bool> stop { false };
    std::thread publisher ([&]
    {
        for (size_t k = 0; ! stop; ++k)
        {
            exchange.publish (arrangements[k % arrangements.size()]);
            std::this_thread::yield();
        }
    });

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double tempos[] = { 120.0, 97.5, 174.0, 400.0, 0.0, nan, inf, 1e9 };

    generation::Rng rng (2024);
    ChipSequencer::Transport host { true, 0.0, 120.0 };
    BlockRun run;

    {
        RealtimeCheck check;

        for (; run.blocks < minBlocks || fixture.slotChanges < 20; ++run.blocks)
        {
            const int n = 1 + static_cast<int> (rng.below (BlockFixture::maxBlockSize));

            switch (rng.below (40))
            {
                case 0: host.playing = ! host.playing; break;
                case 1: host.ppq = static_cast<double> (rng.below (200)) - 8.0; break; // a jump, or a pre-roll
                case 2: host.bpm = tempos[rng.below (std::size (tempos))]; break;
                case 3: fixture.previewRequested = ! fixture.previewRequested; break;
                case 4: host.ppq = nan; break;
                default: break;
            }

            vary (rng);
            fixture.process (n, host);

            if (! std::isfinite (host.ppq))
                host.ppq = 0.0;

            const double bpm = std::isfinite (host.bpm) && host.bpm > 1.0 ? host.bpm : 120.0;
            host.ppq += bpm / 60.0 * n / 48000.0;
            run.samples += n;
        }

        run.allocations = check.allocations();
        run.locks = check.locks();
    }

    stop = true;
    publisher.join();
    return run;
}

void expectRealtimeSafe (const BlockRun& run)
{
    EXPECT_EQ (run.allocations, 0);

    if (RealtimeCheck::countsLocks())
    {
        EXPECT_EQ (run.locks, 0);
    }
}

// What the processor's settings may do between blocks: a new sound slot, a new channel mix (gain,
// filters, crush, octave, mute and solo), a new echo amount; the engines may also be told that all
// notes are off (controller 123 reaches both), or asked whether they are silent.
void varyEngineSettings (BlockFixture& fixture, std::span<ChipEngine* const> engines, generation::Rng& rng)
{
    switch (rng.below (12))
    {
        case 0: fixture.soundSlots[rng.below (2)][rng.below (4)] = static_cast<int> (rng.below (10)); break;
        case 1:
        {
            ChannelMix& mix = fixture.mixes[rng.below (4)];
            mix.gain = rng.nextFloat();
            mix.highPass = rng.nextFloat() * 0.5f;
            mix.lowPass = 0.5f + rng.nextFloat() * 0.5f;
            mix.crush = rng.nextFloat() * 0.3f;
            mix.octave = static_cast<int> (rng.below (3)) - 1;
            mix.mute = rng.below (6) == 0;
            mix.solo = rng.below (8) == 0;
            break;
        }
        case 2: fixture.echo = rng.nextFloat(); break;
        case 3:
            for (auto* engine : engines)
                engine->allNotesOff();
            break;
        case 4:
            for (auto* engine : engines)
                (void) engine->isSilent();
            break;
        default: break;
    }
}

// Engines playing such blocks, their sounds, mixes and echo changing and notes cut off now and
// then, with the master chain after them, its medium and gain changing too: nothing allocates or locks, and the output stays finite.
// With two engines the requested console also changes now and then, so that the engine left
// behind rings out while the other plays.
void expectEnginesPlayBlocksSafely (std::span<ChipEngine* const> engines, Console console)
{
    ChipSequenceExchange exchange;
    auto fixture = std::make_unique<BlockFixture> (exchange, *engines.front(), *engines.back());
    fixture->console = console;
    fixture->prepare (48000.0);
    fixture->echo = 0.35f;

    MasterChain master;
    master.prepare (48000.0);
    float masterFilter = 0.3f, masterGain = 0.8f;
    int nonFinite = 0;
    double energy = 0.0;

    fixture->afterEngine = [&] (float* left, float* right, int n)
    {
        master.process (left, right, n, masterFilter, masterGain, false);

        for (int i = 0; i < n; ++i)
        {
            nonFinite += std::isfinite (left[i]) && std::isfinite (right[i]) ? 0 : 1;
            energy += static_cast<double> (left[i]) * left[i];
        }
    };

    const bool switching = engines.size() > 1;

    const BlockRun run = runBlocksWhilePublishing (*fixture, exchange, switching ? 1500 : 600, [&] (generation::Rng& rng)
    {
        varyEngineSettings (*fixture, engines, rng);

        if (rng.below (50) == 0)
        {
            masterFilter = static_cast<float> (rng.below (10)) / 9.0f;
            masterGain = 0.5f + 0.5f * rng.nextFloat();
        }

        if (switching && rng.below (25) == 0)
            fixture->console = fixture->console == Console::eightBit ? Console::sixteenBit : Console::eightBit;
    });

    expectRealtimeSafe (run);
    EXPECT_EQ (nonFinite, 0);
    EXPECT_GT (energy, 0.0);
    EXPECT_GT (fixture->noteOnCount, 1000);

    if (switching)
    {
        EXPECT_GT (fixture->engineSwitches, 20);
        EXPECT_GT (fixture->ringOutBlocks, 20);
    }
}
} // namespace

// Blocks of any size, while another thread keeps publishing: acquiring, both sequencers, the merge,
// the sort, the engine calls and the master chain neither allocate nor lock.
TEST (ChipBlock, AudioBlocksNeitherAllocateNorLock)
{
    ChipSequenceExchange exchange;
    RecordingEngine engine; // counts calls, records none
    auto fixture = std::make_unique<BlockFixture> (exchange, engine);
    fixture->prepare (48000.0);
    fixture->mixes[2].octave = -1;
    fixture->soundSlots[0] = { 1, 2, 3, 9 };

    int wrongRenders = 0;

    // After the engine, the master chain, its controls moving.
    MasterChain master;
    master.prepare (48000.0);
    float masterFilter = 0.0f;
    bool restart = false;

    fixture->afterEngine = [&] (float* left, float* right, int n)
    {
        // Every sample rendered exactly once, however the events split the block.
        for (int i = 0; i < n; ++i)
            wrongRenders += left[i] != 1.0f ? 1 : 0;

        master.process (left, right, n, masterFilter, 0.8f, restart);
    };

    const BlockRun run = runBlocksWhilePublishing (*fixture, exchange, 1500, [&] (generation::Rng& rng)
    {
        if (rng.below (40) == 5)
            masterFilter = static_cast<float> (rng.below (10)) / 9.0f;

        restart = rng.below (100) == 0;
    });

    expectRealtimeSafe (run);
    EXPECT_EQ (wrongRenders, 0);
    EXPECT_EQ (engine.renderedSamples, run.samples);
    EXPECT_GT (engine.noteOns, 1000);
    EXPECT_EQ (engine.noteOns, fixture->noteOnCount);
    EXPECT_EQ (engine.settingsCalls, int64_t (run.blocks) * 9);
    EXPECT_EQ (engine.sounds, (std::array<int, 4> { 1, 2, 3, 9 }));
    EXPECT_EQ (engine.mixes[2].octave, -1);
    EXPECT_GE (fixture->slotChanges, 20);
}

TEST (ChipBlock, EightBitEngineNeitherAllocatesNorLocks)
{
    auto engine = std::make_unique<NesChip>();
    ChipEngine* const engines[] = { engine.get() };
    expectEnginesPlayBlocksSafely (engines, Console::eightBit);
}

TEST (ChipBlock, SixteenBitEngineNeitherAllocatesNorLocks)
{
    auto engine = std::make_unique<SnesChip>();
    ChipEngine* const engines[] = { engine.get() };
    expectEnginesPlayBlocksSafely (engines, Console::sixteenBit);
}

// Both engines as the processor keeps them: console switches, the old engine ringing out beside the
// new one, and the settings changing throughout.
TEST (ChipBlock, BothEnginesSwitchingAndRingingOutNeitherAllocateNorLock)
{
    auto nes = std::make_unique<NesChip>();
    auto snes = std::make_unique<SnesChip>();
    ChipEngine* const engines[] = { nes.get(), snes.get() };
    expectEnginesPlayBlocksSafely (engines, Console::eightBit);
}
