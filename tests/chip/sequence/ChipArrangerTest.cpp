/*
 * Tests ChipArranger::arrange, which turns a stored print (notes, bar count, octave shift, seed,
 * energy) into four lanes: lead, harmony, bass and drums. The cases pin down the bar-count
 * fallback, how notes that start together are shared among the melodic lanes, the octave lift of
 * low lead lines, how the stored octave shift is undone and reapplied, the drum pattern per style
 * and energy, and determinism against frozen hashes. A randomized round then checks that any
 * print, however malformed, yields sorted lanes inside the loop. The small helpers build prints
 * and notes; checkDrumLane rebuilds each expected drum bar from the rules plus the random choices
 * it reads back from the lane.
 */
#include "chip/sequence/ChipArranger.h"
#include "generation/Rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <vector>

using namespace plinkton;
using generation::Note;
using Notes = std::vector<Note>;

namespace
{
enum Lane
{
    lead,
    harmony,
    bass,
    drums
};

// Defaults to 8 bars and no octave shift; seed and energy keep their StoredPrint defaults unless a
// test sets them.
generation::StoredPrint makePrint (Notes notes, int bars = 8, int octaveShift = 0)
{
    generation::StoredPrint print;
    print.notes = std::move (notes);
    print.bars = bars;
    print.octaveShift = octaveShift;
    return print;
}

// Pitch and velocity are narrowed to uint8_t, so 128 stays 128, which lets the invalid-note case
// reach the arranger's own range check.
Note note (int start, int length, int pitch, int velocity = 100)
{
    return { start, length, static_cast<uint8_t> (pitch), static_cast<uint8_t> (velocity) };
}

std::vector<int> pitchesOf (const Notes& notes)
{
    std::vector<int> result;

    for (const auto& n : notes)
        result.push_back (n.pitch);

    return result;
}

// Folds start, length, pitch and velocity of each note into the hash in order, by xor then
// multiply, so a change to any field or to the note order changes the result; start and length go
// through uint32_t so negative values hash by their bit pattern.
uint64_t hashNotes (const Notes& notes)
{
    uint64_t h = 0xcbf29ce484222325ull;

    for (const auto& n : notes)
        for (uint64_t v : { uint64_t (uint32_t (n.start)), uint64_t (uint32_t (n.length)), uint64_t (n.pitch), uint64_t (n.velocity) })
            h = (h ^ v) * 0x100000001b3ull;

    return h;
}
} // namespace

TEST (ChipArranger, BarCountAndEmptyPrints)
{
    // A bar count of zero or below falls back to 8, the same value a default-constructed
    // arrangement holds.
    const std::vector<std::pair<int, int>> cases { { 8, 8 }, { 4, 4 }, { 1, 1 }, { 0, 8 }, { -3, 8 } };

    for (auto [bars, expected] : cases)
    {
        const auto a = ChipArranger::arrange (makePrint ({}, bars), false, 0);
        EXPECT_EQ (a.bars, expected) << bars;

        for (const auto& lane : a.lanes)
            EXPECT_TRUE (lane.empty());
    }

    EXPECT_EQ (ChipArrangement().bars, 8);
}

TEST (ChipArranger, SplitsNotesIntoLeadHarmonyAndBass)
{
    struct Case
    {
        const char* name;
        Notes notes;
        Notes lead, harmony, bass;
    };

    // Each case gives the input notes and the expected lead, harmony and bass lanes. Together they
    // fix the split: at each onset the highest melody note leads, up to four next ones are harmony
    // and any lower are dropped; only the lowest bass note is kept. Lead and bass notes are
    // shortened to their lane's next onset while harmony keeps its length. An onset under a
    // still-sounding higher lead becomes harmony, unless it ties that lead's pitch, which cuts and
    // restarts the lead.
    const std::vector<Case> cases {
        { "two low notes together: the lower is the bass, the higher is dropped",
          { note (0, 480, 40), note (0, 480, 45) },
          {}, {}, { note (0, 480, 40) } },
        { "bass notes are cut at the next bass onset",
          { note (0, 1000, 40), note (480, 200, 43), note (480, 200, 50) },
          {}, {}, { note (0, 480, 40), note (480, 200, 43) } },
        { "six melody notes together: top leads, four harmonies, the lowest dropped",
          { note (0, 960, 64), note (0, 960, 66), note (0, 960, 67), note (0, 960, 69), note (0, 960, 71), note (0, 960, 76) },
          { note (0, 960, 76) }, { note (0, 960, 66), note (0, 960, 67), note (0, 960, 69), note (0, 960, 71) }, {} },
        { "an onset below a held higher note is harmony, whole",
          { note (0, 3840, 80), note (960, 480, 65), note (960, 480, 72) },
          { note (0, 3840, 80) }, { note (960, 480, 65), note (960, 480, 72) }, {} },
        { "an equal pitch still sounding does not stop a lead; the held lead is cut",
          { note (0, 3840, 80), note (960, 480, 65), note (960, 480, 80) },
          { note (0, 960, 80), note (960, 480, 80) }, { note (960, 480, 65) }, {} },
        { "a held note that has ended blocks nothing",
          { note (0, 960, 90), note (960, 480, 70) },
          { note (0, 960, 90), note (960, 480, 70) }, {}, {} },
        { "lead notes are cut at the next lead onset",
          { note (0, 1000, 70), note (500, 300, 75) },
          { note (0, 500, 70), note (500, 300, 75) }, {}, {} },
        { "harmony lengths stay as they are",
          { note (0, 3840, 90), note (0, 2000, 70), note (480, 2000, 72) },
          { note (0, 3840, 90) }, { note (0, 2000, 70), note (480, 2000, 72) }, {} },
        { "invalid notes are dropped",
          { note (-1, 100, 70), note (0, 0, 71), note (0, -5, 72), note (0, 10, 73, 0), note (0, 10, 74, 128), note (0, 10, 128),
            note (10, 10, 75) },
          { note (10, 10, 75) }, {}, {} },
    };

    for (const auto& c : cases)
    {
        const auto a = ChipArranger::arrange (makePrint (c.notes), false, 0);
        EXPECT_EQ (a.lanes[lead], c.lead) << c.name;
        EXPECT_EQ (a.lanes[harmony], c.harmony) << c.name;
        EXPECT_EQ (a.lanes[bass], c.bass) << c.name;
        EXPECT_TRUE (a.lanes[drums].empty()) << c.name;
    }
}

TEST (ChipArranger, LowLeadLinesMoveUpAnOctave)
{
    struct Case
    {
        std::vector<int> pitches;
        bool lifted;
    };

    // From these cases a line is lifted by 12 when its upper median is below 64 and its maximum is
    // at most 96. For an even count the upper median is the middle-right value once sorted, e.g.
    // {52, 63, 63, 70} gives 63, which is lifted.
    const std::vector<Case> cases {
        { { 55, 60, 62 }, true },      // median 60, maximum 62
        { { 60, 64, 65 }, false },     // median 64
        { { 55, 60, 97 }, false },     // maximum 97
        { { 55, 60, 96 }, true },      // maximum 96
        { { 60, 63 }, true },          // even count: the upper median, 63
        { { 60, 64 }, false },         // upper median 64
        { { 52, 63, 63, 70 }, true },
    };

    for (const auto& c : cases)
    {
        Notes notes;

        // Notes are 960 ticks apart and 480 long, so each is its own onset and nothing is cut.
        for (size_t i = 0; i < c.pitches.size(); ++i)
            notes.push_back (note (static_cast<int> (i) * 960, 480, c.pitches[i]));

        auto expected = c.pitches;

        if (c.lifted)
            for (auto& p : expected)
                p += 12;

        EXPECT_EQ (pitchesOf (ChipArranger::arrange (makePrint (notes), false, 0).lanes[lead]), expected)
            << testing::PrintToString (c.pitches);
    }
}

TEST (ChipArranger, OctaveShiftIsUndoneForTheSplitAndRestoredAfter)
{
    struct Case
    {
        const char* name;
        int shift;
        Notes notes;
        Lane lane;
        std::vector<int> pitches;
    };

    // Worked through: shift -1 on 120 is undone to 132, clamped to 127, then restored to 115;
    // shift +1 on 5 gives -7, clamped to 0, restored to 12. Shift +1 on 60 splits as 48, a bass
    // note; shift -1 on 45 splits as 57, melody, lifted to 69 and restored to 57. Shift +1 on 72
    // splits as 60, lifted to 72, restored to 84, and a shift of +3 gives the same.
    const std::vector<Case> cases {
        { "a clamped high pitch does not come back", -1, { note (0, 480, 120) }, lead, { 115 } },
        { "a clamped low pitch does not come back", +1, { note (0, 480, 5) }, bass, { 12 } },
        { "a note shifted up out of the bass range is still bass", +1, { note (0, 480, 60) }, bass, { 60 } },
        { "a note shifted down into the bass range is still melody, and lifted", -1, { note (0, 480, 45) }, lead, { 57 } },
        { "the lead lift is decided at the generated octave", +1, { note (0, 480, 72) }, lead, { 84 } },
        { "a larger stored shift counts as one octave", +3, { note (0, 480, 72) }, lead, { 84 } },
    };

    for (const auto& c : cases)
    {
        const auto a = ChipArranger::arrange (makePrint (c.notes, 8, c.shift), false, 0);
        EXPECT_EQ (pitchesOf (a.lanes[c.lane]), c.pitches) << c.name;
    }

    // Drums are never shifted.
    auto print = makePrint ({}, 1, 1);
    // With energy 0 there are no hi-hats, and the kick at step 0 sorts first, so the front note is
    // the kick at its unshifted pitch.
    print.energy = 0.0f;
    const auto a = ChipArranger::arrange (print, true, 3);
    EXPECT_EQ (a.lanes[drums].front().pitch, 36);
}

namespace
{
// The drum rules, checked bar by bar against what the lane holds; the random choices (fill in
// bar 3 of 8, ghost kick, open hi-hat) are read from the lane and reported.
struct DrumChoices
{
    // Tallies over all seeds: fills, ghost kicks and open hats read from the lanes, and how many
    // of the bars at position 3 of 8 exist and carry a fill.
    int fills = 0, ghostKicks = 0, openHats = 0;
    int bar3Fills = 0, bar3Bars = 0;
};

using DrumKey = std::tuple<int, int, int>; // step, pitch, velocity

// One bar is 3840 ticks of 16 steps of 240. Styles 1 and 3 are sparse: one kick, a snare on step 8
// and a fill from step 14; other styles kick on 0 and 8, snare on 4 and 12 and fill from 12, and
// style 2 adds kicks on 2 and 10. Hi-hats come every step at energy 0.45 or above when not sparse,
// otherwise every other step, and not at all at 0.15 or below.
void checkDrumLane (const Notes& lane, int bars, int style, float energy, DrumChoices& choices, const std::string& where)
{
    const bool sparse = style == 1 || style == 3;
    const int firstFill = sparse ? 14 : 12;
    const int hatStep = energy >= 0.45f && ! sparse ? 1 : 2;

    EXPECT_TRUE (std::is_sorted (lane.begin(), lane.end(), generation::startThenPitch)) << where;

    std::map<int, std::multiset<DrumKey>> byBar;

    for (const auto& n : lane)
    {
        EXPECT_EQ (n.length, 180) << where;
        EXPECT_EQ (n.start % 240, 0) << where;
        byBar[n.start / 3840].insert ({ (n.start % 3840) / 240, n.pitch, n.velocity });
    }

    // Every bar holds at least its step-0 kick, so the map has exactly one entry per bar.
    EXPECT_EQ (static_cast<int> (byBar.size()), bars) << where;

    for (auto& [bar, got] : byBar)
    {
        const auto at = where + " bar " + std::to_string (bar);
        // Step 15 is odd, and only a fill puts a snare there (velocity 96), so that note marks the
        // bar as filled.
        const bool fill = got.count ({ 15, 38, 96 }) > 0;

        if (bar % 8 == 7)
        {
            EXPECT_TRUE (fill) << at;
        }
        else if (bar % 8 != 3)
        {
            EXPECT_FALSE (fill) << at;
        }

        std::multiset<DrumKey> expected { { 0, 36, 112 } };

        if (! sparse)
            expected.insert ({ 8, 36, 108 });

        if (style == 2)
            expected.insert ({ { 2, 36, 96 }, { 10, 36, 96 } });

        // Ghost kicks are accepted wherever the lane has them, on steps 3, 6, 10 or 14; the later
        // check keeps it to at most one per bar.
        for (int ghost : { 3, 6, 10, 14 })
        {
            if (got.count ({ ghost, 36, 100 }) > 0)
            {
                expected.insert ({ ghost, 36, 100 });
                ++choices.ghostKicks;
            }
        }

        if (sparse)
            expected.insert ({ 8, 38, 110 });
        else
            expected.insert ({ { 4, 38, 110 }, { 12, 38, 106 } });

        // Fill snares run from firstFill to step 15, velocity 96 on odd steps and 84 on even ones.
        if (fill)
            for (int step = firstFill; step < 16; ++step)
                expected.insert ({ step, 38, step % 2 == 1 ? 96 : 84 });

        if (energy > 0.15f)
        {
            for (int step = 0; step < 16; step += hatStep)
            {
                // A fill replaces the hi-hats from step 12 on, even in the sparse styles whose
                // fill starts at 14.
                if (fill && step >= 12)
                    continue;

                // Step 14 holds either an open hat (46, velocity 84) or a closed one (42, velocity
                // 56), whichever the lane has.
                if (step == 14)
                {
                    const bool open = got.count ({ 14, 46, 84 }) > 0;
                    expected.insert (open ? DrumKey { 14, 46, 84 } : DrumKey { 14, 42, 56 });
                    choices.openHats += open ? 1 : 0;
                }
                else
                {
                    expected.insert ({ step, 42, step % 4 == 0 ? 74 : 56 });
                }
            }
        }

        // Multisets are compared, so order within the bar does not matter but duplicates and
        // missing notes do.
        EXPECT_EQ (got, expected) << at;
        EXPECT_LE (got.count ({ 3, 36, 100 }) + got.count ({ 6, 36, 100 }) + got.count ({ 10, 36, 100 }) + got.count ({ 14, 36, 100 }), 1u) << at;

        choices.fills += fill ? 1 : 0;

        if (bar % 8 == 3)
        {
            ++choices.bar3Bars;
            choices.bar3Fills += fill ? 1 : 0;
        }
    }
}
} // namespace

TEST (ChipArranger, DrumPatternFollowsStyleAndEnergy)
{
    struct Case
    {
        int style;
        float energy;
    };

    // 0.45 and 0.15 are the boundaries as the energy control stores them (as float).
    const std::vector<Case> cases { { 0, 0.5f }, { 0, 0.45f }, { 0, 0.44f }, { 0, 0.15f }, { 0, 0.0f }, { 1, 0.9f },
                                    { 3, 0.3f }, { 2, 0.5f }, { 2, 0.1f }, { 4, 1.0f }, { 5, 0.2f }, { -1, 0.7f } };

    for (const auto& c : cases)
    {
        DrumChoices choices;

        // 40 seeds of 16 bars give 640 bars, 80 of them at position 3 of 8.
        for (uint64_t seed = 1; seed <= 40; ++seed)
        {
            auto print = makePrint ({}, 16);
            print.seed = seed * 0x1234567ull;
            print.energy = c.energy;

            const auto a = ChipArranger::arrange (print, true, c.style);
            checkDrumLane (a.lanes[drums], 16, c.style, c.energy,
                           choices, "style " + std::to_string (c.style) + " energy " + std::to_string (c.energy));

            for (int lane : { lead, harmony, bass })
                EXPECT_TRUE (a.lanes[static_cast<size_t> (lane)].empty());
        }

        // The random choices really vary: bar 3's fill (chance 0.6), the ghost kicks (at least
        // 0.35) and, with hi-hats, the open one on step 14 (0.3).
        const auto where = "style " + std::to_string (c.style) + " energy " + std::to_string (c.energy);
        // Bar 3 fills must number above 26 and below 68 of 80; ghost kicks above 128 and below 576
        // of 640 bars.
        EXPECT_GT (choices.bar3Fills, choices.bar3Bars / 3) << where;
        EXPECT_LT (choices.bar3Fills, choices.bar3Bars * 6 / 7) << where;
        EXPECT_GT (choices.ghostKicks, 40 * 16 / 5) << where;
        EXPECT_LT (choices.ghostKicks, 40 * 16 * 9 / 10) << where;

        if (c.energy > 0.15f)
        {
            EXPECT_GT (choices.openHats, 0) << where;
        }
    }
}

TEST (ChipArranger, DrumsAreDeterministicAndFrozen)
{
    auto print = makePrint ({ note (0, 480, 60) });
    print.seed = 0x0123456789abcdefull;
    print.energy = 0.5f;

    const auto first = ChipArranger::arrange (print, true, 0);
    const auto again = ChipArranger::arrange (print, true, 0);
    EXPECT_EQ (first.lanes, again.lanes);
    // With drums off the drum lane stays empty even with a melody present.
    EXPECT_TRUE (ChipArranger::arrange (print, false, 0).lanes[drums].empty());

    // Frozen: a change to the seeding, the order of the draws or a threshold shows here.
    struct Case
    {
        uint64_t seed;
        float energy;
        int style;
        uint64_t hash;
    };

    const std::vector<Case> cases {
        { 0x0123456789abcdefull, 0.5f, 0, 0xef3b1082d345b68full },
        { 42, 0.8f, 2, 0x7eaa95e81580aa2full },
        { 7, 0.3f, 1, 0x73c550019de20467ull },
    };

    for (const auto& c : cases)
    {
        auto p = makePrint ({});
        p.seed = c.seed;
        p.energy = c.energy;
        EXPECT_EQ (hashNotes (ChipArranger::arrange (p, true, c.style).lanes[drums]), c.hash) << c.seed;
    }

    // The generator is seeded with seed ^ 0xD8D8D8D8; a zero result counts as the golden ratio.
    auto zero = makePrint ({});
    zero.seed = 0xD8D8D8D8ull;
    auto golden = makePrint ({});
    golden.seed = generation::Rng::golden ^ 0xD8D8D8D8ull;
    EXPECT_EQ (ChipArranger::arrange (zero, true, 0).lanes, ChipArranger::arrange (golden, true, 0).lanes);
}

TEST (ChipArranger, EveryLaneIsSortedAndInsideTheLoopWhateverThePrintHeld)
{
    // Fuzz round: 1 to 64 bars, up to 299 notes with starts up to 2000 ticks past the loop end or
    // at edge values, lengths including 0, negative and the int32 maximum, pitches and velocities
    // up to 139.
    generation::Rng rng (99);
    constexpr int32_t big = std::numeric_limits<int32_t>::max();

    for (int round = 0; round < 200; ++round)
    {
        const int bars = 1 + static_cast<int> (rng.below (64));
        const int loopEnd = bars * 3840;
        Notes notes;

        for (int i = 0, n = static_cast<int> (rng.below (300)); i < n; ++i)
        {
            auto pick = [&] (std::initializer_list<int32_t> values)
            {
                return *(values.begin() + rng.below (values.size()));
            };

            // Starting at the int32 maximum with a positive length would overflow in 32 bits,
            // which is why the end is checked as int64.
            const int32_t start = rng.coin() ? static_cast<int32_t> (rng.below (static_cast<uint64_t> (loopEnd) + 2000))
                                             : pick ({ -5, 0, loopEnd - 1, loopEnd, big, big - 1 });
            const int32_t length = rng.coin() ? 1 + static_cast<int32_t> (rng.below (4000)) : pick ({ 0, -3, 1, big });
            notes.push_back ({ start, length, static_cast<uint8_t> (rng.below (140)), static_cast<uint8_t> (rng.below (140)) });
        }

        auto print = makePrint (notes, bars, static_cast<int> (rng.below (3)) - 1);
        print.seed = rng.next();
        print.energy = rng.nextFloat();

        // Drums on or off at random and styles 0 to 5, so every path meets the same lane checks.
        const auto a = ChipArranger::arrange (print, rng.coin(), static_cast<int> (rng.below (6)));
        ASSERT_EQ (a.bars, bars);

        for (size_t laneIndex = 0; laneIndex < a.lanes.size(); ++laneIndex)
        {
            const auto& lane = a.lanes[laneIndex];
            ASSERT_TRUE (std::is_sorted (lane.begin(), lane.end(), generation::startThenPitch));

            for (const auto& n : lane)
            {
                ASSERT_GE (n.start, 0);
                ASSERT_LT (n.start, loopEnd);
                ASSERT_GE (n.length, 1);
                ASSERT_LE (int64_t (n.start) + n.length, loopEnd);
                ASSERT_LE (n.pitch, 127);
                ASSERT_TRUE (n.velocity >= 1 && n.velocity <= 127);
            }

            // The lead and the bass never overlap themselves; a harmony onset has at most four notes.
            if (laneIndex == lead || laneIndex == bass)
            {
                for (size_t i = 1; i < lane.size(); ++i)
                {
                    ASSERT_LE (lane[i - 1].start + lane[i - 1].length, lane[i].start);
                }
            }

            if (laneIndex == harmony)
            {
                for (const auto& n : lane)
                {
                    // Counts every note sharing this onset, so each onset holds at most four
                    // harmony notes.
                    ASSERT_LE (std::count_if (lane.begin(), lane.end(), [&] (const Note& m) { return m.start == n.start; }), 4);
                }
            }
        }
    }
}
