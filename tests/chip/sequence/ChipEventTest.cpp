/*
 * Tests renderChipEvents, which renders a block into an engine in stretches between event offsets
 * and applies the events at each boundary, and appendChipEvents, which converts a sequencer event
 * list into ChipEvents. A RecordingEngine logs each render and note call; play runs events through
 * a fresh one, checks that every sample was rendered exactly once with no empty render, and
 * returns the log. The cases fix the ordering: by offset, note-offs before note-ons at one offset,
 * array order among equals, and out-of-range offsets clamped to the block's start or end.
 */
#include "../RecordingEngine.h"

#include "chip/sequence/ChipEvent.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plinkton;
using plinkton::test::RecordingEngine;
using Kind = RecordingEngine::Kind;
using Call = RecordingEngine::Call;

namespace
{
// Fields in order: sample offset, lane cast to Role, note-on flag, note, velocity, and a last
// field left at 0.
ChipEvent noteOn (int offset, int lane, int note, int velocity = 100)
{
    return { offset, static_cast<Role> (lane), true, note, velocity, 0 };
}

ChipEvent noteOff (int offset, int lane, int note) { return { offset, static_cast<Role> (lane), false, note, 0, 0 }; }

// A render call records its start and length; a note call records role, note and velocity.
Call renderCall (int from, int length) { return { Kind::render, from, length, 0 }; }
Call onCall (int role, int note, int velocity = 100) { return { Kind::noteOn, role, note, velocity }; }
Call offCall (int role, int note) { return { Kind::noteOff, role, note, 0 }; }

// Plays the events through a fresh recording engine; checks that every sample was rendered once.
std::vector<Call> play (std::vector<ChipEvent> events, int numSamples, bool oneBuffer = false)
{
    RecordingEngine engine (1000);
    std::vector<float> left (static_cast<size_t> (std::max (numSamples, 0))), right (left.size());
    float* rightPtr = oneBuffer ? left.data() : right.data();
    engine.base = left.data();

    renderChipEvents (engine, events.data(), static_cast<int> (events.size()), left.data(), rightPtr, numSamples);

    EXPECT_EQ (engine.emptyRenders, 0);
    EXPECT_EQ (engine.renderedSamples, std::max (numSamples, 0));

    // Each left sample must hold the value exactly one render leaves, so a sample rendered twice
    // or never shows here too.
    for (float v : left)
        EXPECT_EQ (v, oneBuffer ? 3.0f : 1.0f);

    return engine.calls;
}
} // namespace

TEST (RenderChipEvents, AppliesEventsBetweenRendersAtTheirOffsets)
{
    struct Case
    {
        const char* name;
        std::vector<ChipEvent> events;
        int numSamples;
        std::vector<Call> expected;
    };

    // Offsets at or past the block length are applied after the last render, still in offset
    // order: 64 before 99.
    const std::vector<Case> cases {
        { "no events: one render of the whole block", {}, 64, { renderCall (0, 64) } },
        { "an event at 0 comes before any sample", { noteOn (0, 1, 60) }, 64, { onCall (1, 60), renderCall (0, 64) } },
        { "events in offset order, whatever the array's order",
          { noteOn (40, 0, 72), noteOn (10, 2, 40, 90) }, 64,
          { renderCall (0, 10), onCall (2, 40, 90), renderCall (10, 30), onCall (0, 72), renderCall (40, 24) } },
        { "at one offset the note-off comes first",
          { noteOn (20, 0, 60, 80), noteOff (20, 0, 60) }, 64,
          { renderCall (0, 20), offCall (0, 60), onCall (0, 60, 80), renderCall (20, 44) } },
        { "events at one offset split nothing",
          { noteOn (5, 0, 60), noteOn (5, 1, 64), noteOff (5, 2, 40) }, 8,
          { renderCall (0, 5), offCall (2, 40), onCall (0, 60), onCall (1, 64), renderCall (5, 3) } },
        { "a negative offset is applied at the block start, one past the end after the block",
          { noteOff (64, 0, 60), noteOn (-7, 3, 36, 112), noteOn (99, 1, 50) }, 64,
          { onCall (3, 36, 112), renderCall (0, 64), offCall (0, 60), onCall (1, 50) } },
        { "a note-off at the block length is applied after the block",
          { noteOff (16, 0, 60), noteOn (15, 0, 60) }, 16,
          { renderCall (0, 15), onCall (0, 60), renderCall (15, 1), offCall (0, 60) } },
        { "an empty block renders nothing but applies its events",
          { noteOn (3, 0, 60) }, 0, { onCall (0, 60) } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (play (c.events, c.numSamples), c.expected) << c.name;

    // A one-channel host passes the same buffer twice; the engine adds both sides into it.
    EXPECT_EQ (play ({ noteOn (3, 0, 60) }, 8, true), (std::vector<Call> { renderCall (0, 3), onCall (0, 60), renderCall (3, 5) }));
}

TEST (RenderChipEvents, EqualEventsKeepTheirMergedOrder)
{
    // Enough events at one offset that the sort is not a plain insertion sort; at each offset the
    // note-offs come first, each kind in the order of the array.
    std::vector<ChipEvent> events;

    for (int i = 0; i < 200; ++i)
    {
        // Since 7 leaves remainder 1 mod 3, the offset is (i % 3) * 10: every note-off (i % 3 ==
        // 0) lands at 0, every note-on at 10 or 20; e.g. i = 4 gives 10.
        const int offset = (i * 7) % 3 * 10;
        events.push_back (i % 3 == 0 ? noteOff (offset, i % 4, i % 128) : noteOn (offset, i % 4, i % 128, 1 + i % 127));
    }

    std::vector<Call> expected;

    for (int offset : { 0, 10, 20 })
    {
        if (offset > 0)
            expected.push_back (renderCall (offset - 10, 10));

        for (bool on : { false, true })
            for (const auto& e : events)
                if (e.sampleOffset == offset && e.noteOn == on)
                    expected.push_back (on ? onCall (roleIndex (e.role), e.note, e.velocity) : offCall (roleIndex (e.role), e.note));
    }

    // The last stretch runs from 20 to the end of the 32-sample block.
    expected.push_back (renderCall (20, 12));
    EXPECT_EQ (play (events, 32), expected);
}

TEST (RenderChipEvents, SequencerEventsConvertFieldByField)
{
    ChipSequencer::EventList list;
    // The packed lane numbers map to roles 3 drums, 1 harmony, 0 lead; notes and velocities use
    // the edge values 0 and 127.
    list.events[0] = { 5, ChipSequencer::packEvent (3, true, 46, 84) };
    list.events[1] = { 9, ChipSequencer::packEvent (1, false, 127, 0) };
    list.events[2] = { 12, ChipSequencer::packEvent (0, true, 0, 127) };
    list.count = 3;

    std::vector<ChipEvent> merged (4);
    // Appends at index 0 with room for 4 and returns the new count.
    int count = appendChipEvents (list, merged.data(), 0, 4);
    ASSERT_EQ (count, 3);

    auto fields = [] (const ChipEvent& e) { return std::tuple (e.sampleOffset, e.role, e.noteOn, e.note, e.velocity); };
    EXPECT_EQ (fields (merged[0]), std::tuple (5, Role::drums, true, 46, 84));
    EXPECT_EQ (fields (merged[1]), std::tuple (9, Role::harmony, false, 127, 0));
    EXPECT_EQ (fields (merged[2]), std::tuple (12, Role::lead, true, 0, 127));

    // A second list goes after the first; what does not fit is dropped.
    count = appendChipEvents (list, merged.data(), count, 4);
    EXPECT_EQ (count, 4);
    EXPECT_EQ (fields (merged[3]), std::tuple (5, Role::drums, true, 46, 84));
}
