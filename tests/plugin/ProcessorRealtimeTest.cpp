// The real audio callback keeps the audio thread's rules while the message thread does everything
// a user can do at once.

#include "ProcessorFixture.h"

#include "generation/Rng.h"
#include "support/RealtimeCheck.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace plinkton;
using plinkton::test::HostedProcessor;
using plinkton::test::RealtimeCheck;
using plinkton::test::FreshUserFolders;
using plinkton::test::testPrint;

// Blocks of random sizes on an audio thread of their own, with the play head starting, stopping,
// jumping and reporting nonsense, MIDI controllers arriving, and one and two channels; meanwhile
// the message thread generates (and so publishes new loops with new sounds), selects older loops,
// and changes the console, sounds, mixer, echo, master filter and gain, preview and speed. Not one
// allocation or lock on the audio thread.
TEST (ProcessorRealtime, BlocksNeitherAllocateNorLock)
{
    constexpr int maxBlock = 4096;
    std::atomic<int> generated { 0 }; // before the processor, which may still hold a generation's callback
    FreshUserFolders folders;
    HostedProcessor hosted (48000.0, maxBlock);
    auto& p = hosted.session();
    p.restorePrint (testPrint (1));

    std::atomic<bool> done { false };
    std::atomic<int64_t> allocations { -1 }, locks { -1 };
    std::atomic<int> blocks { 0 };
    std::atomic<int> nonFinite { 0 };

    std::thread audio ([&]
    {
        // A little headroom: JUCE sizes a buffer's channel list differently when it is made and when
        // it is resized, so a buffer made at exactly the largest size would grow once.
        juce::AudioBuffer<float> stereo (2, maxBlock + 4), mono (1, maxBlock + 4);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        generation::Rng rng (77);
        auto& head = hosted.playHead;

        constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
        const double tempos[] = { 120.0, 97.5, 174.0, 60.0, 0.0, notANumber, 1e9, 400.0 };

        {
            RealtimeCheck check;

            // At least 3000 blocks, and on until a generation has come through, however long that
            // takes on a loaded machine.
            for (int b = 0; b < 3000 || generated.load() == 0; ++b)
            {
                switch (rng.below (40))
                {
                    case 0: head.playing = ! head.playing; break;
                    case 1: head.ppq = static_cast<double> (rng.below (200)) - 8.0; break;
                    case 2: head.bpm = tempos[rng.below (std::size (tempos))]; break;
                    case 3: head.ppq = notANumber; break;
                    case 4: head.present = ! head.present; break;
                    case 5: midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 0); break;
                    case 6: midi.addEvent (juce::MidiMessage::noteOn (2, 64, 0.5f), 0); break;
                    default: break;
                }

                auto& buffer = rng.below (10) == 0 ? mono : stereo;
                const int n = 1 + static_cast<int> (rng.below (maxBlock));
                hosted.block (buffer, n, midi);

                if (! std::isfinite (buffer.getSample (0, n - 1)))
                    nonFinite.fetch_add (1);

                if (head.ppq.has_value() && ! std::isfinite (*head.ppq))
                    head.ppq = 0.0;

                blocks.fetch_add (1);
            }

            allocations = check.allocations();
            locks = check.locks();
        }

        done = true;
    });

    // The message thread: every change a user can make, over and over, while the blocks run.
    for (int i = 0; ! done.load(); ++i)
    {
        switch (i % 12)
        {
            case 0: p.setConsole (i % 24 == 0 ? Console::eightBit : Console::sixteenBit); break;
            case 1: p.setSound (i % 4, i % 10); break;
            case 2: p.setMixerChannel (i % 4, ChannelMix { 0.3f + (i % 7) * 0.1f, i % 5 == 0, i % 9 == 0, 0.1f, 0.8f, (i % 3) * 0.3f, i % 3 - 1 }); break;
            case 3: p.setEcho ((i % 11) / 10.0f); break;
            case 4: p.setMasterFilter ((i % 10) / 9.0f); break;
            case 5: p.setMasterGain ((i % 5) / 4.0f); break;
            case 6: (i % 24 < 12) ? p.startPreview() : p.stopPreview(); break;
            case 7: p.setSpeedMode (i % 3); break;
            case 8: p.setDrums (i % 24 < 12); break;
            case 9: p.shiftOctave (i % 48 < 24 ? 1 : -1); break;
            case 10:
                if (! p.isGenerating())
                    p.generateAsync ([&] (bool ok) { generated += ok ? 1 : 0; });
                else if (i % 36 == 10)
                    p.selectPreviousPrint();
                break;
            case 11: plinkton::test::pumpMessagesFor (1); break;
        }
    }

    audio.join();

    EXPECT_EQ (allocations.load(), 0);

    if (RealtimeCheck::countsLocks())
    {
        EXPECT_EQ (locks.load(), 0);
    }

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GE (blocks.load(), 3000);
    EXPECT_GT (p.getNoteOnActivity(), 0);
    EXPECT_GT (generated.load(), 0);
}
