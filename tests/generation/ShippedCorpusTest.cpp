// The corpus compiled into the plug-in: what the generator, the note passes and the arranger rely
// on holds for every source, and the stored descriptors, hashes and style models agree with the
// notes.

#include "ShippedCorpus.h"

#include "generation/GenerationEngine.h"
#include "generation/Scale.h"
#include "generation/Similarity.h"

#include <PlinktonAssets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace plinkton::generation;

namespace
{
// Eight bars, the length every source is checked to have.
constexpr int loopEnd = 8 * ticksPerBar;

const MidiCorpus& shipped() { return plinkton::test::shippedCorpus(); }

// Half-open, so a note ending exactly at a tick does not sound there.
bool sounds (const Note& n, int tick) { return n.start <= tick && tick < n.start + n.length; }

// Greatest number of notes sounding together, by brute force over the onsets.
int polyphonyOf (const std::vector<Note>& notes)
{
    // Checking only onsets is enough, because the number of sounding notes can rise only where
    // some note starts. The quadratic count is affordable for one source's notes.
    int most = 0;

    for (const auto& at : notes)
        most = std::max (most, static_cast<int> (std::count_if (notes.begin(), notes.end(),
                                                                [&] (const Note& n) { return sounds (n, at.start); })));

    return most;
}
} // namespace

TEST (ShippedCorpus, StylesSourcesAndStartUpLine)
{
    const auto& corpus = shipped();
    EXPECT_EQ (corpus.contentVersion, 2);

    // Styles must come in this order, with one model per style. 288 sources are 6 styles × 12 keys
    // × 4 each, checked below.
    const std::vector<std::pair<juce::String, juce::String>> styles {
        { "overworld", "Overworld" }, { "dungeon", "Dungeon" }, { "boss", "Boss" },
        { "title", "Title" },         { "village", "Village" }, { "flight", "Flight" } };
    ASSERT_EQ (corpus.styles.size(), styles.size());
    ASSERT_EQ (corpus.models.size(), styles.size());

    for (size_t i = 0; i < styles.size(); ++i)
    {
        EXPECT_EQ (corpus.styles[i].id, styles[i].first);
        EXPECT_EQ (corpus.styles[i].name, styles[i].second);
    }

    ASSERT_EQ (corpus.sources.size(), 288u);
    std::map<std::pair<int, int>, int> perStyleAndKey;

    for (const auto& s : corpus.sources)
    {
        ++perStyleAndKey[{ s.style, s.key }];
        EXPECT_EQ (s.bars, 8);
        ASSERT_EQ (s.phrases.size(), 8u);

        for (int b = 0; b < 8; ++b)
        {
            EXPECT_EQ (s.phrases[static_cast<size_t> (b)].startBar, b);
            EXPECT_EQ (s.phrases[static_cast<size_t> (b)].lengthBars, 1);
        }
    }

    EXPECT_EQ (perStyleAndKey.size(), 6u * 12u);

    for (const auto& [styleAndKey, count] : perStyleAndKey)
        EXPECT_EQ (count, 4) << "style " << styleAndKey.first << " key " << styleAndKey.second;

    // Loading the same resource through openGenerationEngine must succeed and produce exactly this
    // start-up line.
    int size = 0;
    const char* data = PlinktonAssets::getNamedResource ("PlinktonCorpus_xkzm", size);
    MidiCorpus corpusForEngine;
    juce::String line;
    EXPECT_NE (openGenerationEngine (corpusForEngine, data, static_cast<size_t> (size), line), nullptr);
    EXPECT_EQ (line, "PLINKTON corpus: 288 sources, 6 stages (content v2)");
}

TEST (ShippedCorpus, NotesKeepTheirRangesKeyAndVoicing)
{
    for (const auto& s : shipped().sources)
    {
        SCOPED_TRACE (juce::String ("source with content hash ") + juce::String::toHexString (static_cast<juce::int64> (s.contentHash)));
        ASSERT_FALSE (s.notes.empty());
        std::map<int, std::vector<int>> onsets;
        std::set<int> upperOnsets;
        std::vector<Note> low;

        // Notes are in canonical order, so pitches collected per onset come out ascending, and the
        // gap check further down can compare neighbours.
        for (size_t i = 0; i < s.notes.size(); ++i)
        {
            const auto& n = s.notes[i];

            if (i > 0)
            {
                ASSERT_TRUE (startThenPitch (s.notes[i - 1], n)) << "not in canonical order at " << n.start;
            }

            ASSERT_TRUE (n.start >= 0 && n.length >= 1 && n.start + n.length <= loopEnd);
            ASSERT_TRUE (n.pitch >= 36 && n.pitch <= 84) << int (n.pitch);
            ASSERT_TRUE (n.velocity >= 78 && n.velocity <= 114) << int (n.velocity);
            ASSERT_TRUE (scale::inScale (n.pitch, s.key, s.minor)) << int (n.pitch);
            // A gap around the generator's bass line at 50/51.
            ASSERT_TRUE (n.pitch <= 47 || n.pitch >= 56) << int (n.pitch);

            onsets[n.start].push_back (n.pitch);

            if (n.pitch <= 50)
                low.push_back (n);
            else
                upperOnsets.insert (n.start);
        }

        for (const auto& [start, pitches] : onsets)
        {
            ASSERT_LE (pitches.size(), 6u) << start;

            // Neighbouring pitches more than two semitones apart rule out seconds and unisons
            // within a chord.
            for (size_t i = 1; i < pitches.size(); ++i)
                ASSERT_GT (pitches[i] - pitches[i - 1], 2) << "a second struck together at " << start;
        }

        // One bass line, always doubled by an onset above it.
        for (size_t i = 0; i < low.size(); ++i)
        {
            // Low notes never overlap one another, so they form one line, and every one must start
            // together with a higher note.
            if (i + 1 < low.size())
            {
                ASSERT_LE (low[i].start + low[i].length, low[i + 1].start);
            }

            ASSERT_EQ (upperOnsets.count (low[i].start), 1u) << "bass alone at " << low[i].start;
        }

        // Each bar must be sounding on its downbeat and must start at least one note within the
        // bar.
        for (int bar = 0; bar < 8; ++bar)
        {
            const int downbeat = bar * ticksPerBar;
            EXPECT_TRUE (std::any_of (s.notes.begin(), s.notes.end(), [&] (const Note& n) { return sounds (n, downbeat); }));
            EXPECT_TRUE (std::any_of (s.notes.begin(), s.notes.end(), [&] (const Note& n)
                                      { return n.start >= downbeat && n.start < downbeat + ticksPerBar; }));
        }
    }
}

// Every two-bar window the generator may cut (starting at bars 0..6) is full, keeps its bass and
// centres near the register the generator moves loops to.
TEST (ShippedCorpus, EveryWindowIsUsable)
{
    for (const auto& s : shipped().sources)
    {
        for (int first = 0; first <= 6; ++first)
        {
            const int lo = first * ticksPerBar, hi = lo + 2 * ticksPerBar;
            std::vector<int> pitches;
            int bass = 0;

            for (const auto& n : s.notes)
            {
                if (n.start >= lo && n.start < hi)
                    pitches.push_back (n.pitch);

                // A low note counts by its overlap with the window, even one that starts before
                // it.
                if (n.pitch <= 50)
                    bass += std::max (0, std::min (hi, n.start + n.length) - std::max (lo, n.start));
            }

            ASSERT_GE (pitches.size(), 8u);
            // At least 40% of the window must be covered by bass.
            EXPECT_GE (bass, 0.4 * (hi - lo)) << "window " << first;
            std::sort (pitches.begin(), pitches.end());
            // This is the same upper median the register pass uses. Against target 66, a median in
            // 62..70 differs by at most 4, under half an octave, so a window here is left at its
            // register.
            const int median = pitches[pitches.size() / 2];
            EXPECT_TRUE (median >= 62 && median <= 70) << "window " << first << " centres on " << median;
        }
    }
}

TEST (ShippedCorpus, StoredDescriptorsAndHashesMatchTheNotes)
{
    std::set<uint64_t> shapes;

    for (const auto& s : shipped().sources)
    {
        EXPECT_EQ (s.contentHash, sourceContentHash (s.notes));
        EXPECT_EQ (s.shapeHash, similarity::shapeHash (s.notes));
        // A repeated shape hash fails through insert returning false.
        EXPECT_TRUE (shapes.insert (s.shapeHash).second) << "shape hash repeated";

        std::set<int> slots;
        std::vector<int> pitches;

        for (const auto& n : s.notes)
        {
            slots.insert ((n.start % ticksPerBar) / ticksPerSixteenth);
            pitches.push_back (n.pitch);
        }

        std::sort (pitches.begin(), pitches.end());
        // Eight bars hold 32 beats. For example, 48 notes give 1.5 per beat and energy 0.5, and
        // anything from 96 notes up caps at 1.
        const float perBeat = static_cast<float> (s.notes.size()) / 32.0f;

        // Complexity is the share of the 16 sixteenth slots in a bar used by any onset across all
        // bars. Staying below 1 means at least one slot is never used.
        EXPECT_EQ (s.complexityLevel, static_cast<float> (slots.size()) / 16.0f);
        EXPECT_EQ (s.energyLevel, std::min (1.0f, perBeat / 3.0f));
        EXPECT_LT (s.complexityLevel, 1.0f);
        EXPECT_LT (s.energyLevel, 1.0f);
        EXPECT_EQ (s.notesPerBeat, perBeat);
        EXPECT_EQ (s.medianPitch, pitches[pitches.size() / 2]);
        // The stored figure must match the brute-force count over onsets.
        EXPECT_EQ (s.maxPolyphony, polyphonyOf (s.notes));
    }
}

TEST (ShippedCorpus, StyleModelsFollowFromTheSources)
{
    const auto& corpus = shipped();

    for (int style = 0; style < 6; ++style)
    {
        SCOPED_TRACE (corpus.styles[static_cast<size_t> (style)].id);
        const auto& model = corpus.models[static_cast<size_t> (style)];
        // The stored model must equal one rebuilt from the sources, so models cannot drift from
        // the notes.
        EXPECT_EQ (model, buildStyleModel (corpus.sources, style));

        // Nothing lies outside the key, so the eighth transition row keeps its smoothed prior.
        for (size_t i = 56; i < 64; ++i)
            EXPECT_FLOAT_EQ (model[i], 0.125f);

        EXPECT_GE (model[StyleModel::velocityMean], 98.0f);
        EXPECT_LE (model[StyleModel::velocityMean], 102.0f);

        const auto* registers = &model.values[StyleModel::registers];
        // Of the eleven register bins, bin 5 must hold the most.
        EXPECT_EQ (std::max_element (registers, registers + 11) - registers, 5) << "most notes in 60..71";
    }
}

// Each style's levels reach the whole reach of the controls: the generator aims at the style's mean
// level + 0.6 x (control - 0.5), so sources sit near the mean and near mean - 0.3 and mean + 0.3
// on both axes (a fifth of them at least at each end), and below 1.
TEST (ShippedCorpus, LevelsClusterAtBothEndsOfTheControlsReach)
{
    const auto& corpus = shipped();

    for (int style = 0; style < 6; ++style)
    {
        SCOPED_TRACE (corpus.styles[static_cast<size_t> (style)].id);
        const auto& model = corpus.models[static_cast<size_t> (style)];

        // The same checks run over the complexity levels and then the energy levels, each against
        // its own mean in the model.
        for (const auto& [meanIndex, level] : { std::pair { StyleModel::complexityMean, &CorpusSource::complexityLevel },
                                               std::pair { StyleModel::energyMean, &CorpusSource::energyLevel } })
        {
            const float mean = model[meanIndex];
            int low = 0, middle = 0, high = 0, sources = 0;

            for (const auto& s : corpus.sources)
            {
                if (s.style != style)
                    continue;

                const float v = s.*level;
                ++sources;
                EXPECT_LT (v, 1.0f);
                // Windows of ±0.07 around the three points do not overlap, since the points are
                // 0.3 apart, so each source counts at most once.
                low += std::abs (v - (mean - 0.3f)) <= 0.07f ? 1 : 0;
                middle += std::abs (v - mean) <= 0.07f ? 1 : 0;
                high += std::abs (v - (mean + 0.3f)) <= 0.07f ? 1 : 0;
            }

            // Every source of the style must fall in one of the three windows.
            EXPECT_EQ (low + middle + high, sources);
            // At least a fifth of the style's sources must sit at each end.
            EXPECT_GE (5 * low, sources);
            EXPECT_GE (5 * high, sources);
        }
    }
}

// The styles are told apart by where their notes start, how long they are and where they lie.
TEST (ShippedCorpus, StylesDifferInRhythmLengthAndRegister)
{
    const auto& models = shipped().models;

    for (size_t a = 0; a < models.size(); ++a)
        for (size_t b = a + 1; b < models.size(); ++b)
        {
            float distance = 0.0f;

            // Distance is the summed absolute difference over the onset-through-polyphony entries
            // and the register entries. Each pair of styles must differ by more than 0.3.
            for (size_t i = StyleModel::onsets; i < StyleModel::polyphony; ++i)
                distance += std::abs (models[a][i] - models[b][i]);

            for (size_t i = StyleModel::registers; i < StyleModel::velocityMean; ++i)
                distance += std::abs (models[a][i] - models[b][i]);

            EXPECT_GT (distance, 0.3f) << "styles " << a << " and " << b;
        }
}

// A source that shares more than half of its 4-grams with another would make loops built from it
// look like copies of that other source.
TEST (ShippedCorpus, NoSourceRepeatsAnother)
{
    const auto& sources = shipped().sources;
    std::vector<NgramSet> sets;

    for (const auto& s : sources)
        sets.push_back (similarity::ngramSet (s.notes));

    for (size_t a = 0; a < sets.size(); ++a)
    {
        for (size_t b = 0; b < sets.size(); ++b)
        {
            // Pairs run in both orders because the limit depends on the size of a's set. An empty
            // set is skipped, since it has nothing to share.
            if (a == b || sets[a].empty())
                continue;

            size_t shared = 0;

            for (const auto hash : sets[a])
                shared += sets[b].count (hash);

            // A shared count of at most half of a's 4-grams passes. For example, 41 of 80 fails.
            ASSERT_LE (2 * shared, sets[a].size()) << "source " << a << " repeats source " << b;
        }
    }
}
