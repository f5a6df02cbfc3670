// The gates a generation candidate must pass: their boundaries, their order and the rejection each
// one reports, on small hand-made loops and on the shipped corpus.

#include "CorpusFixture.h"
#include "NotePrinter.h"
#include "ShippedCorpus.h"

#include "generation/CandidateGates.h"
#include "generation/memory/FingerprintStore.h"
#include "generation/GenerationEngine.h"
#include "generation/SimilarityContext.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace plinkton::generation;

namespace
{
// Shorthand for ticksPerBar; the literal ticks below take a bar as 3840 and a quarter as 960, so a
// two-bar section spans 7680.
constexpr int bar = ticksPerBar;

// Key 0 with minor false is C major, and the default of eight bars matches goodLoop.
GenerationRequest cMajor (int bars = 8)
{
    GenerationRequest request;
    request.key = 0;
    request.minor = false;
    request.bars = bars;
    return request;
}

// Eight bars in C major that pass every gate: a whole-bar bass C under four quarter notes of a
// melody that moves differently in every bar, so that its 4-grams are many and distinct.
std::vector<Note> goodLoop()
{
    // Twelve C major pitches from 60 to 79. The index (b * 5 + q * (b + 1)) % 12 gives each bar
    // its own step: bar 0 takes indices 0, 1, 2, 3 (60, 62, 64, 65), bar 1 takes 5, 7, 9, 11 (69,
    // 72, 76, 79).
    static constexpr int melody[] = { 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79 };
    std::vector<Note> notes;

    for (int b = 0; b < 8; ++b)
    {
        // Pitch 36 is well inside the low register (50 counts as low, 51 does not), and holding it
        // for the whole bar covers every downbeat and every section's bass.
        notes.push_back ({ b * bar, bar, 36, 100 });

        for (int q = 0; q < 4; ++q)
            notes.push_back ({ b * bar + q * ticksPerQuarter, (b + q) % 2 == 0 ? 960 : 480, static_cast<uint8_t> (melody[(b * 5 + q * (b + 1)) % 12]), 96 });
    }

    // Start-then-pitch order puts each bar's bass before the melody note that starts with it; the
    // edited loops below are re-sorted the same way.
    std::sort (notes.begin(), notes.end(), startThenPitch);
    return notes;
}

// A set of the hashes 1..count, standing for a loop's 4-grams.
NgramSet hashes (uint64_t count, uint64_t first = 1)
{
    // With `first`, the hashes run from first to first + count - 1: hashes (50, 1000) is
    // 1000..1049.
    NgramSet set;

    for (uint64_t h = first; h < first + count; ++h)
        set.insert (h);

    return set;
}
} // namespace

TEST (CandidateGates, InvalidLoops)
{
    // Back-to-back 60-tick middle Cs, all in C major, so the note count alone decides validity:
    // 4096 passes and 4097 does not.
    const auto inScale = [] (size_t count)
    {
        std::vector<Note> notes;

        for (size_t i = 0; i < count; ++i)
            notes.push_back ({ static_cast<int32_t> (i) * 60, 60, 60, 100 });

        return notes;
    };

    // An empty loop is invalid.
    EXPECT_TRUE (isInvalid ({}, cMajor()));
    EXPECT_FALSE (isInvalid (inScale (4096), cMajor()));
    EXPECT_TRUE (isInvalid (inScale (4097), cMajor()));

    struct Case
    {
        Note note;
        int key;
        bool minor;
        bool invalid;
    };

    // The key is the tonic's pitch class (2 is D, 9 is A). The last rows put the smallest accepted
    // length and velocity, 1, beside the refused 0 and 128 and a negative start.
    const Case cases[] = {
        { { 0, 960, 61, 100 }, 0, false, true },   // C sharp is not in C major
        { { 0, 960, 61, 100 }, 2, false, false },  // but is in D major
        { { 0, 960, 63, 100 }, 0, false, true },   // E flat: off C major,
        { { 0, 960, 63, 100 }, 0, true, false },   // on C minor
        { { 0, 960, 68, 100 }, 9, true, true },    // G sharp is not in natural A minor
        { { 0, 960, 0, 100 }, 2, false, true },    // pitch 0 off the scale cannot be snapped and stays off
        { { 0, 960, 131, 100 }, 0, false, true },  // no such MIDI note, though its pitch class is in the key
        { { -1, 960, 60, 100 }, 0, false, true },  // notes the result buffer would refuse
        { { 0, 0, 60, 100 }, 0, false, true },
        { { 0, 960, 60, 0 }, 0, false, true },
        { { 0, 960, 60, 128 }, 0, false, true },
        { { 0, 1, 60, 1 }, 0, false, false },
    };

    for (const auto& c : cases)
    {
        auto request = cMajor();
        request.key = c.key;
        request.minor = c.minor;
        const std::vector<Note> notes { c.note };
        EXPECT_EQ (isInvalid (notes, request), c.invalid) << ::testing::PrintToString (c.note) << " key " << c.key << (c.minor ? " minor" : " major");
    }
}

TEST (CandidateGates, BassCoverageOfTwoBarSections)
{
    struct Case
    {
        const char* what;
        int bars;
        std::vector<Note> notes;
        bool lacking;
    };

    // A two-bar section holds 7680 ticks and needs at least a quarter of it, 1920, from notes at
    // pitch 50 or below; overlapping low notes add up, as two 960-tick notes make 1920.
    const Case cases[] = {
        { "a quarter of the section", 2, { { 0, 1920, 50, 100 } }, false },
        { "one tick short", 2, { { 0, 1919, 50, 100 } }, true },
        { "pitch 51 is not low", 2, { { 0, 7680, 51, 100 } }, true },
        { "overlapping low notes count each", 2, { { 0, 960, 40, 100 }, { 0, 960, 45, 100 } }, false },
        { "late in the section counts as well", 2, { { 5760, 1920, 40, 100 } }, false },
        // A note across the section line counts in each section only with its part inside it.
        { "split at the section line", 4, { { 0, 960, 40, 100 }, { 6720, 2880, 40, 100 } }, false },
        { "split, one tick short after the line", 4, { { 0, 960, 40, 100 }, { 6720, 2879, 40, 100 } }, true },
        { "second section empty", 4, { { 0, 7680, 40, 100 } }, true },
        { "an odd last bar still opens a section", 3, { { 0, 7680, 40, 100 } }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lacksBassCoverage (c.notes, c.bars), c.lacking) << c.what;

    // Taking 7680 as where the section begins, only the 1920 ticks of the low note after that line
    // count, and the pitch-60 note adds nothing since it is not low.
    EXPECT_EQ (sectionBassCoverage ({ { 6720, 2880, 40, 100 }, { 7000, 500, 60, 100 } }, 7680), 1920);
}

TEST (CandidateGates, SparseSections)
{
    struct Case
    {
        const char* what;
        std::vector<Note> notes;
        bool sparse;
    };

    // Four bars: sections [0, 7680) and [7680, 15360).
    const Case cases[] = {
        { "two notes each", { { 0, 960, 60, 90 }, { 960, 960, 62, 90 }, { 7680, 960, 60, 90 }, { 8000, 960, 62, 90 } }, false },
        { "two notes at one tick count as two", { { 0, 960, 60, 90 }, { 0, 960, 64, 90 }, { 7680, 960, 60, 90 }, { 7680, 960, 64, 90 } }, false },
        { "one note in the second section", { { 0, 960, 60, 90 }, { 960, 960, 62, 90 }, { 7680, 7680, 36, 90 } }, true },
        { "a note at 7679 belongs to the first section", { { 0, 960, 60, 90 }, { 7679, 1, 62, 90 }, { 7680, 960, 60, 90 }, { 8000, 960, 62, 90 } }, false },
        { "a note at 7680 to the second", { { 0, 960, 60, 90 }, { 7680, 960, 62, 90 }, { 7680, 960, 60, 90 }, { 8000, 960, 62, 90 } }, true },
        { "a long note sounding into a section does not start in it", { { 0, 15360, 36, 90 }, { 100, 960, 60, 90 }, { 14000, 960, 60, 90 } }, true },
    };

    // Four bars with at least two notes per section, the same minimum that RoundLimits carries as
    // minSectionNotes.
    for (const auto& c : cases)
        EXPECT_EQ (isSparse (c.notes, 4, 2), c.sparse) << c.what;
}

TEST (CandidateGates, DownbeatGaps)
{
    struct Case
    {
        const char* what;
        std::vector<Note> notes;
        bool gap;
    };

    // Two bars: downbeats at 0 and 3840.
    const Case cases[] = {
        { "a note on each downbeat", { { 0, 100, 60, 90 }, { 3840, 1, 60, 90 } }, false },
        { "a note ending at the bar line does not cover it", { { 0, 3840, 60, 90 }, { 3841, 100, 60, 90 } }, true },
        { "a note held over the bar line covers it", { { 0, 3841, 60, 90 } }, false },
        { "the first downbeat counts too", { { 1, 7679, 60, 90 } }, true },
        { "one of several notes is enough", { { 0, 3840, 60, 90 }, { 2000, 2000, 36, 90 } }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hasDownbeatGap (c.notes, 2), c.gap) << c.what;
}

TEST (CandidateGates, DarknessAtItsLimitsForAStyleThatHasThem)
{
    // Naming the first style "trap" gives it a darkness policy; the second style gets none, so
    // darknessOf (1) yields nullptr.
    auto corpus = plinkton::test::smallCorpus();
    corpus.styles[0].id = "trap";
    const GenerationEngine engine (corpus);

    const auto darknessOf = [&] (size_t style) -> const DarknessPolicy*
    {
        const auto entry = engine.darkness.find (corpus.styles[style].id);
        return entry == engine.darkness.end() ? nullptr : &entry->second;
    };

    const auto* trap = darknessOf (0);
    ASSERT_NE (trap, nullptr);
    ASSERT_EQ (trap->maxX, 0.4f);
    ASSERT_EQ (trap->maxY, 2.4f);

    // `groups` onsets a 120-tick span apart, the first `chords` of them three notes strong, every
    // note `length` ticks long: mood x = chords / groups, y = length / 960.
    const auto texture = [] (int groups, int chords, int length)
    {
        std::vector<Note> notes;

        // Onsets fall at 0, 120, 240 and so on, chords stacking pitches 60, 64 and 68.
        for (int g = 0; g < groups; ++g)
            for (int voice = 0; voice < (g < chords ? 3 : 1); ++voice)
                notes.push_back ({ g * 120, length, static_cast<uint8_t> (60 + 4 * voice), 90 });

        return notes;
    };

    struct Case
    {
        int groups, chords, length;
        bool dark;
    };

    // Both limits are exclusive, and exceeding either one alone is enough: the x case has y 1.0
    // and the y cases have x 0.
    const Case cases[] = {
        { 5, 2, 960, false },    // x 0.4 exactly
        { 100, 41, 960, true },  // x 0.41
        { 10, 0, 2304, false },  // y 2.4 exactly
        { 10, 0, 2305, true },   // y just above
    };

    for (const auto& c : cases)
    {
        const auto notes = texture (c.groups, c.chords, c.length);
        EXPECT_EQ (isTooDark (notes, trap), c.dark) << c.groups << " groups, " << c.chords << " chords, length " << c.length;
        // A null policy is the form a style without limits takes here.
        EXPECT_FALSE (isTooDark (notes, darknessOf (1))) << "a style without limits is never too dark";
    }
}

TEST (CandidateGates, DuplicatesThroughTheContextAndTheLedger)
{
    plinkton::test::TempFolder folder;
    // The ledger lives in a fresh temporary folder, so it starts out holding no hashes.
    FingerprintStore ledger (folder.child (FingerprintStore::fileName));

    const auto loop = goodLoop();
    auto transposed = loop;

    // A two-semitone transposition keeps the shape hash and changes the exact hash, as the two
    // assertions below confirm before the cases rely on it.
    for (auto& note : transposed)
        note.pitch = static_cast<uint8_t> (note.pitch + 2);

    const auto exact = similarity::exactHash (loop);
    const auto shape = similarity::shapeHash (loop);
    ASSERT_EQ (similarity::shapeHash (transposed), shape);
    ASSERT_NE (similarity::exactHash (transposed), exact);

    // Contexts take an exact hash, a shape hash and a 4-gram set; the copies below extend this one
    // with a single matching hash each.
    SimilarityContext unrelated;
    unrelated.add (1, 2, {});
    unrelated.add (3, 4, {});

    SimilarityContext sameExact = unrelated;
    sameExact.add (exact, 5, {});

    SimilarityContext sameShape = unrelated;
    sameShape.add (similarity::exactHash (transposed), shape, {});
    sameShape.add (6, 7, {});

    // With neither context nor ledger there is nothing to match, so no candidate is a duplicate.
    EXPECT_FALSE (isDuplicate (exact, shape, nullptr, nullptr)) << "nothing to compare with";
    EXPECT_FALSE (isDuplicate (exact, shape, &unrelated, &ledger));
    EXPECT_TRUE (isDuplicate (exact, shape, &sameExact, nullptr));
    EXPECT_TRUE (isDuplicate (exact, shape, &sameShape, nullptr)) << "same shape in another key";

    // The ledger takes the same exact-then-shape order, so this entry matches on shape only; shape
    // + 1 below then misses it.
    ledger.add (8, shape);
    EXPECT_TRUE (isDuplicate (exact, shape, nullptr, &ledger)) << "only the ledger asked";
    EXPECT_TRUE (isDuplicate (exact, shape, &unrelated, &ledger));
    EXPECT_FALSE (isDuplicate (exact, shape + 1, &unrelated, &ledger));
    // A match on the exact hash alone is enough as well.
    ledger.add (exact, 9);
    EXPECT_TRUE (isDuplicate (exact, shape + 1, &unrelated, &ledger));

    // The gates take the hashes of the candidate's own notes.
    SimilarityContext transposedBefore;
    // This context shares only the shape hash with the loop, not the exact hash, so the duplicate
    // rejection shows runGates hashes the candidate's notes itself; goodLoop clears every earlier
    // gate.
    transposedBefore.add (similarity::exactHash (transposed), similarity::shapeHash (transposed), similarity::ngramSet (transposed));
    const auto verdict = runGates (loop, cMajor(), RoundLimits {}, { nullptr, nullptr, &transposedBefore, nullptr });
    EXPECT_EQ (verdict.rejection, Rejection::duplicate);
}

TEST (CandidateGates, CorpusOverlapAtItsLimit)
{
    // Candidate 4-grams 1..25; each source's list of hashes decides its count.
    const auto candidate = hashes (25);

    // Builds an index mapping each hash to the sources holding it, one source per span, with
    // indexedSourceCount set to the number of spans.
    const auto indexOf = [] (const std::vector<std::pair<uint64_t, uint64_t>>& spans)
    {
        SimilarityEngine index;
        index.indexedSourceCount = static_cast<int32_t> (spans.size());

        for (int32_t s = 0; s < index.indexedSourceCount; ++s)
            for (auto h = spans[static_cast<size_t> (s)].first; h <= spans[static_cast<size_t> (s)].second; ++h)
                index.index[h].push_back (s);

        return index;
    };

    struct Case
    {
        const char* what;
        std::vector<std::pair<uint64_t, uint64_t>> sources; // hashes first..last held by each source
        float overlap;
    };

    // Overlap is the largest share of the candidate's 25 hashes found in any single source: 13 and
    // 12 split over two sources give 13 / 25 = 0.52, and in the best of several, 24 / 25 = 0.96
    // beats 5 / 25 and 6 / 25.
    const Case cases[] = {
        { "22 of 25 in one source", { { 1, 22 } }, 0.88f },
        { "23 of 25", { { 1, 23 } }, 0.92f },
        { "the most similar single source counts, not all together", { { 1, 13 }, { 14, 25 } }, 0.52f },
        { "the best of several", { { 5, 9 }, { 1, 24 }, { 20, 40 } }, 0.96f },
        { "nothing shared", { { 100, 140 } }, 0.0f },
        { "an index without sources", {}, 0.0f },
    };

    // The corpus limit is the same in every round, as the RoundLimits test checks.
    const auto limit = RoundLimits {}.corpusOverlap;
    ASSERT_EQ (limit, 0.88f);

    for (const auto& c : cases)
    {
        const auto overlap = corpusOverlap (candidate, indexOf (c.sources));
        EXPECT_FLOAT_EQ (overlap, c.overlap) << c.what;
        EXPECT_EQ (overlap > limit, c.overlap > 0.88f) << c.what << ": 0.88 itself passes";
    }

    // An empty candidate set gives 0 rather than dividing by its size.
    EXPECT_EQ (corpusOverlap ({}, indexOf ({ { 1, 22 } })), 0.0f);

    // Fewer than four notes have no 4-grams and overlap nothing, in the corpus or in recent prints.
    const std::vector<Note> three { { 0, 960, 60, 90 }, { 960, 960, 62, 90 }, { 1920, 960, 64, 90 } };
    // With three notes the set is empty, so nothing is shared even though the index and the
    // context hold hashes.
    EXPECT_EQ (corpusOverlap (similarity::ngramSet (three), indexOf ({ { 1, 22 } })), 0.0f);
    SimilarityContext context;
    context.add (1, 2, hashes (25));
    EXPECT_EQ (recentOverlap (similarity::ngramSet (three), &context), 0.0f);
}

TEST (CandidateGates, EveryShippedSourceOverlapsItselfCompletely)
{
    const auto& corpus = plinkton::test::shippedCorpus();
    const GenerationEngine engine (corpus);
    ASSERT_FALSE (corpus.sources.empty());

    // The engine indexes every source, so each one's own 4-grams are all found; a source with
    // fewer than four notes would have an empty set and an overlap of 0, failing here.
    for (size_t i = 0; i < corpus.sources.size(); ++i)
        EXPECT_EQ (corpusOverlap (similarity::ngramSet (corpus.sources[i].notes), engine.similarity), 1.0f) << "source " << i;
}

TEST (CandidateGates, RecentOverlapLimitLoosensByRound)
{
    const auto corpus = plinkton::test::smallCorpus();
    const GenerationEngine engine (corpus);

    // Candidate 4-grams 1..100, compared with recent prints sharing `common` of them.
    const auto candidate = hashes (100);

    // Three recent prints: one disjoint, one holding hashes 1..common and one empty; the overlap
    // is the best single print, so only the middle one matters.
    const auto contextSharing = [] (uint64_t common)
    {
        SimilarityContext context;
        context.add (1, 1, hashes (50, 1000));     // shares nothing
        context.add (2, 2, hashes (common));
        context.add (3, 3, {});                    // an empty set shares nothing
        return context;
    };

    struct Case
    {
        uint64_t common;
        bool rejected[3]; // in rounds 0, 1, 2
    };

    // The recent limit is 0.90, 0.93 and 0.96 in rounds 0, 1 and 2, exclusive: 91 of 100 is
    // rejected only in round 0, 94 in rounds 0 and 1, 97 in all three.
    const Case cases[] = {
        { 90, { false, false, false } }, // the limit itself passes
        { 91, { true, false, false } },
        { 92, { true, false, false } },
        { 94, { true, true, false } },
        { 97, { true, true, true } },
    };

    for (const auto& c : cases)
    {
        const auto context = contextSharing (c.common);
        const auto overlap = recentOverlap (candidate, &context);
        EXPECT_FLOAT_EQ (overlap, static_cast<float> (c.common) / 100.0f);

        for (int round = 0; round < 3; ++round)
            EXPECT_EQ (overlap > roundLimits (engine, round).recentOverlap, c.rejected[round]) << c.common << " in round " << round;
    }

    // Without a context there is nothing recent to overlap.
    EXPECT_EQ (recentOverlap (candidate, nullptr), 0.0f);

    // A recent print with more 4-grams than the candidate: the share is of the candidate's.
    SimilarityContext larger;
    larger.add (1, 1, hashes (400));
    // Hashes 1..400 hold all 100 of the candidate's, giving 100 / 100 rather than 100 / 400.
    EXPECT_EQ (recentOverlap (candidate, &larger), 1.0f);
}

TEST (CandidateGates, RoundLimits)
{
    const auto corpus = plinkton::test::smallCorpus();
    const GenerationEngine engine (corpus);

    for (int round = 0; round < 3; ++round)
    {
        const auto limits = roundLimits (engine, round);
        // Round by round the recent limit loosens 0.90, 0.93, 0.96 and the score threshold falls
        // 0.50, 0.44, 0.38, while the corpus limit and section minimum stay fixed.
        EXPECT_NEAR (limits.recentOverlap, 0.90f + 0.03f * static_cast<float> (round), 1e-6f);
        EXPECT_NEAR (limits.scoreThreshold, 0.5f - 0.06f * static_cast<float> (round), 1e-6f);
        EXPECT_EQ (limits.corpusOverlap, 0.88f);
        EXPECT_EQ (limits.minSectionNotes, 2);
    }

    // A score of 0.45 reaches the threshold of round 1 but not that of round 0.
    EXPECT_LT (0.45f, roundLimits (engine, 0).scoreThreshold);
    EXPECT_GE (0.45f, roundLimits (engine, 1).scoreThreshold);
}

TEST (CandidateGates, RunInOrderAndReportTheFirstFailure)
{
    const auto loop = goodLoop();
    const auto request = cMajor();

    // The loop itself, as a corpus source and as a recent print under other hashes.
    const auto small = plinkton::test::smallCorpus();
    const GenerationEngine unrelatedCorpus (small);
    // A copy of the first source with the loop's notes, so this engine's index holds every 4-gram
    // of the loop and its corpus overlap is 1.0.
    auto corpus = plinkton::test::smallCorpus();
    corpus.sources.push_back (corpus.sources[0]);
    corpus.sources.back().notes = loop;
    const GenerationEngine withLoop (corpus);
    const auto* trap = &withLoop.darkness.at ("trap");

    SimilarityContext unrelated;
    unrelated.add (1, 2, hashes (30));

    // A recent print holding all of the loop's 4-grams, so its recent overlap is 1.0, above even
    // round 2's 0.96.
    SimilarityContext echo;
    echo.add (1, 2, similarity::ngramSet (loop));

    // A recent print matching only the loop's exact hash.
    SimilarityContext exactRepeat;
    exactRepeat.add (similarity::exactHash (loop), 2, {});

    // Applies one or more edits to a copy of the loop and restores start-then-pitch order.
    const auto edited = [&] (auto&& change)
    {
        auto notes = loop;
        change (notes);
        std::sort (notes.begin(), notes.end(), startThenPitch);
        return notes;
    };

    // Bass raised out of the low register in the last section.
    const auto noBassAtTheEnd = [] (std::vector<Note>& notes)
    {
        // Bars 6 and 7 form the last section; pitch 55 is above the low register, so that section
        // loses all its bass.
        for (auto& n : notes)
            if (n.start >= 6 * bar && n.pitch == 36)
                n.pitch = 55;
    };

    // The second section reduced to one long bass note.
    const auto oneNoteInSection1 = [] (std::vector<Note>& notes)
    {
        // Bars 2 and 3 keep one two-bar bass note: enough bass coverage, but only one start in the
        // section.
        std::erase_if (notes, [] (const Note& n) { return n.start >= 2 * bar && n.start < 4 * bar; });
        notes.push_back ({ 2 * bar, 2 * bar, 36, 100 });
    };

    // Bar 5 starting a tick late.
    const auto lateBar5 = [] (std::vector<Note>& notes)
    {
        // The end stays put. Bar 4's bass and last quarter both end exactly on the bar line, so
        // nothing sounds at the downbeat of bar 5.
        for (auto& n : notes)
            if (n.start == 5 * bar)
                n = { n.start + 1, n.length - 1, n.pitch, n.velocity };
    };

    // Every note held to the end of its bar: a mean length of 2.8 quarters.
    const auto heavy = [] (std::vector<Note>& notes)
    {
        // Each note then ends on its own bar line, so no note is held over a downbeat; lateBar5
        // combined with this still leaves bar 5's downbeat bare.
        for (auto& n : notes)
            n.length = bar - n.start % bar;
    };

    // A mean length of 2.8 quarters exceeds trap's maxY of 2.4, and this context repeats the heavy
    // loop's exact hash.
    const auto heavyLoop = edited (heavy);
    SimilarityContext heavyRepeat;
    heavyRepeat.add (similarity::exactHash (heavyLoop), 2, {});

    struct Case
    {
        const char* what;
        std::vector<Note> notes;
        GateTables tables;
        int round;
        std::optional<Rejection> rejection;
    };

    // Each case breaks two gates and expects the earlier one, which fixes the order as invalid,
    // bass coverage, sparse, downbeat gap, dark, duplicate, corpus overlap, recent overlap.
    const Case cases[] = {
        { "passes everything", loop, { &unrelatedCorpus.similarity, trap, &unrelated, nullptr }, 0, std::nullopt },
        { "empty", {}, {}, 0, Rejection::invalid },
        { "off the scale before anything else", edited ([&] (auto& n) { n.push_back ({ 0, 10, 61, 90 }); noBassAtTheEnd (n); }), {}, 0, Rejection::invalid },
        { "thin bass before sparse", edited ([&] (auto& n) { oneNoteInSection1 (n); noBassAtTheEnd (n); }), {}, 0, Rejection::bassCoverage },
        { "sparse before a downbeat gap", edited ([&] (auto& n) { oneNoteInSection1 (n); lateBar5 (n); }), {}, 0, Rejection::sparse },
        { "downbeat gap before dark", edited ([&] (auto& n) { lateBar5 (n); heavy (n); }), { nullptr, trap, nullptr, nullptr }, 0, Rejection::downbeatGap },
        { "dark before duplicate", heavyLoop, { nullptr, trap, &heavyRepeat, nullptr }, 0, Rejection::dark },
        { "without limits a heavy loop goes on to the duplicate gate", heavyLoop, { nullptr, nullptr, &heavyRepeat, nullptr }, 0, Rejection::duplicate },
        { "duplicate before corpus overlap", loop, { &withLoop.similarity, nullptr, &exactRepeat, nullptr }, 0, Rejection::duplicate },
        { "corpus overlap before recent overlap", loop, { &withLoop.similarity, nullptr, &echo, nullptr }, 2, Rejection::corpusOverlap },
        { "recent overlap even in the last round", loop, { &unrelatedCorpus.similarity, nullptr, &echo, nullptr }, 2, Rejection::recentOverlap },
    };

    for (const auto& c : cases)
    {
        // The limits come from the round of each case, so round 2 shows that corpus overlap and
        // recent overlap still reject when the recent limit is loosest.
        const auto verdict = runGates (c.notes, request, roundLimits (withLoop, c.round), c.tables);
        EXPECT_EQ (verdict.rejection, c.rejection) << c.what;
        EXPECT_EQ (verdict.passed(), ! c.rejection.has_value()) << c.what;
    }

    // A passing candidate carries both overlaps for its evaluation.
    SimilarityContext half;
    const auto ngrams = similarity::ngramSet (loop);
    NgramSet some;
    // Half of the loop's 4-grams, rounded down, so the expected recent overlap is that count over
    // the full set size.
    std::copy_n (ngrams.begin(), ngrams.size() / 2, std::inserter (some, some.end()));
    half.add (1, 2, some);

    const auto passing = runGates (loop, request, roundLimits (withLoop, 0), { &unrelatedCorpus.similarity, nullptr, &half, nullptr });
    ASSERT_TRUE (passing.passed());
    EXPECT_FLOAT_EQ (passing.recentOverlap, static_cast<float> (ngrams.size() / 2) / static_cast<float> (ngrams.size()));
    EXPECT_EQ (passing.corpusOverlap, corpusOverlap (ngrams, unrelatedCorpus.similarity));

    // The corpus overlap is still reported on a candidate rejected for it, here 1.0 from the
    // engine holding the loop.
    const auto rejected = runGates (loop, request, roundLimits (withLoop, 0), { &withLoop.similarity, nullptr, nullptr, nullptr });
    EXPECT_EQ (rejected.corpusOverlap, 1.0f);
}
