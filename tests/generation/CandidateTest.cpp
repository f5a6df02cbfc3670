// Whole candidates: what all candidates of a request share, each candidate's generator, and the
// notes of thousands of seeded candidates from the shipped corpus.

#include "GeneratorTestHelpers.h"
#include "NotePrinter.h"
#include "ShippedCorpus.h"

#include "generation/Candidate.h"
#include "generation/Donors.h"
#include "generation/LoopForm.h"
#include "generation/NotePasses.h"
#include "generation/Scale.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace plinkton::generation;
using plinkton::test::fixtureCorpus;
using plinkton::test::fixtureSource;

namespace
{
// What a finished candidate must satisfy; empty when it does.
std::string problemWith (const std::vector<Note>& notes, const GenerationRequest& request, bool pitchZeroOffScale)
{
    const int loopEnd = request.bars * ticksPerBar;
    std::ostringstream problem;

    // Every rule is checked for every note and each failure is appended, so one message lists all
    // of a candidate's problems rather than only the first.
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        const bool inScale = scale::inScale (n.pitch, request.key, request.minor);

        // startThenPitch must hold strictly between neighbours. A note with the same start and
        // pitch as the one before fails here, just as a note out of order does.
        if (i > 0 && ! startThenPitch (notes[i - 1], n))
            problem << "note " << i << " out of order or a repeated start and pitch; ";
        if (n.pitch < 36 || n.pitch > 84)
            problem << "note " << i << " pitch " << int (n.pitch) << " outside 36..84; ";
        // This is the only exception to the scale. Pitch 36 may be off the scale, and only when
        // the caller saw an off-scale pitch 0 before repair ran.
        if (! inScale && ! (pitchZeroOffScale && n.pitch == 36))
            problem << "note " << i << " pitch " << int (n.pitch) << " off the scale; ";
        // A note must last at least one tick and end at or before loopEnd. A note ending exactly
        // at loopEnd passes.
        if (n.start < 0 || n.length < 1 || n.start + n.length > loopEnd)
            problem << "note " << i << " at " << n.start << " length " << n.length << " outside the loop; ";
        if (n.velocity < 1 || n.velocity > 127)
            problem << "note " << i << " velocity " << int (n.velocity) << "; ";
        // Because the notes are sorted by start, notes i − 6 to i sharing a start means seven
        // notes at one onset. For example, seven notes at tick 0 are reported when i reaches 6.
        // This test only holds for input in order.
        if (i >= 6 && notes[i - 6].start == n.start)
            problem << "more than six notes at " << n.start << "; ";
    }

    // An empty string means the candidate passed, and that is what the tests compare against.
    return problem.str();
}

// Reports whether any two-bar section has less than a quarter of its ticks covered by notes at or
// below lowPitch. It returns at the first such section.
bool someSectionThinInBass (const std::vector<Note>& notes, int bars)
{
    for (int section = 0; section < bars; section += 2)
    {
        const int lo = section * ticksPerBar, hi = lo + 2 * ticksPerBar;
        int covered = 0;

        // Each low note adds only the ticks it overlaps the section, clamped at zero. A note at
        // 7000 lasting 1000 adds 680 to section 0..7680 and 320 to the next. Low notes sounding
        // together each add their ticks, so coverage can exceed the section's length.
        for (const auto& n : notes)
            if (n.pitch <= lowPitch)
                covered += std::max (0, std::min (hi, n.start + n.length) - std::max (lo, n.start));

        // 1920 ticks is a quarter of a two-bar section of 7680 ticks.
        if (covered < 1920)
            return true;
    }

    return false;
}
} // namespace

// Each unservable case pairs an engine with a style index. Only the style is set on the request,
// and planCandidates must refuse it.
TEST (Candidate, RequestsThatCannotBeServed)
{
    const plinkton::test::UnservableRequests unservable;

    for (const auto& c : unservable.cases())
    {
        GenerationRequest request;
        request.styleIndex = c.styleIndex;
        CandidatePlan plan;
        EXPECT_FALSE (planCandidates (c.engine, request, plan)) << c.name;
    }
}

TEST (Candidate, WorkingRequestAimsAtTheStyleMoodMovedByTheControls)
{
    auto corpus = fixtureCorpus ({ fixtureSource (0, 1, 480), fixtureSource (1, 1, 480), fixtureSource (0, 2, 240) },
                                 { { "plains", "Plains" }, { "caves", "Caves" } });
    // Style 0's model aims at complexity 0.9 and energy 0.1. The cases move the target 0.6 per
    // unit of control away from 0.5, clamped to 0..1. Complexity 0.0 gives 0.9 − 0.3 = 0.6, and
    // energy 0.75 gives 0.1 + 0.15 = 0.25.
    corpus.models[0][StyleModel::complexityMean] = 0.9f;
    corpus.models[0][StyleModel::energyMean] = 0.1f;
    const GenerationEngine engine (corpus);

    struct Case
    {
        float complexity, energy, tx, ty;
    };

    const Case cases[] = {
        { 0.5f, 0.5f, 0.9f, 0.1f },
        { 1.0f, 0.0f, 1.0f, 0.0f }, // 1.2 and -0.2 are held to 0..1
        { 0.0f, 0.75f, 0.6f, 0.25f },
    };

    for (const auto& c : cases)
    {
        // The fields are, in order: style 0, key 7, minor, eight bars, the two controls, jitter
        // 0.3 and seed 99, as the checks below read them back.
        GenerationRequest request { 0, 7, true, 8, c.complexity, c.energy, 0.3f, 99 };
        CandidatePlan plan;
        ASSERT_TRUE (planCandidates (engine, request, plan));
        EXPECT_NEAR (plan.request.complexity, c.tx, 1.0e-6f);
        EXPECT_NEAR (plan.request.energy, c.ty, 1.0e-6f);
        EXPECT_EQ (plan.request.key, 7);
        EXPECT_TRUE (plan.request.minor);
        EXPECT_EQ (plan.request.bars, 8);
        EXPECT_EQ (plan.request.jitter, 0.3f);
        EXPECT_EQ (plan.request.seed, 99u);
        // The plan points at the model held in this corpus object, and this style gets no darkness
        // table.
        EXPECT_EQ (plan.model, &corpus.models[0]);
        EXPECT_EQ (plan.darkness, nullptr);
        // Only sources 0 and 2 belong to style 0, and they are listed in corpus order.
        EXPECT_EQ (plan.sources, (std::vector<int> { 0, 2 }));
    }

    // Without a model the controls are used as they are.
    corpus.models.resize (1);
    // This engine is built after the resize, so style 1, which the next request asks for, has no
    // model.
    const GenerationEngine unmodelled (corpus);
    GenerationRequest request { 1, 0, false, 8, 0.2f, 0.7f, 0.3f, 1 };
    CandidatePlan plan;
    ASSERT_TRUE (planCandidates (unmodelled, request, plan));
    EXPECT_EQ (plan.model, nullptr);
    EXPECT_EQ (plan.request.complexity, 0.2f);
    EXPECT_EQ (plan.request.energy, 0.7f);
}

TEST (Candidate, DarkSourcesAreLeftOutOnlyWhenEightRemain)
{
    // In the "trap" style a source with chords on every beat (texture 1) and notes two beats long
    // (mean length 2) is dark; chords of short notes are not.
    for (const int dark : { 1, 2 })
    {
        std::vector<CorpusSource> sources;

        // The first `dark` sources are the dark kind, and the rest alternate between two kinds of
        // short notes. With one dark source, eight others remain and it is dropped. With two, only
        // seven would remain, so all nine are kept.
        for (int i = 0; i < 9; ++i)
            sources.push_back (i < dark ? fixtureSource (0, 3, 1920) : fixtureSource (0, i % 2 == 0 ? 3 : 1, 240));

        const auto corpus = fixtureCorpus (sources, { { "trap", "Trap" } });
        const GenerationEngine engine (corpus);
        CandidatePlan plan;
        ASSERT_TRUE (planCandidates (engine, GenerationRequest {}, plan));
        ASSERT_NE (plan.darkness, nullptr);
        // The darkness table is looked up by the style's id.
        EXPECT_EQ (plan.darkness, &engine.darkness.at ("trap"));

        if (dark == 1)
            EXPECT_EQ (plan.sources, (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
        else
            EXPECT_EQ (plan.sources, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8 })); // 7 would be too few
    }
}

TEST (Candidate, SeedsAdvanceByTheGoldenRatioPerCandidateNumber)
{
    struct Case
    {
        uint64_t seed;
        int round, index;
        uint64_t candidate;
    };

    // The cases fit seed + (1000 × round + index + 1) × golden with unsigned wrap-around. Round 2,
    // index 23 gives 2024 steps, and seed 0 − golden with one step wraps to 0.
    const Case cases[] = {
        { 5, 0, 0, 5 + Rng::golden },
        { 5, 0, 23, 5 + 24 * Rng::golden },
        { 5, 1, 0, 5 + 1001 * Rng::golden },
        { 5, 2, 23, 5 + 2024 * Rng::golden },
        { 0 - Rng::golden, 0, 0, 0 }, // wraps to 0
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (candidateSeed (c.seed, c.round, c.index), c.candidate);
        // A candidate's generator is an Rng seeded with the mixed candidate seed, not the raw one.
        EXPECT_EQ (candidateRng (c.seed, c.round, c.index).getState(), Rng (Rng::mix (c.candidate)).getState());
    }

    // The mixed seed 0 is the generator's zero-seed state.
    EXPECT_EQ (candidateRng (0 - Rng::golden, 0, 0).getState(), Rng::golden);
}

TEST (Candidate, SourcesWithoutPhraseMarksLendTheirOpeningBars)
{
    // One source without marks alone in its style, then two of them: the motifs come from bar 0 and
    // no phrase is drawn.
    for (const int count : { 1, 2 })
    {
        std::vector<CorpusSource> sources;

        for (int i = 0; i < count; ++i)
            sources.push_back (fixtureSource (0, 2, 480, false));

        const auto corpus = fixtureCorpus (sources);
        const GenerationEngine engine (corpus);
        CandidatePlan plan;
        ASSERT_TRUE (planCandidates (engine, GenerationRequest {}, plan));

        // Fifty seeds must each build a candidate that keeps every rule, with no pitch exception
        // allowed.
        for (uint64_t seed = 1; seed <= 50; ++seed)
        {
            auto rng = candidateRng (seed, 0, 0);
            std::vector<Note> notes;
            ASSERT_TRUE (buildCandidate (engine, plan, rng, notes)) << "seed " << seed;
            EXPECT_EQ (problemWith (notes, plan.request, false), "") << "seed " << seed;
        }

        // The donors take their draws, the motif takes none.
        auto rng = candidateRng (1, 0, 0);
        // pickDonors advances the generator. Its state afterwards is kept to show that pickMotif
        // then takes no draw for a source without marks.
        const auto donors = pickDonors (rng, corpus, plan.sources, plan.request, engine.sourceBassShare);
        const auto afterDonors = rng.getState();
        const auto& donor = corpus.sources[static_cast<size_t> (donors.a)];
        EXPECT_EQ (pickMotif (rng, donor), extractWindow (donor, 0));
        EXPECT_EQ (rng.getState(), afterDonors);
    }
}

TEST (Candidate, BothMotifsEmptyIsInvalid)
{
    auto silent = fixtureSource (0, 1, 480);
    silent.notes.clear();
    const auto corpus = fixtureCorpus ({ silent, silent });
    const GenerationEngine engine (corpus);
    CandidatePlan plan;
    ASSERT_TRUE (planCandidates (engine, GenerationRequest {}, plan));

    auto rng = candidateRng (3, 0, 0);
    // The vector is filled beforehand so that an empty result shows a failed build clears the
    // output.
    std::vector<Note> notes { { 0, 240, 60, 90 } };
    EXPECT_FALSE (buildCandidate (engine, plan, rng, notes));
    EXPECT_TRUE (notes.empty());
}

TEST (Candidate, TenThousandShippedCandidatesKeepTheirPromises)
{
    const auto& corpus = plinkton::test::shippedCorpus();
    const GenerationEngine engine (corpus);
    constexpr int candidates = 10000;
    int thinInBass = 0, pitchZeroExceptions = 0;

    for (uint64_t n = 1; n <= candidates; ++n)
    {
        // Requests spread over styles, keys, modes and moods, as the plug-in would send them.
        Rng pick (n);
        GenerationRequest request;
        // Every field comes from an Rng seeded with the loop counter, so each run repeats the same
        // ten thousand requests.
        request.styleIndex = static_cast<int> (pick.below (corpus.styles.size()));
        request.key = static_cast<int> (pick.below (12));
        request.minor = pick.coin();
        request.complexity = pick.nextFloat();
        request.energy = pick.nextFloat();
        request.seed = pick.next();
        // Round 0..2 and index 0..23 span the candidate numbers used in the seed cases above.
        const int round = static_cast<int> (pick.below (3));
        const int index = static_cast<int> (pick.below (24));

        std::ostringstream where;
        where << "request seed " << request.seed << " round " << round << " candidate " << index << " (style "
              << request.styleIndex << ", key " << request.key << (request.minor ? " minor" : " major")
              << ", complexity " << request.complexity << ", energy " << request.energy << ")";

        CandidatePlan plan;
        ASSERT_TRUE (planCandidates (engine, request, plan)) << where.str();

        // The passes one by one, to see whether a pitch 0 off the scale reaches repair.
        auto rng = candidateRng (request.seed, round, index);
        std::vector<Note> notes;
        // The passes run here in the order buildCandidate must use. The equal notes and matching
        // generator state below prove the whole build takes the same steps and the same draws.
        ASSERT_TRUE (buildRawLoop (rng, corpus, plan.sources, plan.request, engine.sourceBassShare, notes)) << where.str();
        velocityPass (notes, rng, plan.request.jitter);
        registerPass (notes, plan.model);
        guaranteeBassline (notes, plan.request.bars);
        downbeatPass (notes, plan.request.bars);
        // This is checked just before repair, the last pass. When it holds, problemWith excuses an
        // off-scale pitch 36 for this candidate.
        const bool pitchZeroOffScale = std::any_of (notes.begin(), notes.end(), [&] (const Note& note)
                                                    { return note.pitch == 0 && ! scale::inScale (0, request.key, request.minor); });
        repair (notes, plan.request.bars, plan.request);

        const auto problem = problemWith (notes, plan.request, pitchZeroOffScale);
        ASSERT_EQ (problem, "") << where.str();

        auto again = candidateRng (request.seed, round, index);
        std::vector<Note> whole;
        ASSERT_TRUE (buildCandidate (engine, plan, again, whole)) << where.str();
        ASSERT_EQ (whole, notes) << where.str();
        ASSERT_EQ (again.getState(), rng.getState()) << where.str();

        // Thin bass and pitch-0 counts are only printed and recorded, never asserted.
        thinInBass += someSectionThinInBass (notes, plan.request.bars) ? 1 : 0;
        pitchZeroExceptions += pitchZeroOffScale ? 1 : 0;
    }

    const auto share = static_cast<double> (thinInBass) / candidates;
    std::cout << "Candidates with a two-bar section below a quarter of bass coverage: " << thinInBass << " of "
              << candidates << " (" << 100.0 * share << " %); pitch-0 notes off the scale: " << pitchZeroExceptions << "\n";
    // The share is stored as a test property, so it appears in the test report.
    RecordProperty ("thin_bass_share", std::to_string (share));
}
