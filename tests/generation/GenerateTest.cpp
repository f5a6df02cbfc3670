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

using namespace midiprinter;
using plinkton::test::fixtureCorpus;
using plinkton::test::fixtureSource;

namespace
{
// A ledger of explicitly recorded hashes.
struct SetLedger final : DuplicateLedger
{
    std::set<uint64_t> exact, shape;

    bool contains (uint64_t e, uint64_t s) const override { return exact.contains (e) || shape.contains (s); }
};

std::vector<Note> notesOf (const GenerationResult& result)
{
    return { result.sequence.notes.begin(), result.sequence.notes.begin() + result.sequence.count };
}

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
    EXPECT_TRUE (a.sequence.notes == b.sequence.notes);
    EXPECT_EQ (a.seed, b.seed);
    EXPECT_EQ (a.shapeHash, b.shapeHash);
    EXPECT_EQ (a.exactHash, b.exactHash);
    EXPECT_EQ (a.ok, b.ok);
    EXPECT_EQ (evaluationOf (a), evaluationOf (b));
    EXPECT_EQ (a.counters.tried, b.counters.tried);
    EXPECT_EQ (a.counters.rejected, b.counters.rejected);
    EXPECT_EQ (a.lastRound, b.lastRound);
}

// What every successful result promises, whatever its request; empty when it holds.
std::string brokenPromise (const GenerationEngine& engine, const GenerationRequest& request, const GenerationResult& result)
{
    std::ostringstream problem;
    const auto notes = notesOf (result);

    if (result.seed != request.seed)
        problem << "seed changed; ";
    if (result.exactHash != similarity::exactHash (notes) || result.shapeHash != similarity::shapeHash (notes))
        problem << "hashes do not belong to the notes; ";
    if (! std::is_sorted (notes.begin(), notes.end(), startThenPitch))
        problem << "notes out of order; ";
    if (result.counters.tried != engine.candidatesPerRound * (result.lastRound + 1))
        problem << result.counters.tried << " candidates tried by round " << result.lastRound << "; ";
    if (result.evaluation.score < roundLimits (engine, result.lastRound).scoreThreshold)
        problem << "score " << result.evaluation.score << " below its round's threshold; ";
    if (result.evaluation.corpusOverlap > engine.maxCorpusOverlap)
        problem << "corpus overlap " << result.evaluation.corpusOverlap << "; ";
    if (! (result.elapsedMs > 0.0))
        problem << "no time measured; ";

    for (const auto& n : notes)
        if (! scale::inScale (n.pitch, request.key, request.minor) || n.start + n.length > request.bars * ticksPerBar)
            problem << "note " << n.start << "/" << int (n.pitch) << " off the scale or past the loop; ";

    return problem.str();
}

// One candidate of a round as the search judges it.
struct Judged
{
    std::vector<Note> notes;
    bool accepted = false;
    float score = 0.0f;
};

std::vector<Judged> judgeRound (const GenerationEngine& engine, const GenerationRequest& request, int round)
{
    CandidatePlan plan;
    EXPECT_TRUE (planCandidates (engine, request, plan));
    const auto limits = roundLimits (engine, round);
    const GateTables tables { &engine.similarity, plan.darkness, nullptr, nullptr };
    std::vector<Judged> judged (static_cast<size_t> (engine.candidatesPerRound));

    for (int i = 0; i < engine.candidatesPerRound; ++i)
    {
        auto& candidate = judged[static_cast<size_t> (i)];
        auto rng = candidateRng (request.seed, round, i);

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
    const auto common = std::count_if (a.begin(), a.end(), [&] (uint64_t h) { return b.contains (h); });
    return a.empty() ? 0.0f : static_cast<float> (common) / static_cast<float> (a.size());
}

// Styles, keys, modes and moods spread over the shipped corpus, each with its own seed.
std::vector<GenerationRequest> spreadRequests (int count, uint64_t first)
{
    std::vector<GenerationRequest> requests;

    for (int i = 0; i < count; ++i)
    {
        Rng pick (first + static_cast<uint64_t> (i));
        GenerationRequest request;
        request.styleIndex = i % 6;
        request.key = static_cast<int> (pick.below (12));
        request.minor = pick.coin();
        request.complexity = 0.25f * static_cast<float> (pick.below (5));
        request.energy = 0.25f * static_cast<float> (pick.below (5));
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
        const auto result = std::make_unique<GenerationResult> (c.engine.generate (request, nullptr, nullptr));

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
        std::vector<CorpusSource> sources (3, fixtureSource (0, 4, 1920));

        for (int i = 0; i < c.lightSources; ++i)
            sources.push_back (fixtureSource (0, 1, 240));

        const auto corpus = fixtureCorpus (sources, { { c.styleId, "Fixture" } });
        const GenerationEngine engine (corpus);
        GenerationRequest request;
        request.key = 2;
        request.seed = 5;
        const auto result = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));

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
    EXPECT_EQ (result->counters.tried, 72);
    EXPECT_EQ (result->counters[Rejection::dark], 72);
    EXPECT_EQ (result->lastRound, 2);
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
    EXPECT_EQ (first->counters.tried, 24);

    // Recent prints that hold every 4-gram of every round-0 candidate and of all round-1 candidates
    // but one, which finds just over 90 % of its own in a recent print: too much for round 0, within
    // round 1's limit of 0.93. That candidate must be the result.
    CandidatePlan plan;
    ASSERT_TRUE (planCandidates (engine, request, plan));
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

    for (int i = 0; i < 24 && chosen < 0; ++i)
    {
        const auto& notes = candidates[1][static_cast<size_t> (i)];
        const auto& own = sets[1][static_cast<size_t> (i)];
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
        recent.add (unrelated, unrelated, set);
        ++unrelated;
    }

    const auto& chosenSet = sets[1][static_cast<size_t> (chosen)];
    const auto kept = static_cast<size_t> (std::floor (0.93 * static_cast<double> (chosenSet.size())));
    NgramSet most;

    for (const auto h : chosenSet)
        if (most.size() < kept)
            most.insert (h);

    const float expectedOverlap = static_cast<float> (kept) / static_cast<float> (chosenSet.size());
    ASSERT_GT (expectedOverlap, 0.90f);

    for (int i = 0; i < 24; ++i)
    {
        recent.add (unrelated, unrelated, i == chosen ? most : sets[1][static_cast<size_t> (i)]);
        ++unrelated;
    }

    const auto result = std::make_unique<GenerationResult> (engine.generate (request, &recent, nullptr));
    ASSERT_TRUE (result->ok);
    EXPECT_EQ (result->lastRound, 1);
    EXPECT_EQ (result->counters.tried, 48);
    EXPECT_EQ (result->exactHash, similarity::exactHash (candidates[1][static_cast<size_t> (chosen)]));
    EXPECT_EQ (notesOf (*result), candidates[1][static_cast<size_t> (chosen)]);
    EXPECT_FLOAT_EQ (result->evaluation.recentOverlap, expectedOverlap);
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

            if (best == nullptr || candidate.score > best->score)
            {
                best = &candidate;
                atBest = 1;
            }
            else if (candidate.score == best->score && candidate.notes != best->notes)
            {
                ++atBest;
            }
        }

        ASSERT_NE (best, nullptr) << "seed " << seed;
        ASSERT_TRUE (result->ok);
        ASSERT_EQ (result->lastRound, 0);
        ASSERT_EQ (notesOf (*result), best->notes) << "seed " << seed;
        ASSERT_EQ (result->evaluation.score, best->score);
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
    recent.add (similarity::exactHash (notes), similarity::shapeHash (notes), similarity::ngramSet (notes));
    SetLedger ledger;
    ledger.exact.insert (first->exactHash);
    ledger.shape.insert (first->shapeHash);

    const std::pair<const SimilarityContext*, const DuplicateLedger*> memories[] = { { &recent, nullptr }, { nullptr, &ledger } };

    for (const auto& [context, book] : memories)
    {
        const auto again = std::make_unique<GenerationResult> (engine.generate (request, context, book));
        ASSERT_TRUE (again->ok);
        EXPECT_NE (again->exactHash, first->exactHash);
        EXPECT_NE (again->shapeHash, first->shapeHash);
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

    for (const auto& request : spreadRequests (12, 900))
    {
        const auto result = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));
        ASSERT_TRUE (result->ok);
        const auto notes = notesOf (*result);
        recent.add (result->exactHash, result->shapeHash, similarity::ngramSet (notes));
        ledger.exact.insert (result->exactHash);
        ledger.shape.insert (result->shapeHash);
    }

    for (const auto& request : spreadRequests (6, 1900))
    {
        const auto once = std::make_unique<GenerationResult> (engine.generate (request, &recent, &ledger));
        const auto twice = std::make_unique<GenerationResult> (engine.generate (request, &recent, &ledger));
        expectSameResult (*once, *twice);

        auto left = std::make_unique<GenerationResult>();
        auto right = std::make_unique<GenerationResult>();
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
    // deliberate change.
    static constexpr std::pair<uint64_t, uint64_t> golden[] = {
        { 0x649bd69880dd7362ull, 0x0da73cee0921c2b9ull },
        { 0x6f8af454d1c99826ull, 0x67a344f3e7354a82ull },
        { 0x8de211f50c948990ull, 0xca913a760a9beeffull },
        { 0x659e147ac0ea51edull, 0x2382bd9657de9144ull },
        { 0x589cb5f52a91bfe1ull, 0xdd59ff3dde9dfcc9ull },
        { 0xae7415b078f01d41ull, 0x9e5db8ee04474400ull },
        { 0x0c3571f05f5c2428ull, 0xa184a9b0301e50e5ull },
        { 0xeca3859a3de9ea0full, 0xbd68e280d00a9d84ull },
        { 0xb0ed211ca63f5bcaull, 0xd3e3ce02336a73d3ull },
        { 0x57cbbe1c4b442f84ull, 0xe2ff5c4e566f3755ull },
        { 0xf49526d3f0106f91ull, 0x7184e86d78945a1cull },
        { 0x3cb39d710065ccdaull, 0x4365e430cc91468aull },
        { 0x0060f77a0e9e982full, 0xe20afc10b21fe26eull },
        { 0x3bcd4738e42d27f6ull, 0x2f848647c29818bdull },
        { 0x4f612a77d2760903ull, 0xa28b7d0877c3645eull },
        { 0x7d068bb299032184ull, 0xdb67cc607e285ab0ull },
        { 0x226871d2c1f9fc28ull, 0xa90614bcd1127907ull },
        { 0xbbec34013e0cc1ddull, 0x380b3a02ee4d4a9eull },
        { 0x94ea35a1692e52d3ull, 0x53a7be0dfcd247fcull },
        { 0x9487663b13b7b30full, 0x15a6098417c8086cull },
        { 0x9c58aae6a39eeea0ull, 0x0d9663da2cf02045ull },
        { 0x18a48d94a3f99670ull, 0x39253e1e02b47af7ull },
        { 0x394efaa958fe3622ull, 0x3f45e944877d06a9ull },
        { 0xb473ab8667c17711ull, 0xfbc9b4988f28e332ull },
        { 0xfd65a481bf6fce2aull, 0x022bfd047c8656b2ull },
        { 0xadb6fca86181d77dull, 0x89887728c9adc54aull },
        { 0x1e67f920433bf01eull, 0x44f8314a47deb3e0ull },
        { 0x58c9adf26aeba028ull, 0x17b2f568a481ad2bull },
        { 0xd825da55b0b7fe2bull, 0x0bf70143ca2896d9ull },
        { 0x14de53cd932338b1ull, 0xd827ddf37d6dbdf2ull },
        { 0xba487a6dc6796cb3ull, 0x37af09d5fa0ddc9aull },
        { 0xad3c0c94292c0635ull, 0x9ea21277aed66c1aull },
        { 0x7e2bdf4438c751b5ull, 0x46f5afb3af0f0f78ull },
        { 0xa857f9439145205cull, 0x825fabf1a0e740d3ull },
        { 0x8bf271bea63491ceull, 0xc759ab1188f11bf3ull },
        { 0x0dfa52c7cf5ac909ull, 0xb9e7124b6bda3105ull },
        { 0x5786e463dba10d8bull, 0x026b754a543afbd6ull },
        { 0x386e17991ef67542ull, 0x041b787672c6534aull },
        { 0x6b6e84bc9962b28cull, 0x9c00d0c1d4cb8cabull },
        { 0x5ce4bb4cc00d74c3ull, 0xd802da9ec72e0263ull },
        { 0x3a7ea718dbbb96c9ull, 0xb4b0f0d1ab47201cull },
        { 0xb4520d0182467cdaull, 0xad3d0c0e32edd1e9ull },
        { 0x6f10ac7e2ac18c0aull, 0xe089d34de002aa77ull },
        { 0xc7a29dd8ded2504aull, 0xc78808e9a684a78dull },
        { 0x80cda3db91d4369dull, 0x7fcbe06c4b04dcaeull },
        { 0x16ca2c688e2b1a38ull, 0x20f2775a58f69a0cull },
        { 0x3fed2ca3a91afe0bull, 0xd97a671c2de1c714ull },
        { 0x785263d553ddb7faull, 0xbaa22dbd39082f37ull },
    };

    const auto& corpus = plinkton::test::shippedCorpus();
    const GenerationEngine engine (corpus);
    const auto requests = spreadRequests (48, 1);
    std::ostringstream actual;
    bool same = std::size (golden) == requests.size();

    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto& request = requests[i];
        const auto result = std::make_unique<GenerationResult> (engine.generate (request, nullptr, nullptr));
        ASSERT_TRUE (result->ok) << "request " << i;
        EXPECT_EQ (brokenPromise (engine, request, *result), "") << "request " << i;

        actual << "        { 0x" << std::hex << std::setw (16) << std::setfill ('0') << result->exactHash << "ull, 0x"
               << std::setw (16) << result->shapeHash << "ull },\n" << std::dec;
        same = same && i < std::size (golden) && golden[i] == std::pair (result->exactHash, result->shapeHash);
    }

    EXPECT_TRUE (same) << "the loops of the fixed requests changed; their hashes now read:\n" << actual.str();
}
