/*
 * Composes and checks the whole corpus. authorCorpus first checks every style's rules, then
 * composes each style's sources from derived sub-seeds, trying again until a source passes its own
 * checks, hits its target's onset positions and note count, and shares neither a shape hash nor
 * too many 4-grams with any source accepted before it, in any style. Each style's velocities are
 * then shifted together, its sources are described into the MidiCorpus, and one style model is
 * built per style. A last pass writes the report and adds problems where a style misses its
 * velocity, register or level-reach rules or two styles lie too close.
 */
#include "CorpusAuthor.h"

#include "SourceChecks.h"
#include "StyleRules.h"

#include "generation/NotePasses.h"
#include "generation/Rng.h"
#include "generation/Similarity.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace plinkton::corpus
{
using generation::Note;

namespace
{
    // Everything in the corpus follows from this number.
    constexpr uint64_t masterSeed = 0x504C4B54C0A95E01ull;
    // When every attempt fails, the last one is kept anyway and its problems are reported, so a
    // style always ends with sourcesPerStyle sources.
    constexpr int maxAttempts = 500;

    uint64_t subSeed (int style, int index, int attempt) noexcept
    {
        // Each argument is offset by one before its multiply, so a zero style, index or attempt
        // still changes the seed; the three products are XORed into the master seed and mixed.
        return generation::Rng::mix (masterSeed ^ (static_cast<uint64_t> (style + 1) * 0x9E3779B97F4A7C15ull)
                                     ^ (static_cast<uint64_t> (index + 1) * 0xC2B2AE3D27D4EB4Full)
                                     ^ (static_cast<uint64_t> (attempt + 1) * 0x165667B19E3779F9ull));
    }

    // Keys go round the circle of fifths, so each key comes 4 times in a style's 48 sources.
    int keyOf (int index) noexcept { return (index * 7) % 12; }

    int intensityOf (const SourceTarget& t) noexcept
    {
        // Only one axis ever leaves the middle tier in targetOf, so energy decides alone when it
        // moved: energy tier 0 gives 0 and tier 2 gives 1000. At middle energy, complexity tiers
        // 0, 1 and 2 give 250, 500 and 750.
        return t.energyTier != 1 ? t.energyTier * 500 : 250 + t.complexityTier * 250;
    }

    // The levels a source must reach for its target: all allowed positions but at most one, and the
    // note count within the tolerance.
    juce::StringArray problemsOfLevels (const StyleRules& rules, const SourceTarget& target, const std::vector<Note>& notes)
    {
        juce::StringArray problems;
        // Scaling the complexity level by 16 and rounding turns it back into a count of onset
        // positions.
        const int positions = static_cast<int> (std::lround (complexityLevelOf (notes) * 16.0f));
        const int wanted = rules.positions[target.complexityTier];

        // Accepts the wanted count or one fewer: with 10 wanted, 9 and 10 pass while 8 and 11
        // fail.
        if (positions < wanted - 1 || positions > wanted)
            problems.add ("uses " + juce::String (positions) + " onset positions, not " + juce::String (wanted));

        // With a target of 64 and a tolerance of 3, anything from 61 to 67 notes passes.
        if (std::abs (static_cast<int> (notes.size()) - target.notes) > energyTolerance)
            problems.add ("holds " + juce::String (static_cast<int> (notes.size())) + " notes, not " + juce::String (target.notes));

        return problems;
    }

    // The greatest number of notes sounding at once; a note that ends where another begins does
    // not overlap it.
    int maxPolyphonyOf (const std::vector<Note>& notes)
    {
        std::vector<std::pair<int, int>> changes; // (tick, +1 start / -1 end); ends sort first

        for (const auto& n : notes)
        {
            changes.push_back ({ n.start, 1 });
            changes.push_back ({ n.start + n.length, -1 });
        }

        // Pairs sort by tick and then by delta, and -1 sorts before +1, so an end is counted
        // before a start at the same tick. For notes 0..4 and 4..8 the count goes 1, 0, 1, 0,
        // giving 1, not 2.
        std::sort (changes.begin(), changes.end());
        int sounding = 0, most = 0;

        for (const auto& change : changes)
        {
            sounding += change.second;
            most = std::max (most, sounding);
        }

        return most;
    }

    // Fills a corpus entry from a composed source; every bar is recorded as its own one-bar
    // phrase, and notes per beat divides by four beats a bar, so 64 notes give 2.0.
    generation::CorpusSource describe (const ComposedSource& composed, int style)
    {
        generation::CorpusSource s;
        s.style = style;
        s.key = composed.key;
        s.minor = composed.minor;
        s.bars = sourceBars;
        s.notes = composed.notes();
        s.contentHash = generation::sourceContentHash (s.notes);
        s.shapeHash = generation::similarity::shapeHash (s.notes);
        s.complexityLevel = complexityLevelOf (s.notes);
        s.energyLevel = energyLevelOf (s.notes, sourceBars);
        s.notesPerBeat = static_cast<float> (s.notes.size()) / static_cast<float> (sourceBars * 4);

        s.medianPitch = generation::upperMedian (s.notes, &Note::pitch, 60);
        s.maxPolyphony = maxPolyphonyOf (s.notes);

        for (int bar = 0; bar < sourceBars; ++bar)
            s.phrases.push_back ({ bar, 1 });

        return s;
    }

    // Moves every velocity of a style by the same amount so that the style's mean sits at 100.
    void centreVelocities (std::vector<ComposedSource>& sources)
    {
        int64_t sum = 0, count = 0;

        for (const auto& s : sources)
            for (const auto* voice : { &s.lead, &s.harmony, &s.bass })
                for (const auto& n : *voice)
                {
                    sum += n.velocity;
                    ++count;
                }

        // A style with no notes keeps its velocities and avoids a division by zero.
        if (count == 0)
            return;

        // For a mean of 96.4 the offset is round(3.6) = 4.
        const int offset = static_cast<int> (std::lround (100.0 - static_cast<double> (sum) / static_cast<double> (count)));

        // The clamp holds shifted notes inside 78..114, so the mean can land off 100; reportStyle
        // checks the model's mean against 98..102.
        for (auto& s : sources)
            for (auto* voice : { &s.lead, &s.harmony, &s.bass })
                for (auto& n : *voice)
                    n.velocity = static_cast<uint8_t> (std::clamp (n.velocity + offset, velocityLowest, velocityHighest));
    }

    // Running lowest, highest and mean of the values added for the report; the far-off starting
    // bounds make the first add set both ends, and an empty Spread reports a mean of 0.
    struct Spread
    {
        float lowest = 1.0e9f, highest = -1.0e9f;
        double sum = 0.0;
        int count = 0;

        void add (float v) noexcept
        {
            lowest = std::min (lowest, v);
            highest = std::max (highest, v);
            sum += v;
            ++count;
        }

        float mean() const noexcept { return count > 0 ? static_cast<float> (sum / count) : 0.0f; }

        juce::String text() const
        {
            return juce::String (lowest, 3) + ".." + juce::String (highest, 3) + " (mean " + juce::String (mean(), 3) + ")";
        }
    };

    // Distance between two styles' onset, length and register histograms (sum of absolute differences).
    float histogramDistance (const generation::StyleModel& a, const generation::StyleModel& b)
    {
        float distance = 0.0f;

        // The index constants' order in StyleModel decides what each range covers; entries from
        // polyphony up to registers are left out of the distance.
        for (size_t i = generation::StyleModel::onsets; i < generation::StyleModel::polyphony; ++i)
            distance += std::abs (a[i] - b[i]);

        for (size_t i = generation::StyleModel::registers; i < generation::StyleModel::velocityMean; ++i)
            distance += std::abs (a[i] - b[i]);

        return distance;
    }

    bool isShortAscii (const char* text)
    {
        const juce::String s (text);
        // Accepts 1 to 64 characters, each a letter, digit, underscore, hyphen or space.
        return s.isNotEmpty() && s.length() <= 64 && s.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_- ");
    }

    // Indexes out.corpus.sources and out.composed with the same i, which holds because
    // authorCorpus pushes both in one loop.
    void reportStyle (AuthoredCorpus& out, int style, int attempts)
    {
        const auto& rules = corpusStyles()[static_cast<size_t> (style)];
        const auto& model = out.corpus.models[static_cast<size_t> (style)];
        Spread complexity, energy, notes, lead, harmony, bass, medians, coverage;

        for (size_t i = 0; i < out.corpus.sources.size(); ++i)
        {
            const auto& s = out.corpus.sources[i];

            if (s.style != style)
                continue;

            complexity.add (s.complexityLevel);
            energy.add (s.energyLevel);
            notes.add (static_cast<float> (s.notes.size()));
            lead.add (static_cast<float> (out.composed[i].lead.size()) / sourceBars);
            harmony.add (static_cast<float> (out.composed[i].harmony.size()) / sourceBars);
            bass.add (static_cast<float> (out.composed[i].bass.size()) / sourceBars);

            for (const auto& window : windowsOf (s.notes))
            {
                medians.add (static_cast<float> (window.upperMedian));
                coverage.add (window.bassCoverage);
            }
        }

        size_t topBin = generation::StyleModel::registers;

        // Only a strictly larger bin replaces topBin, so a tie goes to the lower register bin.
        for (size_t i = generation::StyleModel::registers; i < generation::StyleModel::velocityMean; ++i)
            if (model[i] > model[topBin])
                topBin = i;

        const int register_ = static_cast<int> (topBin - generation::StyleModel::registers);
        const float velocity = model[generation::StyleModel::velocityMean];

        out.report.add (juce::String (rules.id) + ": " + juce::String (notes.count) + " sources, "
                        + juce::String (attempts) + " compositions, notes " + juce::String (static_cast<int> (notes.lowest))
                        + ".." + juce::String (static_cast<int> (notes.highest)));
        out.report.add ("    complexity " + complexity.text() + ", energy " + energy.text());
        out.report.add ("    notes a bar: lead " + juce::String (lead.mean(), 2) + ", harmony " + juce::String (harmony.mean(), 2)
                        + ", bass " + juce::String (bass.mean(), 2));
        out.report.add ("    windows: upper median " + juce::String (static_cast<int> (medians.lowest)) + ".."
                        + juce::String (static_cast<int> (medians.highest)) + " (mean " + juce::String (medians.mean(), 1)
                        + "), bass coverage from " + juce::String (coverage.lowest, 3));
        out.report.add ("    mean velocity " + juce::String (velocity, 2) + ", top register bin " + juce::String (register_));

        const juce::String where = juce::String (rules.id) + ": ";

        // The mean velocity is read from the built style model, so it reflects the shift
        // centreVelocities made.
        if (velocity < 98.0f || velocity > 102.0f)
            out.problems.add (where + "mean velocity " + juce::String (velocity, 2) + " outside 98..102");

        if (register_ != 5)
            out.problems.add (where + "most notes in register bin " + juce::String (register_) + ", not 5");

        // Both ends of the controls' reach: mean - 0.3 and mean + 0.3, within a sixteenth's share.
        for (const auto* level : { &complexity, &energy })
            if (std::abs (level->mean() - 0.3f - level->lowest) > 0.07f || std::abs (level->mean() + 0.3f - level->highest) > 0.07f
                || level->highest >= 1.0f)
                out.problems.add (where + "levels do not reach mean - 0.3 and mean + 0.3: " + level->text());
    }
} // namespace

SourceTarget targetOf (int index)
{
    // Clusters mixed across keys and modes.
    const int slot = (index * 29) % sourcesPerStyle;
    SourceTarget t;

    if (slot >= 8)
    {
        const int arm = (slot - 8) / 10;
        (arm < 2 ? t.complexityTier : t.energyTier) = arm % 2 == 0 ? 0 : 2;
    }

    // The note count follows the energy tier alone, so the complexity arms keep the middle count
    // of 64.
    t.notes = energyNotes[t.energyTier];
    return t;
}

AuthoredCorpus authorCorpus()
{
    AuthoredCorpus out;
    const auto& styles = corpusStyles();
    std::set<uint64_t> shapes;
    std::vector<generation::NgramSet> ngrams;
    float mostShared = 0.0f;
    out.corpus.contentVersion = contentVersion;

    for (const auto& rules : styles)
    {
        out.problems.addArray (problemsOfRules (rules));

        if (! isShortAscii (rules.id) || ! isShortAscii (rules.name))
            out.problems.add (juce::String (rules.id) + ": style id and name must be ASCII, 1 to 64 bytes");

        out.corpus.styles.push_back ({ rules.id, rules.name });
    }

    // A rules problem stops here, before any composing, leaving styles listed but no sources or
    // models.
    if (! out.problems.isEmpty())
        return out;

    std::vector<int> attemptsPerStyle (styles.size(), 0);

    for (int style = 0; style < static_cast<int> (styles.size()); ++style)
    {
        const auto& rules = styles[static_cast<size_t> (style)];
        std::vector<ComposedSource> composed;

        for (int index = 0; index < sourcesPerStyle; ++index)
        {
            const int key = keyOf (index);
            // index / 12 runs 0..3 and each block of 12 indices visits every key once, so
            // minorPerKey is how many of each key's four sources are minor.
            const bool minor = index / 12 < rules.minorPerKey;
            const auto target = targetOf (index);
            ComposedSource source;
            juce::StringArray problems;

            for (int attempt = 0; attempt < maxAttempts; ++attempt)
            {
                // Counts every attempt, accepted or not; the report prints it as the style's
                // compositions.
                ++attemptsPerStyle[static_cast<size_t> (style)];
                source = composeSource (rules, key, minor, target, subSeed (style, index, attempt));
                problems = problemsOfSource (source);

                const auto notes = source.notes();
                problems.addArray (problemsOfLevels (rules, target, notes));
                const auto shape = generation::similarity::shapeHash (notes);
                const auto grams = generation::similarity::ngramSet (notes);

                // shapes holds every accepted source of every style so far, so a shape may not
                // repeat across styles either.
                if (shapes.count (shape) != 0)
                    problems.add ("shape already in the corpus");

                float shared = 0.0f;

                // Overlap is measured in both directions against each accepted source, and the
                // largest value decides.
                for (const auto& other : ngrams)
                    shared = std::max ({ shared, sharedNgrams (grams, other), sharedNgrams (other, grams) });

                if (shared > maxSharedNgrams)
                    problems.add ("shares too many 4-grams with another source");

                // Only an accepted source enters shapes and ngrams, and only its overlap can raise
                // mostShared.
                if (problems.isEmpty())
                {
                    mostShared = std::max (mostShared, shared);
                    shapes.insert (shape);
                    ngrams.push_back (grams);
                    break;
                }
            }

            // problems is non-empty here only when every attempt failed, and then it lists the
            // last attempt's problems.
            for (const auto& p : problems)
                out.problems.add (juce::String (rules.id) + " source " + juce::String (index) + ": " + p);

            // The source is kept even when it failed, so targets, intensities and sources stay one
            // per index.
            composed.push_back (std::move (source));
            out.targets.push_back (target);
            out.intensities.push_back (intensityOf (target));
        }

        // Centring runs before describe, so the described notes and the style models carry the
        // shifted velocities.
        centreVelocities (composed);

        for (auto& source : composed)
        {
            out.corpus.sources.push_back (describe (source, style));
            out.composed.push_back (std::move (source));
        }
    }

    // Models are built only once all sources exist, and reportStyle reads them.
    for (int style = 0; style < static_cast<int> (styles.size()); ++style)
        out.corpus.models.push_back (generation::buildStyleModel (out.corpus.sources, style));

    for (int style = 0; style < static_cast<int> (styles.size()); ++style)
        reportStyle (out, style, attemptsPerStyle[static_cast<size_t> (style)]);

    // Styles must be told apart by where their notes start, how long they are and where they lie.
    float closest = 1.0e9f;
    juce::String closestPair;

    // Compares every unordered pair of styles; with fewer than two styles closest stays at its
    // starting value and the check below cannot fail.
    for (size_t a = 0; a < styles.size(); ++a)
        for (size_t b = a + 1; b < styles.size(); ++b)
        {
            const float d = histogramDistance (out.corpus.models[a], out.corpus.models[b]);

            if (d < closest)
            {
                closest = d;
                closestPair = juce::String (styles[a].id) + "/" + styles[b].id;
            }
        }

    out.report.add ("most 4-grams shared with another source: " + juce::String (mostShared, 3));
    out.report.add ("closest styles: " + closestPair + ", histogram distance " + juce::String (closest, 3));

    if (closest < 0.3f)
        out.problems.add ("styles " + closestPair + " are too alike");

    return out;
}
} // namespace plinkton::corpus
