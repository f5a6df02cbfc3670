// The engine's tables built over a corpus: parameters, darkness limits, the 4-gram index, the bass
// share and the texture of every source.

#include "CorpusFixture.h"

#include "generation/GenerationEngine.h"
#include "generation/Similarity.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace plinkton::generation;

TEST (GenerationEngine, MoodOfNotes)
{
    // Starts 0, 10 and 20 share one 120-tick group, 500 is alone: one full group of two.
    const std::vector<Note> notes { { 0, 100, 60, 90 }, { 10, 300, 64, 90 }, { 20, 500, 67, 90 }, { 500, 1500, 72, 90 } };
    const auto mood = moodOf (notes);
    EXPECT_FLOAT_EQ (mood.x, 0.5f);
    EXPECT_FLOAT_EQ (mood.y, 600.0f / 960.0f);

    EXPECT_EQ (moodOf ({}).x, 0.0f);
    EXPECT_EQ (moodOf ({}).y, 0.0f);

    // Two notes in a group are not a chord; groups are whole 120-tick spans, not distances.
    const auto pairs = moodOf ({ { 0, 960, 60, 90 }, { 119, 960, 64, 90 }, { 120, 960, 67, 90 } });
    EXPECT_FLOAT_EQ (pairs.x, 0.0f);
    EXPECT_FLOAT_EQ (pairs.y, 1.0f);
}

TEST (GenerationEngine, ParametersAndDarkness)
{
    const auto corpus = plinkton::test::smallCorpus();
    const GenerationEngine engine (corpus);

    EXPECT_EQ (engine.corpus, &corpus);
    EXPECT_EQ (engine.candidatesPerRound, 24);
    EXPECT_EQ (engine.rounds, 3);
    EXPECT_FLOAT_EQ (engine.maxCorpusOverlap, 0.88f);
    EXPECT_FLOAT_EQ (engine.maxRecentOverlap, 0.90f);
    EXPECT_FLOAT_EQ (engine.minScore, 0.5f);
    EXPECT_EQ (engine.minSectionNotes, 2);

    ASSERT_EQ (engine.darkness.size(), 1u);
    const auto& trap = engine.darkness.at ("trap");
    EXPECT_EQ (trap.sourceX, 0.5f);
    EXPECT_EQ (trap.sourceY, 1.0f);
    EXPECT_EQ (trap.maxX, 0.4f);
    EXPECT_EQ (trap.maxY, 2.4f);
}

TEST (GenerationEngine, PerSourceBassShareAndMood)
{
    const auto corpus = plinkton::test::smallCorpus();
    const GenerationEngine engine (corpus);

    ASSERT_EQ (engine.sourceBassShare.size(), 3u);
    EXPECT_FLOAT_EQ (engine.sourceBassShare[0], 2880.0f / 4800.0f); // pitch 50 counts as bass
    EXPECT_FLOAT_EQ (engine.sourceBassShare[1], 960.0f / 1920.0f);
    EXPECT_EQ (engine.sourceBassShare[2], 0.0f);                     // no notes

    ASSERT_EQ (engine.sourceMoods.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (engine.sourceMoods[i].x, moodOf (corpus.sources[i].notes).x);
        EXPECT_EQ (engine.sourceMoods[i].y, moodOf (corpus.sources[i].notes).y);
    }
}

TEST (GenerationEngine, NgramIndexListsEverySourceOnceInOrder)
{
    // Two copies of the same source share every 4-gram, so their lists are the longest.
    auto corpus = plinkton::test::smallCorpus();
    corpus.sources.push_back (corpus.sources[0]);
    const GenerationEngine engine (corpus);

    EXPECT_EQ (engine.similarity.indexedSourceCount, 4);
    EXPECT_LE (engine.similarity.index.max_load_factor(), 1.0f);

    size_t entries = 0;

    for (const auto& [hash, list] : engine.similarity.index)
    {
        EXPECT_FALSE (list.empty());
        EXPECT_TRUE (std::is_sorted (list.begin(), list.end()));
        EXPECT_EQ (std::adjacent_find (list.begin(), list.end()), list.end()) << "a source listed twice";
        entries += list.size();
    }

    size_t expected = 0;

    for (int32_t i = 0; i < 4; ++i)
    {
        for (const auto hash : similarity::ngramSet (corpus.sources[static_cast<size_t> (i)].notes))
        {
            const auto& list = engine.similarity.index.at (hash);
            EXPECT_TRUE (std::binary_search (list.begin(), list.end(), i));
            ++expected;
        }
    }

    EXPECT_EQ (entries, expected);
    EXPECT_EQ (engine.similarity.index.at (*similarity::ngramSet (corpus.sources[0].notes).begin()),
               (std::vector<int32_t> { 0, 3 }));
}
