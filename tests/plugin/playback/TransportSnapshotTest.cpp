// The transport snapshot: its sequence counter on its own, and what the real processor publishes
// after each block.

#include "../ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plinkton;
using plinkton::test::HostedProcessor;
using plinkton::test::testPrint;
using world::TransportSeqlock;
using world::TransportSnapshot;

namespace plinkton::world
{
struct TransportSeqlockProbe
{
    static void holdOdd (TransportSeqlock& lock) { lock.counter.store (lock.counter.load() | 1u); }
};
} // namespace plinkton::world

namespace
{
// A snapshot whose every word derives from k, so that a torn copy shows.
TransportSnapshot patterned (uint64_t k)
{
    TransportSnapshot s;
    s.serialWord = k;
    s.stateWord = k * 3;
    s.positionQuarters = static_cast<double> (k) * 0.5;
    s.loopQuarters = static_cast<double> (k) + 1.0;
    s.sampleRate = static_cast<double> (k) * 2.0;
    s.samplePosition = -static_cast<int64_t> (k);
    s.publishTime = ~k;
    s.blockCount = k;
    return s;
}
} // namespace

TEST (TransportSeqlock, ReadsNothingBeforeTheFirstPublicationOrWhileAWriteRuns)
{
    TransportSeqlock lock;
    TransportSnapshot out = patterned (99);

    EXPECT_FALSE (lock.read (out));
    EXPECT_EQ (out, patterned (99));

    lock.publish (patterned (5));
    EXPECT_EQ (lock.sequence(), 2u);
    ASSERT_TRUE (lock.read (out));
    EXPECT_EQ (out, patterned (5));

    // A writer that never finishes: the reader gives up and leaves `out` alone.
    world::TransportSeqlockProbe::holdOdd (lock);
    out = patterned (99);
    EXPECT_FALSE (lock.read (out));
    EXPECT_EQ (out, patterned (99));
}

// One writer publishing as fast as it can, readers copying all the while: every copy a reader
// accepts is one whole snapshot, and the copies only move forward.
TEST (TransportSeqlock, ReadersNeverSeeATornSnapshot)
{
    TransportSeqlock lock;
    std::atomic<bool> stop { false };
    std::atomic<uint64_t> written { 0 };

    std::thread writer ([&]
    {
        for (uint64_t k = 1; ! stop.load (std::memory_order_relaxed); ++k)
        {
            lock.publish (patterned (k));
            written.store (k, std::memory_order_relaxed);

            if (k % 64 == 0)
                std::this_thread::yield();
        }
    });

    // Each reader goes on until it has accepted plenty of copies and the writer has published
    // plenty, however the threads are scheduled: a writer held up in the middle of a publication
    // only makes the readers wait.
    auto readAll = [&] (int& accepted, int& torn)
    {
        uint64_t last = 0;

        while (accepted < 20000 || written.load (std::memory_order_relaxed) < 100000)
        {
            TransportSnapshot s;

            if (! lock.read (s))
            {
                std::this_thread::yield();
                continue;
            }

            ++accepted;
            torn += s == patterned (s.blockCount) && s.blockCount >= last ? 0 : 1;
            last = s.blockCount;
        }
    };

    int accepted[2] {}, torn[2] {};
    std::thread otherReader ([&] { readAll (accepted[1], torn[1]); });
    readAll (accepted[0], torn[0]);
    otherReader.join();
    stop = true;
    writer.join();

    EXPECT_EQ (torn[0] + torn[1], 0);
}

TEST (TransportSnapshot, WhatTheProcessorPublishes)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    auto& head = hosted.playHead;
    juce::AudioBuffer<float> buffer (2, 1024);
    TransportSnapshot s;

    p.setSpeedMode (Settings::normalSpeed);
    EXPECT_FALSE (p.readTransport (s)) << "before the first block";

    // Nothing published, nothing playing.
    hosted.block (buffer, 256);
    ASSERT_TRUE (p.readTransport (s));
    EXPECT_EQ (s.flags(), 0u);
    EXPECT_EQ (s.serial(), 0u);
    EXPECT_EQ (s.discontinuities(), 0u);
    EXPECT_EQ (s.loopQuarters, 0.0);
    EXPECT_EQ (s.positionQuarters, 0.0);
    EXPECT_EQ (s.sampleRate, 48000.0);
    EXPECT_EQ (s.blockCount, 1u);
    EXPECT_FLOAT_EQ (s.tempo(), 120.0f);

    // A loop arrives: a new serial is a discontinuity, nothing plays yet.
    p.restorePrint (testPrint (1));
    hosted.block (buffer, 256);
    ASSERT_TRUE (p.readTransport (s));
    EXPECT_EQ (s.flags(), TransportSnapshot::sequenceFlag);
    EXPECT_EQ (s.serial(), 1u);
    EXPECT_EQ (s.discontinuities(), 1u);
    EXPECT_EQ (s.loopQuarters, 32.0);

    // The preview starts: one more discontinuity, then none while it runs.
    p.startPreview();
    int64_t rendered = 0;

    for (int i = 0; i < 50; ++i)
    {
        hosted.block (buffer, 1000);
        rendered += 1000;
        ASSERT_TRUE (p.readTransport (s));
        EXPECT_EQ (s.flags(), TransportSnapshot::previewFlag | TransportSnapshot::playingFlag | TransportSnapshot::sequenceFlag);
        EXPECT_EQ (s.discontinuities(), 2u);
        EXPECT_EQ (s.samplePosition, rendered);
        EXPECT_NEAR (s.positionQuarters, rendered / 24000.0, 1e-9);
    }

    // The host takes over: the switch counts once; a steady host adds nothing; positions are where
    // each block ends, within the loop.
    head.playing = true;
    head.ppq = 30.0;

    for (int i = 0; i < 40; ++i)
    {
        const double start = *head.ppq;
        hosted.block (buffer, 1000);
        ASSERT_TRUE (p.readTransport (s));
        EXPECT_EQ (s.flags(), TransportSnapshot::hostFlag | TransportSnapshot::playingFlag | TransportSnapshot::sequenceFlag);
        EXPECT_EQ (s.discontinuities(), 3u);
        EXPECT_NEAR (s.positionQuarters, std::fmod (start + 1000 / 24000.0, 32.0), 1e-9);
        EXPECT_EQ (s.samplePosition, static_cast<int64_t> (start * 60.0 / 120.0 * 48000.0));
    }

    // A jump of more than a quarter of a quarter note counts once.
    *head.ppq += 0.3;
    hosted.block (buffer, 1000);
    hosted.block (buffer, 1000);
    ASSERT_TRUE (p.readTransport (s));
    EXPECT_EQ (s.discontinuities(), 4u);

    // Half time at 120 BPM: the tempo word says 60 and positions run at half the host's speed.
    p.setSpeedMode (Settings::halfSpeed);
    head.ppq = 8.0;
    hosted.block (buffer, 1000);
    ASSERT_TRUE (p.readTransport (s));
    EXPECT_FLOAT_EQ (s.tempo(), 60.0f);
    EXPECT_NEAR (s.positionQuarters, 4.0 + 1000 / 48000.0, 1e-9);
    EXPECT_EQ (s.samplePosition, 4 * 48000);
    const uint32_t before = s.discontinuities();
    hosted.block (buffer, 1000);
    ASSERT_TRUE (p.readTransport (s));
    EXPECT_EQ (s.discontinuities(), before);

    // The host stops: flags drop, the position stays where it was published last.
    const double last = s.positionQuarters;
    head.playing = false;
    hosted.block (buffer, 1000);
    ASSERT_TRUE (p.readTransport (s));
    EXPECT_EQ (s.flags(), TransportSnapshot::sequenceFlag);
    EXPECT_EQ (s.positionQuarters, last);
    EXPECT_EQ (s.discontinuities(), before + 1);
    EXPECT_EQ (s.blockCount, 2u + 50u + 40u + 2u + 2u + 1u);
}

// The audio thread runs blocks while the message thread reads the snapshot and changes every
// setting the audio thread reads. Under ThreadSanitizer this shows any value shared without an
// atomic; in any build, every accepted snapshot must be whole and newer than the last.
TEST (TransportSnapshot, AudioThreadAndMessageThreadTogether)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    p.restorePrint (testPrint (1));
    hosted.playHead.playing = true;

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);

        while (! stop.load (std::memory_order_relaxed))
        {
            const int n = 32 + blocks.load() * 7 % 480;
            hosted.block (buffer, n);
            blocks.fetch_add (1);
        }
    });

    uint64_t lastBlock = 0;
    int accepted = 0, bad = 0;

    for (int i = 0; i < 20000 || blocks.load() < 500; ++i)
    {
        world::TransportSnapshot s;

        if (p.readTransport (s))
        {
            ++accepted;
            bad += s.blockCount >= lastBlock ? 0 : 1;
            bad += s.hasSequence() == (s.serial() != 0) ? 0 : 1;
            bad += s.loopQuarters == 0.0 || (s.positionQuarters >= 0.0 && s.positionQuarters < s.loopQuarters) ? 0 : 1;
            lastBlock = s.blockCount;
        }

        switch (i % 8)
        {
            case 0: p.setConsole (i % 16 == 0 ? Console::eightBit : Console::sixteenBit); break;
            case 1: p.setEcho ((i % 10) / 10.0f); break;
            case 2: p.setSound (i % 4, i % 10); break;
            case 3: p.setMixerChannel (i % 4, ChannelMix { 0.5f, i % 3 == 0, false, 0.1f, 0.9f, 0.2f, i % 3 - 1 }); break;
            case 4: p.setMasterFilter ((i % 10) / 9.0f); break;
            case 5: p.setMasterGain (0.6f); break;
            case 6: (i % 16 < 8) ? p.startPreview() : p.stopPreview(); break;
            case 7: p.setSpeedMode (i % 3); break;
        }

        if (i % 1000 == 999)
            p.restorePrint (testPrint (static_cast<uint64_t> (i)));

        juce::ignoreUnused (p.getChannelLevel (i % 4), p.getPlayheadBars(), p.isHostPlaying(), p.getTempo(),
                            p.getNoteOnActivity(), p.isPreviewActive());
    }

    stop = true;
    audio.join();

    EXPECT_EQ (bad, 0);
    EXPECT_GT (accepted, 0);
    EXPECT_GE (blocks.load(), 500);
}
