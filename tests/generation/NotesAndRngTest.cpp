/*
 * Pins down the small building blocks beneath generation. Rng must match fixed reference outputs,
 * keep every draw in range and advance its state once per draw. StoredPrint and GenerationRequest
 * must start with the stated defaults, and a StoredPrint must move whole. FixedMidiSequence must
 * sort its stored prefix stably and refuse notes outside its limits or beyond its capacity.
 */
#include "generation/FixedMidiSequence.h"
#include "generation/GenerationRequest.h"
#include "generation/Rng.h"
#include "generation/memory/StoredPrint.h"

#include <gtest/gtest.h>

#include <memory>

using namespace plinkton::generation;

// The three values are the first outputs for seed 0 and pin the exact sequence, so any change to
// the mixing or the increment shows up here.
TEST (Rng, FollowsSplitMix64)
{
    Rng rng (0);
    EXPECT_EQ (rng.next(), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ (rng.next(), 0x06C45D188009454Full);
    EXPECT_EQ (rng.next(), 0xF88BB8A8724C81ECull);

    // A zero seed starts from the golden increment.
    Rng zero (0), golden (Rng::golden);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (zero.next(), golden.next());

    EXPECT_EQ (Rng::mix (0), 0u);
}

// Each of the 100000 rounds draws five times. nextFloat lies in [0, 1), below (1) always gives 0,
// below (7) stays under 7, and coin lands within 1% of even.
TEST (Rng, DrawsStayInRange)
{
    Rng rng (12345);
    int heads = 0;

    for (int i = 0; i < 100000; ++i)
    {
        const float f = rng.nextFloat();
        ASSERT_GE (f, 0.0f);
        ASSERT_LT (f, 1.0f);
        ASSERT_EQ (rng.below (1), 0u);
        ASSERT_LT (rng.below (7), 7u);
        heads += rng.coin() ? 1 : 0;
    }

    EXPECT_NEAR (heads / 100000.0, 0.5, 0.01);

    // The largest value below 2^24 still maps below 1.
    EXPECT_LT (static_cast<float> ((~0ull) >> 40) * (1.0f / 16777216.0f), 1.0f);
}

// nextFloat, below and coin each use exactly one next(), so the three calls leave the same state
// as three plain nexts.
TEST (Rng, EachDrawAdvancesTheStateOnce)
{
    Rng a (99), b (99);
    a.nextFloat();
    a.below (13);
    a.coin();
    b.next();
    b.next();
    b.next();
    EXPECT_EQ (a.getState(), b.getState());
}

TEST (StoredPrint, DefaultsAndMove)
{
    StoredPrint print;
    EXPECT_TRUE (print.minor);
    EXPECT_EQ (print.bars, 8);
    EXPECT_EQ (print.complexity, 0.5f);
    EXPECT_EQ (print.energy, 0.5f);
    EXPECT_EQ (print.jitter, 0.5f);
    EXPECT_TRUE (print.notes.empty());

    StoredPrint source;
    source.styleId = "boss";
    source.notes = { { 0, 240, 60, 100 }, { 240, 240, 62, 90 } };

    StoredPrint destination;
    destination.notes.assign (10, Note { 0, 1, 50, 50 });
    // The destination's ten notes must give way entirely to the source's two, and the moved-from
    // source is checked to be empty.
    destination = std::move (source);

    EXPECT_EQ (destination.notes.size(), 2u);
    EXPECT_EQ (destination.styleId, "boss");
    EXPECT_TRUE (source.notes.empty());

    GenerationRequest request;
    EXPECT_EQ (request.bars, 8);
    EXPECT_EQ (request.jitter, 0.3f);
}

TEST (FixedMidiSequence, SortsStablyByStartThenPitch)
{
    auto sequence = std::make_unique<FixedMidiSequence>();
    // Velocities tag input order. Sorted by start, then pitch, with ties kept in input order, this
    // gives 2, 4 (start 0, pitch 60), 5 (240), then 3, 6 (480, pitch 60) and 1 (480, pitch 64).
    const Note input[] = { { 480, 10, 64, 1 }, { 0, 10, 60, 2 }, { 480, 10, 60, 3 },
                           { 0, 10, 60, 4 }, { 240, 10, 70, 5 }, { 480, 10, 60, 6 } };

    for (const auto& note : input)
        sequence->notes[static_cast<size_t> (sequence->count++)] = note;

    // Slot 6 lies past count, so a sort that read or wrote beyond the stored notes would change
    // its velocity of 99.
    sequence->notes[6] = { -1, 1, 0, 99 }; // beyond count: untouched
    sequence->sort();

    const int expectedVelocities[] = { 2, 4, 5, 3, 6, 1 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (sequence->notes[static_cast<size_t> (i)].velocity, expectedVelocities[i]) << i;

    EXPECT_EQ (sequence->notes[6].velocity, 99);
}

TEST (FixedMidiSequence, AppendRefusesNotesNoLoopHoldsAndAFullBuffer)
{
    auto sequence = std::make_unique<FixedMidiSequence>();

    struct Case
    {
        Note note;
        bool stored;
    };

    // Accepted notes include the smallest (length 1, pitch 0, velocity 1) and one ending at 30720
    // with pitch and velocity 127. Refused ones have a negative start, length 0 or below, pitch
    // 128, or velocity 0 or 128.
    const Case cases[] = {
        { { 0, 1, 0, 1 }, true },      // the smallest note a loop holds
        { { 30000, 720, 127, 127 }, true },
        { { -1, 240, 60, 90 }, false },
        { { 0, 0, 60, 90 }, false },
        { { 0, -5, 60, 90 }, false },
        { { 0, 240, 128, 90 }, false },
        { { 0, 240, 60, 0 }, false },
        { { 0, 240, 60, 128 }, false },
    };

    for (const auto& c : cases)
    {
        const auto before = sequence->count;
        EXPECT_EQ (sequence->append (c.note), c.stored) << c.note.start << "/" << c.note.length << "/" << int (c.note.pitch) << "/" << int (c.note.velocity);
        // A refused note must leave count unchanged, and an accepted one must land at the old
        // count.
        EXPECT_EQ (sequence->count, before + (c.stored ? 1 : 0));

        if (c.stored)
        {
            EXPECT_EQ (sequence->notes[static_cast<size_t> (before)], c.note);
        }
    }

    // Filling to capacity must succeed at every step, and the next append must fail without
    // raising count.
    while (sequence->count < FixedMidiSequence::capacity)
        ASSERT_TRUE (sequence->append ({ 0, 240, 60, 90 }));

    EXPECT_FALSE (sequence->append ({ 0, 240, 60, 90 }));
    EXPECT_EQ (sequence->count, FixedMidiSequence::capacity);
}
