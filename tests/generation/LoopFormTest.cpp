// The raw loop of a candidate: keying the two motifs, aligning B to A, the contrast section and its
// fallbacks, the cadence, the layout and the order of every draw.

#include "GeneratorTestHelpers.h"
#include "NotePrinter.h"
#include "ShippedCorpus.h"

#include "generation/Donors.h"
#include "generation/GenerationEngine.h"
#include "generation/LoopForm.h"
#include "generation/MutationOps.h"

#include <gtest/gtest.h>

using namespace plinkton::generation;
using plinkton::test::firstSeed;
using plinkton::test::keyOf;

namespace
{
// A donor with only its key and mode set, so it has no notes, bars, phrase marks or style of its
// own.
CorpusSource donorIn (int key, bool minor)
{
    CorpusSource source;
    source.key = key;
    source.minor = minor;
    return source;
}

// One note per pitch, each 240 ticks long at velocity 90, starting 480 ticks after the one before
// it; { 64, 72 } gives notes at 0 and 480.
Motif pitched (std::initializer_list<int> pitches)
{
    Motif motif;
    int start = 0;

    for (const int p : pitches)
    {
        motif.push_back ({ start, 240, static_cast<uint8_t> (p), 90 });
        start += 480;
    }

    return motif;
}

std::vector<int> pitchesOf (const Motif& motif)
{
    return plinkton::test::fieldOf (motif, &Note::pitch);
}
} // namespace

TEST (LoopForm, MotifsAreKeyedFromTheirOwnDonors)
{
    const auto cMajor = donorIn (0, false);
    const auto aMinor = donorIn (9, true);
    const auto dMajor = keyOf (2, false);

    struct Case
    {
        const char* name;
        Motif a, b;
        std::vector<int> keyedA, keyedB;
    };

    // E (64) is degree 2 of C major in octave 5 and degree 4 of A minor in octave 4; C (72) is
    // degree 0 of C major in octave 6 and degree 2 of A minor in octave 5.
    const Case cases[] = {
        { "both motifs", pitched ({ 64 }), pitched ({ 72 }), { 66 }, { 66 } },
        { "an empty B borrows A but reads it in its own donor's key", pitched ({ 64 }), {}, { 66 }, { 57 } },
        { "an empty A borrows B but reads it in its own donor's key", {}, pitched ({ 72 }), { 74 }, { 66 } },
    };

    for (const auto& c : cases)
    {
        auto a = c.a;
        auto b = c.b;
        // Each motif is read in its own donor's key and written in the request's key. With an
        // empty B, A's 64 is read again in A minor as degree 4 in octave 4, and in D major that
        // becomes 57, while A itself becomes 66.
        ASSERT_TRUE (keyMotifs (a, cMajor, b, aMinor, dMajor)) << c.name;
        EXPECT_EQ (pitchesOf (a), c.keyedA) << c.name;
        EXPECT_EQ (pitchesOf (b), c.keyedB) << c.name;
    }

    // With both motifs empty there is nothing to borrow, so keying fails.
    Motif a, b;
    EXPECT_FALSE (keyMotifs (a, cMajor, b, aMinor, dMajor));
}

TEST (LoopForm, BIsAlignedToARegisterByWholeOctaves)
{
    struct Case
    {
        const char* name;
        Motif a, b;
        std::vector<int> alignedB;
    };

    // B moves by whole octaves so that its middle pitch comes near A's. For example, B { 67, 55,
    // 79 } has middle 67, which is 7 above A's 60, so every pitch moves down 12. As these cases
    // expect, a gap of 6 gives no shift but a gap of 18 gives two octaves. Each shifted pitch is
    // then clamped on its own, so 110 + 24 stops at 127 while 10 + 24 stays 34.
    const Case cases[] = {
        { "6 apart stays", pitched ({ 66 }), pitched ({ 60 }), { 60 } },
        { "7 below moves down an octave", pitched ({ 60 }), pitched ({ 67, 55, 79 }), { 55, 43, 67 } },
        { "17 above moves up one octave", pitched ({ 77 }), pitched ({ 60 }), { 72 } },
        { "18 above moves up two", pitched ({ 78 }), pitched ({ 60 }), { 84 } },
        { "18 below moves down two", pitched ({ 60 }), pitched ({ 78 }), { 54 } },
        { "the upper of two middle pitches counts", pitched ({ 60, 70 }), pitched ({ 63 }), { 75 } },
        { "an empty A counts as 60", {}, pitched ({ 72 }), { 60 } },
        { "pitches are clamped", pitched ({ 120 }), pitched ({ 100, 110, 10 }), { 124, 127, 34 } },
        { "an empty B stays empty", pitched ({ 100 }), {}, {} },
    };

    for (const auto& c : cases)
    {
        auto b = c.b;
        alignRegister (b, c.a);
        EXPECT_EQ (pitchesOf (b), c.alignedB) << c.name;
    }
}

TEST (LoopForm, ContrastSectionAndItsFallbacks)
{
    const auto cMajor = keyOf (0, false);
    const Motif a { { 0, 960, 60, 90 }, { 1920, 960, 64, 90 }, { 3840, 960, 67, 90 }, { 5760, 1920, 65, 90 } };
    const Motif aFirstBar { { 0, 960, 60, 90 }, { 1920, 960, 64, 90 } };
    const Motif repeat { { 0, 100, 72, 90 } };

    // These are seeds whose first two coins are true then false, and false then true; the cases
    // below expect a true coin to step a note down and a false coin to step it up.
    const auto downThenUp = firstSeed ([] (Rng& r) { return r.coin() && ! r.coin(); });
    const auto upThenDown = firstSeed ([] (Rng& r) { return ! r.coin() && r.coin(); });

    struct Case
    {
        const char* name;
        Motif a, b;
        uint64_t seed;
        Motif expected;
        int draws;
    };

    const auto with = [] (Motif first, std::initializer_list<Note> more)
    {
        first.insert (first.end(), more);
        return first;
    };

    // A bar is 3840 ticks and a section is two bars, so notes are cut to end by 7680. B's first
    // bar (starts 0 and 3000) moves one bar later to 3840 and 6840; the 2000-tick note is cut to
    // 840, and B's note at 4000 is dropped. Without B, each note of A's second bar takes one coin,
    // so in C major 67 steps down to 65 and 65 steps up to 67.
    const Case cases[] = {
        { "B's first bar answers in the second bar, cut at the section end", a,
          { { 0, 480, 50, 80 }, { 3000, 2000, 52, 81 }, { 4000, 100, 53, 82 } }, 1,
          with (aFirstBar, { { 3840, 480, 50, 80 }, { 6840, 840, 52, 81 } }), 0 },
        { "without a first bar B's second bar answers in place", a,
          { { 4000, 100, 53, 82 }, { 7000, 2000, 55, 83 } }, 1,
          with (aFirstBar, { { 4000, 100, 53, 82 }, { 7000, 680, 55, 83 } }), 0 },
        { "without B, A's second bar steps down, then up", a, {}, downThenUp,
          with (aFirstBar, { { 3840, 960, 65, 90 }, { 5760, 1920, 67, 90 } }), 2 },
        { "without B, A's second bar steps up, then down", a, {}, upThenDown,
          with (aFirstBar, { { 3840, 960, 69, 90 }, { 5760, 1920, 64, 90 } }), 2 },
        { "without B or A's first bar only the steps remain", { { 3840, 960, 67, 90 } }, {}, downThenUp,
          { { 3840, 960, 65, 90 } }, 1 },
        { "with nothing at all the section repeats A''", {}, {}, 1, repeat, 0 },
    };

    for (const auto& c : cases)
    {
        Rng rng (c.seed);
        EXPECT_EQ (contrastSection (c.a, repeat, c.b, rng, cMajor), c.expected) << c.name;

        // The generator must have advanced by exactly the listed draws: one per stepped note, and
        // none when B or the repeat is used.
        Rng expected (c.seed);

        for (int i = 0; i < c.draws; ++i)
            expected.next();

        EXPECT_EQ (rng.getState(), expected.getState()) << c.name;
    }
}

TEST (LoopForm, CadenceEndsOnATonic)
{
    struct Case
    {
        const char* name;
        int key;
        Motif closing;
        Motif expected;
    };

    // As these cases expect, the final note goes to the tonic in its own twelve-pitch block or to
    // the one an octave above, whichever is nearer, with ties going lower. So 60 in key 11 rises
    // to 71 rather than falling to 59, and 62 in key 5 goes to 65. A final note that ends before
    // 7680 is lengthened to end there: 7000 + 680.
    const Case cases[] = {
        { "key 11 from 60 rises 11 to 71", 11, { { 7000, 100, 60, 90 } }, { { 7000, 680, 71, 90 } } },
        { "a tie goes to the lower tonic", 0, { { 7000, 100, 66, 90 } }, { { 7000, 680, 60, 90 } } },
        { "nearer the upper tonic", 0, { { 7000, 100, 67, 90 } }, { { 7000, 680, 72, 90 } } },
        { "the octave's tonic may lie above", 5, { { 6000, 1680, 62, 90 } }, { { 6000, 1680, 65, 90 } } },
        { "clamped to 127", 11, { { 7000, 100, 127, 90 } }, { { 7000, 680, 127, 90 } } },
        { "only the final note: latest start, then highest pitch", 0,
          { { 0, 100, 50, 90 }, { 7000, 100, 64, 90 }, { 7000, 100, 67, 90 }, { 6000, 1000, 40, 90 } },
          { { 0, 100, 50, 90 }, { 7000, 100, 64, 90 }, { 7000, 680, 72, 90 }, { 6000, 1000, 40, 90 } } },
        { "nothing to end", 0, {}, {} },
    };

    for (const auto& c : cases)
    {
        auto closing = c.closing;
        applyCadence (closing, keyOf (c.key, false));
        EXPECT_EQ (closing, c.expected) << c.name;
    }
}

TEST (LoopForm, SectionsAreLaidOutTwoBarsApart)
{
    // Each section is placed at its index times 7680. The repeat's note at 20 moves to 7700 and
    // the closing's note at 7679 moves to 30719, three sections in; the empty contrast adds
    // nothing.
    LoopSections sections;
    sections.a = { { 0, 100, 60, 90 }, { 10, 100, 59, 90 } };
    sections.repeat = { { 20, 100, 61, 91 } };
    sections.closing = { { 7679, 1, 63, 93 } };

    const std::vector<Note> expected { { 0, 100, 60, 90 }, { 10, 100, 59, 90 }, { 7700, 100, 61, 91 }, { 30719, 1, 63, 93 } };
    EXPECT_EQ (layOutLoop (sections), expected);
}

TEST (LoopForm, RawLoopDrawsInItsDocumentedOrder)
{
    // The loop rebuilt step by step from the smallest pieces must match, notes and generator state,
    // because stored prints are found again by the hashes of what these draws produce.
    const auto& corpus = plinkton::test::shippedCorpus();
    const GenerationEngine engine (corpus);

    for (uint64_t seed = 1; seed <= 200; ++seed)
    {
        // The key follows seed % 12, minor is used on even seeds, and the donors offered are the
        // sources of style seed % 6.
        const auto request = keyOf (static_cast<int> (seed % 12), seed % 2 == 0);
        std::vector<int> sources;

        for (int i = 0; i < static_cast<int> (corpus.sources.size()); ++i)
            if (corpus.sources[static_cast<size_t> (i)].style == static_cast<int> (seed % 6))
                sources.push_back (i);

        Rng rng (seed);
        std::vector<Note> loop;
        ASSERT_TRUE (buildRawLoop (rng, corpus, sources, request, engine.sourceBassShare, loop));

        Rng expected (seed);
        const int donorA = pickDonor (expected, corpus, sources, request, engine.sourceBassShare);
        int donorB = pickDonor (expected, corpus, sources, request, engine.sourceBassShare);

        // B is redrawn while it equals A, but at most twice more, so there are at most four donor
        // picks and B may still equal A.
        for (int calls = 2; calls < 4 && donorB == donorA; ++calls)
            donorB = pickDonor (expected, corpus, sources, request, engine.sourceBassShare);

        const auto& sourceA = corpus.sources[static_cast<size_t> (donorA)];
        const auto& sourceB = corpus.sources[static_cast<size_t> (donorB)];
        // Both donors are picked before either motif is drawn, and A's motif is drawn before B's.
        auto a = pickMotif (expected, sourceA);
        auto b = pickMotif (expected, sourceB);
        ASSERT_TRUE (keyMotifs (a, sourceA, b, sourceB, request));

        // Only A is mutated before B is aligned to it. The repeat takes two more mutations of the
        // mutated A, the contrast takes one, and the closing takes one more before the cadence.
        mutateMotif (a, expected, request);
        alignRegister (b, a);
        auto repeat = a;
        mutateMotif (repeat, expected, request);
        mutateMotif (repeat, expected, request);
        auto contrast = contrastSection (a, repeat, b, expected, request);
        mutateMotif (contrast, expected, request);
        auto closing = contrast;
        mutateMotif (closing, expected, request);
        applyCadence (closing, request);

        EXPECT_EQ (loop, layOutLoop ({ a, repeat, contrast, closing })) << "seed " << seed;
        // Matching generator states show that no draw was added, dropped or reordered.
        EXPECT_EQ (rng.getState(), expected.getState()) << "seed " << seed;
    }
}

TEST (LoopForm, RawLoopNeedsSourcesAndNotes)
{
    MidiCorpus corpus;
    corpus.sources = { donorIn (0, false), donorIn (5, true) };
    corpus.sources[0].bars = corpus.sources[1].bars = 8;
    corpus.sources[0].phrases = { { 0, 1 } };
    const std::vector<float> bassShare { 0.0f, 0.0f };

    // Both donors without notes: the candidate is invalid after its donor and motif draws.
    Rng rng (8);
    // The loop starts non-empty, so the test shows that a failure clears it.
    std::vector<Note> loop { { 0, 1, 60, 90 } };
    EXPECT_FALSE (buildRawLoop (rng, corpus, { 0, 1 }, keyOf (0, false), bassShare, loop));
    EXPECT_TRUE (loop.empty());

    // No source to borrow from: nothing is drawn.
    Rng untouched (8);
    EXPECT_FALSE (buildRawLoop (untouched, corpus, {}, keyOf (0, false), bassShare, loop));
    // With no donors offered, the generator must still equal a fresh Rng (8).
    EXPECT_EQ (untouched.getState(), Rng (8).getState());
}
