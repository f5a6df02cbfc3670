/*
 * Tests ChipSequencer, which turns a ChipSlot and a host transport into timed note-on and note-off
 * events for one audio block. Player drives renderBlock from a sample position running at 44.1 kHz
 * and derives each block's quarter-note position from it. It unpacks every event word into lane,
 * on flag, pitch and velocity, with a sample counted from the run's start. The cases cover notes
 * ended on slot changes, stops and jumps; tempo, rate and position out of range; loop wrapping;
 * same-pitch overlaps; a full event list; independence from block sizes; published against
 * hand-filled slots; and notes on block borders. flushOf collects what flushActiveNotes emits,
 * which several tests expect to be empty once every note has ended.
 */
#include "chip/sequence/ChipArranger.h"
#include "chip/sequence/ChipSequenceExchange.h"
#include "chip/sequence/ChipSequencer.h"
#include "generation/Rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

using namespace plinkton;
using generation::Note;
using Notes = std::vector<Note>;

namespace
{
// The rate Player uses to turn samples into positions, whatever rate the sequencer was prepared
// with.
constexpr double rate = 44100.0;

// One decoded event; because sample is absolute, events from different blocks compare directly.
struct Event
{
    int64_t sample = 0; // from the start of the run
    int lane = 0;
    bool on = false;
    int pitch = 0;
    int velocity = 0;

    friend bool operator== (const Event&, const Event&) = default;
    friend std::ostream& operator<< (std::ostream& os, const Event& e)
    {
        return os << (e.on ? "on " : "off ") << e.lane << "/" << e.pitch << " v" << e.velocity << " @" << e.sample;
    }
};

using Events = std::vector<Event>;

// An off always has velocity 0, so an expected off matches only if the word's top byte is 0.
Event on (int64_t sample, int lane, int pitch, int velocity = 100) { return { sample, lane, true, pitch, velocity }; }
Event off (int64_t sample, int lane, int pitch) { return { sample, lane, false, pitch, 0 }; }

Note note (int start, int length, int pitch, int velocity = 100)
{
    return { start, length, static_cast<uint8_t> (pitch), static_cast<uint8_t> (velocity) };
}

// Copies each lane into the fixed slot arrays with no sorting and no cap, so a lane must not
// exceed the slot's capacity; loopTicks defaults to one bar of 3840.
std::unique_ptr<ChipSlot> makeSlot (const std::array<Notes, 4>& lanes, int loopTicks = 3840, uint32_t serial = 1)
{
    auto slot = std::make_unique<ChipSlot>();
    slot->serial = serial;
    slot->loopTicks = loopTicks;

    for (size_t lane = 0; lane < 4; ++lane)
    {
        slot->counts[lane] = static_cast<int32_t> (lanes[lane].size());
        std::copy (lanes[lane].begin(), lanes[lane].end(), slot->lanes[lane].begin());
    }

    return slot;
}

std::unique_ptr<ChipSlot> slotFrom (const ChipArrangement& a, uint32_t serial = 1)
{
    // Loop length is bars × 3840 ticks, the same rule publish follows.
    return makeSlot (a.lanes, a.bars * 3840, serial);
}

// A sequencer played block by block along a steadily running transport, its events collected
// with their sample position from the start.
struct Player
{
    ChipSequencer sequencer;
    ChipSequencer::EventList list;
    double bpm = 120.0;
    int64_t position = 0; // samples played
    int64_t lastCount = 0;

    explicit Player (double sampleRate = rate) { sequencer.prepare (sampleRate); }

    // Samples to quarter notes: at 120 BPM, sample 22050 is half a second, 1.0 quarter.
    double ppqAt (int64_t sample) const { return static_cast<double> (sample) / rate * bpm / 60.0; }

    Events block (const ChipSlot* slot, int numSamples, ChipSequencer::Transport transport)
    {
        // Reset so the list holds only this block's events.
        list.count = 0;
        sequencer.renderBlock (slot, transport, numSamples, list);
        lastCount = list.count;

        Events result;

        for (int i = 0; i < list.count; ++i)
        {
            const auto& e = list.events[static_cast<size_t> (i)];
            // The word packs lane in bits 0..7, a non-zero on flag in 8..15, pitch in 16..23 and
            // velocity in 24..31; sampleOffset is relative to the block, so adding position makes
            // it absolute.
            result.push_back ({ position + e.sampleOffset, static_cast<int> (e.word & 0xff), ((e.word >> 8) & 0xff) != 0,
                                static_cast<int> ((e.word >> 16) & 0xff), static_cast<int> (e.word >> 24) });
        }

        position += numSamples;
        return result;
    }

    // The next block of the running transport.
    Events play (const ChipSlot* slot, int numSamples)
    {
        // The transport always plays, at this player's tempo, from the quarter note that position
        // maps to.
        return block (slot, numSamples, { true, ppqAt (position), bpm });
    }

    Events playFor (const ChipSlot* slot, int64_t samples, const std::function<int()>& blockSize)
    {
        Events all;

        for (int64_t end = position + samples; position < end;)
        {
            // The last block is shortened so the run ends exactly at position + samples.
            const auto n = static_cast<int> (std::min<int64_t> (blockSize(), end - position));
            const auto events = play (slot, n);
            all.insert (all.end(), events.begin(), events.end());
        }

        return all;
    }
};

Events flushOf (ChipSequencer& sequencer)
{
    ChipSequencer::EventList list;
    sequencer.flushActiveNotes (list);
    Events result;

    for (int i = 0; i < list.count; ++i)
    {
        const auto& e = list.events[static_cast<size_t> (i)];
        result.push_back ({ e.sampleOffset, static_cast<int> (e.word & 0xff), ((e.word >> 8) & 0xff) != 0,
                            static_cast<int> ((e.word >> 16) & 0xff), static_cast<int> (e.word >> 24) });
    }

    return result;
}

int64_t sampleOfTick (double tick, double bpm = 120.0)
{
    // Ticks at 960 per quarter: at 120 BPM, 1920 ticks pass per second, so tick 48 maps to 48 ×
    // 44100 / 1920 = 1102.5, truncated to 1102.
    return static_cast<int64_t> (std::trunc (tick / (bpm / 60.0 * 960.0 / rate)));
}

// The same events in the same order, each within a sample of where it is expected.
void expectEvents (const Events& got, const Events& expected, const std::string& where)
{
    ASSERT_EQ (got.size(), expected.size()) << where << ": " << testing::PrintToString (got);

    for (size_t i = 0; i < got.size(); ++i)
    {
        auto sampleless = [] (Event e) { e.sample = 0; return e; };
        EXPECT_EQ (sampleless (got[i]), sampleless (expected[i])) << where << " #" << i;
        // Timing gets one sample of slack for rounding; everything else must match exactly.
        EXPECT_LE (std::abs (got[i].sample - expected[i].sample), 1) << where << " " << got[i] << " expected " << expected[i];
    }
}
} // namespace

TEST (ChipSequencer, WithoutAPlayableSlotSoundingNotesEndAtTheBlockStart)
{
    const auto playing = makeSlot ({ Notes { note (0, 3000, 72) }, {}, Notes { note (0, 3000, 40) }, {} });
    const auto empty = makeSlot ({}, 3840, 2);
    // A slot with notes but a loop length of 0 must count as unplayable too.
    const auto noLoop = makeSlot ({ Notes { note (0, 3000, 72) }, {}, {}, {} }, 0, 2);

    struct Case
    {
        const char* name;
        const ChipSlot* slot;
    };

    for (const auto& c : { Case { "no slot", nullptr }, Case { "a slot without notes", empty.get() },
                           Case { "a slot without a loop length", noLoop.get() } })
    {
        Player p;
        EXPECT_EQ (p.play (playing.get(), 512), (Events { on (0, 0, 72), on (0, 2, 40) })) << c.name;

        // The first block's notes end at the start of the second block, at offset 0 (sample 512),
        // and nothing is left for the third.
        EXPECT_EQ (p.play (c.slot, 512), (Events { off (512, 0, 72), off (512, 2, 40) })) << c.name;
        EXPECT_EQ (p.play (c.slot, 512), Events {}) << c.name;
    }
}

TEST (ChipSequencer, ANewSlotEndsTheOldNotesBeforeItsOwn)
{
    const auto first = makeSlot ({ Notes { note (0, 3000, 72) }, {}, {}, {} });
    const auto second = makeSlot ({ Notes { note (0, 3000, 72) }, Notes { note (100, 50, 60) }, {}, {} }, 3840, 2);

    Player p;
    // 1024 samples at 120 BPM is about 44.6 ticks, so the note at tick 0 is sounding and the one
    // at tick 100 is still ahead.
    p.play (first.get(), 1024);

    // The new slot restarts nothing by itself: the old note ends, the transport runs on.
    const auto events = p.play (second.get(), 4096);
    ASSERT_FALSE (events.empty());
    // Pitch 72 is not started again because its note's start lies behind the transport.
    EXPECT_EQ (events.front(), off (1024, 0, 72));
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const Event& e) { return e.on && e.pitch == 72; }), 0);
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const Event& e) { return e.on && e.pitch == 60; }), 1);
}

TEST (ChipSequencer, StopsAndJumpsEndSoundingNotes)
{
    const auto slot = makeSlot ({ Notes { note (0, 3840, 72), note (1920, 960, 76) }, {}, {}, {} });

    {
        SCOPED_TRACE ("stop");
        Player p;
        p.play (slot.get(), 512);
        // With playing false the note ends at the block start; the second stopped block has
        // nothing left to end.
        EXPECT_EQ (p.block (slot.get(), 512, { false, p.ppqAt (p.position), 120.0 }), (Events { off (512, 0, 72) }));
        EXPECT_EQ (p.block (slot.get(), 512, { false, p.ppqAt (p.position), 120.0 }), Events {});

        // Restarting at the loop start plays its first note again.
        p.position = 0;
        EXPECT_EQ (p.play (slot.get(), 512), (Events { on (0, 0, 72) }));
    }

    {
        SCOPED_TRACE ("jump further than 30 ticks");
        Player p;
        p.play (slot.get(), 512);
        // Ten samples before tick 1920: the jump ends the held note at once, and the note at 1920
        // starts ten samples in.
        const int64_t target = sampleOfTick (1920) - 10;
        p.position = target;
        expectEvents (p.play (slot.get(), 512), { off (target, 0, 72), on (target + 10, 0, 76) }, "jump");
    }

    {
        SCOPED_TRACE ("a move of 30 ticks or less is no jump");
        Player p;
        p.play (slot.get(), 512);
        // 29.9 ticks is 686 samples at 120 BPM; the held note keeps sounding and nothing new
        // starts in this block.
        p.position += sampleOfTick (29.9);
        EXPECT_EQ (p.play (slot.get(), 512), Events {});
    }
}

TEST (ChipSequencer, TempoAndPositionOutOfRange)
{
    const auto slot = makeSlot ({ Notes { note (0, 100, 72), note (960, 100, 74), note (1920, 1000, 76) }, {}, {}, {} });
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    auto run = [&] (double bpm, double sampleRate)
    {
        Player p (sampleRate);
        Events all;

        for (int i = 0; i < 12; ++i)
        {
            const auto e = p.block (slot.get(), 4096, { true, p.ppqAt (p.position), bpm });
            all.insert (all.end(), e.begin(), e.end());
        }

        return all;
    };

    // A tempo of 1 BPM or less, or one that is not finite, plays at 120 BPM; so does a rate of
    // 1000 Hz or less at 44.1 kHz.
    const auto reference = run (120.0, rate);
    // 12 blocks of 4096 samples reach about tick 2140: the on and off of 72 and 74, plus the on of
    // 76, which ends at 2920.
    ASSERT_EQ (reference.size(), 5u);

    for (double bpm : { 0.0, 1.0, -5.0, nan, inf, -inf })
        EXPECT_EQ (run (bpm, rate), reference) << bpm;

    // Player still takes positions at 44.1 kHz, so these runs match the reference only if the
    // sequencer falls back to that rate.
    for (double sampleRate : { 0.0, 1000.0, -44100.0, nan })
        EXPECT_EQ (run (120.0, sampleRate), reference) << sampleRate;

    // A position that is not finite counts as not playing; a negative one is a pre-roll.
    for (double ppq : { nan, inf, -inf, 1e306 })
    {
        Player p;
        p.play (slot.get(), 256);
        // Each such position must end the sounding note at the second block's start.
        EXPECT_EQ (p.block (slot.get(), 256, { true, ppq, 120.0 }), (Events { off (256, 0, 72) })) << ppq;
    }

    Player preRoll;
    // -0.05 quarters is -48 ticks, so the note at tick 0 starts 48 ticks into the block and ends
    // at tick 148.
    expectEvents (preRoll.block (slot.get(), 4096, { true, -0.05, 120.0 }),
                  { on (sampleOfTick (48), 0, 72), off (sampleOfTick (148), 0, 72) }, "pre-roll");

    // A huge tempo ends the block after a bounded number of passes, with a sane list.
    for (double bpm : { 1e9, 1e300, std::numeric_limits<double>::max() })
    {
        Player p;
        const auto events = p.block (slot.get(), 8192, { true, 0.0, bpm });
        // The test expects at most the list's capacity, at least one event, and every sample
        // within the block.
        EXPECT_LE (events.size(), size_t (ChipSequencer::EventList::capacity)) << bpm;
        EXPECT_FALSE (events.empty()) << bpm;

        for (const auto& e : events)
            EXPECT_TRUE (e.sample >= 0 && e.sample <= 8192) << bpm << " " << e;
    }
}

TEST (ChipSequencer, WrapsAtTheLoopEnd)
{
    // A note that ends exactly at the loop end ends before the next pass starts its pitch again.
    const auto slot = makeSlot ({ Notes { note (0, 100, 60), note (3700, 140, 60) }, {}, {}, {} });

    Player p;
    // Tick 3650 is 190 ticks before the 3840-tick loop end, so this 8192-sample block of about 357
    // ticks crosses it.
    p.position = sampleOfTick (3650);
    const double startTick = p.ppqAt (p.position) * 960.0;
    const int64_t base = p.position;
    const auto events = p.play (slot.get(), 8192);

    // Offsets run on across the wrap.
    const double tps = 1920.0 / rate;
    // tps is 1920 / 44100 ticks per sample at 120 BPM; at turns ticks after the block start into
    // an absolute sample.
    const auto at = [&] (double ticksAfterStart) { return base + static_cast<int64_t> (ticksAfterStart / tps); };
    const double toLoopEnd = 3840.0 - startTick;
    expectEvents (events, { on (at (3700.0 - startTick), 0, 60), off (at (toLoopEnd), 0, 60),
                            on (at (toLoopEnd), 0, 60), off (at (toLoopEnd + 100.0), 0, 60) }, "wrap");
    ASSERT_EQ (events.size(), 4u);
    // The off at the loop end may share the next on's sample but must not come after it.
    EXPECT_LE (events[1].sample, events[2].sample);
}

TEST (ChipSequencer, ABlockLongerThanTheLoopPlaysItSeveralTimes)
{
    // A half-quarter loop of 1100 samples: one block of 4096 holds 3.7 passes.
    const auto slot = makeSlot ({ Notes { note (0, 100, 60) }, {}, {}, Notes { note (240, 10, 36) } }, 480);

    Player p;
    // Chosen so that 480 ticks take exactly 1100 samples: 480 / 1100 × 44100 × 60 / 960 ≈ 1202.7
    // BPM.
    p.bpm = 480.0 / 1100.0 * rate * 60.0 / 960.0;
    const auto events = p.play (slot.get(), 4096);

    Events leads, drums;

    for (const auto& e : events)
        (e.lane == 0 ? leads : drums).push_back (e);

    // Lead starts at 0, 1100, 2200 and 3300 fall within 4096 samples; each lead ends 229 samples
    // later, and each 10-tick drum hit ends about 23 samples after its start at 550, all before
    // 4096.
    ASSERT_EQ (leads.size(), 8u);
    ASSERT_EQ (drums.size(), 8u);

    for (size_t pass = 0; pass < 4; ++pass)
    {
        const double start = pass * 1100.0;
        EXPECT_NEAR (static_cast<double> (leads[2 * pass].sample), start, 1.0) << pass;
        EXPECT_TRUE (leads[2 * pass].on);
        EXPECT_NEAR (static_cast<double> (leads[2 * pass + 1].sample), start + 100.0 / 480.0 * 1100.0, 1.0) << pass;
        EXPECT_FALSE (leads[2 * pass + 1].on);
        EXPECT_NEAR (static_cast<double> (drums[2 * pass].sample), start + 550.0, 1.0) << pass;
    }
}

TEST (ChipSequencer, OverlappingNotesOfOnePitchSoundOnce)
{
    const auto slot = makeSlot ({ Notes { note (0, 1000, 60), note (500, 1000, 60), note (500, 1000, 62) }, {}, {}, {} });
    // The second 60 overlaps the first, so it never starts and only the first's end at tick 1000
    // is heard; pitch 62 plays its own 500..1500.
    const Events expected { on (0, 0, 60), on (sampleOfTick (500), 0, 62), off (sampleOfTick (1000), 0, 60),
                            off (sampleOfTick (1500), 0, 62) };

    for (int blockSize : { 64, 1000, 8192 })
    {
        Player p;
        auto events = p.playFor (slot.get(), sampleOfTick (2000), [&] { return blockSize; });
        // Sorting by sample makes the check independent of how events are ordered within a block.
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.sample < b.sample; });
        expectEvents (events, expected, "blocks of " + std::to_string (blockSize));
    }
}

TEST (ChipSequencer, NotesThatStartAndEndInOneBlockEndThere)
{
    const double fast = 1e6; // 362.8 ticks per sample

    struct Case
    {
        const char* name;
        Notes notes;
        double bpm;
        int64_t startSample;
        int blockSize;
        Events expected;
    };

    // At 120 BPM one tick is 22.97 samples: tick 10 lands at 229.7, truncated to 229, and tick 11
    // at 252. At the fast tempo, tick 1100 is sample 3.03, the last of a 4-sample block, so its
    // off goes at offset 4, the block length.
    const std::vector<Case> cases {
        { "one-tick notes of one pitch follow each other", { note (0, 1, 60), note (10, 1, 60), note (20, 1, 60) }, 120.0, 0, 4096,
          { on (0, 0, 60), off (22, 0, 60), on (229, 0, 60), off (252, 0, 60), on (459, 0, 60), off (482, 0, 60) } },
        { "a duplicate of equal start stays unstarted", { note (0, 5, 60), note (0, 5, 60), note (100, 5, 60) }, 120.0, 0, 4096,
          { on (0, 0, 60), off (114, 0, 60), on (2296, 0, 60), off (2411, 0, 60) } },
        { "a note of the same pitch starting before the end stays unstarted", { note (0, 10, 60), note (5, 10, 60), note (10, 1, 60) }, 120.0, 0, 4096,
          { on (0, 0, 60), off (229, 0, 60), on (229, 0, 60), off (252, 0, 60) } },
        { "a note started on the last sample ends just after the block", { note (1100, 1, 60) }, fast, 0, 4,
          { on (3, 0, 60), off (4, 0, 60) } },
        { "a note shorter than a sample lasts one sample", { note (0, 1, 60) }, fast, 0, 64,
          { on (0, 0, 60), off (1, 0, 60) } },
        { "but not past the next note-on of its pitch", { note (0, 1, 60), note (1, 1, 60) }, fast, 0, 64,
          { on (0, 0, 60), off (0, 0, 60), on (0, 0, 60), off (1, 0, 60) } },
    };

    for (const auto& c : cases)
    {
        // A 30720-tick loop, long enough that no case reaches the wrap.
        const auto slot = makeSlot ({ c.notes, {}, {}, {} }, 30720);
        Player p;
        p.bpm = c.bpm;
        p.position = c.startSample;
        EXPECT_EQ (p.play (slot.get(), c.blockSize), c.expected) << c.name;
        // Every case ends its notes within the block, so nothing is left to flush.
        EXPECT_EQ (flushOf (p.sequencer), Events {}) << c.name;
    }
}

TEST (ChipSequencer, EveryDrumHitPlaysInLongBlocksAtFastTempos)
{
    // 4096-sample blocks hold more than one 180-tick drum hit from about 121 BPM on.
    generation::StoredPrint print;
    print.seed = 77;
    print.energy = 0.9f;
    auto arrangement = ChipArranger::arrange (print, true, 2);
    // Four one-tick lead notes: three back to back at ticks 0, 1 and 2, each ending on the tick
    // the next starts, and one at 480, so two passes give eight ons.
    arrangement.lanes[0] = { note (0, 1, 72), note (1, 1, 72), note (2, 1, 72), note (480, 1, 72) };
    const auto slot = slotFrom (arrangement);

    for (double bpm : { 125.0, 200.0, 480.0 })
    {
        Player p;
        p.bpm = bpm;
        // The test takes the loop as 30720 ticks; at 125 BPM that is 30720 × 44100 / 2000 = 677376
        // samples.
        const double loopSamples = 30720 / (bpm / 60 * 960 / rate);
        // Two passes, stopping just short of the third.
        const auto events = p.playFor (slot.get(), static_cast<int64_t> (2 * loopSamples) - 100, [] { return 4096; });

        // Every distinct (start, pitch) starts on each pass: the duplicates of the pattern stay silent.
        std::set<std::pair<int, int>> distinctDrums;

        for (const auto& n : arrangement.lanes[3])
            distinctDrums.insert ({ n.start, n.pitch });

        std::map<std::pair<int, int>, int> ons, sounding;

        for (const auto& e : events)
        {
            // Per lane and pitch, ons and offs must alternate, so no note starts while its pitch
            // is sounding.
            auto& s = sounding[{ e.lane, e.pitch }];

            if (e.on)
            {
                EXPECT_EQ (s, 0) << bpm << " " << e;
                ++ons[{ e.lane, e.pitch }];
                s = 1;
            }
            else
            {
                EXPECT_EQ (s, 1) << bpm << " " << e;
                s = 0;
            }
        }

        EXPECT_EQ (flushOf (p.sequencer), Events {}) << bpm;

        int drumOns = 0;

        for (auto [key, count] : ons)
            drumOns += key.first == 3 ? count : 0;

        EXPECT_EQ (drumOns, static_cast<int> (2 * distinctDrums.size())) << bpm;
        EXPECT_EQ ((ons[{ 0, 72 }]), 8) << bpm;
    }
}

TEST (ChipSequencer, AFullEventListKeepsTheMarksRight)
{
    // Every lane full, each pitch coming back only after its previous note has ended.
    std::array<Notes, 4> lanes;

    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < 1024; ++i)
            lanes[static_cast<size_t> (lane)].push_back (note (i * 30, 45 + lane * 7, (i * 5 + lane) % 128));

    const auto slot = makeSlot (lanes, 30720);
    // At 1e4 BPM a sample is about 3.63 ticks, so 6000 samples reach about tick 21770 and start
    // some 726 notes per lane.
    const double bpm = 1e4;

    // One block that overflows the list against the same ticks in blocks that do not.
    Player whole, pieces;
    whole.bpm = pieces.bpm = bpm;
    const auto wholeEvents = whole.play (slot.get(), 6000);
    EXPECT_EQ (whole.lastCount, ChipSequencer::EventList::capacity);

    const auto pieceEvents = pieces.playFor (slot.get(), 6000, [] { return 64; });
    EXPECT_GT (pieceEvents.size(), size_t (ChipSequencer::EventList::capacity));

    const auto wholeMarks = flushOf (whole.sequencer);
    EXPECT_FALSE (wholeMarks.empty());
    // The block that overflowed must leave the sequencer with the same sounding notes as the run
    // in small blocks.
    EXPECT_EQ (wholeMarks, flushOf (pieces.sequencer));

    // The next block ends and starts the same notes in both.
    Player a, b;
    a.bpm = b.bpm = bpm;
    a.play (slot.get(), 6000);
    b.playFor (slot.get(), 6000, [] { return 64; });
    // Equal events in the following block show that the overflow left no lasting difference.
    EXPECT_EQ (a.play (slot.get(), 64), b.play (slot.get(), 64));
}

TEST (ChipSequencer, EventTimesDoNotDependOnTheBlockPartition)
{
    // Random lanes without overlapping notes of one pitch, short notes included.
    generation::Rng rng (4242);
    std::array<Notes, 4> lanes;

    for (auto& lane : lanes)
    {
        std::map<int, int> freeFrom; // pitch -> first tick it is free

        // Starts advance 1..120 ticks at a time; a note is skipped if it would overlap an earlier
        // one of its pitch or pass the 7680-tick loop end.
        for (int start = 0; start < 7680; start += 1 + static_cast<int> (rng.below (120)))
        {
            const int pitch = 40 + static_cast<int> (rng.below (12));
            const int length = rng.coin() ? 1 + static_cast<int> (rng.below (8)) : 1 + static_cast<int> (rng.below (700));

            if (start < freeFrom[pitch] || start + length > 7680)
                continue;

            lane.push_back (note (start, length, pitch, 1 + static_cast<int> (rng.below (127))));
            freeFrom[pitch] = start + length;
        }
    }

    const auto slot = makeSlot (lanes, 7680);

    for (double bpm : { 97.0, 133.3, 180.0 })
    {
        // Two and a half loops, so both partitions cross the loop end twice.
        const auto samples = static_cast<int64_t> (2.5 * 7680 / (bpm / 60 * 960 / rate));

        Player reference;
        reference.bpm = bpm;
        const auto expected = reference.playFor (slot.get(), samples, [] { return 512; });

        Player randomBlocks;
        randomBlocks.bpm = bpm;
        // Block sizes from 1 to 8192 come from the seeded generator, so the run repeats exactly.
        const auto got = randomBlocks.playFor (slot.get(), samples, [&] { return 1 + static_cast<int> (rng.below (8192)); });

        // Per lane and pitch the same events in the same order, each within a sample.
        std::map<std::pair<int, int>, Events> byKeyExpected, byKeyGot;

        for (const auto& e : expected)
            byKeyExpected[{ e.lane, e.pitch }].push_back (e);

        for (const auto& e : got)
            byKeyGot[{ e.lane, e.pitch }].push_back (e);

        // Grouping by lane and pitch lets events on different keys at one sample come in either
        // order.
        ASSERT_EQ (byKeyExpected.size(), byKeyGot.size()) << bpm;
        ASSERT_EQ (expected.size(), got.size()) << bpm;

        for (const auto& [key, list] : byKeyExpected)
        {
            const auto& other = byKeyGot[key];
            ASSERT_EQ (list.size(), other.size()) << bpm;

            for (size_t i = 0; i < list.size(); ++i)
            {
                EXPECT_EQ (list[i].on, other[i].on) << bpm << " " << list[i];
                EXPECT_EQ (list[i].velocity, other[i].velocity) << bpm << " " << list[i];
                EXPECT_LE (std::abs (list[i].sample - other[i].sample), 1) << bpm << " " << list[i] << " vs " << other[i];
            }
        }
    }
}

// A published slot finds a block's notes through its start and end orders; a slot filled by hand is
// read note by note. Both must give the same events in the same order, for lanes in no particular order with
// shared starts, overlaps of one pitch, notes past the loop and pitches out of range, across random
// blocks, jumps and tempo changes.
TEST (ChipSequencer, PublishedSlotsPlayLikeSlotsReadNoteByNote)
{
    generation::Rng rng (977);
    ChipArrangement arrangement;
    arrangement.bars = 2;

    for (auto& lane : arrangement.lanes)
    {
        for (int i = 0; i < 300; ++i)
        {
            // Starts from -100 to 7899 against a loop of 2 × 3840 = 7680 ticks.
            const int start = static_cast<int> (rng.below (8000)) - 100;
            const int length = rng.coin() ? 1 + static_cast<int> (rng.below (10)) : 1 + static_cast<int> (rng.below (2000));
            const int pitch = rng.below (20) == 0 ? 200 : 50 + static_cast<int> (rng.below (6));
            lane.push_back (note (start, length, pitch, 1 + static_cast<int> (rng.below (127))));

            // Half the time a second note shares the start, with velocity 100 and a pitch of
            // 50..55.
            if (rng.coin())
                lane.push_back (note (start, 1 + static_cast<int> (rng.below (400)), 50 + static_cast<int> (rng.below (6))));
        }
    }

    ChipSequenceExchange exchange;
    exchange.publish (arrangement);
    const ChipSlot* published = exchange.acquire();
    ASSERT_NE (published, nullptr);
    // Same serial as the published slot, so serial alone cannot make the two sequencers differ.
    const auto byHand = slotFrom (arrangement, published->serial);

    Player ordered, unordered;

    for (int block = 0; block < 3000; ++block)
    {
        SCOPED_TRACE (block);
        // Even blocks are 1..64 samples, odd ones 1..2048.
        const int n = 1 + static_cast<int> (rng.below (block % 2 == 0 ? 64 : 2048));
        // One block in 50 gets a new tempo of 40..439 BPM; otherwise the tempo stays, starting
        // from 120.
        const double bpm = rng.below (50) == 0 ? 40.0 + rng.below (400) : ordered.bpm;
        ordered.bpm = unordered.bpm = bpm;

        ChipSequencer::Transport transport { true, ordered.ppqAt (ordered.position), bpm };

        // below(1000) / 7 spans 0..142.7 quarters, far beyond the 8-quarter loop.
        if (rng.below (40) == 0)
            transport.ppq = rng.below (1000) / 7.0; // a jump

        // Both players get the same transport, built from the ordered player's position, and must
        // give identical events.
        ASSERT_EQ (ordered.block (published, n, transport), unordered.block (byHand.get(), n, transport));
    }
}

// Notes that fall exactly on a sample fall on block borders wherever the host's blocks happen to
// end there. Each plays once, on its own sample, however the blocks are cut: the rounding gap or
// overlap between one block's end and the next block's position neither loses nor doubles it, and
// does not move it by a sample.
TEST (ChipSequencer, NotesOnBlockBordersPlayOnceOnTheirSample)
{
    // Two bars of sixteenths, each ending on a sixteenth too.
    Notes sixteenths;

    // Sixteenths 240 ticks apart, each 120 ticks long, with 12 pitches cycling.
    for (int step = 0; step < 32; ++step)
        sixteenths.push_back (note (step * 240, 120, 60 + step % 12));

    const auto slot = makeSlot ({ sixteenths, {}, {}, {} }, 7680);

    struct Case
    {
        int64_t rate, bpm; // a loop of whole samples
    };

    for (const auto c : { Case { 48000, 120 }, Case { 96000, 125 }, Case { 48000, 100 }, Case { 44100, 120 } })
    {
        // 7680 ticks are 8 quarters, 8 × 60 × rate / bpm samples: 192000 at 48 kHz and 120 BPM.
        const int64_t loopSamples = 7680 * 60 * c.rate / (c.bpm * 960);
        // Integer arithmetic truncates; at 48 kHz and 120 BPM, tick 240 lands on sample 6000.
        const auto exactSample = [&] (int64_t tick) { return tick * 60 * c.rate / (c.bpm * 960); };

        for (int blockSize : { 64, 480, 512, 1000, 1024 })
        {
            // A bare sequencer prepared at the case's rate, because Player takes positions at 44.1
            // kHz.
            ChipSequencer sequencer;
            sequencer.prepare (static_cast<double> (c.rate));
            ChipSequencer::EventList list;
            std::vector<int64_t> onSamples;
            int offs = 0;

            for (int64_t done = 0; done < 2 * loopSamples; done += blockSize)
            {
                const auto n = static_cast<int> (std::min<int64_t> (blockSize, 2 * loopSamples - done));
                // Position from the exact sample count: 6000 samples at 48 kHz and 120 BPM give
                // 0.25 quarters, tick 240.
                const double ppq = static_cast<double> (done) * static_cast<double> (c.bpm) / 60.0 / static_cast<double> (c.rate);
                list.count = 0;
                sequencer.renderBlock (slot.get(), { true, ppq, static_cast<double> (c.bpm) }, n, list);

                for (int i = 0; i < list.count; ++i)
                {
                    const auto& e = list.events[static_cast<size_t> (i)];

                    // Bits 8..15 of the word hold the on flag.
                    if (((e.word >> 8) & 0xff) != 0)
                        onSamples.push_back (done + e.sampleOffset);
                    else
                        ++offs;
                }
            }

            std::vector<int64_t> expected;

            for (int64_t pass = 0; pass < 2; ++pass)
                for (const auto& n : sixteenths)
                    expected.push_back (pass * loopSamples + exactSample (n.start));

            EXPECT_EQ (onSamples, expected) << c.rate << " Hz, " << c.bpm << " BPM, blocks of " << blockSize;
            // Every note must also end exactly once, since each ends within its pass.
            EXPECT_EQ (offs, static_cast<int> (expected.size())) << c.rate << " Hz, " << c.bpm << " BPM, blocks of " << blockSize;
        }
    }
}
