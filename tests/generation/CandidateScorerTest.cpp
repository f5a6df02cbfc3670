// The candidate score and its terms, each on small loops whose values can be worked out by hand.

#include "NotePrinter.h"
#include "ShippedCorpus.h"

#include "generation/CandidateScorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace plinkton::generation;

namespace
{
constexpr int bar = ticksPerBar;

GenerationRequest request (int key = 0, bool minor = false, int bars = 8)
{
    GenerationRequest r;
    r.key = key;
    r.minor = minor;
    r.bars = bars;
    r.complexity = 0.5f;
    r.energy = 0.5f;
    return r;
}

CandidateEvaluation scoreOf (std::vector<Note> notes, const GenerationRequest& r = request(), const StyleModel* model = nullptr,
                             const std::vector<StyleModel>* models = nullptr)
{
    std::sort (notes.begin(), notes.end(), startThenPitch);
    return CandidateScorer::score (notes, r, model, models);
}

// One note per bar for eight bars: a whole-bar middle C.
std::vector<Note> heldCs()
{
    std::vector<Note> notes;

    for (int b = 0; b < 8; ++b)
        notes.push_back ({ b * bar, bar, 60, 100 });

    return notes;
}

// Sections of the form with the given numbers of notes, each note an eighth long and rising by
// a whole tone from the section's start.
std::vector<Note> sections (std::initializer_list<int> counts)
{
    std::vector<Note> notes;
    int section = 0;

    for (const auto count : counts)
    {
        for (int i = 0; i < count; ++i)
            notes.push_back ({ section * 2 * bar + i * 480, 480, static_cast<uint8_t> (60 + 2 * i), 100 });

        ++section;
    }

    return notes;
}
} // namespace

TEST (CandidateScorer, WholeScoreOfHandWorkedLoops)
{
    // Eight held Cs without a style model. Sections of two notes have no 4-grams and equal sizes,
    // so every section similarity is 1: repetition 0.6 x (1 - 0.25 / 0.6) + 0.4 x (1 - 0.3 / 0.6)
    // = 0.55, contrast 0. One onset slot of 16 against complexity 0.5: 1 - 0.4375 / 0.7 = 0.375.
    // A third of a note per beat against energy 0.5: d = 8 / 32 / 3, 1 - (0.5 - d) / 0.7.
    const auto plain = scoreOf (heldCs());
    const auto density = 1.0f - (0.5f - 8.0f / 32.0f / 3.0f) / 0.7f;
    EXPECT_FLOAT_EQ (plain.styleFit, 0.5f);
    EXPECT_NEAR (plain.repetition, 0.55f, 1e-6f);
    EXPECT_NEAR (plain.contrast, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ (plain.rangeShare, 1.0f);
    EXPECT_FLOAT_EQ (plain.balance, 1.0f);
    EXPECT_FLOAT_EQ (plain.melody, 1.0f);
    EXPECT_FLOAT_EQ (plain.ending, 1.0f);
    EXPECT_FLOAT_EQ (plain.onsetFit, 0.375f);
    EXPECT_FLOAT_EQ (plain.densityFit, density);
    EXPECT_EQ (plain.clashPenalty, 0.0f);
    EXPECT_NEAR (plain.score, 0.12f + 0.14f * 0.55f + 0.12f + 0.08f * 3.0f + 0.08f * 0.375f + 0.08f * density, 1e-5f);
    EXPECT_EQ (plain.corpusOverlap, 0.0f);
    EXPECT_EQ (plain.recentOverlap, 0.0f);

    // The same with a B under every C: eight semitone clashes (penalty capped at 0.3), the last
    // onset's lowest note B ends the loop (0.2 + 0.2 + 0.2), twice the density.
    auto clashing = heldCs();

    for (int b = 0; b < 8; ++b)
        clashing.push_back ({ b * bar, bar, 59, 100 });

    const auto clash = scoreOf (clashing);
    const auto denser = 1.0f - (0.5f - 16.0f / 32.0f / 3.0f) / 0.7f;
    EXPECT_FLOAT_EQ (clash.clashPenalty, 0.3f);
    EXPECT_FLOAT_EQ (clash.ending, 0.6f);
    EXPECT_FLOAT_EQ (clash.densityFit, denser);
    EXPECT_NEAR (clash.repetition, 0.55f, 1e-6f) << "identical sections with one 4-gram each";
    EXPECT_NEAR (clash.score, 0.12f + 0.14f * 0.55f + 0.12f + 0.08f * 2.0f + 0.08f * 0.6f + 0.08f * 0.375f + 0.08f * denser - 0.3f, 1e-5f);
}

TEST (CandidateScorer, ClashPenalty)
{
    struct Case
    {
        const char* what;
        std::vector<Note> notes;
        float penalty;
    };

    const Case cases[] = {
        { "a semitone together", { { 0, 960, 60, 90 }, { 0, 960, 61, 90 } }, 0.06f },
        { "a whole tone together", { { 0, 960, 60, 90 }, { 0, 960, 62, 90 } }, 0.0f },
        { "a semitone a tick apart", { { 0, 960, 60, 90 }, { 1, 960, 61, 90 } }, 0.0f },
        { "a semitone and an octave", { { 0, 960, 60, 90 }, { 0, 960, 73, 90 } }, 0.0f },
        { "three in a row make two pairs", { { 0, 960, 60, 90 }, { 0, 960, 61, 90 }, { 0, 960, 62, 90 } }, 0.12f },
        { "pairs add over onsets",
          { { 0, 960, 40, 90 }, { 0, 960, 41, 90 }, { 960, 960, 60, 90 }, { 960, 960, 61, 90 }, { 960, 960, 64, 90 }, { 960, 960, 65, 90 },
            { 1920, 960, 70, 90 }, { 1920, 960, 71, 90 }, { 1920, 960, 72, 90 } }, 0.3f },
        { "six pairs are capped",
          { { 0, 960, 60, 90 }, { 0, 960, 61, 90 }, { 0, 960, 62, 90 }, { 960, 960, 60, 90 }, { 960, 960, 61, 90 }, { 960, 960, 62, 90 },
            { 1920, 960, 60, 90 }, { 1920, 960, 61, 90 }, { 1920, 960, 62, 90 } }, 0.3f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (scoreOf (c.notes).clashPenalty, c.penalty) << c.what;
}

TEST (CandidateScorer, Ending)
{
    struct Case
    {
        const char* what;
        int key;
        bool minor;
        int bars;
        std::vector<Note> last; // added after a C at the start of the loop
        float ending;
    };

    const Case cases[] = {
        { "fifth, late and held to the end", 0, false, 8, { { 23040, 7680, 67, 90 } }, 1.0f },
        { "second, early and short", 0, false, 8, { { 23039, 7200, 62, 90 } }, 0.2f },
        { "tonic held to an eighth before the end", 0, false, 8, { { 23039, 7201, 60, 90 } }, 0.8f },
        { "tonic late, stopping a tick too soon", 0, false, 8, { { 23040, 7199, 72, 90 } }, 0.8f },
        { "major third in major", 0, false, 8, { { 29760, 960, 64, 90 } }, 1.0f },
        { "major third in minor", 0, true, 8, { { 29760, 960, 64, 90 } }, 0.6f },
        { "minor third in minor", 0, true, 8, { { 29760, 960, 63, 90 } }, 1.0f },
        { "tonic of A", 9, true, 8, { { 29760, 960, 45, 90 } }, 1.0f },
        { "D is the minor third of B, also below the tonic", 11, true, 8, { { 29760, 960, 2, 90 } }, 1.0f },
        { "the lowest note of the last onset ends the loop", 0, false, 8, { { 29760, 960, 62, 90 }, { 29760, 960, 67, 90 } }, 0.6f },
        { "a longer earlier note does not", 0, false, 8, { { 23040, 7680, 60, 90 }, { 29000, 100, 62, 90 } }, 0.4f },
        { "four bars: the last two start at 7680", 0, false, 4, { { 7680, 7680, 60, 90 } }, 1.0f },
        { "four bars, early", 0, false, 4, { { 7679, 7201, 60, 90 } }, 0.8f },
    };

    for (const auto& c : cases)
    {
        auto notes = c.last;
        notes.push_back ({ 0, 960, 60, 90 });
        EXPECT_FLOAT_EQ (scoreOf (notes, request (c.key, c.minor, c.bars)).ending, c.ending) << c.what;
    }
}

TEST (CandidateScorer, SectionSimilarityOfShortSections)
{
    // Sections too short for a 4-gram are alike only when they hold equally many notes. The
    // repetition term reads A against A'' (best 0.75) and X' against C (best 0.7); the contrast
    // term A against X' (best 0.55).
    const auto rep = [] (float simAB, float simXC) { return 0.6f * std::clamp (1.0f - std::abs (simAB - 0.75f) / 0.6f, 0.0f, 1.0f)
                                                              + 0.4f * std::clamp (1.0f - std::abs (simXC - 0.7f) / 0.6f, 0.0f, 1.0f); };

    struct Case
    {
        std::initializer_list<int> counts; // notes in A, A'', X', C
        float repetition;
        float contrast;
    };

    const Case cases[] = {
        { { 3, 3, 3, 3 }, rep (1, 1), 0.0f },
        { { 3, 2, 3, 3 }, rep (0, 1), 0.0f },
        { { 3, 3, 2, 2 }, rep (1, 1), 0.0f },
        { { 3, 3, 2, 3 }, rep (1, 0), 0.0f },
        { { 2, 0, 0, 0 }, rep (0, 1), 0.0f },
        { { 3, 5, 3, 5 }, rep (0, 0), 0.0f },   // one side has 4-grams, the other none
        { { 5, 4, 5, 5 }, rep (0.5f, 1), 0.0f }, // A'' holds one of A's two 4-grams
        { { 6, 6, 4, 6 }, rep (1, 0.5f), 1.0f - 0.05f / 0.45f },      // X' holds one of two
    };

    for (const auto& c : cases)
    {
        const auto e = scoreOf (sections (c.counts));
        EXPECT_NEAR (e.repetition, c.repetition, 1e-6f) << ::testing::PrintToString (std::vector<int> (c.counts));
        EXPECT_NEAR (e.contrast, c.contrast, 1e-6f) << ::testing::PrintToString (std::vector<int> (c.counts));
    }
}

TEST (CandidateScorer, StyleFitAgainstOwnAndOtherModels)
{
    // heldCs: every onset on the bar's first sixteenth, every length in class 4 (up to a bar), every
    // pitch in octave bin 5, velocity 100.
    const auto modelWith = [] (float share, float velocity)
    {
        StyleModel m;
        m[StyleModel::onsets] = share;
        m[StyleModel::lengths + 4] = share;
        m[StyleModel::registers + 5] = share;
        m[StyleModel::velocityMean] = velocity;
        return m;
    };

    const auto perfect = modelWith (1.0f, 100.0f);  // match 1
    const auto half = modelWith (0.5f, 80.0f);      // 0.15 x 0.5 + 0.5 x (0.25 + 0.35 + 0.25) = 0.5
    const auto quarter = modelWith (0.25f, 100.0f); // 0.15 + 0.25 x 0.85 = 0.3625

    struct Case
    {
        const char* what;
        std::vector<StyleModel> models;
        int own; // -1: the style has no model
        float styleFit;
    };

    const Case cases[] = {
        { "no model", { perfect }, -1, 0.5f },
        { "the only model: its match", { quarter }, 0, 0.3625f },
        { "far better than the other", { perfect, half }, 0, 1.0f },
        { "far worse than the other", { half, perfect }, 0, 0.0f },
        { "a little better", { quarter, half }, 1, 0.5f + 1.5f * (0.5f - 0.3625f) },
        { "the best other counts", { half, quarter, perfect }, 1, 0.0f },
        { "as good as another", { half, half }, 1, 0.5f },
    };

    for (const auto& c : cases)
    {
        const auto* own = c.own < 0 ? nullptr : &c.models[static_cast<size_t> (c.own)];
        EXPECT_NEAR (scoreOf (heldCs(), request(), own, &c.models).styleFit, c.styleFit, 1e-6f) << c.what;
    }

    EXPECT_FLOAT_EQ (scoreOf (heldCs(), request(), &perfect, nullptr).styleFit, 1.0f) << "no list: own alone";
}

TEST (CandidateScorer, BalanceAndMelody)
{
    const auto notesPerBar = [] (std::initializer_list<int> counts)
    {
        std::vector<Note> notes;
        int b = 0;

        for (const auto count : counts)
        {
            for (int i = 0; i < count; ++i)
                notes.push_back ({ b * bar + i * 240, 240, 60, 90 });

            ++b;
        }

        return notes;
    };

    EXPECT_FLOAT_EQ (scoreOf (notesPerBar ({ 1, 1, 1, 1, 1, 1, 1, 1 })).balance, 1.0f);
    EXPECT_FLOAT_EQ (scoreOf (notesPerBar ({ 1, 3, 2, 2, 2, 2, 2, 2 })).balance, 0.5f);
    EXPECT_FLOAT_EQ (scoreOf (notesPerBar ({ 2, 2, 0, 2, 2, 2, 2, 2 })).balance, 0.0f) << "a silent bar before the last";
    EXPECT_FLOAT_EQ (scoreOf (notesPerBar ({ 2, 3 })).balance, 1.0f) << "silent bars after the last onset do not count";

    // The top line is the highest note of each onset.
    const auto stepping = [] (int step, int below)
    {
        std::vector<Note> notes;

        for (int i = 0; i < 8; ++i)
        {
            notes.push_back ({ i * 960, 960, static_cast<uint8_t> (48 + step * i), 90 });
            notes.push_back ({ i * 960, 960, static_cast<uint8_t> (48 + step * i - below * (i % 2)), 90 });
        }

        return notes;
    };

    EXPECT_FLOAT_EQ (scoreOf (stepping (2, 12)).melody, 1.0f) << "steps of two, whatever moves below";
    EXPECT_FLOAT_EQ (scoreOf (stepping (7, 0)).melody, 1.4f * std::exp (-1.0f));
    EXPECT_FLOAT_EQ (scoreOf ({ { 0, 960, 60, 90 }, { 0, 960, 84, 90 } }).melody, 1.0f) << "one onset";
}

TEST (CandidateScorer, OnsetAndDensityFitFollowTheTargetMood)
{
    // Sixteen notes on every sixteenth of the first bar: all 16 slots used, half a note per beat.
    std::vector<Note> notes;

    for (int i = 0; i < 16; ++i)
        notes.push_back ({ i * 240, 240, 60, 90 });

    auto busy = request();
    busy.complexity = 1.0f;
    busy.energy = 0.0f;
    const auto e = scoreOf (notes, busy);
    EXPECT_FLOAT_EQ (e.onsetFit, 1.0f);
    EXPECT_FLOAT_EQ (e.densityFit, 1.0f - (16.0f / 32.0f / 3.0f) / 0.7f);

    // The same notes against the opposite mood; density saturates at three notes per beat.
    busy.complexity = 0.0f;
    EXPECT_FLOAT_EQ (scoreOf (notes, busy).onsetFit, 0.0f);

    std::vector<Note> packed;

    for (int i = 0; i < 200; ++i)
        packed.push_back ({ (i % 16) * 240, 240, static_cast<uint8_t> (36 + i / 16), 90 });

    busy.energy = 1.0f;
    EXPECT_FLOAT_EQ (scoreOf (packed, busy).densityFit, 1.0f);
}

TEST (CandidateScorer, EmptyLoopScoresNothing)
{
    const auto e = CandidateScorer::score ({}, request(), nullptr, nullptr);
    EXPECT_EQ (e.score, 0.0f);
    EXPECT_EQ (e.ending, 0.0f);
}

TEST (CandidateScorer, ShippedSourcesFitTheirOwnStyle)
{
    const auto& corpus = plinkton::test::shippedCorpus();
    ASSERT_EQ (corpus.models.size(), corpus.styles.size());

    // Each style's model must tell its own sources from the other styles' on average; a term read
    // from the wrong model entries, or own and other swapped, fails this.
    std::vector<float> fitSum (corpus.styles.size(), 0.0f);
    std::vector<int> count (corpus.styles.size(), 0);

    for (const auto& source : corpus.sources)
    {
        const auto style = static_cast<size_t> (source.style);
        auto r = request (source.key, source.minor, source.bars);
        r.complexity = corpus.models[style][StyleModel::complexityMean];
        r.energy = corpus.models[style][StyleModel::energyMean];
        const auto e = CandidateScorer::score (source.notes, r, &corpus.models[style], &corpus.models);

        EXPECT_GE (e.score, 0.0f);
        EXPECT_LE (e.score, 1.0f);
        EXPECT_EQ (e.rangeShare, 1.0f) << "shipped pitches lie in 36..84";
        fitSum[style] += e.styleFit;
        ++count[style];
    }

    for (size_t style = 0; style < fitSum.size(); ++style)
        EXPECT_GT (fitSum[style] / static_cast<float> (count[style]), 0.5f) << corpus.styles[style].id;
}
