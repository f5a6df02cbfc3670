/*
 * Checks each motif mutation operator and mutateMotif, which spends its first draw on below (7) to
 * choose an operator and then passes the same generator to it. The number of draws each operator
 * makes is pinned for empty, four-note and five-note motifs. Each operator's effect is checked on
 * small motifs, using seeds grouped by their first coin, or a probe generator that shows in
 * advance what the operator will draw. A final random run checks that repeated mutations keep
 * notes inside two bars of 7680 ticks and within the pitch range.
 */
#include "generation/MutationOps.h"
#include "GeneratorTestHelpers.h"
#include "NotePrinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace plinkton::generation;
using plinkton::test::advanced;
using plinkton::test::keyOf;

namespace
{
// C major is the key for every operator call here except the A minor transpose.
const GenerationRequest cMajor = keyOf (0, false);

// Each start gets a 120-tick note at velocity 90, with pitches rising by one from 60.
Motif notesAt (std::initializer_list<int> starts)
{
    Motif motif;
    uint8_t pitch = 60;

    for (const int start : starts)
        motif.push_back ({ start, 120, pitch++, 90 });

    return motif;
}

// The seeds 1..n split by the first coin they give.
std::vector<uint64_t> seedsWithCoin (bool odd, int n = 8)
{
    std::vector<uint64_t> seeds;

    for (uint64_t seed = 1; static_cast<int> (seeds.size()) < n; ++seed)
        if (Rng (seed).coin() == odd)
            seeds.push_back (seed);

    return seeds;
}
} // namespace

TEST (MutationOps, EachOperatorMakesItsOwnNumberOfDraws)
{
    const Motif empty;
    const Motif four = notesAt ({ 0, 960, 1920, 2880 });
    const Motif five = notesAt ({ 0, 960, 1920, 2880, 3840 });

    // Draws for the empty, four-note and five-note motif, in table order.
    const int draws[7][3] = {
        { 0, 1, 1 },  // final note shift
        { 0, 0, 1 },  // drop onset
        { 0, 0, 0 },  // extend final
        { 1, 1, 1 },  // rotate rhythm
        { 1, 1, 1 },  // diatonic transpose
        { 0, 2, 2 },  // octave shift of one note
        { 0, 2, 2 },  // add onset
    };

    // Per the table: drop onset draws only with five or more notes, and extend final never draws.
    // Octave shift and add onset each draw twice (a note index, then a direction or a distance)
    // once there is a note.
    for (size_t op = 0; op < mutationOps.size(); ++op)
    {
        int which = 0;

        for (const Motif* source : { &empty, &four, &five })
        {
            for (uint64_t seed = 1; seed <= 16; ++seed)
            {
                // Each run starts from a fresh copy of the motif, so one seed's changes never
                // reach the next.
                Motif motif = *source;
                Rng rng (seed);
                mutationOps[op] (motif, rng, cMajor);
                // advanced gives the state after exactly that many draws, so an extra or a missing
                // draw fails here.
                EXPECT_EQ (rng.getState(), advanced (seed, draws[op][which]).getState())
                    << "operator " << op << ", motif of " << source->size() << ", seed " << seed;
            }

            ++which;
        }
    }
}

TEST (MutationOps, OneMutationPicksTheOperatorWithTheFirstDraw)
{
    std::set<uint64_t> used;

    for (uint64_t seed = 1; seed <= 64; ++seed)
    {
        const Motif source = notesAt ({ 0, 480, 960, 1440, 1920, 3000 });
        Motif viaMutation = source, direct = source;
        Rng a (seed), b (seed);

        mutateMotif (viaMutation, a, cMajor);

        // This repeats mutateMotif by hand: the operator index is the first draw, and the same
        // generator then goes to that operator.
        const auto index = b.below (7);
        mutationOps[static_cast<size_t> (index)] (direct, b, cMajor);
        used.insert (index);

        EXPECT_EQ (viaMutation, direct) << seed;
        EXPECT_EQ (a.getState(), b.getState()) << seed;
    }

    // The 64 seeds must reach all seven indices, so every operator is exercised.
    EXPECT_EQ (used.size(), 7u);
}

TEST (MutationOps, FinalNoteIsLatestThenHighestThenFirst)
{
    EXPECT_EQ (finalNoteIndex ({}), -1);
    // The latest start wins first, and then the higher pitch, so 64 at 7000 (index 1) beats both
    // 60 at 7000 and 90 at 100.
    EXPECT_EQ (finalNoteIndex ({ { 7000, 10, 60, 1 }, { 7000, 10, 64, 1 }, { 100, 10, 90, 1 } }), 1);
    // With equal start and pitch, the first note is the final one.
    EXPECT_EQ (finalNoteIndex ({ { 7000, 10, 64, 1 }, { 7000, 10, 64, 2 } }), 0);
    // A later start beats a higher pitch.
    EXPECT_EQ (finalNoteIndex ({ { 7200, 10, 40, 1 }, { 7000, 10, 64, 1 } }), 0);
}

TEST (MutationOps, FinalNoteShiftStepsOnlyTheFinalNote)
{
    for (const bool odd : { true, false })
    {
        for (const auto seed : seedsWithCoin (odd))
        {
            Motif motif = { { 7000, 100, 60, 90 }, { 7000, 100, 64, 90 }, { 200, 100, 71, 90 } };
            Rng rng (seed);
            opFinalNoteShift (motif, rng, cMajor);

            EXPECT_EQ (motif[0].pitch, 60);
            // Only the final note, 64 at 7000, moves one scale step: down to 62 on a true first
            // coin, up to 65 on a false one.
            EXPECT_EQ (motif[1].pitch, odd ? 62 : 65);
            EXPECT_EQ (motif[2].pitch, 71);
        }
    }
}

TEST (MutationOps, DropOnsetRemovesOneNoteFromFiveOrMore)
{
    for (uint64_t seed = 1; seed <= 16; ++seed)
    {
        const Motif source = notesAt ({ 0, 480, 960, 1440, 1920 });
        Motif motif = source;
        Rng rng (seed);
        // A fresh generator's first below (5) tells which index the operator will remove.
        const auto dropped = static_cast<size_t> (Rng (seed).below (5));

        opDropOnset (motif, rng, cMajor);

        Motif expected = source;
        expected.erase (expected.begin() + static_cast<std::ptrdiff_t> (dropped));
        EXPECT_EQ (motif, expected) << seed;
    }

    Motif four = notesAt ({ 0, 480, 960, 1440 });
    Rng rng (3);
    opDropOnset (four, rng, cMajor);
    // With four notes, nothing is dropped.
    EXPECT_EQ (four, notesAt ({ 0, 480, 960, 1440 }));
}

TEST (MutationOps, ExtendFinalLastsUntilTheLastSixteenth)
{
    // The final note is lengthened to end at 7440, where the last sixteenth of two bars begins,
    // e.g. 6000 + 1440. A note that already ends later, or starts after 7440, keeps its length.
    struct Case { int start, length, expected; };
    const Case cases[] = {
        { 6000, 100, 1440 },
        { 7000, 680, 680 },  // already longer
        { 7600, 50, 50 },    // starts after the last sixteenth
    };

    for (const auto& c : cases)
    {
        Motif motif = { { 1000, 30, 72, 90 }, { c.start, c.length, 60, 90 } };
        Rng rng (1);
        opExtendFinal (motif, rng, cMajor);
        EXPECT_EQ (motif[1].length, c.expected) << c.start;
        EXPECT_EQ (motif[0].length, 30);
    }
}

TEST (MutationOps, RotateRhythmWrapsWithinEachBar)
{
    // start, length, then the expected start and length after two beats and after one beat.
    struct Case { int start, length, twoBeatsStart, twoBeatsLength, oneBeatStart, oneBeatLength; };
    // A true first coin moves notes two beats (1920 ticks) and a false one one beat (960),
    // wrapping inside the note's own 3840-tick bar and cutting the length at that bar's end. For
    // example, 3000 + 1920 = 4920 wraps to 1080, and 1900 + 1920 = 3820 keeps only 20 ticks.
    const Case cases[] = {
        { 3000, 100, 1080, 100, 120, 100 },
        { 4000, 100, 5920, 100, 4960, 100 },
        { 2000, 3000, 80, 3000, 2960, 880 },
        { 1900, 3000, 3820, 20, 2860, 980 },
    };

    for (const bool odd : { true, false })
    {
        for (const auto seed : seedsWithCoin (odd, 3))
        {
            Motif motif;
            Motif expected;

            for (const auto& c : cases)
            {
                motif.push_back ({ c.start, c.length, 60, 90 });
                expected.push_back ({ odd ? c.twoBeatsStart : c.oneBeatStart, odd ? c.twoBeatsLength : c.oneBeatLength, 60, 90 });
            }

            // The operator leaves notes sorted by start, so the expected notes are sorted the same
            // way.
            std::stable_sort (expected.begin(), expected.end(), [] (auto& a, auto& b) { return a.start < b.start; });

            Rng rng (seed);
            opRotateRhythm (motif, rng, cMajor);
            EXPECT_EQ (motif, expected) << "seed " << seed;
        }
    }
}

TEST (MutationOps, RotateRhythmKeepsTheOrderOfEqualStarts)
{
    for (uint64_t seed = 1; seed <= 8; ++seed)
    {
        Motif motif = { { 1000, 10, 70, 1 }, { 500, 10, 50, 2 }, { 1000, 10, 60, 3 }, { 1000, 10, 65, 4 } };
        Rng rng (seed);
        opRotateRhythm (motif, rng, cMajor);

        ASSERT_EQ (motif.size(), 4u);
        // Velocities mark the original order: the note moved from 500 comes first, and the three
        // from 1000 keep their order 1, 3, 4.
        EXPECT_EQ (motif[0].velocity, 2);
        EXPECT_EQ (motif[1].velocity, 1);
        EXPECT_EQ (motif[2].velocity, 3);
        EXPECT_EQ (motif[3].velocity, 4);
    }
}

TEST (MutationOps, DiatonicTransposeMovesEveryNoteTheSameWay)
{
    const auto aMinor = keyOf (9, true);

    for (const bool odd : { true, false })
    {
        for (const auto seed : seedsWithCoin (odd, 3))
        {
            Motif major = { { 0, 10, 60, 90 }, { 240, 10, 64, 90 }, { 480, 10, 71, 90 }, { 720, 10, 61, 90 } };
            Rng rng (seed);
            opDiatonicTranspose (major, rng, cMajor);

            // A true coin moves every note one scale step down and a false one moves it up. A
            // pitch outside the scale acts like the scale note below it, so 61 goes to 62 or 59
            // just as 60 would, and 68 in A minor goes to 69 or 65 like 67.
            const uint8_t up[] = { 62, 65, 72, 62 };
            const uint8_t down[] = { 59, 62, 69, 59 };

            for (size_t i = 0; i < major.size(); ++i)
                EXPECT_EQ (major[i].pitch, odd ? down[i] : up[i]) << i;

            Motif minor = { { 0, 10, 68, 90 }, { 240, 10, 69, 90 } };
            Rng other (seed);
            opDiatonicTranspose (minor, other, aMinor);
            EXPECT_EQ (minor[0].pitch, odd ? 65 : 69);
            EXPECT_EQ (minor[1].pitch, odd ? 67 : 71);
        }
    }
}

TEST (MutationOps, OctaveShiftMovesOneNoteAndClamps)
{
    for (uint64_t seed = 1; seed <= 16; ++seed)
    {
        Rng probe (seed);
        const auto index = static_cast<size_t> (probe.below (3));
        const bool down = probe.coin();

        Motif motif = { { 0, 10, 60, 90 }, { 240, 10, 122, 90 }, { 480, 10, 5, 90 } };
        Motif expected = motif;
        // The probe's first two draws pick the note and the direction, and the result is clamped,
        // so 122 + 12 stops at 127 and 5 - 12 stops at 0.
        expected[index].pitch = static_cast<uint8_t> (std::clamp (expected[index].pitch + (down ? -12 : 12), 0, 127));

        Rng rng (seed);
        opOctaveShiftOneNote (motif, rng, cMajor);
        EXPECT_EQ (motif, expected) << seed;
    }
}

TEST (MutationOps, AddOnsetAppendsALaterRepeat)
{
    for (uint64_t seed = 1; seed <= 16; ++seed)
    {
        Rng probe (seed);
        const auto index = static_cast<size_t> (probe.below (3));
        // The probe repeats the operator's draws: which note to copy, then how many sixteenths (1
        // to 3) later it goes.
        const int sixteenths = static_cast<int> (probe.below (3)) + 1;

        const Motif source = { { 1000, 100, 60, 80 }, { 7400, 280, 64, 90 }, { 200, 600, 67, 100 } };
        Motif motif = source;
        Rng rng (seed);
        opAddOnset (motif, rng, cMajor);

        ASSERT_EQ (motif.size(), 4u);
        EXPECT_TRUE (std::equal (source.begin(), source.end(), motif.begin()));

        const auto& from = source[index];
        const auto& added = motif.back();
        // The copy starts no later than 7440 and is cut so that it ends by 7680.
        EXPECT_EQ (added.start, std::min (from.start + 240 * sixteenths, 7440)) << seed;
        EXPECT_EQ (added.length, std::min (from.length, 7680 - added.start)) << seed;
        EXPECT_EQ (added.pitch, from.pitch);
        EXPECT_EQ (added.velocity, from.velocity);

        // The note at 7400 shows both limits: 7400 + 240 = 7640 is pulled back to 7440, and its
        // 280 ticks are cut to 240.
        if (index == 1)
        {
            EXPECT_EQ (added.start, 7440);
            EXPECT_EQ (added.length, 240);
        }
    }
}

TEST (MutationOps, RandomMutationsKeepMotifsValid)
{
    Rng maker (77);

    for (int trial = 0; trial < 2000; ++trial)
    {
        Motif motif;
        const int count = 1 + static_cast<int> (maker.below (12));

        for (int i = 0; i < count; ++i)
        {
            const int start = static_cast<int> (maker.below (7680));
            // Lengths run from 1 up to the room left, so every starting note ends by 7680.
            const int length = 1 + static_cast<int> (maker.below (static_cast<uint64_t> (7680 - start)));
            motif.push_back ({ start, length, static_cast<uint8_t> (maker.below (128)), 100 });
        }

        const auto request = keyOf (static_cast<int> (maker.below (12)), maker.coin());
        // Each trial's mutations draw from a generator seeded by the maker, so trials differ while
        // the whole test still repeats exactly.
        Rng rng (maker.next());

        for (int round = 0; round < 6; ++round)
        {
            // Six mutations in a row must never empty a motif or push a note outside the two bars.
            mutateMotif (motif, rng, request);

            ASSERT_FALSE (motif.empty());

            for (const auto& note : motif)
            {
                ASSERT_GE (note.start, 0);
                ASSERT_LT (note.start, 7680);
                ASSERT_GE (note.length, 1);
                ASSERT_LE (note.start + note.length, 7680);
                ASSERT_LE (note.pitch, 127);
            }
        }
    }
}
