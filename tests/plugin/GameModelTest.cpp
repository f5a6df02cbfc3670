// The processor's settings operations as the console calls them, checked against both the settings
// record and the copies the audio thread reads.

#include "ProcessorFixture.h"

#include "chip/sequence/ChipArranger.h"
#include "world/kit/WorldAssetCache.h"

#include <gtest/gtest.h>

#include <limits>

using namespace plinkton;
using plinkton::test::HostedProcessor;
using plinkton::test::publishedControls;
using plinkton::test::testPrint;

namespace
{
// Fed to the setters to check that a NaN input is stored as 0 rather than passed on to the audio
// thread.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// What the audio thread's next block reads.
struct AudioView
{
    // Held by reference, so a view must not outlive the HostedProcessor whose session it reads.
    const PluginSession& session;

    // Returns PlayerControls by value, so each call gives a new copy of the published controls and
    // a check made after a setter sees that setter's effect.
    PlayerControls read() const { return publishedControls (session); }

    // Callers pass in-range channel indices only; out-of-range channels are checked through
    // getMixerChannel instead.
    ChannelMix mix (int channel) const { return read().mixes[static_cast<size_t> (channel)]; }
    int sound (int console, int channel) const
    {
        // The sound table is indexed [console][channel]: console 0 is eightBit, console 1 is
        // sixteenBit.
        return read().sound[static_cast<size_t> (console)][static_cast<size_t> (channel)];
    }
};
} // namespace

TEST (GameModel, StartsWithTheDefaults)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    const auto& s = p.getSettings();

    EXPECT_EQ (s.console, 1);
    EXPECT_FLOAT_EQ (s.echo, 0.35f);
    EXPECT_FALSE (s.drums);
    EXPECT_EQ (s.key, 9);
    EXPECT_TRUE (s.minor);
    EXPECT_FLOAT_EQ (s.masterFilter, 0.0f);
    EXPECT_FLOAT_EQ (s.masterGain, 0.75f);
    EXPECT_NE (s.shuffleSeed, 0u);
    EXPECT_EQ (s.shuffleCounter, 0u);
    EXPECT_EQ (s.speedMode, 0);
    EXPECT_TRUE (s.speedChoices.empty());

    for (const auto& mix : s.mixer)
        EXPECT_EQ (mix, ChannelMix {});

    EXPECT_TRUE (p.isEngineReady());
    EXPECT_FALSE (p.isGenerating());
    EXPECT_EQ (p.getCurrentPrint(), nullptr);
    EXPECT_EQ (p.getCurrentArrangement(), nullptr);
    EXPECT_FALSE (p.canGoPrevious());
    EXPECT_FALSE (p.canGoNext());
    EXPECT_FALSE (p.selectNextPrint());
    EXPECT_FALSE (p.shiftOctave (1));
    EXPECT_EQ (p.getOctaveShift(), 0);
    EXPECT_FLOAT_EQ (p.getPlayheadBars(), -1.0f);
    EXPECT_DOUBLE_EQ (p.getTempo(), 120.0);
    EXPECT_FALSE (p.isHalfTime());
    EXPECT_FALSE (p.isPreviewActive());
    EXPECT_EQ (p.getCurrentWorld(), nullptr);
    EXPECT_FALSE (p.isWorldPreparing());
    EXPECT_EQ (p.getCurrentWorldId(), 0);
    // The world assets are a single object for the session, and a kit can be fetched by world id
    // while no world is current.
    EXPECT_EQ (&p.getWorldAssets(), &p.getWorldAssets());
    EXPECT_EQ (p.getWorldAssets().getKit (7)->worldId, 7);
    EXPECT_FALSE (p.isAudioExportReady());
    EXPECT_TRUE (p.ensureAudioExportReady().isEmpty());
    EXPECT_TRUE (hosted.processor->hasEditor());

    // Two instances draw their own shuffle seeds.
    HostedProcessor other;
    EXPECT_NE (other.session().getSettings().shuffleSeed, s.shuffleSeed);
}

TEST (GameModel, ClampsAndQuantisesWhatTheConsoleSets)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    const auto& s = p.getSettings();
    const AudioView audio { p };

    struct KeyCase { int key; bool minor; int stored; };

    // The key wraps modulo 12 instead of clamping: -1 gives 11, 14 gives 2, -25 gives -1 and so
    // 11, and 0 stays 0. The minor flag is stored as given.
    for (const auto& c : { KeyCase { -1, false, 11 }, KeyCase { 14, true, 2 }, KeyCase { -25, true, 11 }, KeyCase { 0, false, 0 } })
    {
        p.setKey (c.key, c.minor);
        EXPECT_EQ (s.key, c.stored) << c.key;
        EXPECT_EQ (s.minor, c.minor) << c.key;
    }

    struct FilterCase { float value; float stored; };

    // The filter is clamped to [0, 1] and rounded to ninths: 0.5 × 9 = 4.5 rounds to 5 and gives
    // 5/9, and 0.06 × 9 = 0.54 rounds to 1 and gives 1/9. Out-of-range values go to the nearest
    // end, and NaN goes to 0.
    for (const auto& c : { FilterCase { 0.5f, 5.0f / 9.0f }, FilterCase { -3.0f, 0.0f }, FilterCase { 2.0f, 1.0f },
                           FilterCase { notANumber, 0.0f }, FilterCase { 0.06f, 1.0f / 9.0f } })
    {
        p.setMasterFilter (c.value);
        EXPECT_FLOAT_EQ (s.masterFilter, c.stored) << c.value;
        EXPECT_FLOAT_EQ (audio.read().masterFilter, c.stored) << c.value;
    }

    struct UnitCase { float value; float stored; };

    // All four unit settings clamp to [0, 1] and map NaN to 0. Only echo and master gain are also
    // checked in the audio thread's copy.
    for (const auto& c : { UnitCase { 0.4f, 0.4f }, UnitCase { -1.0f, 0.0f }, UnitCase { 7.0f, 1.0f }, UnitCase { notANumber, 0.0f } })
    {
        p.setEcho (c.value);
        p.setMasterGain (c.value);
        p.setComplexity (c.value);
        p.setEnergy (c.value);
        EXPECT_FLOAT_EQ (s.echo, c.stored);
        EXPECT_FLOAT_EQ (audio.read().echo, c.stored);
        EXPECT_FLOAT_EQ (s.masterGain, c.stored);
        EXPECT_FLOAT_EQ (audio.read().masterGain, c.stored);
        EXPECT_FLOAT_EQ (s.complexity, c.stored);
        EXPECT_FLOAT_EQ (s.energy, c.stored);
    }

    for (int mode : { 2, 7, -4, 1 })
    {
        p.setSpeedMode (mode);
        // 7 is clamped to 2 and -4 to 0.
        EXPECT_EQ (p.getSpeedMode(), std::clamp (mode, 0, 2));
    }
}

TEST (GameModel, SoundsGoToTheSelectedConsoleOnly)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    const auto& s = p.getSettings();
    const AudioView audio { p };
    // A copy of the table, taken while the default console (1) is selected, to show that the
    // rejected calls change nothing.
    const auto before = s.sound;

    p.setSound (4, 3);
    p.setSound (-1, 3);
    p.setSound (0, 10);
    p.setSound (0, -1);
    EXPECT_EQ (s.sound, before);

    p.setConsole (Console::eightBit);
    // Only the selected console's row changes, in both the settings and the audio copy.
    p.setSound (2, 7);
    EXPECT_EQ (s.sound[0][2], 7);
    EXPECT_EQ (s.sound[1][2], before[1][2]);
    EXPECT_EQ (audio.sound (0, 2), 7);
    EXPECT_EQ (audio.sound (1, 2), before[1][2]);

    p.setConsole (Console::sixteenBit);
    p.setSound (0, 9);
    EXPECT_EQ (s.sound[1][0], 9);
    EXPECT_EQ (audio.sound (1, 0), 9);
    EXPECT_EQ (s.sound[0][0], before[0][0]);
}

// The audio thread indexes its two engines by the console, so nothing else may get through.
TEST (GameModel, SetConsoleIgnoresValuesThatNameNoConsole)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    const AudioView audio { p };

    p.setConsole (Console::eightBit);
    EXPECT_EQ (p.getSettings().console, 0);

    // Each of these values leaves console 0 in both the settings and the audio copy.
    for (int bad : { 2, -1, 1000 })
    {
        p.setConsole (static_cast<Console> (bad));
        EXPECT_EQ (p.getSettings().console, 0) << bad;
        EXPECT_EQ (audio.read().console, 0) << bad;
    }

    p.setConsole (Console::sixteenBit);
    EXPECT_EQ (audio.read().console, 1);
}

TEST (GameModel, MixerChannelsAreClamped)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    const AudioView audio { p };

    // Every field is set out of range or to a flag. Gain 1.7 becomes 1, highPass -0.2 becomes 0,
    // NaN lowPass becomes 0 and octave -5 becomes -1. Mute, solo and crush 0.25 pass through
    // unchanged.
    ChannelMix wild;
    wild.gain = 1.7f;
    wild.mute = true;
    wild.solo = true;
    wild.highPass = -0.2f;
    wild.lowPass = notANumber;
    wild.crush = 0.25f;
    wild.octave = -5;

    p.setMixerChannel (1, wild);

    ChannelMix expected = wild;
    expected.gain = 1.0f;
    expected.highPass = 0.0f;
    expected.lowPass = 0.0f;
    expected.octave = -1;

    EXPECT_EQ (p.getMixerChannel (1), expected);
    EXPECT_EQ (audio.mix (1), expected);

    // Channels outside 0..3 are ignored by the setter, so channels 0 and 3 keep their defaults.
    p.setMixerChannel (4, wild);
    p.setMixerChannel (-1, wild);
    EXPECT_EQ (p.getMixerChannel (3), ChannelMix {});
    EXPECT_EQ (p.getMixerChannel (0), ChannelMix {});
    // The getter clamps its index instead of rejecting it: 9 reads channel 3 and -2 reads channel
    // 0, returning the same reference.
    EXPECT_EQ (&p.getMixerChannel (9), &p.getMixerChannel (3));
    EXPECT_EQ (&p.getMixerChannel (-2), &p.getMixerChannel (0));

    // Each octave in -1..1 reaches the audio thread unchanged.
    for (int octave : { -1, 0, 1 })
    {
        ChannelMix m;
        m.octave = octave;
        p.setMixerChannel (2, m);
        EXPECT_EQ (audio.mix (2), m) << octave;
    }
}

// Un-muting the drum channel turns the drum lane on; muting it never turns it off.
TEST (GameModel, UnmutingTheDrumChannelBringsTheDrumsIn)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    const auto print = testPrint (5);
    p.restorePrint (print);
    // Drums start off, so lane 3 of the first arrangement is empty.
    ASSERT_TRUE (p.getCurrentArrangement()->lanes[3].empty());

    ChannelMix muted;
    muted.mute = true;
    // Muting channel 3 while the drums are off leaves them off.
    p.setMixerChannel (3, muted);
    EXPECT_FALSE (p.getSettings().drums);

    p.setMixerChannel (3, ChannelMix {});
    EXPECT_TRUE (p.getSettings().drums);
    // Turning the drums on re-arranges the current print with the drum flag set and octave shift
    // 0.
    EXPECT_EQ (p.getCurrentArrangement()->lanes, ChipArranger::arrange (print, true, 0).lanes);

    p.setMixerChannel (3, muted);
    EXPECT_TRUE (p.getSettings().drums);

    // Un-muting another channel, or un-muting with the drums already on, only stores the mix.
    p.setDrums (false);
    p.setMixerChannel (2, muted);
    p.setMixerChannel (2, ChannelMix {});
    EXPECT_FALSE (p.getSettings().drums);
}

TEST (GameModel, OctaveShiftsStayWithinOneOctave)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    auto print = testPrint (3);
    // Raising 120 by 12 gives 132, which is clamped to the MIDI maximum of 127.
    print.notes.front().pitch = 120; // clamps at 127 when raised
    p.restorePrint (print);

    // The shift stays within -1..1: +2 is refused outright, and 0 is refused because it changes
    // nothing.
    EXPECT_FALSE (p.shiftOctave (2));
    EXPECT_FALSE (p.shiftOctave (0));
    EXPECT_TRUE (p.shiftOctave (1));
    EXPECT_EQ (p.getOctaveShift(), 1);
    // Refused because the shift is already at its maximum of +1.
    EXPECT_FALSE (p.shiftOctave (1));
    EXPECT_EQ (p.getCurrentPrint()->notes.front().pitch, 127);
    EXPECT_EQ (p.getCurrentPrint()->notes.back().pitch, print.notes.back().pitch + 12);

    // The arrangement follows the shifted notes.
    EXPECT_EQ (p.getCurrentArrangement()->lanes, ChipArranger::arrange (*p.getCurrentPrint(), false, 0).lanes);

    // Two steps down, from +1 to 0 and then to -1. A third step is refused.
    EXPECT_TRUE (p.shiftOctave (-1));
    EXPECT_TRUE (p.shiftOctave (-1));
    EXPECT_FALSE (p.shiftOctave (-1));
    EXPECT_EQ (p.getOctaveShift(), -1);
    // Each shift applies to the current, already-clamped notes: 127 - 12 = 115 and 115 - 12 = 103.
    // The original 120 is not restored.
    EXPECT_EQ (p.getCurrentPrint()->notes.front().pitch, 103); // down from the clamped 127, not from 120
}

TEST (GameModel, NavigatesTheHistoryAndRearranges)
{
    HostedProcessor hosted;
    auto& p = hosted.session();

    // Each restored print is appended to the history and becomes current, so seed 3 ends up
    // newest.
    for (uint64_t seed : { 1, 2, 3 })
        p.restorePrint (testPrint (seed));

    EXPECT_EQ (p.getCurrentPrint()->seed, 3u);
    EXPECT_FALSE (p.canGoNext());
    EXPECT_FALSE (p.selectNextPrint());

    ASSERT_TRUE (p.selectPreviousPrint());
    EXPECT_EQ (p.getCurrentPrint()->seed, 2u);
    // Going back rebuilds the arrangement from the stored print, with drums off and shift 0.
    EXPECT_EQ (p.getCurrentArrangement()->lanes, ChipArranger::arrange (testPrint (2), false, 0).lanes);
    EXPECT_TRUE (p.canGoNext());

    ASSERT_TRUE (p.selectPreviousPrint());
    // At the oldest print the call is refused and the selection stays on seed 1.
    EXPECT_FALSE (p.selectPreviousPrint());
    EXPECT_EQ (p.getCurrentPrint()->seed, 1u);

    ASSERT_TRUE (p.selectNextPrint());
    EXPECT_EQ (p.getCurrentPrint()->seed, 2u);
}

// Automatic mode remembers each print's decision by its exact hash, decided by the host tempo the
// first time.
TEST (GameModel, HalfTimeFollowsTheTempoAndIsRememberedPerPrint)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    juce::AudioBuffer<float> buffer (2, 64);

    // The tempo is read from the play head during a block, so one 64-sample block is run after
    // each change.
    auto setHostTempo = [&] (double bpm)
    {
        hosted.playHead.bpm = bpm;
        hosted.block (buffer, 64);
    };

    // 110 BPM selects half time for a new print in automatic mode, and 109.9 does not, so the
    // boundary is at 110.
    setHostTempo (110.0);
    p.restorePrint (testPrint (1));
    EXPECT_TRUE (p.isHalfTime());

    setHostTempo (109.9);
    p.restorePrint (testPrint (2));
    EXPECT_FALSE (p.isHalfTime());

    // Print 2 keeps normal speed at 140 BPM; print 1 keeps half time at 100.
    setHostTempo (140.0);
    ASSERT_TRUE (p.selectPreviousPrint());
    EXPECT_TRUE (p.isHalfTime());
    ASSERT_TRUE (p.selectNextPrint());
    EXPECT_FALSE (p.isHalfTime());
    // Each of the two prints decided in automatic mode holds one remembered choice.
    EXPECT_EQ (p.getSettings().speedChoices.size(), 2u);

    // The fixed modes decide without remembering; automatic again uses the remembered choice.
    p.setSpeedMode (2);
    EXPECT_TRUE (p.isHalfTime());
    p.setSpeedMode (1);
    EXPECT_FALSE (p.isHalfTime());
    // Restored while mode 1 is fixed, so print 3 adds no choice and the count stays at 2.
    p.restorePrint (testPrint (3));
    EXPECT_EQ (p.getSettings().speedChoices.size(), 2u);
    p.setSpeedMode (0);
    EXPECT_TRUE (p.isHalfTime()); // print 3 is new: 140 BPM decides
    ASSERT_TRUE (p.selectPreviousPrint());
    EXPECT_FALSE (p.isHalfTime());

    // 64 newer prints push print 2's choice out; it is then decided again by the tempo.
    for (uint64_t seed = 100; seed < 163; ++seed)
        p.restorePrint (testPrint (seed));

    // The loop adds 63 prints. Together with prints 1 and 2 and print 3's choice from automatic
    // mode, that makes 66 choices; the limit of 64 drops the two oldest, prints 1 and 2, so print
    // 3 is now first.
    EXPECT_EQ (p.getSettings().speedChoices.size(), 64u);
    EXPECT_EQ (p.getSettings().speedChoices.front().printHash, testPrint (3).exactHash);

    // Print 2's choice was dropped, so 140 BPM decides it again. The new choice is appended at the
    // back and the oldest is dropped to keep 64.
    p.restorePrint (testPrint (2));
    EXPECT_TRUE (p.isHalfTime());
    EXPECT_EQ (p.getSettings().speedChoices.size(), 64u);
    EXPECT_EQ (p.getSettings().speedChoices.back(), (SpeedChoice { testPrint (2).exactHash, true }));
}

TEST (GameModel, WithoutAPrintTheEmptyLoopIsPublished)
{
    HostedProcessor hosted;
    auto& p = hosted.session();

    // Fixed half-time mode with no print reports no half time and has no arrangement.
    p.setSpeedMode (2);
    p.setDrums (true); // re-arranges: no print, the empty loop
    EXPECT_FALSE (p.isHalfTime());
    EXPECT_EQ (p.getCurrentArrangement(), nullptr);

    juce::AudioBuffer<float> buffer (2, 64);
    hosted.block (buffer, 64);

    TransportSnapshot snapshot;
    ASSERT_TRUE (p.readTransport (snapshot));
    // The single block publishes the first transport snapshot (serial 1), holding the 32-quarter
    // empty loop.
    EXPECT_EQ (snapshot.serial(), 1u);
    EXPECT_DOUBLE_EQ (snapshot.loopQuarters, 32.0);
}
