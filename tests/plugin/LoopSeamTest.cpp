// Exported loops join their own start without a click, on both consoles and in every speed mode:
// generated loops rendered through the processor's audio export, read back from the file.

#include "LoopDraws.h"
#include "LoopMeasures.h"

#include "plugin/ProcessorFixture.h"
#include "support/ExportChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

using namespace plinkton;
using namespace plinkton::test;

namespace
{
constexpr int blockSize = 512;
} // namespace

// Three dozen loops as a user could make them (drawn as plinkton-loop-check draws them, loops 36 to
// 71 of its seed 1: a generated print of any style, 44.1 or 48 kHz, a host at 72 to 176 BPM, each
// console in each speed mode six times, sounds, channel octaves, echo, drums and medium drawn),
// each exported by the processor and read back from its file. Played end to start, the file's step
// at the join is no larger than the largest step inside it, and the loop played twice has no burst
// above 8 kHz at the join: its 5 ms windows there are no louder (within 1 dB) than the loudest bar
// line's and than the music 10 to 30 ms on either side of the join (the start and the end of a
// loop are often its brightest part, which is no click). Without the seam (the second pass written
// as it was) ten of these loops fail: four step at the join by up to 2.1 times the largest step
// inside (loops 38, 42, 54 and 62, all 8-bit: its oscillators, arpeggios and frame clock are not
// where they were a pass earlier), and bursts reach 29 dB.
TEST (LoopSeam, ExportedLoopsJoinWithoutAStepOrABurst)
{
    const auto generator = loopcheck::openShippedGenerator();
    ASSERT_NE (generator, nullptr);

    generation::Rng rng (1);
    int loops = 0, halfTime = 0;
    std::array<int, 2> perConsole {};
    double worstRatio = 0.0, worstBurst = -1000.0;

    for (int i = 0; i < 72; ++i)
    {
        const auto drawn = loopcheck::drawLoop (*generator->engine, generator->corpus, rng, i);

        if (i < 36 || ! drawn)
            continue;

        SCOPED_TRACE ("loop " + std::to_string (i));
        const auto& r = drawn->request;
        const auto& controls = r.controls;
        auto hosted = std::make_unique<HostedProcessor> (r.sampleRate, blockSize);
        hosted->playHead.bpm = drawn->hostTempo;
        hosted->run (1, blockSize);
        auto& p = hosted->session();
        p.setConsole (static_cast<Console> (controls.console));
        p.setSpeedMode (drawn->speedMode);
        p.setDrums (drawn->drums);
        p.setEcho (controls.echo);
        p.setMasterFilter (controls.masterFilter);

        for (int channel = 0; channel < 4; ++channel)
        {
            p.setSound (channel, controls.sound[static_cast<size_t> (controls.console)][static_cast<size_t> (channel)]);
            p.setMixerChannel (channel, controls.mixes[static_cast<size_t> (channel)]);
        }

        p.restorePrint (drawn->print);
        EXPECT_EQ (p.isHalfTime(), drawn->halfTime);
        halfTime += p.isHalfTime() ? 1 : 0;

        const auto files = p.ensureAudioExportReady();
        ASSERT_EQ (files.size(), 1);
        const auto wav = readWav (files[0]);
        ASSERT_TRUE (wav.opened);
        EXPECT_EQ (wav.audio.getNumSamples(), LoopRenderer (r).getLoopLength());

        const auto step = loopcheck::joinStep (wav.audio);
        const auto burst = loopcheck::joinBurst (wav.audio, wav.sampleRate, r.bars);
        EXPECT_LE (step.join, step.largest);
        EXPECT_LE (burst.excessDb(), 1.0) << "join " << burst.joinDb << " dB, loudest bar line " << burst.loudestBarDb
                                          << " dB, surroundings " << burst.surroundingsDb << " dB";
        worstRatio = std::max (worstRatio, step.ratio);
        worstBurst = std::max (worstBurst, burst.excessDb());
        ++perConsole[static_cast<size_t> (controls.console)];
        ++loops;
    }

    EXPECT_GE (perConsole[0], 15);
    EXPECT_GE (perConsole[1], 15);
    EXPECT_GT (halfTime, 0);
    EXPECT_LT (halfTime, loops);
    std::printf ("    %d loops (%d 8-bit, %d at half time): worst join step %.3f of the largest inside, worst burst %+.1f dB\n",
                 loops, perConsole[0], halfTime, worstRatio, worstBurst);
}
