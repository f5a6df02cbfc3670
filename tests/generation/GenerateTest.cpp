// Whole generate calls: requests that cannot be served, the darkness limits, the rounds and their
// loosened limits, the choice of a round's best, repeats through the context and the ledger,
// determinism across calls and threads, and golden hashes of fixed requests on the shipped corpus.

#include "GeneratorTestHelpers.h"
#include "NotePrinter.h"
#include "ShippedCorpus.h"

#include "generation/Candidate.h"
#include "generation/DuplicateLedger.h"
#include "generation/GenerationEngine.h"
#include "generation/Scale.h"
#include "generation/SimilarityContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

using namespace plinkton::generation;
using plinkton::test::fixtureCorpus;
using plinkton::test::fixtureSource;

namespace
{
// A ledger of explicitly recorded hashes.
struct SetLedger final : DuplicateLedger
{
    std::set<uint64_t> exact, shape;

    // A loop counts as recorded when either of its hashes is present. The two sets are not paired,
    // so an exact hash from one loop and a shape hash from another each match on their own.
    bool contains (uint64_t e, uint64_t s) const override { return exact.contains (e) || shape.contains (s); }
};

// Copies only the first count notes of the result's note storage, so unused slots never enter
// comparisons. On a failed result count is 0 and the vector is empty.
std::vector<Note> notesOf (const GenerationResult& result)
{
    return { result.sequence.notes.begin(), result.sequence.notes.begin() + result.sequence.count };
}

// Flattens the thirteen evaluation fields into one vector, so a single EXPECT_EQ compares them all
// and prints both sides on a mismatch. An all-zero evaluation compares equal to a vector of 13
// zeros.
std::vector<float> evaluationOf (const GenerationResult& result)
{
    const auto& e = result.evaluation;
    return { e.score, e.styleFit, e.repetition, e.contrast, e.rangeShare, e.balance, e.melody,
             e.ending, e.onsetFit, e.densityFit, e.clashPenalty, e.corpusOverlap, e.recentOverlap };
}

// Everything but the measured time.
void expectSameResult (const GenerationResult& a, const GenerationResult& b)
{
    EXPECT_EQ (a.sequence.count, b.sequence.count);
    // Compares the whole notes container, not just the first count entries, so slots past count
    // must match too.
    EXPECT_TRUE (a.sequence.notes == b.sequence.notes);
    EXPECT_EQ (a.seed, b.seed);
    EXPECT_EQ (a.shapeHash, b.shapeHash);
    EXPECT_EQ (a.exactHash, b.exactHash);
    EXPECT_EQ (a.ok, b.ok);
    EXPECT_EQ (evaluationOf (a), evaluationOf (b));
    // The rejection counts are compared kind by kind as a whole, not just their total.
    EXPECT_EQ (a.counters.tried, b.counters.tried);
    EXPECT_EQ (a.counters.rejected, b.counters.rejected);
    EXPECT_EQ (a.lastRound, b.lastRound);
}

// What every successful result promises, whatever its request; empty when it holds.
std::string brokenPromise (const GenerationEngine& engine, const GenerationRequest& request, const GenerationResult& result)
{
    // Each failed check appends its own message ending in "; ". One call therefore reports every
    // broken promise at once, and an empty string means all held.
    std::ostringstream problem;
    const auto notes = notesOf (result);

    if (result.seed != request.seed)
        problem << "seed changed; ";
    // Recomputes both hashes from the notes actually returned. A mismatch means the result carries
    // hashes that do not belong to its own loop.
    if (result.exactHash != similarity::exactHash (notes) || result.shapeHash != similarity::shapeHash (notes))
        problem << "hashes do not belong to the notes; ";
    if (! std::is_sorted (notes.begin(), notes.end(), startThenPitch))
        problem << "notes out of order; ";
    // Each round tries candidatesPerRound candidates. With 24 per round, a result from round 1
    // must show 48 tried and one from round 0 must show 24.
    if (result.counters.tried != engine.candidatesPerRound * (result.lastRound + 1))
        problem << result.counters.tried << " candidates tried by round " << result.lastRound << "; ";
    // The threshold is that of the round the result came from, because roundLimits can differ by
    // round. A result from a later round is held to that round's limit, not to round 0's.
    if (result.evaluation.score < roundLimits (engine, result.lastRound).scoreThreshold)
        problem << "score " << result.evaluation.score << " below its round's threshold; ";
    if (result.evaluation.corpusOverlap > engine.maxCorpusOverlap)
        problem << "corpus overlap " << result.evaluation.corpusOverlap << "; ";
    // Written as a negated comparison, so a NaN time fails as well as zero or a negative value.
    if (! (result.elapsedMs > 0.0))
        problem << "no time measured; ";

    // Each note must be in the requested key and mode and end no later than bars times
    // ticksPerBar. A note that ends exactly at the loop's end passes.
    for (const auto& n : notes)
        if (! scale::inScale (n.pitch, request.key, request.minor) || n.start + n.length > request.bars * ticksPerBar)
            problem << "note " << n.start << "/" << int (n.pitch) << " off the scale or past the loop; ";

    return problem.str();
}

// One candidate of a round as the search judges it.
struct Judged
{
    std::vector<Note> notes;
    // True only when the candidate was built, passed every gate and reached the round's score
    // threshold. Score stays 0 for candidates that stop before scoring.
    bool accepted = false;
    float score = 0.0f;
};

// Replays one round outside the engine with the same plan, the same per-candidate random streams,
// and the same gates and scorer. A test can then compare generate's choice against every candidate
// of that round.
std::vector<Judged> judgeRound (const GenerationEngine& engine, const GenerationRequest& request, int round)
{
    CandidatePlan plan;
    EXPECT_TRUE (planCandidates (engine, request, plan));
    const auto limits = roundLimits (engine, round);
    // No recent context and no ledger, so this replay corresponds to generate calls made with two
    // null pointers.
    const GateTables tables { &engine.similarity, plan.darkness, nullptr, nullptr };
    std::vector<Judged> judged (static_cast<size_t> (engine.candidatesPerRound));

    for (int i = 0; i < engine.candidatesPerRound; ++i)
    {
        auto& candidate = judged[static_cast<size_t> (i)];
        // The stream is derived from the seed, round and candidate index only, so candidate i here
        // is rebuilt from the same stream as candidate i of that round.
        auto rng = candidateRng (request.seed, round, i);

        // && short-circuits, so a failed build never reaches runGates, and a candidate that fails
        // a gate is never scored.
        if (buildCandidate (engine, plan, rng, candidate.notes) && runGates (candidate.notes, plan.request, limits, tables).passed())
        {
            candidate.score = CandidateScorer::score (candidate.notes, plan.request, plan.model, &engine.corpus->models).score;
            candidate.accepted = candidate.score >= limits.scoreThreshold;
        }
    }

    return judged;
}

// The share of `a`'s 4-grams that `b` holds.
float shareIn (const NgramSet& a, const NgramSet& b)
{
    // Counts how many of a's hashes b also holds. An empty a gives 0 instead of dividing by zero.
    // For example, 37 of 40 hashes held gives 0.925.
    const auto common = std::count_if (a.begin(), a.end(), [&] (uint64_t h) { return b.contains (h); });
    return a.empty() ? 0.0f : static_cast<float> (common) / static_cast<float> (a.size());
}

// Styles, keys, modes and moods spread over the shipped corpus, each with its own seed.
std::vector<GenerationRequest> spreadRequests (int count, uint64_t first)
{
    std::vector<GenerationRequest> requests;

    for (int i = 0; i < count; ++i)
    {
        // Each request draws from its own generator seeded with first plus i. A request therefore
        // does not depend on how many requests come before it.
        Rng pick (first + static_cast<uint64_t> (i));
        GenerationRequest request;
        // Styles cycle 0 to 5 by index, so 48 requests give each of the six styles eight times.
        request.styleIndex = i % 6;
        request.key = static_cast<int> (pick.below (12));
        request.minor = pick.coin();
        request.complexity = 0.25f * static_cast<float> (pick.below (5));
        request.energy = 0.25f * static_cast<float> (pick.below (5));
        // The seed is drawn last, after key, mode, complexity and energy, from the same
        // per-request generator.
        request.seed = pick.next();
        requests.push_back (request);
    }

    return requests;
}
} // namespace

TEST (Generate, RequestsThatCannotBeServedCountNothing)
{
    const plinkton::test::UnservableRequests unservable;

    for (const auto& c : unservable.cases())
    {
        SCOPED_TRACE (c.name);
        GenerationRequest request;
        request.styleIndex = c.styleIndex;
        request.seed = 77;
        // Each case carries its own engine, which the shared request is sent to.
        const auto result = std::make_unique<GenerationResult> (c.engine.generate (request, nullptr, nullptr));

        // A request that cannot be served still echoes its seed but reports no notes, no hashes,
        // nothing tried, no rejections, round 0 and zero time. A search that runs and fails
        // reports more; see NoAcceptedCandidateLeavesTheResultEmpty.
        EXPECT_FALSE (result->ok);
        EXPECT_EQ (result->seed, 77u);
        EXPECT_EQ (result->sequence.count, 0);
        EXPECT_EQ (result->exactHash, 0u);
        EXPECT_EQ (result->shapeHash, 0u);
        EXPECT_EQ (result->counters.tried, 0);
        EXPECT_EQ (result->counters.rejected, (std::array<int32_t, rejectionKinds> {}));
        EXPECT_EQ (result->lastRound, 0);
        EXPECT_EQ (result->elapsedMs, 0.0);
    }
}

TEST (Generate, DarknessLimitsApplyOnlyToTheirStyle)
{
    // Chords of four long notes on every beat are dark (three remain when the register pass folds
    // the lowest onto the next); single short notes are not. A "trap" style
    // leaves its dark sources out when at least eight light ones remain and rejects dark loops; any
    // other style does neither.
    struct Case
    {
        const char* styleId;
        int lightSources;
        bool darkRejected;
    };

    const Case cases[] = {
        { "trap", 7, true },    // the filter would leave too few: dark donors stay, their loops are turned away
        { "trap", 8, false },   // dark donors left out
        { "plains", 7, false }, // no limits at all
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.styleId) + " with " + std::to_string (c.lightSources) + " light sources");
        // The three dark sources come first and the light ones follow. Across the cases only the
        // number of light sources and the style id change.
        std::vector<CorpusSource> sources (3, fixtureSource (0, 4, 1920));

        for (int i = 0; i < c.lightSources; ++i)
            sources.push_back (fixtureSource (0, 1, 240));

        // The corpus has a single style carrying the case's id, so the request's default style
        // index is expected to select it.
        const auto corpus = fixtureCorpus (sources, { { c.styleId, "Fixture" } });
        const GenerationEngine engine (corpus);
        GenerationRequest request;
        request.key = 2;
        request.seed = 5;
        const auto result = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));

        // Only whether any candidate was turned away as dark is checked, not how many.
        EXPECT_EQ (result->counters[Rejection::dark] > 0, c.darkRejected);
    }
}

TEST (Generate, NoAcceptedCandidateLeavesTheResultEmpty)
{
    // Every source of this "trap" style is dark, so the filter keeps them all and every candidate
    // fails the dark gate in all three rounds.
    const auto corpus = fixtureCorpus (std::vector<CorpusSource> (9, fixtureSource (0, 4, 1920)), { { "trap", "Trap" } });
    const GenerationEngine engine (corpus);
    GenerationRequest request;
    request.key = 2;
    request.seed = 11;
    const auto result = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));

    EXPECT_FALSE (result->ok);
    EXPECT_EQ (result->seed, 11u);
    EXPECT_EQ (result->sequence.count, 0);
    EXPECT_EQ (result->exactHash, 0u);
    EXPECT_EQ (result->shapeHash, 0u);
    EXPECT_EQ (evaluationOf (*result), std::vector<float> (13, 0.0f));
    // 72 is three rounds of 24 candidates, and every one of them is counted as a dark rejection.
    EXPECT_EQ (result->counters.tried, 72);
    EXPECT_EQ (result->counters[Rejection::dark], 72);
    // lastRound is the index of the final round run, 2 for the third, even though that round
    // accepted nothing.
    EXPECT_EQ (result->lastRound, 2);
    // Unlike an unservable request, a search that ran reports a measured time.
    EXPECT_GT (result->elapsedMs, 0.0);
}

TEST (Generate, LaterRoundsAllowMoreLikenessToRecentPrints)
{
    const auto& corpus = plinkton::test::shippedCorpus();
    const GenerationEngine engine (corpus);
    GenerationRequest request;
    request.styleIndex = 1;
    request.key = 9;
    request.minor = true;
    request.seed = 0xC0FFEE;

    // Without recent prints the first round accepts, and no later round runs.
    const auto first = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));
    ASSERT_TRUE (first->ok);
    EXPECT_EQ (first->lastRound, 0);
    // 24 is one full round of candidates.
    EXPECT_EQ (first->counters.tried, 24);

    // Recent prints that hold every 4-gram of every round-0 candidate and of all round-1 candidates
    // but one, which finds just over 90 % of its own in a recent print: too much for round 0, within
    // round 1's limit of 0.93. That candidate must be the result.
    CandidatePlan plan;
    ASSERT_TRUE (planCandidates (engine, request, plan));
    // Rebuilds every candidate of rounds 0 and 1 from the same per-candidate streams, keeping each
    // one's notes and 4-gram set.
    std::vector<std::vector<Note>> candidates[2];
    std::vector<NgramSet> sets[2];

    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 24; ++i)
        {
            auto rng = candidateRng (request.seed, round, i);
            std::vector<Note> notes;
            buildCandidate (engine, plan, rng, notes);
            sets[round].push_back (similarity::ngramSet (notes));
            candidates[round].push_back (std::move (notes));
        }

    const GateTables tables { &engine.similarity, plan.darkness, nullptr, nullptr };
    const auto roundOne = roundLimits (engine, 1);
    int chosen = -1;

    // Takes the first round-1 candidate that stands apart from all others and also passes round
    // 1's gates and score threshold.
    for (int i = 0; i < 24 && chosen < 0; ++i)
    {
        const auto& notes = candidates[1][static_cast<size_t> (i)];
        const auto& own = sets[1][static_cast<size_t> (i)];
        // At least 40 hashes keeps the cut-down share above 0.90. With 40 hashes, floor(0.93 × 40)
        // is 37, and 37/40 is 0.925.
        bool apart = own.size() >= 40;

        for (int round = 0; round < 2; ++round)
            for (int j = 0; j < 24; ++j)
                if (! (round == 1 && j == i))
                    apart = apart && shareIn (own, sets[round][static_cast<size_t> (j)]) <= 0.9f;

        if (apart && runGates (notes, plan.request, roundOne, tables).passed()
            && CandidateScorer::score (notes, plan.request, plan.model, &corpus.models).score >= roundOne.scoreThreshold)
            chosen = i;
    }

    ASSERT_GE (chosen, 0) << "no round-1 candidate stands apart from the others";

    SimilarityContext recent;
    uint64_t unrelated = 1;

    for (const auto& set : sets[0])
    {
        // Round-0 sets go in under counting hashes 1, 2, 3 and so on, so their likeness comes from
        // their 4-grams rather than from matching real loop hashes.
        recent.add (unrelated, unrelated, set);
        ++unrelated;
    }

    const auto& chosenSet = sets[1][static_cast<size_t> (chosen)];
    // Keeps floor(93 %) of the chosen set's hashes. For a set of 50 that is 46, a share of 0.92.
    const auto kept = static_cast<size_t> (std::floor (0.93 * static_cast<double> (chosenSet.size())));
    NgramSet most;

    // Which hashes are kept follows the set's iteration order; any subset of this size gives the
    // same share.
    for (const auto h : chosenSet)
        if (most.size() < kept)
            most.insert (h);

    const float expectedOverlap = static_cast<float> (kept) / static_cast<float> (chosenSet.size());
    // Guards the rounding: for a set too small, the floor could bring the share down to 0.90 or
    // below.
    ASSERT_GT (expectedOverlap, 0.90f);

    for (int i = 0; i < 24; ++i)
    {
        // Every other round-1 candidate is held in full by its own print, while the chosen one
        // finds only the cut-down set.
        recent.add (unrelated, unrelated, i == chosen ? most : sets[1][static_cast<size_t> (i)]);
        ++unrelated;
    }

    const auto result = std::make_unique<GenerationResult> (engine.generate (request, &recent, nullptr));
    ASSERT_TRUE (result->ok);
    EXPECT_EQ (result->lastRound, 1);
    // 48 tried is two full rounds: no round-0 candidate was accepted, and round 1 was the last to
    // run.
    EXPECT_EQ (result->counters.tried, 48);
    EXPECT_EQ (result->exactHash, similarity::exactHash (candidates[1][static_cast<size_t> (chosen)]));
    EXPECT_EQ (notesOf (*result), candidates[1][static_cast<size_t> (chosen)]);
    EXPECT_FLOAT_EQ (result->evaluation.recentOverlap, expectedOverlap);
    // At least one recent-overlap rejection per round-0 candidate; round-1 candidates can add
    // more.
    EXPECT_GE (result->counters[Rejection::recentOverlap], 24);
}

TEST (Generate, TheRoundsBestWinsAndEqualScoresKeepTheEarlierCandidate)
{
    // A style without a model built from one three-note source: its small loops often score alike.
    MidiCorpus corpus;
    corpus.styles = { { "plains", "Plains" } };
    auto source = fixtureSource (0, 0, 0);
    source.notes = { { 0, 7680, 38, 100 }, { 0, 960, 62, 100 }, { 1920, 960, 66, 100 } };
    corpus.sources = { source };
    const GenerationEngine engine (corpus);

    int tiesSeen = 0;

    // 200 seeds give many rounds to check, and the final expectation needs at least one of them to
    // hold a tie at its best score.
    for (uint64_t seed = 1; seed <= 200; ++seed)
    {
        GenerationRequest request;
        request.key = 2;
        request.seed = seed;
        const auto judged = judgeRound (engine, request, 0);
        const auto result = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));

        // The first candidate of the highest score among the accepted ones.
        const Judged* best = nullptr;
        int atBest = 0;

        for (const auto& candidate : judged)
        {
            if (! candidate.accepted)
                continue;

            // Only a strictly greater score replaces the best, so an equal score met later keeps
            // the earlier candidate.
            if (best == nullptr || candidate.score > best->score)
            {
                best = &candidate;
                atBest = 1;
            }
            else if (candidate.score == best->score && candidate.notes != best->notes)
            {
                // Equal scores count as a tie only between different loops. Identical notes would
                // make either choice look right.
                ++atBest;
            }
        }

        ASSERT_NE (best, nullptr) << "seed " << seed;
        ASSERT_TRUE (result->ok);
        ASSERT_EQ (result->lastRound, 0);
        // The result must be the earliest candidate at the best score, not just any candidate with
        // that score.
        ASSERT_EQ (notesOf (*result), best->notes) << "seed " << seed;
        ASSERT_EQ (result->evaluation.score, best->score);
        // A seed counts only when its best score is shared by at least two different loops.
        tiesSeen += atBest > 1 ? 1 : 0;
    }

    EXPECT_GT (tiesSeen, 0) << "no round had two different loops at its best score";
}

TEST (Generate, RecordedLoopsAreNotMadeAgain)
{
    const auto& corpus = plinkton::test::shippedCorpus();
    const GenerationEngine engine (corpus);
    GenerationRequest request;
    request.styleIndex = 4;
    request.key = 7;
    request.seed = 2024;

    const auto first = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));
    ASSERT_TRUE (first->ok);
    const auto notes = notesOf (*first);

    // The same request once more, with the loop remembered either way.
    SimilarityContext recent;
    // The context remembers the loop by both hashes and its 4-gram set; the ledger gets only the
    // two hashes.
    recent.add (similarity::exactHash (notes), similarity::shapeHash (notes), similarity::ngramSet (notes));
    SetLedger ledger;
    ledger.exact.insert (first->exactHash);
    ledger.shape.insert (first->shapeHash);

    // Each memory is given alone, with the other left null, so each one by itself must turn the
    // earlier loop away.
    const std::pair<const SimilarityContext*, const DuplicateLedger*> memories[] = { { &recent, nullptr }, { nullptr, &ledger } };

    for (const auto& [context, book] : memories)
    {
        const auto again = std::make_unique<GenerationResult> (engine.generate (request, context, book));
        ASSERT_TRUE (again->ok);
        EXPECT_NE (again->exactHash, first->exactHash);
        EXPECT_NE (again->shapeHash, first->shapeHash);
        // The same request without memory produced the first loop. A duplicate rejection here
        // shows the memory was consulted.
        EXPECT_GE (again->counters[Rejection::duplicate], 1);
    }
}

TEST (Generate, SameRequestSameResultOnAnyThread)
{
    const auto& corpus = plinkton::test::shippedCorpus();
    const GenerationEngine engine (corpus);

    // A context and a ledger with something in them, so that both are read.
    SimilarityContext recent;
    SetLedger ledger;

    // Twelve accepted loops fill both the context and the ledger before any check runs.
    for (const auto& request : spreadRequests (12, 900))
    {
        const auto result = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));
        ASSERT_TRUE (result->ok);
        const auto notes = notesOf (*result);
        recent.add (result->exactHash, result->shapeHash, similarity::ngramSet (notes));
        ledger.exact.insert (result->exactHash);
        ledger.shape.insert (result->shapeHash);
    }

    // These requests are drawn from a different first seed than the loops that filled the
    // memories.
    for (const auto& request : spreadRequests (6, 1900))
    {
        const auto once = std::make_unique<GenerationResult> (engine.generate (request, &recent, &ledger));
        const auto twice = std::make_unique<GenerationResult> (engine.generate (request, &recent, &ledger));
        // expectSameResult skips elapsedMs, the measured time, which can differ between calls.
        expectSameResult (*once, *twice);

        auto left = std::make_unique<GenerationResult>();
        auto right = std::make_unique<GenerationResult>();
        // Both threads read the same engine, context and ledger at once. Each writes only its own
        // result, and both must equal the result of the first single-threaded call.
        std::thread a ([&] { *left = engine.generate (request, &recent, &ledger); });
        std::thread b ([&] { *right = engine.generate (request, &recent, &ledger); });
        a.join();
        b.join();
        expectSameResult (*left, *once);
        expectSameResult (*right, *once);
    }
}

TEST (Generate, GoldenHashesOfFixedRequests)
{
    // These hashes freeze the generator with the shipped corpus: a change to any step of the
    // search, the note passes or the corpus that alters a loop shows here. Update them only for a
    // deliberate change (last: corpus content version 2).
    static constexpr std::pair<uint64_t, uint64_t> golden[] = {
        { 0x24367b92c8eaf08aull, 0x2ba6cb53f4af1fdfull },
        { 0x6eb298ff42879bb4ull, 0x9e094a19aa6e1b2eull },
        { 0xd1815737e48ca9bdull, 0xbd839204bdba267aull },
        { 0x20cc678d6f180036ull, 0xaee91af505dfdd91ull },
        { 0x1bc990c6ed08cff5ull, 0x23d8afd5d28a9b25ull },
        { 0xd874c1e318ecf71full, 0x0d6ab96b7df00454ull },
        { 0x7b8175097654f2e0ull, 0x73b3aa59467a5d0aull },
        { 0x13e476ba7bce9ce1ull, 0xb56b6d07a9711e9bull },
        { 0x5a0394fdb62172a4ull, 0x4408758ea021eb6bull },
        { 0x372435fe1e0c2d2eull, 0xe992a7d4e02912afull },
        { 0x8e64aeda43233df6ull, 0x6ae9971162b1d394ull },
        { 0x749a713c677aa6bbull, 0xac7d1e6cf7304aa7ull },
        { 0x7c07e8f6f37e733cull, 0xf47cf8be3f779d44ull },
        { 0x8c34ecc49667dcddull, 0x564e4a9aa6e05345ull },
        { 0x8b85fa9f4fa5dbd9ull, 0xe856bf11d9804b4aull },
        { 0xba5962e666d0d306ull, 0xd2e13b1c1b023aecull },
        { 0x841837f7399665fcull, 0xdf890ece8ac6474cull },
        { 0xda02dc5495c28236ull, 0x8056119e0ad644c4ull },
        { 0x451e66412f3ba990ull, 0xce9173f3171bae21ull },
        { 0x9b7ea82fab439fcfull, 0xd030bf2c815633a3ull },
        { 0xf8c351c3e428ca80ull, 0xccce380e60798955ull },
        { 0x391c383af3dcedc8ull, 0xd6bd4b935e26f51full },
        { 0x4e11e7d3fac5425dull, 0x25725ebe91a66fd0ull },
        { 0x9dbe6a9bc47cd1caull, 0xfd603ea07b74460full },
        { 0x313f25a5998a5ffaull, 0x30cb93d5fa58e2aeull },
        { 0xf6d3c9fc712d9144ull, 0xba40a951810330c0ull },
        { 0xc5e12920c8b68d70ull, 0x76bb60f203548b63ull },
        { 0xef7bb652a07cec7eull, 0xf6ad4af36a653034ull },
        { 0x5ba41f274aacacdfull, 0x74f5be64c9059730ull },
        { 0x2e631d5102f784bbull, 0x8f6f90254e9bab44ull },
        { 0x8c1c498aa7be338full, 0x5b7e4a0b329ad18aull },
        { 0x7f7a69fdcea1b2c7ull, 0xb93f7d10e9fbf199ull },
        { 0x4fb0d1bb8c83c38eull, 0x6f002a55337f9ec7ull },
        { 0x08935e923e08a041ull, 0x5c99dfeb9ba3c42aull },
        { 0x5778829b0cd34145ull, 0x7b00470cc65c1829ull },
        { 0x55d1f802c87b0c7cull, 0x0541b12e29ffa267ull },
        { 0x025cffd964c6c6d2ull, 0x5cf45fefbcaa8720ull },
        { 0x1fc37546921b58f7ull, 0x2016c8a4aa468433ull },
        { 0x5222bfa062048d2cull, 0xd861742ae41fe3e3ull },
        { 0x5693c10f8d438db4ull, 0x1978d807f407cd51ull },
        { 0x7a05cea8a12af027ull, 0x01ce135c57c3701cull },
        { 0x16250eb9fc10d3c2ull, 0x8dc8c6b52e93897dull },
        { 0xa9c81c40ab87fc13ull, 0x12b1c0e905204746ull },
        { 0xadf32ffe06f994d4ull, 0xc2bd2a67a637587full },
        { 0xa382388ea34e39adull, 0xcee2e427766b22a1ull },
        { 0x326a4b8e083eead6ull, 0xfc266df127f4bea1ull },
        { 0x49d7a2105e39d314ull, 0x9a16973fe0c04389ull },
        { 0xf59fffd61c8a4c51ull, 0x16c9c81a55c2da0eull },
    };

    const auto& corpus = plinkton::test::shippedCorpus();
    const GenerationEngine engine (corpus);
    // 48 requests give each of the six styles eight times.
    const auto requests = spreadRequests (48, 1);
    std::ostringstream actual;
    // Starts false when the list lengths differ, so adding or removing a request fails even if
    // every listed pair matches.
    bool same = std::size (golden) == requests.size();

    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto& request = requests[i];
        const auto result = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));
        // ASSERT stops the test at the first request that fails to produce a loop.
        ASSERT_TRUE (result->ok) << "request " << i;
        // A golden result must also keep every promise checked by brokenPromise, so matching
        // hashes alone do not pass a broken result.
        EXPECT_EQ (brokenPromise (engine, request, *result), "") << "request " << i;

        // Prints each pair in the layout of the golden table, so the failure message can replace
        // the table as it stands. std::dec then restores decimal output.
        actual << "        { 0x" << std::hex << std::setw (16) << std::setfill ('0') << result->exactHash << "ull, 0x"
               << std::setw (16) << result->shapeHash << "ull },\n" << std::dec;
        // The bounds check keeps a longer request list from reading past the table.
        same = same && i < std::size (golden) && golden[i] == std::pair (result->exactHash, result->shapeHash);
    }

    // A single expectation after the loop reports the whole new table at once, rather than one
    // failure per request.
    EXPECT_TRUE (same) << "the loops of the fixed requests changed; their hashes now read:\n" << actual.str();
}
