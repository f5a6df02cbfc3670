// Donor choice and motif windows: weights, the weighted walk, donor B's retries and the number of
// draws each step takes.

#include "GeneratorTestHelpers.h"
#include "NotePrinter.h"

#include "generation/Donors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plinkton::generation;
using plinkton::test::advanced;
using plinkton::test::firstSeed;

namespace
{
// Only the two mood levels are set and every other field keeps its default. The bass share comes
// solely from the separate list passed in.
CorpusSource sourceAt (float complexity, float energy)
{
    CorpusSource source;
    source.complexityLevel = complexity;
    source.energyLevel = energy;
    return source;
}

GenerationRequest moodRequest (float complexity, float energy)
{
    GenerationRequest request;
    request.complexity = complexity;
    request.energy = energy;
    return request;
}

// Two donors: source 0 rich in bass and right on the requested mood (weight 1.05), source 1 without
// bass and far from it (weight about 0.0175). Source 0 wins a draw below 0.9836.
struct TwoDonors
{
    MidiCorpus corpus;
    // Bass shares by source index, parallel to corpus.sources.
    std::vector<float> bassShare { 1.0f, 0.0f };
    GenerationRequest request = moodRequest (0.5f, 0.5f);

    TwoDonors() { corpus.sources = { sourceAt (0.5f, 0.5f), sourceAt (1.5f, 1.5f) }; }
};

// Source 1 weighs 0.35 for no bass times 0.05, the mood term's floor, so the share is 1.05 /
// 1.0675 ≈ 0.9836.
constexpr float favouriteShare = 1.05f / (1.05f + 0.35f * 0.05f);

// A source of `bars` bars with three notes in every bar, marked at `marks`.
CorpusSource denseSource (int bars, std::vector<int> marks)
{
    CorpusSource source;
    source.bars = bars;

    for (const int m : marks)
        source.phrases.push_back ({ m, 1 });

    for (int bar = 0; bar < bars; ++bar)
        for (int k = 0; k < 3; ++k)
            source.notes.push_back ({ bar * ticksPerBar + 960 * k, 480, static_cast<uint8_t> (60 + bar), 90 });

    return source;
}
} // namespace

TEST (Donors, WeightFavoursBassAndTheRequestedMood)
{
    struct Case
    {
        const char* name;
        float bassShare, complexity, energy;
        float weight;
    };

    // The cases give the weight as a bass factor times a mood factor. Bass counts fully from a
    // quarter, so a tenth gives 0.35 + 0.65 × 0.4 = 0.61. The mood factor is 1.05 on target and
    // never below 0.05.
    const Case cases[] = {
        { "a quarter of bass is full weight, mood on target", 0.25f, 0.5f, 0.5f, 1.05f },
        { "more bass counts no more", 0.9f, 0.5f, 0.5f, 1.05f },
        { "a tenth of bass", 0.1f, 0.5f, 0.5f, (0.4f * 0.65f + 0.35f) * 1.05f },
        { "no bass, a quarter away on both axes", 0.0f, 0.75f, 0.25f, 0.35f * (std::exp (-1.0f) + 0.05f) },
        { "no bass, far away: the least weight", 0.0f, 1.5f, -0.5f, 0.35f * 0.05f },
    };

    const auto request = moodRequest (0.5f, 0.5f);

    for (const auto& c : cases)
        EXPECT_NEAR (donorWeight (sourceAt (c.complexity, c.energy), c.bassShare, request), c.weight, 1.0e-6f) << c.name;
}

TEST (Donors, PickDonorWalksTheListInOrderWithOneDraw)
{
    const TwoDonors donors;
    // Seeds are chosen by their first draw: below 0.5, above 0.99 and below 0.01.
    const auto low = firstSeed ([] (Rng& r) { return r.nextFloat() < 0.5f; });
    const auto high = firstSeed ([] (Rng& r) { return r.nextFloat() > 0.99f; });
    const auto lowest = firstSeed ([] (Rng& r) { return r.nextFloat() < 0.01f; });

    struct Case
    {
        std::vector<int> list;
        uint64_t seed;
        int expected;
    };

    // With {1, 0} the light source covers only the first 0.0175 / 1.0675 ≈ 1.6 % of the draw, so a
    // draw below 0.01 picks it and 0.5 does not. With {0, 1} only a draw above 0.9836 reaches
    // source 1.
    const Case cases[] = {
        { { 0, 1 }, low, 0 },
        { { 0, 1 }, high, 1 },   // above the favourite's share of the total
        { { 1, 0 }, high, 0 },
        { { 1, 0 }, lowest, 1 }, // the light source first takes only the smallest draws
        { { 1, 0 }, low, 0 },
        { { 1 }, low, 1 },
    };

    for (const auto& c : cases)
    {
        Rng rng (c.seed);
        EXPECT_EQ (pickDonor (rng, donors.corpus, c.list, donors.request, donors.bassShare), c.expected)
            << "seed " << c.seed << " first of list " << c.list[0];
        // Each pick takes exactly one draw, whatever the list length.
        EXPECT_EQ (rng.getState(), advanced (c.seed, 1).getState());
    }

    // The share itself: just below it the favourite, just above it the other.
    const auto below = firstSeed ([] (Rng& r) { const float u = r.nextFloat(); return u < favouriteShare && u > favouriteShare - 0.002f; });
    const auto above = firstSeed ([] (Rng& r) { const float u = r.nextFloat(); return u > favouriteShare && u < favouriteShare + 0.002f; });
    Rng justBelow (below), justAbove (above);
    EXPECT_EQ (pickDonor (justBelow, donors.corpus, { 0, 1 }, donors.request, donors.bassShare), 0);
    EXPECT_EQ (pickDonor (justAbove, donors.corpus, { 0, 1 }, donors.request, donors.bassShare), 1);
}

TEST (Donors, DonorBIsRetriedUpToFourTimes)
{
    const TwoDonors donors;
    // 0.98 and 0.99 lie on either side of the favourite's share 0.9836, so each predicate fixes
    // which donor a draw picks.
    const auto favourite = [] (Rng& r) { return r.nextFloat() < 0.98f; };
    const auto other = [] (Rng& r) { return r.nextFloat() > 0.99f; };

    struct Case
    {
        const char* name;
        std::vector<int> list;
        uint64_t seed;
        int a, b, draws;
    };

    // Draws are one for A, then one per try for B until B differs from A or four tries have run.
    // So "third try" takes four draws and "fourth try" takes five.
    const Case cases[] = {
        { "a single source serves twice with one draw", { 0 }, 1, 0, 0, 1 },
        { "B differs at once", { 0, 1 }, firstSeed ([&] (Rng& r) { return favourite (r) && other (r); }), 0, 1, 2 },
        { "B differs at its third try", { 0, 1 },
          firstSeed ([&] (Rng& r) { return favourite (r) && favourite (r) && favourite (r) && other (r); }), 0, 1, 4 },
        { "the fourth try is kept even when it equals A", { 0, 1 },
          firstSeed ([&] (Rng& r) { return favourite (r) && favourite (r) && favourite (r) && favourite (r) && favourite (r); }), 0, 0, 5 },
        { "A can be the light source", { 0, 1 }, firstSeed ([&] (Rng& r) { return other (r) && favourite (r); }), 1, 0, 2 },
    };

    for (const auto& c : cases)
    {
        Rng rng (c.seed);
        const auto pair = pickDonors (rng, donors.corpus, c.list, donors.request, donors.bassShare);
        EXPECT_EQ (pair.a, c.a) << c.name;
        EXPECT_EQ (pair.b, c.b) << c.name;
        EXPECT_EQ (rng.getState(), advanced (c.seed, c.draws).getState()) << c.name;
    }
}

TEST (Donors, WindowsCutTwoBarsRelativeToTheirStart)
{
    CorpusSource source;
    source.bars = 4;
    source.notes = { { 0, 100, 60, 90 }, { 3840, 100, 62, 91 }, { 6000, 3000, 64, 92 }, { 7679, 50, 65, 93 },
                     { 7680, 10, 67, 94 }, { 11000, 5000, 69, 95 } };

    struct Case
    {
        int startBar;
        Motif expected;
    };

    // Windows run 7680 ticks from the start bar. Only notes starting inside are kept, shifted to
    // the window's start and cut at its end. From bar 1, 6000 + 3000 becomes 2160 + 3000 and 11000
    // + 5000 becomes 7160 + 520. From bar 2 the note at 6000 is dropped, though it still sounds at
    // 7680.
    const Case cases[] = {
        { 0, { { 0, 100, 60, 90 }, { 3840, 100, 62, 91 }, { 6000, 1680, 64, 92 }, { 7679, 1, 65, 93 } } },
        { 1, { { 0, 100, 62, 91 }, { 2160, 3000, 64, 92 }, { 3839, 50, 65, 93 }, { 3840, 10, 67, 94 }, { 7160, 520, 69, 95 } } },
        { 2, { { 0, 10, 67, 94 }, { 3320, 4360, 69, 95 } } },
        { 6, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (extractWindow (source, c.startBar), c.expected) << "start bar " << c.startBar;
}

TEST (Donors, MotifsStartAtAPhraseMarkThatLeavesTwoBars)
{
    struct Case
    {
        int bars;
        std::vector<int> marks;
        int startBar;
    };

    // The start bar is the drawn mark, moved back to at most bars − 2 and not below 0. So three
    // bars with mark 2 start at bar 1.
    const Case cases[] = {
        { 8, { 7 }, 6 }, // the last mark is moved back to leave two bars
        { 8, { 3 }, 3 },
        { 3, { 2 }, 1 },
        { 2, { 1 }, 0 }, // two bars or fewer always start at 0
        { 1, { 0 }, 0 },
    };

    for (const auto& c : cases)
    {
        const auto source = denseSource (c.bars, c.marks);
        Rng rng (3);
        EXPECT_EQ (pickMotif (rng, source), extractWindow (source, c.startBar)) << c.bars << " bars, mark " << c.marks[0];
        // One draw is taken even when the source has a single mark.
        EXPECT_EQ (rng.getState(), advanced (3, 1).getState());
    }
}

TEST (Donors, ThinWindowsAreRetriedThenBarZeroIsUsed)
{
    // Bars 4 and 5 hold three notes; bar 0 holds one.
    CorpusSource source;
    source.bars = 8;
    source.phrases = { { 0, 1 }, { 4, 1 } };
    source.notes = { { 0, 480, 60, 90 }, { 15360, 480, 62, 90 }, { 16320, 480, 64, 90 }, { 19200, 480, 65, 90 } };

    // mark(w) holds when a draw of below(2) picks the w-th phrase mark.
    const auto mark = [] (int wanted) { return [wanted] (Rng& r) { return static_cast<int> (r.below (2)) == wanted; }; };
    const auto thenFour = firstSeed ([&] (Rng& r) { return mark (0) (r) && mark (1) (r); });
    Rng second (thenFour);
    // Bar 0's one-note window is thin, so a second draw is taken. Bar 4's three notes are kept
    // after two draws.
    EXPECT_EQ (pickMotif (second, source), extractWindow (source, 4));
    EXPECT_EQ (second.getState(), advanced (thenFour, 2).getState());

    const auto neverFour = firstSeed ([&] (Rng& r) { return mark (0) (r) && mark (0) (r) && mark (0) (r) && mark (0) (r); });
    Rng thin (neverFour);
    // After four thin tries the bar-0 window is returned anyway, with its single note.
    EXPECT_EQ (pickMotif (thin, source), (Motif { { 0, 480, 60, 90 } }));
    EXPECT_EQ (thin.getState(), advanced (neverFour, 4).getState());

    // Every window thin: four draws, then the bar-0 window even when it is empty.
    CorpusSource sparse;
    sparse.bars = 8;
    sparse.phrases = { { 4, 1 } };
    sparse.notes = { { 15360, 480, 62, 90 }, { 16320, 480, 64, 90 } };
    Rng rng (9);
    EXPECT_TRUE (pickMotif (rng, sparse).empty());
    // Two notes count as thin too, and the single mark is drawn again on every try.
    EXPECT_EQ (rng.getState(), advanced (9, 4).getState());
}

TEST (Donors, ASourceWithoutPhraseMarksGivesItsOpeningWithoutADraw)
{
    auto source = denseSource (8, {});
    Rng rng (4);
    EXPECT_EQ (pickMotif (rng, source), extractWindow (source, 0));
    // With no marks the result is the bar-0 window and the generator is left untouched.
    EXPECT_EQ (rng.getState(), Rng (4).getState());

    source.notes.clear();
    EXPECT_TRUE (pickMotif (rng, source).empty());
    // There is still no draw when the source has no notes, and the result is empty.
    EXPECT_EQ (rng.getState(), Rng (4).getState());
}
