// The audio callback of the real processor, driven by a fake play head, with engines of the test's
// own standing in for the chips so that every call can be checked.

#include "ProcessorFixture.h"

#include "chip/sequence/ChipArranger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <tuple>

using namespace plinkton;
using plinkton::test::HostedProcessor;
using plinkton::test::LoggingEngine;
using plinkton::test::testPrint;
using Kind = LoggingEngine::Kind;

namespace
{
using NoteCall = std::tuple<bool, int, int>; // note-on, role, note

// A second sequencer fed with the same arrangement and the transport the processor should hand
// its own: the note calls it makes are what the engine must receive.
struct ReferenceSequencer
{
    explicit ReferenceSequencer (const ChipArrangement& arrangement, double rate)
    {
        exchange.publish (arrangement);
        sequencer.prepare (rate);
    }

    std::vector<NoteCall> block (const ChipSequencer::Transport& transport, int n)
    {
        auto events = std::make_unique<ChipSequencer::EventList>();
        sequencer.renderBlock (exchange.acquire(), transport, n, *events);
        std::vector<NoteCall> calls;

        for (int i = 0; i < events->count; ++i)
        {
            const uint32_t word = events->events[static_cast<size_t> (i)].word;
            calls.emplace_back (((word >> 8) & 0xff) != 0, static_cast<int> (word & 0xff), static_cast<int> ((word >> 16) & 0xff));
        }

        std::sort (calls.begin(), calls.end());
        return calls;
    }

    ChipSequenceExchange exchange;
    ChipSequencer sequencer;
};

// A processor playing through two logging engines (the 8-bit one's sides are 10 and 20, the
// 16-bit one's 1 and 2), with a print of its own.
struct LoggedProcessor
{
    explicit LoggedProcessor (bool withPrint = true)
    {
        hosted.player().useEngines (eightBit, sixteenBit);
        hosted.processor->prepareToPlay (hosted.sampleRate, 512);

        // Normal speed, whatever the tempo; the half-time tests ask for it.
        session().setSpeedMode (Settings::normalSpeed);

        if (withPrint)
            session().restorePrint (print);
    }

    PlinktonAudioProcessor& processor() { return *hosted.processor; }
    PluginSession& session() { return hosted.session(); }

    // One block; both engines log it under the block's number.
    void block (int n, juce::MidiBuffer* midi = nullptr)
    {
        ++blockNumber;
        eightBit.currentBlock = sixteenBit.currentBlock = blockNumber;
        juce::MidiBuffer none;
        hosted.block (buffer, n, midi != nullptr ? *midi : none);
    }

    // The note calls the engine received in the last block, sorted.
    std::vector<NoteCall> notesOf (const LoggingEngine& engine) const
    {
        std::vector<NoteCall> calls;

        for (const auto& c : engine.calls)
            if (c.block == blockNumber && (c.kind == Kind::noteOn || c.kind == Kind::noteOff))
                calls.emplace_back (c.kind == Kind::noteOn, c.a, c.b);

        std::sort (calls.begin(), calls.end());
        return calls;
    }

    HostedProcessor hosted;
    LoggingEngine eightBit { 10.0f };
    LoggingEngine sixteenBit { 1.0f };
    generation::StoredPrint print = testPrint (7);
    juce::AudioBuffer<float> buffer { 2, 4096 };
    int64_t blockNumber = 0;
};

ChipArrangement arranged (const generation::StoredPrint& print) { return ChipArranger::arrange (print, false, 0); }
} // namespace

TEST (ProcessBlock, PreparesEverythingForTheHostRate)
{
    LoggedProcessor lp (false);

    for (double rate : { 0.0, 1000.0, -5.0, std::numeric_limits<double>::quiet_NaN() })
    {
        lp.processor().prepareToPlay (rate, 256);
        EXPECT_EQ (lp.eightBit.sampleRate, 44100.0) << rate;
        EXPECT_EQ (lp.sixteenBit.sampleRate, 44100.0) << rate;
    }

    lp.processor().prepareToPlay (96000.0, 256);
    EXPECT_EQ (lp.sixteenBit.sampleRate, 96000.0);
}

// A host may prepare on a thread of its own while the message thread publishes the controls: the
// engine prepared is the published one however often the preparation meets a write. Each
// preparation is followed by a block, which would switch consoles (releasing the 16-bit engine) had
// the preparation taken the default console instead.
TEST (ProcessBlock, APreparationThatMeetsAPublicationPreparesThePublishedConsole)
{
    LoggedProcessor lp (false);
    auto& session = lp.session();
    session.setConsole (Console::eightBit);

    constexpr int preparations = 2000;
    std::atomic<bool> done { false };

    // The host's thread: a preparation, then a block.
    auto prepareAndPlay = [&]
    {
        for (int i = 0; i < preparations; ++i)
        {
            // Until the publisher has published again, so that every preparation falls among its writes.
            const auto seen = session.getAudioCopies().sequence();

            while (session.getAudioCopies().sequence() == seen)
                std::this_thread::yield();

            lp.processor().prepareToPlay (48000.0, 512);
            lp.block (512);
        }

        done = true;
    };

    std::thread host (prepareAndPlay);

    while (! done)
        session.setConsole (Console::eightBit);

    host.join();

    EXPECT_EQ (lp.eightBit.count (Kind::render), preparations);
    EXPECT_EQ (lp.sixteenBit.count (Kind::allNotesOff), 0);
    EXPECT_EQ (lp.sixteenBit.count (Kind::render), 0);
}

TEST (ProcessBlock, PreviewPlaysTheLoopFromItsStartAtTheLastHostTempo)
{
    LoggedProcessor lp;
    auto& p = lp.session();
    ReferenceSequencer reference (arranged (lp.print), 48000.0);

    lp.hosted.playHead.bpm = 150.0;
    lp.block (256);
    EXPECT_TRUE (lp.notesOf (lp.sixteenBit).empty());

    // The host stands still at 150 BPM: the preview runs at that tempo.
    p.startPreview();
    EXPECT_TRUE (p.isPreviewActive());

    double position = 0.0;
    int noteOns = 0;

    for (int i = 0; i < 200; ++i)
    {
        const int n = 256 + (i * 397) % 2000;
        lp.block (n);
        const auto expected = reference.block ({ true, position, 150.0 }, n);
        ASSERT_EQ (lp.notesOf (lp.sixteenBit), expected) << "block " << i;
        noteOns += static_cast<int> (std::count_if (expected.begin(), expected.end(), [] (auto& c) { return std::get<0> (c); }));
        position += 150.0 / 60.0 * n / 48000.0;

        EXPECT_NEAR (p.getPlayheadBars(), std::fmod (position, 32.0) / 4.0, 1e-4);
    }

    EXPECT_GT (noteOns, 100);
    EXPECT_EQ (p.getNoteOnActivity(), noteOns);
    EXPECT_DOUBLE_EQ (p.getTempo(), 150.0);
    EXPECT_DOUBLE_EQ (lp.sixteenBit.echoBpm, 150.0);
    EXPECT_TRUE (lp.notesOf (lp.eightBit).empty());

    // Stopping releases every note that sounds.
    p.stopPreview();
    lp.block (128);
    const auto released = lp.notesOf (lp.sixteenBit);
    EXPECT_FALSE (released.empty());

    for (const auto& call : released)
        EXPECT_FALSE (std::get<0> (call));

    EXPECT_FLOAT_EQ (p.getPlayheadBars(), -1.0f);
}

// The host's transport drives the host-synchronised sequencer: start, play, loop, jump, stop, and
// half time at the tempo the Part's boundary names.
TEST (ProcessBlock, HostPlayFollowsThePlayHead)
{
    LoggedProcessor lp;
    auto& p = lp.session();
    auto& head = lp.hosted.playHead;
    ReferenceSequencer reference (arranged (lp.print), 48000.0);

    struct Step
    {
        const char* what;
        bool playing;
        double ppq;   // where the host stands at the block (NaN: where it moved to)
        double bpm;
        int blocks;
    };

    constexpr double here = std::numeric_limits<double>::quiet_NaN();
    const Step steps[] = {
        { "stopped", false, 0.0, 120.0, 3 },
        { "start", true, 0.0, 120.0, 40 },
        { "loop back", true, 0.0, 120.0, 10 },
        { "jump", true, 13.37, 97.0, 20 },
        { "pre-roll", true, -2.0, 120.0, 20 },
        { "across the loop end", true, 31.9, 200.0, 20 },
        { "stop", false, here, 120.0, 2 },
        { "restart elsewhere", true, 100.0, 120.0, 10 },
    };

    for (const auto& step : steps)
    {
        head.playing = step.playing;
        head.bpm = step.bpm;

        if (! std::isnan (step.ppq))
            head.ppq = step.ppq;

        for (int b = 0; b < step.blocks; ++b)
        {
            const int n = 64 + (b * 131) % 1500;
            const ChipSequencer::Transport transport { step.playing, *head.ppq, step.bpm };
            lp.block (n);
            ASSERT_EQ (lp.notesOf (lp.sixteenBit), reference.block (transport, n)) << step.what << ", block " << b;
            EXPECT_EQ (p.isHostPlaying(), step.playing);
        }
    }

    EXPECT_GT (p.getNoteOnActivity(), 40);

    // Half time: the host at quarter 8 and 140 BPM is quarter 4 at 70 BPM to the sequencer.
    p.setSpeedMode (2);
    ASSERT_TRUE (p.isHalfTime());
    head.playing = true;
    head.ppq = 8.0;
    head.bpm = 140.0;

    for (int b = 0; b < 30; ++b)
    {
        const ChipSequencer::Transport transport { true, *head.ppq * 0.5, 70.0 };
        lp.block (480);
        ASSERT_EQ (lp.notesOf (lp.sixteenBit), reference.block (transport, 480)) << "half time, block " << b;
    }

    EXPECT_DOUBLE_EQ (lp.sixteenBit.echoBpm, 70.0);
    EXPECT_DOUBLE_EQ (p.getTempo(), 140.0);

    // The preview in half time runs at half the host's last tempo.
    head.playing = false;
    p.startPreview();
    lp.block (128);
    EXPECT_DOUBLE_EQ (lp.sixteenBit.echoBpm, 70.0);
}

// What the play head may leave out or report wrongly.
TEST (ProcessBlock, MissingOrBrokenPlayHeadValues)
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        bool present;
        std::optional<double> ppq, bpm;
        double tempoAfter;   // hostTempo after the block, from 90 before it
        double bars;         // playheadBars of a playing host
    };

    const Case cases[] = {
        { "everything", true, 35.0, 100.0, 100.0, 0.75 },
        { "no position", false, 35.0, 100.0, 120.0, -1.0 },
        { "no tempo", true, 35.0, std::nullopt, 120.0, 0.75 },
        { "no quarter position", true, std::nullopt, 100.0, 100.0, 0.0 },
        { "tempo not a number", true, 35.0, notANumber, 90.0, 0.75 },
        { "tempo infinite", true, 35.0, infinity, 90.0, 0.75 },
        { "tempo 1e300 (infinite as a float)", true, 35.0, 1e300, 90.0, 0.75 },
        { "tempo 1e6", true, 35.0, 1e6, 999.0, 0.75 },
        { "tempo 10 (followed as it is)", true, 35.0, 10.0, 10.0, 0.75 },
        { "tempo 1", true, 35.0, 1.0, 90.0, 0.75 },
        { "position not a number", true, notANumber, 100.0, 100.0, 0.0 },
        { "position infinite", true, -infinity, 100.0, 100.0, 0.0 },
        { "pre-roll", true, -2.0, 100.0, 100.0, 7.5 },
    };

    for (const auto& c : cases)
    {
        LoggedProcessor lp;
        auto& head = lp.hosted.playHead;
        head.playing = false;
        head.bpm = 90.0;
        lp.block (64);

        head.present = c.present;
        head.playing = true;
        head.ppq = c.ppq;
        head.bpm = c.bpm;
        lp.block (64);

        EXPECT_DOUBLE_EQ (lp.session().getTempo(), c.tempoAfter) << c.what;
        EXPECT_EQ (lp.session().isHostPlaying(), c.present) << c.what;
        EXPECT_NEAR (lp.session().getPlayheadBars(), c.bars, 1e-6) << c.what;

        // Whatever the play head said, the engine was told a real tempo and the output is finite.
        EXPECT_TRUE (std::isfinite (lp.sixteenBit.echoBpm) && lp.sixteenBit.echoBpm > 1.0) << c.what;

        for (int s = 0; s < 64; ++s)
            EXPECT_TRUE (std::isfinite (lp.buffer.getSample (0, s))) << c.what;
    }
}

TEST (ProcessBlock, HostStartingTakesThePreviewBack)
{
    LoggedProcessor lp;
    auto& p = lp.session();
    auto& head = lp.hosted.playHead;

    p.startPreview();

    for (int i = 0; i < 20; ++i)
        lp.block (512);

    ASSERT_GT (lp.sixteenBit.count (Kind::noteOn), 0);
    const int soundingBefore = lp.sixteenBit.sounding;
    ASSERT_GT (soundingBefore, 0);

    head.playing = true;
    head.ppq = 0.0;
    lp.block (512);

    EXPECT_FALSE (p.isPreviewActive());
    EXPECT_TRUE (p.isHostPlaying());

    // The preview's notes end and the host's start, in the same block.
    const auto calls = lp.notesOf (lp.sixteenBit);
    EXPECT_GE (std::count_if (calls.begin(), calls.end(), [] (auto& c) { return ! std::get<0> (c); }), soundingBefore);
    EXPECT_GT (std::count_if (calls.begin(), calls.end(), [] (auto& c) { return std::get<0> (c); }), 0);

    // The preview stays off when the host stops again.
    head.playing = false;
    lp.block (512);
    lp.block (512);
    EXPECT_EQ (lp.sixteenBit.sounding, 0);
}

TEST (ProcessBlock, ANewLoopRestartsTheRunningPreview)
{
    LoggedProcessor lp;
    auto& p = lp.session();

    p.startPreview();

    for (int i = 0; i < 100; ++i)
        lp.block (480);

    ASSERT_GT (p.getPlayheadBars(), 0.4f);

    p.restorePrint (testPrint (8));
    lp.block (480);
    EXPECT_NEAR (p.getPlayheadBars(), 120.0 / 60.0 * 480 / 48000.0 / 4.0, 1e-6);

    // Published while stopped, a loop does not move the next start, which is at 0 anyway.
    p.stopPreview();
    lp.block (480);
    p.restorePrint (testPrint (9));
    lp.block (480);
    p.startPreview();
    lp.block (480);
    EXPECT_NEAR (p.getPlayheadBars(), 120.0 / 60.0 * 480 / 48000.0 / 4.0, 1e-6);
}

TEST (ProcessBlock, ControllersOneTwentyAndOneTwentyThreeSilenceBothEngines)
{
    for (int controller : { 120, 123 })
        for (int channel : { 1, 16 })
        {
            LoggedProcessor lp;
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, 0), 17);
            lp.block (64, &midi);

            EXPECT_EQ (lp.eightBit.count (Kind::allNotesOff, lp.blockNumber), 1) << controller << " on " << channel;
            EXPECT_EQ (lp.sixteenBit.count (Kind::allNotesOff, lp.blockNumber), 1) << controller << " on " << channel;
            EXPECT_TRUE (midi.isEmpty());
        }

    // Notes and other controllers do nothing, and no MIDI passes on.
    LoggedProcessor lp;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 2);
    lp.block (64, &midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (lp.eightBit.count (Kind::allNotesOff), 0);
    EXPECT_EQ (lp.sixteenBit.count (Kind::allNotesOff), 0);
    EXPECT_EQ (lp.sixteenBit.count (Kind::noteOn), 0);
}

// A console switch while notes sound: the old engine is released and rings out until silent; the
// new one is set up before its first note.
TEST (ProcessBlock, EngineSwitchRingsOut)
{
    LoggedProcessor lp;
    auto& p = lp.session();
    p.setEcho (0.6f);
    p.startPreview();

    for (int i = 0; i < 10; ++i)
        lp.block (512);

    ASSERT_GT (lp.sixteenBit.sounding, 0);
    EXPECT_EQ (lp.eightBit.count (Kind::render), 0);

    p.setConsole (Console::eightBit);
    lp.block (512);

    EXPECT_EQ (lp.sixteenBit.count (Kind::allNotesOff, lp.blockNumber), 1);
    EXPECT_EQ (lp.sixteenBit.count (Kind::render, lp.blockNumber), 1);

    // The 8-bit engine got echo, four sounds and four mixes before any note.
    std::vector<Kind> firstCalls;

    for (const auto& c : lp.eightBit.calls)
        if (c.block == lp.blockNumber && firstCalls.size() < 9)
            firstCalls.push_back (c.kind);

    const std::vector<Kind> setup { Kind::setEcho, Kind::setSound, Kind::setSound, Kind::setSound, Kind::setSound,
                                    Kind::setChannelMix, Kind::setChannelMix, Kind::setChannelMix, Kind::setChannelMix };
    EXPECT_EQ (firstCalls, setup);
    EXPECT_FLOAT_EQ (lp.eightBit.echo, 0.6f);

    // Both engines add into the block while the old one rings.
    EXPECT_FLOAT_EQ (lp.buffer.getSample (0, 0), 11.0f);
    EXPECT_FLOAT_EQ (lp.buffer.getSample (1, 511), 22.0f);

    // It rings, one whole-block render each, until it is silent; then it is left alone. The new
    // engine plays the loop on.
    const int64_t switchBlock = lp.blockNumber;

    for (int i = 0; i < 60; ++i)
        lp.block (512);

    const auto ringRenders = std::count_if (lp.sixteenBit.calls.begin(), lp.sixteenBit.calls.end(), [&] (const auto& c)
    {
        return c.kind == Kind::render && c.block >= switchBlock;
    });
    EXPECT_EQ (ringRenders, lp.sixteenBit.ringBlocks);
    EXPECT_EQ (std::count_if (lp.sixteenBit.calls.begin(), lp.sixteenBit.calls.end(), [&] (const auto& c)
    {
        return c.kind == Kind::noteOn && c.block >= switchBlock;
    }), 0);
    EXPECT_FLOAT_EQ (lp.buffer.getSample (0, 0), 10.0f);
    EXPECT_GT (lp.eightBit.count (Kind::noteOn), 0);
}

// The engines' two sides go to the first two channels; one channel takes their mean.
TEST (ProcessBlock, ChannelLayouts)
{
    struct Case
    {
        int channels;
        std::vector<float> expected;
    };

    for (const auto& c : { Case { 1, { 1.5f } }, Case { 2, { 1.0f, 2.0f } }, Case { 3, { 1.0f, 2.0f, 0.0f } } })
    {
        LoggedProcessor lp;
        lp.session().startPreview();
        juce::AudioBuffer<float> buffer (c.channels, 1500);
        juce::MidiBuffer midi;

        for (int i = 0; i < 3; ++i)
        {
            buffer.clear();

            // Left-overs that the callback must clear.
            for (int ch = 0; ch < c.channels; ++ch)
                buffer.setSample (ch, 7, 99.0f);

            lp.processor().processBlock (buffer, midi);

            for (int ch = 0; ch < c.channels; ++ch)
                for (int s : { 0, 7, 511, 512, 1499 })
                    EXPECT_FLOAT_EQ (buffer.getSample (ch, s), c.expected[static_cast<size_t> (ch)])
                        << c.channels << " channels, channel " << ch << ", sample " << s;
        }

        // Levels are the active engine's, after each block.
        EXPECT_FLOAT_EQ (lp.session().getChannelLevel (2), 0.3f);
        EXPECT_FLOAT_EQ (lp.session().getChannelLevel (4), 0.0f);
    }

    // No channel or no sample: nothing is played and nothing breaks.
    LoggedProcessor lp;
    juce::AudioBuffer<float> none (0, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    lp.processor().processBlock (none, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (lp.sixteenBit.count (Kind::render), 0);
    EXPECT_EQ (lp.sixteenBit.count (Kind::allNotesOff), 1);
}

TEST (ProcessBlock, PlayheadBars)
{
    LoggedProcessor empty (false);
    empty.hosted.playHead.playing = true;
    empty.block (64);
    EXPECT_FLOAT_EQ (empty.session().getPlayheadBars(), -1.0f) << "no sequence";

    LoggedProcessor lp;
    auto& head = lp.hosted.playHead;
    lp.block (64);
    EXPECT_FLOAT_EQ (lp.session().getPlayheadBars(), -1.0f) << "host stopped, no preview";

    // The host value is the block's start; it runs 0 to just under 8 and wraps.
    head.playing = true;
    float lowest = 100.0f, highest = -100.0f;

    for (int i = 0; i < 2000; ++i)
    {
        const double start = *head.ppq;
        lp.block (512);
        const float bars = lp.session().getPlayheadBars();
        EXPECT_NEAR (bars, std::fmod (start, 32.0) / 4.0, 1e-5);
        lowest = std::min (lowest, bars);
        highest = std::max (highest, bars);
    }

    EXPECT_LT (lowest, 0.05f);
    EXPECT_GT (highest, 7.9f);
    EXPECT_LT (highest, 8.0f);

    // A loop of another length wraps at its own end.
    lp.session().restorePrint (testPrint (4, 3));
    head.ppq = 13.0;
    lp.block (64);
    EXPECT_NEAR (lp.session().getPlayheadBars(), 1.0 / 4.0, 1e-6);
}

// The media colouring starts clean when playback starts or the host jumps, not on a steady run.
TEST (ProcessBlock, HostJumpResetsTheMediaColouring)
{
    LoggedProcessor lp;
    auto& p = lp.session();
    auto& head = lp.hosted.playHead;
    const auto& media = lp.hosted.player().getMedia();

    head.playing = true;
    lp.block (256);
    lp.block (256);

    // A new medium fades in over half a second while the host plays on steadily...
    p.setMasterFilter (1.0f);
    lp.block (256);
    EXPECT_EQ (media.getTargetIndex(), 9);
    EXPECT_GT (media.getFadeSteps(), 0);
    lp.block (256);
    EXPECT_GT (media.getFadeSteps(), 0);

    // ...until the host jumps, which starts the colouring at the new medium at once.
    *head.ppq += 0.26;
    lp.block (256);
    EXPECT_EQ (media.getFadeSteps(), 0);
    EXPECT_EQ (media.getCurrentIndex(), 9);

    // A jump of a quarter of a quarter note or less is no jump.
    p.setMasterFilter (0.5f);
    lp.block (256);
    *head.ppq += 0.24;
    lp.block (256);
    EXPECT_GT (media.getFadeSteps(), 0);
}
