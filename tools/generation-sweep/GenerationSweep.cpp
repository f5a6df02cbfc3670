/*
 * Runs the generator over every style, key and mode in two passes and reports how it fares: one
 * pass with no similarity context or duplicate ledger, and one where a ledger is filled with
 * random hashes and recent prints are made first, so the measured calls face a full history. Each
 * group of style, key and mode is handed to worker threads through one atomic index and draws its
 * seeds from its own place in a master sequence. Per-group rows are merged into one row per style
 * and mode, with repeated hashes counted across the whole pass. The empty pass's loops are
 * measured by `featuresOf`, averaged per mood by `characterOf` and checked with a leave-one-out
 * nearest-centroid classifier. `writeLoopPreviews` separately writes a MIDI file of a median loop
 * for each style and setting.
 */
#include "GenerationSweep.h"

#include "generation/Candidate.h"
#include "generation/DuplicateLedger.h"
#include "generation/memory/FingerprintStore.h"
#include "generation/LoopForm.h"
#include "generation/NotePasses.h"
#include "generation/Scale.h"
#include "generation/SimilarityContext.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <iomanip>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <thread>
#include <unordered_set>

namespace plinkton::sweep
{
using namespace plinkton::generation;

namespace
{
    // An in-memory ledger that forgets its oldest entry beyond its capacity, as the print history
    // does, without a file behind it.
    class SweepLedger final : public DuplicateLedger
    {
    public:
        // A capacity of zero keeps nothing: each `add` pushes its entry and the trimming loop
        // removes it again at once.
        explicit SweepLedger (size_t capacityToUse) : capacity (capacityToUse) {}

        // A loop counts as already printed if either its exact hash or its shape hash matches any
        // remembered entry; the two hashes need not come from the same entry.
        bool contains (uint64_t exact, uint64_t shape) const override
        {
            return exactSet.contains (exact) || shapeSet.contains (shape);
        }

        // New entries go to the back and the oldest leave from the front, so with capacity 3 four
        // adds leave entries two to four remembered.
        void add (uint64_t exact, uint64_t shape)
        {
            entries.push_back ({ exact, shape });
            exactSet.insert (exact);
            shapeSet.insert (shape);

            // The deque keeps insertion order for eviction, while the two sets answer `contains`;
            // both sides are trimmed together.
            while (entries.size() > capacity)
            {
                exactSet.erase (entries.front().exact);
                shapeSet.erase (entries.front().shape);
                entries.pop_front();
            }
        }

    private:
        size_t capacity;
        std::deque<FingerprintStore::Entry> entries;
        FingerprintStore::HashCounts exactSet, shapeSet;
    };

    // One style, key and mode in one pass, and the hashes of every loop it returned, in order.
    struct Group
    {
        int style = 0;
        int key = 0;
        bool minor = false;
    };

    // Holds the merged figures of one group, the exact and shape hash of every successful call in
    // call order (the full pass's warm-up prints included) and the mood and features of every
    // measured success.
    struct GroupOutcome
    {
        SweepRow row;
        std::vector<std::pair<uint64_t, uint64_t>> hashes;
        std::vector<std::pair<int, LoopFeatures>> loops; // mood and figures of every returned loop
    };

    // Copies the first `count` notes of the fixed-size sequence; the count is clamped to
    // 0..capacity, so a negative count gives no notes and an oversized one stops at the capacity.
    std::vector<Note> notesOf (const GenerationResult& result)
    {
        return { result.sequence.notes.begin(), result.sequence.notes.begin() + std::clamp (result.sequence.count, 0, FixedMidiSequence::capacity) };
    }

    // Builds again every candidate a call built, with the same passes in the same order as the
    // generator, to see in which of them the bass pass had to add bass, and whether the returned
    // loop (found by its exact hash) was one of them.
    void replayBass (const GenerationEngine& engine, const GenerationRequest& request, const GenerationResult& result, SweepRow& row)
    {
        // If the plan cannot be built the row is left untouched, so this call adds nothing to the
        // bass figures.
        CandidatePlan plan;

        if (! planCandidates (engine, request, plan))
            return;

        // A failed call has no returned loop to find, so the search for it starts out finished and
        // only the bass counts are taken.
        bool winnerSeen = ! result.ok;
        std::vector<Note> notes;

        // Rounds 0 through `lastRound` inclusive, each with `candidatesPerRound` candidates whose
        // random stream comes from the request seed, round and index, so each replayed candidate
        // draws the same numbers as in the call.
        for (int r = 0; r <= result.lastRound; ++r)
        {
            for (int i = 0; i < engine.candidatesPerRound; ++i)
            {
                auto rng = candidateRng (request.seed, r, i);

                // A candidate whose raw loop cannot be built is skipped and not counted as built.
                if (! buildRawLoop (rng, *engine.corpus, plan.sources, plan.request, engine.sourceBassShare, notes))
                    continue;

                velocityPass (notes, rng, plan.request.jitter);
                registerPass (notes, plan.model);
                // Whether the bass pass added notes is read from the growth of the note list
                // across `guaranteeBassline`.
                const auto before = notes.size();
                guaranteeBassline (notes, plan.request.bars);
                const bool added = notes.size() > before;

                ++row.candidatesBuilt;
                row.candidatesWithAddedBass += added ? 1 : 0;

                // The downbeat and repair passes are only needed to compare the final hash, so
                // once the returned loop has been matched the remaining candidates are only
                // counted for bass.
                if (! winnerSeen)
                {
                    downbeatPass (notes, plan.request.bars);
                    repair (notes, plan.request.bars, plan.request);

                    // The first candidate whose finished notes hash to the returned exact hash is
                    // taken as the returned loop.
                    if (similarity::exactHash (notes) == result.exactHash)
                    {
                        winnerSeen = true;
                        row.loopsWithAddedBass += added ? 1 : 0;
                    }
                }
            }
        }
    }

    // True when any note's pitch lies outside the scale of the request's key and mode.
    bool offScale (const std::vector<Note>& notes, const GenerationRequest& request)
    {
        return std::any_of (notes.begin(), notes.end(), [&] (const Note& note) { return ! scale::inScale (note.pitch, request.key, request.minor); });
    }

    // Makes `options.seeds` measured calls for each mood of one group; in the full pass the ledger
    // and context are first filled so that they start at capacity, and every success is then
    // remembered in them.
    GroupOutcome runGroup (const GenerationEngine& engine, const SweepOptions& options, const Group& group, bool full, uint64_t groupSeed)
    {
        GroupOutcome outcome;
        auto& row = outcome.row;
        row.style = group.style;
        row.minor = group.minor;

        Rng seeds (groupSeed);
        SimilarityContext context;
        // A negative `ledgerEntries` is clamped to a capacity of zero.
        SweepLedger ledger (static_cast<size_t> (std::max (0, options.ledgerEntries)));

        if (full)
        {
            // The filler hashes come from a stream derived from the group seed but separate from
            // the call seeds, so filling does not shift the seeds of the calls.
            Rng fill (Rng::mix (groupSeed ^ 0x1ED6E4ull));

            for (int i = 0; i < options.ledgerEntries; ++i)
                ledger.add (fill.next(), fill.next());
        }

        GenerationRequest request;
        request.styleIndex = group.style;
        request.key = group.key;
        request.minor = group.minor;

        // A mood indexes one pair of levels: complexity is `levels[mood / size]` and energy
        // `levels[mood % size]`; with three levels, mood 5 is complexity `levels[1]` and energy
        // `levels[2]`.
        const auto moods = static_cast<int> (options.levels.size() * options.levels.size());
        const auto setMood = [&] (int mood)
        {
            request.complexity = options.levels[static_cast<size_t> (mood) / options.levels.size()];
            request.energy = options.levels[static_cast<size_t> (mood) % options.levels.size()];
        };

        // One result object is reused by every call of the group and overwritten each time.
        auto result = std::make_unique<GenerationResult>();

        // One call; a success is remembered as the plug-in remembers a new print.
        const auto call = [&]
        {
            // Each call takes the next seed of the group's stream, so the seeds of a group depend
            // only on its group seed.
            request.seed = seeds.next();
            *result = engine.generate (request, full ? &context : nullptr, full ? &ledger : nullptr);

            // Only successes are remembered; the context gets hashes and n-grams computed from the
            // notes, the ledger the hashes the result carries.
            if (result->ok)
            {
                const auto notes = notesOf (*result);
                outcome.hashes.emplace_back (result->exactHash, result->shapeHash);

                if (full)
                {
                    context.add (similarity::exactHash (notes), similarity::shapeHash (notes), similarity::ngramSet (notes));
                    ledger.add (result->exactHash, result->shapeHash);
                }
            }
        };

        // The prints made just before, so that the measured calls see a full context.
        if (full)
            for (int made = 0, tries = 0; made < options.recentPrints && tries < 4 * options.recentPrints; ++tries)
            {
                // Warm-up calls cycle through the moods and stop after `recentPrints` successes or
                // four times that many tries (10 prints allow at most 40 calls); they add nothing
                // to the row.
                setMood (tries % moods);
                call();
                made += result->ok ? 1 : 0;
            }

        // The measured calls: every mood in turn, each with `options.seeds` consecutive seeds.
        for (int mood = 0; mood < moods; ++mood)
        {
            for (int n = 0; n < options.seeds; ++n)
            {
                setMood (mood);
                call();

                ++row.calls;
                // Times are kept per call, failures included, for the percentiles printed later.
                row.milliseconds.push_back (result->elapsedMs);
                row.counters.tried += result->counters.tried;

                // Rejection counts are summed element by element over the row's own array length.
                for (size_t k = 0; k < row.counters.rejected.size(); ++k)
                    row.counters.rejected[k] += result->counters.rejected[k];

                // The replay runs for failed calls too, since their candidates count toward the
                // candidates built.
                replayBass (engine, request, *result, row);

                if (result->ok)
                {
                    ++row.successes;
                    row.roundZero += result->lastRound == 0 ? 1 : 0;
                    row.scoreSum += result->evaluation.score;
                    row.offScaleLoops += offScale (notesOf (*result), request) ? 1 : 0;
                    // Features are stored with their mood so `characterOf` can average each mood
                    // separately.
                    outcome.loops.emplace_back (mood, featuresOf (notesOf (*result), request.bars));
                }
            }
        }

        return outcome;
    }

    // Sums every count and appends the times; `style` and `minor` of the total are left as they
    // are.
    void addInto (SweepRow& total, const SweepRow& part)
    {
        total.calls += part.calls;
        total.successes += part.successes;
        total.roundZero += part.roundZero;
        total.counters.tried += part.counters.tried;

        for (size_t k = 0; k < total.counters.rejected.size(); ++k)
            total.counters.rejected[k] += part.counters.rejected[k];

        total.candidatesBuilt += part.candidatesBuilt;
        total.candidatesWithAddedBass += part.candidatesWithAddedBass;
        total.loopsWithAddedBass += part.loopsWithAddedBass;
        total.offScaleLoops += part.offScaleLoops;
        total.scoreSum += part.scoreSum;
        total.milliseconds.insert (total.milliseconds.end(), part.milliseconds.begin(), part.milliseconds.end());
    }

    // Groups run style by style, each key of `options.keys` in order, major before minor.
    SweepPass runPass (const GenerationEngine& engine, const SweepOptions& options, bool full)
    {
        const auto styles = static_cast<int> (engine.corpus->styles.size());
        std::vector<Group> groups;

        for (int style = 0; style < styles; ++style)
            for (const int key : options.keys)
                for (const bool minor : { false, true })
                    groups.push_back ({ style, key, minor });

        // Every group draws its seeds from its own place in the master sequence, so the figures do
        // not depend on how many threads ran.
        std::vector<uint64_t> groupSeeds;
        // The two passes mix different constants into the master seed, so the full pass does not
        // reuse the empty pass's seeds.
        Rng master (options.masterSeed ^ (full ? 0xF0F0ull : 0x0E0Eull));

        for (size_t g = 0; g < groups.size(); ++g)
            groupSeeds.push_back (master.next());

        // Outcomes are sized beforehand and each group index is handed to exactly one thread, so
        // every thread writes only its own slots.
        std::vector<GroupOutcome> outcomes (groups.size());
        std::atomic<size_t> next { 0 };

        // `next++` hands out each index once across threads; a thread stops when the index it
        // draws is past the last group.
        const auto work = [&]
        {
            for (size_t g = next++; g < groups.size(); g = next++)
                outcomes[g] = runGroup (engine, options, groups[g], full, groupSeeds[g]);
        };

        std::vector<std::thread> workers;

        // Starts `threads - 1` extra workers and the calling thread works as well; a thread count
        // of zero or less runs everything on the calling thread.
        for (int t = 1; t < std::max (1, options.threads); ++t)
            workers.emplace_back (work);

        work();

        for (auto& worker : workers)
            worker.join();

        SweepPass pass;
        // Rows sit at `style * 2 + minor`, so style 2 in minor is row 5.
        pass.rows.resize (static_cast<size_t> (styles) * 2);
        pass.loops.resize (static_cast<size_t> (styles));

        for (size_t r = 0; r < pass.rows.size(); ++r)
        {
            pass.rows[r].style = static_cast<int> (r / 2);
            pass.rows[r].minor = r % 2 != 0;
        }

        std::unordered_set<uint64_t> exacts, shapes;

        for (size_t g = 0; g < groups.size(); ++g)
        {
            addInto (pass.rows[static_cast<size_t> (groups[g].style) * 2 + (groups[g].minor ? 1 : 0)], outcomes[g].row);

            // Loops with a mood outside `moodCount` are left out of the character tables.
            for (const auto& [mood, features] : outcomes[g].loops)
                if (mood >= 0 && mood < moodCount)
                    pass.loops[static_cast<size_t> (groups[g].style)][static_cast<size_t> (mood)].push_back (features);

            // A hash already met anywhere in the pass, in any group, counts as one repeat each
            // further time it appears.
            for (const auto& [exact, shape] : outcomes[g].hashes)
            {
                pass.exactRepeats += exacts.insert (exact).second ? 0 : 1;
                pass.shapeRepeats += shapes.insert (shape).second ? 0 : 1;
            }
        }

        return pass;
    }

    // Prints one line per style and mode and then an "all" line summing them; the header's columns
    // are in the order `printRow` writes them.
    void printPass (const SweepPass& pass, const MidiCorpus& corpus, std::ostream& out)
    {
        out << std::left << std::setw (11) << "style" << std::setw (6) << "mode" << std::right << std::setw (7) << "calls"
            << std::setw (9) << "success" << std::setw (8) << "round0" << std::setw (8) << "p50 ms" << std::setw (8) << "p99 ms"
            << std::setw (7) << "score" << std::setw (10) << "bass+cand" << std::setw (10) << "bass+loop"
            << std::setw (8) << "tried" << std::setw (8) << "invalid" << std::setw (8) << "dup" << std::setw (8) << "corpus"
            << std::setw (8) << "recent" << std::setw (8) << "sparse" << std::setw (8) << "bass" << std::setw (6) << "dark"
            << std::setw (9) << "downbeat" << "\n";

        const auto percent = [] (double share) { return 100.0 * share; };

        const auto printRow = [&] (const juce::String& style, const juce::String& mode, const SweepRow& row)
        {
            const auto& c = row.counters;
            out << std::left << std::setw (11) << style.toStdString() << std::setw (6) << mode.toStdString() << std::right
                << std::fixed << std::setw (7) << row.calls
                << std::setprecision (2) << std::setw (8) << percent (row.successShare()) << "%"
                << std::setw (7) << percent (row.roundZeroShare()) << "%"
                << std::setw (8) << percentile (row.milliseconds, 0.5) << std::setw (8) << percentile (row.milliseconds, 0.99)
                << std::setprecision (3) << std::setw (7) << (row.successes > 0 ? row.scoreSum / row.successes : 0.0)
                << std::setprecision (2)
                << std::setw (9) << percent (row.candidatesBuilt > 0 ? static_cast<double> (row.candidatesWithAddedBass) / static_cast<double> (row.candidatesBuilt) : 0.0) << "%"
                << std::setw (9) << percent (row.successes > 0 ? static_cast<double> (row.loopsWithAddedBass) / row.successes : 0.0) << "%"
                << std::setw (8) << c.tried;

            // The rejection reasons are written in a fixed order that matches the header's
            // "invalid" to "bass" columns.
            for (const auto why : { Rejection::invalid, Rejection::duplicate, Rejection::corpusOverlap, Rejection::recentOverlap,
                                    Rejection::sparse, Rejection::bassCoverage })
                out << std::setw (8) << c[why];

            out << std::setw (6) << c[Rejection::dark] << std::setw (9) << c[Rejection::downbeatGap] << "\n";
        };

        SweepRow total;

        for (const auto& row : pass.rows)
        {
            printRow (corpus.styles[static_cast<size_t> (row.style)].id, row.minor ? "minor" : "major", row);
            addInto (total, row);
        }

        printRow ("all", "", total);
        out << "repeated exact hashes: " << pass.exactRepeats << ", repeated shape hashes: " << pass.shapeRepeats
            << ", loops off the scale: " << total.offScaleLoops << ", lowest success: " << std::setprecision (2)
            << percent (pass.lowestSuccess()) << "%, lowest round-0 share: " << percent (pass.lowestRoundZero()) << "%\n";
    }
} // namespace

// Measures one loop over `bars` bars of four beats: density, distinct sixteenth positions, mean
// length in quarters, median pitch, share of notes at pitch 50 or below per beat, off-sixteenth
// onsets, notes sounding per onset, and the motion of the highest pitch at each onset. An empty
// loop or fewer than one bar returns the defaults.
LoopFeatures featuresOf (const std::vector<Note>& notes, int bars)
{
    LoopFeatures f;

    if (notes.empty() || bars < 1)
        return f;

    // With 2 bars and 16 notes, notes per beat is 16 / 8 = 2.
    const double beats = 4.0 * bars;
    const double n = static_cast<double> (notes.size());
    std::set<int> slots;
    std::map<int, std::vector<int>> onsets; // start -> pitches
    double lengths = 0.0;
    int bass = 0;
    std::vector<int> pitches;

    for (const auto& note : notes)
    {
        // Positions are taken within the bar, so sixteenth 4 of bar 0 and sixteenth 4 of bar 1
        // count as one position.
        slots.insert ((note.start % ticksPerBar) / ticksPerSixteenth);
        // Notes are grouped by exact start tick; the map keeps the onsets in time order for the
        // top line.
        onsets[note.start].push_back (note.pitch);
        lengths += note.length;
        bass += note.pitch <= 50 ? 1 : 0;
        pitches.push_back (note.pitch);
    }

    f.notesPerBeat = n / beats;
    f.positions = static_cast<double> (slots.size());
    f.meanLength = lengths / n / ticksPerQuarter;
    f.medianPitch = upperMedian (pitches, 60);
    f.bassPerBeat = bass / beats;

    int oddOnsets = 0;
    double sounding = 0.0;
    std::vector<int> top;

    for (const auto& [start, atStart] : onsets)
    {
        // An onset on an odd sixteenth (3, but not 4) lies between eighths.
        oddOnsets += ((start / ticksPerSixteenth) % 2 != 0) ? 1 : 0;
        // Counts the notes sounding at this onset, the ones starting on it included; the mean over
        // onsets gives the polyphony.
        sounding += static_cast<double> (std::count_if (notes.begin(), notes.end(), [start = start] (const Note& note)
                                                        { return note.start <= start && start < note.start + note.length; }));
        top.push_back (*std::max_element (atStart.begin(), atStart.end()));
    }

    // Notes are non-empty here, so there is at least one onset and the divisions below have a
    // nonzero divisor.
    const double onsetCount = static_cast<double> (onsets.size());
    f.offSixteenths = oddOnsets / onsetCount;
    f.polyphony = sounding / onsetCount;

    // With a single onset the top line has no motion and interval and repeats keep their defaults.
    if (top.size() >= 2)
    {
        double steps = 0.0;
        int repeats = 0;

        // For top pitches 60, 62, 62, 67 the steps sum to 7 over 3 moves (about 2.33) and one move
        // of three repeats.
        for (size_t i = 1; i < top.size(); ++i)
        {
            steps += std::abs (top[i] - top[i - 1]);
            repeats += top[i] == top[i - 1] ? 1 : 0;
        }

        f.topInterval = steps / static_cast<double> (top.size() - 1);
        f.topRepeats = repeats / static_cast<double> (top.size() - 1);
    }

    // The span is the range of the top line's pitches; `top` holds one pitch per onset, so it is
    // never empty here.
    const auto [lowest, highest] = std::minmax_element (top.begin(), top.end());
    f.topSpan = *highest - *lowest;
    return f;
}

namespace
{
    // Lays moods out as complexity step times three plus energy step, matching `runGroup`'s order
    // when three levels are used; (1, 2) is mood 5.
    constexpr int moodAt (int complexityStep, int energyStep) noexcept { return complexityStep * 3 + energyStep; }

    // Averages each component of the feature vectors; an empty list divides by 1 and so gives all
    // zeros. The sums are read back in the order `vector()` lists them.
    LoopFeatures meanOf (const std::vector<LoopFeatures>& loops)
    {
        std::array<double, LoopFeatures::count> sum {};

        for (const auto& loop : loops)
        {
            const auto v = loop.vector();

            for (size_t k = 0; k < sum.size(); ++k)
                sum[k] += v[k];
        }

        const double n = std::max<double> (1.0, static_cast<double> (loops.size()));
        LoopFeatures m;
        m.notesPerBeat = sum[0] / n;
        m.positions = sum[1] / n;
        m.meanLength = sum[2] / n;
        m.medianPitch = sum[3] / n;
        m.polyphony = sum[4] / n;
        m.offSixteenths = sum[5] / n;
        m.topInterval = sum[6] / n;
        m.bassPerBeat = sum[7] / n;
        m.topRepeats = sum[8] / n;
        m.topSpan = sum[9] / n;
        return m;
    }

    // Zero whenever the lower figure is not positive, so an empty mood gives a ratio of 0.
    double ratio (double high, double low) noexcept { return low > 0.0 ? high / low : 0.0; }
} // namespace

// Notes per beat at middle complexity, highest energy over lowest: 3.0 against 1.5 gives 2x.
double StyleCharacter::energyRatio() const noexcept
{
    return ratio (mean[moodAt (1, 2)].notesPerBeat, mean[moodAt (1, 0)].notesPerBeat);
}

// Distinct positions at middle energy, highest complexity over lowest.
double StyleCharacter::complexityRatio() const noexcept
{
    return ratio (mean[moodAt (2, 1)].positions, mean[moodAt (0, 1)].positions);
}

// Requires a strict rise through all three energy steps; equal means fail.
bool StyleCharacter::energyMonotonic() const noexcept
{
    return mean[moodAt (1, 0)].notesPerBeat < mean[moodAt (1, 1)].notesPerBeat
        && mean[moodAt (1, 1)].notesPerBeat < mean[moodAt (1, 2)].notesPerBeat;
}

bool StyleCharacter::complexityMonotonic() const noexcept
{
    return mean[moodAt (0, 1)].positions < mean[moodAt (1, 1)].positions
        && mean[moodAt (1, 1)].positions < mean[moodAt (2, 1)].positions;
}

// Fills each style's mean features and loop count per mood, then classifies the middle-mood loops
// and records, per style, how many went to each style.
CharacterReport characterOf (const SweepPass& pass)
{
    CharacterReport report;
    const size_t styles = pass.loops.size();
    report.styles.resize (styles);

    for (size_t s = 0; s < styles; ++s)
        for (int mood = 0; mood < moodCount; ++mood)
        {
            const auto& loops = pass.loops[s][static_cast<size_t> (mood)];
            report.styles[s].mean[static_cast<size_t> (mood)] = meanOf (loops);
            report.styles[s].loops[static_cast<size_t> (mood)] = static_cast<int> (loops.size());
        }

    // The classifier: features of the loops at complexity and energy 0.5, scaled by their standard
    // deviation over all those loops; each loop goes to the nearest style centroid, its own style's
    // centroid computed without it.
    constexpr size_t dims = LoopFeatures::count;
    const auto middle = static_cast<size_t> (moodAt (1, 1));
    std::array<double, dims> sum {}, squares {};
    size_t total = 0;

    for (size_t s = 0; s < styles; ++s)
        for (const auto& loop : pass.loops[s][middle])
        {
            const auto v = loop.vector();

            for (size_t k = 0; k < dims; ++k)
            {
                sum[k] += v[k];
                squares[k] += v[k] * v[k];
            }

            ++total;
        }

    // With fewer than two middle loops no scale can be taken; the report keeps its means but no
    // loop is classified.
    if (total < 2)
        return report;

    std::array<double, dims> scale {};

    for (size_t k = 0; k < dims; ++k)
    {
        const double mean = sum[k] / static_cast<double> (total);
        // Population variance as mean of squares minus squared mean, clamped at zero against
        // rounding below it.
        const double variance = std::max (0.0, squares[k] / static_cast<double> (total) - mean * mean);
        // A feature with no spread gets weight zero and so plays no part in any distance.
        scale[k] = variance > 1.0e-12 ? 1.0 / std::sqrt (variance) : 0.0;
    }

    std::vector<std::array<double, dims>> styleSums (styles);
    std::vector<size_t> styleCounts (styles, 0);

    for (size_t s = 0; s < styles; ++s)
        for (const auto& loop : pass.loops[s][middle])
        {
            const auto v = loop.vector();

            for (size_t k = 0; k < dims; ++k)
                styleSums[s][k] += v[k] * scale[k];

            ++styleCounts[s];
        }

    int correct = 0, classified = 0;

    for (size_t s = 0; s < styles; ++s)
        for (const auto& loop : pass.loops[s][middle])
        {
            const auto raw = loop.vector();
            std::array<double, dims> v {};

            for (size_t k = 0; k < dims; ++k)
                v[k] = raw[k] * scale[k];

            // If every centroid is skipped, the loop stays with its own style and counts as
            // correct.
            size_t best = s;
            double bestDistance = std::numeric_limits<double>::infinity();

            for (size_t c = 0; c < styles; ++c)
            {
                // Leave-one-out: the loop's own style's centroid is taken without it, and a style
                // left with no members is skipped.
                const size_t members = styleCounts[c] - (c == s ? 1 : 0);

                if (members == 0)
                    continue;

                double distance = 0.0;

                for (size_t k = 0; k < dims; ++k)
                {
                    const double centre = (styleSums[c][k] - (c == s ? v[k] : 0.0)) / static_cast<double> (members);
                    distance += (v[k] - centre) * (v[k] - centre);
                }

                // Strictly nearer only, so on equal distances the lower-numbered style wins.
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = c;
                }
            }

            ++report.styles[s].classified;
            report.styles[s].classifiedAs.resize (styles, 0);
            ++report.styles[s].classifiedAs[best];
            report.styles[s].correct += best == s ? 1 : 0;
            ++classified;
            correct += best == s ? 1 : 0;
        }

    report.accuracy = classified > 0 ? static_cast<double> (correct) / classified : 0.0;
    return report;
}

namespace
{
    // Prints the middle-mood means, the figures at the three energy and complexity steps with
    // their ratios, and each style's classification; a "!" follows a ratio whose three steps do
    // not rise strictly.
    void printCharacter (const CharacterReport& character, const MidiCorpus& corpus, std::ostream& out)
    {
        out << "character of the loops with an empty context (complexity and energy 0.5 unless named)\n"
            << std::left << std::setw (11) << "style" << std::right << std::setw (7) << "n/beat" << std::setw (6) << "pos"
            << std::setw (7) << "length" << std::setw (7) << "pitch" << std::setw (6) << "poly"
            << "   n/beat at E 0, .5, 1     ratio" << "   positions at C 0, .5, 1  ratio" << "  classified, as each style\n";

        double energySum = 0.0, complexitySum = 0.0;
        // Starting values that any real ratio or accuracy replaces.
        double energyLowest = 1.0e9, complexityLowest = 1.0e9, accuracyLowest = 1.0;
        bool monotonic = true;
        const size_t middle = moodAt (1, 1);

        for (size_t s = 0; s < character.styles.size(); ++s)
        {
            const auto& c = character.styles[s];
            const auto& m = c.mean[middle];
            out << std::left << std::setw (11) << corpus.styles[s].id.toStdString() << std::right << std::fixed
                << std::setprecision (2) << std::setw (7) << m.notesPerBeat << std::setprecision (1) << std::setw (6) << m.positions
                << std::setprecision (2) << std::setw (7) << m.meanLength << std::setprecision (1) << std::setw (7) << m.medianPitch
                << std::setprecision (2) << std::setw (6) << m.polyphony << "   "
                << std::setw (5) << c.mean[moodAt (1, 0)].notesPerBeat << std::setw (6) << c.mean[moodAt (1, 1)].notesPerBeat
                << std::setw (6) << c.mean[moodAt (1, 2)].notesPerBeat << std::setw (7) << c.energyRatio() << "x"
                << (c.energyMonotonic() ? " " : "!") << "   "
                << std::setprecision (1) << std::setw (5) << c.mean[moodAt (0, 1)].positions << std::setw (6) << c.mean[moodAt (1, 1)].positions
                << std::setw (6) << c.mean[moodAt (2, 1)].positions << std::setprecision (2) << std::setw (7) << c.complexityRatio() << "x"
                << (c.complexityMonotonic() ? " " : "!") << std::setw (8) << 100.0 * c.accuracy() << "%  as";

            for (const int count : c.classifiedAs)
                out << " " << count;

            out << "\n";

            energySum += c.energyRatio();
            complexitySum += c.complexityRatio();
            energyLowest = std::min (energyLowest, c.energyRatio());
            complexityLowest = std::min (complexityLowest, c.complexityRatio());
            accuracyLowest = std::min (accuracyLowest, c.accuracy());
            monotonic = monotonic && c.energyMonotonic() && c.complexityMonotonic();
        }

        out << "the classifier's other features at complexity and energy 0.5\n"
            << std::left << std::setw (11) << "style" << std::right << std::setw (10) << "off-16th" << std::setw (10) << "top step"
            << std::setw (10) << "bass/beat" << std::setw (10) << "repeats" << std::setw (10) << "top span" << "\n";

        for (size_t s = 0; s < character.styles.size(); ++s)
        {
            const auto& m = character.styles[s].mean[middle];
            out << std::left << std::setw (11) << corpus.styles[s].id.toStdString() << std::right << std::fixed << std::setprecision (2)
                << std::setw (10) << m.offSixteenths << std::setw (10) << m.topInterval << std::setw (10) << m.bassPerBeat
                << std::setw (10) << m.topRepeats << std::setprecision (1) << std::setw (10) << m.topSpan << "\n";
        }

        // Divides by at least one so that an empty report prints zeros.
        const double styles = std::max<double> (1.0, static_cast<double> (character.styles.size()));
        out << std::setprecision (2) << "energy ratio (notes per beat, 1 against 0): mean " << energySum / styles << "x, lowest "
            << energyLowest << "x; complexity ratio (positions, 1 against 0): mean " << complexitySum / styles << "x, lowest "
            << complexityLowest << "x; monotonic through 0.5: " << (monotonic ? "yes" : "no") << "\n"
            << "style classifier (leave-one-out nearest centroid, " << LoopFeatures::count << " features): "
            << 100.0 * character.accuracy << "%, lowest style " << 100.0 * accuracyLowest << "%\n";
    }
} // namespace

namespace
{
    // Builds one named track of either the bass notes (pitch 50 or below) or the rest, on one
    // channel with one program; every note is written twice, the second copy eight bars later,
    // with times in ticks.
    juce::MidiMessageSequence previewTrack (const std::vector<Note>& notes, bool bass, const char* name, int channel, int program)
    {
        juce::MidiMessageSequence track;
        auto meta = juce::MidiMessage::textMetaEvent (3, name);
        meta.setTimeStamp (0.0);
        track.addEvent (meta);
        track.addEvent (juce::MidiMessage::programChange (channel, program));

        for (int pass = 0; pass < 2; ++pass)
            for (const auto& n : notes)
                if ((n.pitch <= 50) == bass)
                {
                    const double offset = static_cast<double> (pass) * 8.0 * ticksPerBar;
                    track.addEvent (juce::MidiMessage::noteOn (channel, n.pitch, n.velocity), offset + n.start);
                    track.addEvent (juce::MidiMessage::noteOff (channel, n.pitch), offset + n.start + n.length);
                }

        // Links each note-on with its note-off.
        track.updateMatchedPairs();
        return track;
    }

    // The onsets of one bar on a grid of sixteenths: 'x' where an upper note starts, 'o' where only
    // a bass note starts, '.' elsewhere.
    std::string onsetGrid (const std::vector<Note>& notes, int bar)
    {
        std::string grid (16, '.');

        for (const auto& n : notes)
            if (n.start / ticksPerBar == bar)
            {
                auto& cell = grid[static_cast<size_t> ((n.start % ticksPerBar) / ticksPerSixteenth)];
                cell = n.pitch > 50 ? 'x' : (cell == 'x' ? 'x' : 'o');
            }

        return grid;
    }
} // namespace

// For each style and each of five settings, generates nine loops, keeps the one with the median
// figure and writes it as a MIDI file with a conductor track, an upper track and a bass track.
// Returns false if the folder cannot be created, a setting yields no loop or any file fails to
// write.
bool writeLoopPreviews (const GenerationEngine& engine, const juce::File& folder, std::ostream& out)
{
    static const char* const keyNames[12] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    const auto& corpus = *engine.corpus;
    bool allWritten = folder.createDirectory().wasOk();

    // The figure a setting moves: onset positions for complexity, notes per beat otherwise.
    struct Setting
    {
        const char* name;
        float complexity, energy;
        bool byPositions;
    };

    const Setting settings[] = { { "complexity0", 0.0f, 0.5f, true }, { "complexity1", 1.0f, 0.5f, true },
                                 { "energy0", 0.5f, 0.0f, false },    { "energy1", 0.5f, 1.0f, false },
                                 { "middle", 0.5f, 0.5f, false } };
    constexpr int seedsPerPreview = 9;

    for (int style = 0; style < static_cast<int> (corpus.styles.size()); ++style)
    {
        int minors = 0, sources = 0;

        for (const auto& source : corpus.sources)
            if (source.style == style)
            {
                ++sources;
                minors += source.minor ? 1 : 0;
            }

        GenerationRequest request;
        request.styleIndex = style;
        // Each style gets a fixed key: style 0 gives 9, style 1 gives (5 + 9) % 12 = 2.
        request.key = (style * 5 + 9) % 12;
        // Minor only when more than half of the style's sources are minor; a tie or a style
        // without sources gives major.
        request.minor = 2 * minors > sources;

        for (const auto& setting : settings)
        {
            // A typical loop of the setting: of the loops of nine seeds, the one with the median figure.
            request.complexity = setting.complexity;
            request.energy = setting.energy;
            std::vector<std::pair<double, std::vector<Note>>> loops;
            auto result = std::make_unique<GenerationResult>();

            for (int k = 0; k < seedsPerPreview; ++k)
            {
                // Seeds depend only on style and index, and the same nine are used for every
                // setting.
                request.seed = 0x9E5ECA11ull + static_cast<uint64_t> (style * seedsPerPreview + k);
                *result = engine.generate (request, nullptr, nullptr);

                if (result->ok)
                {
                    auto loopNotes = notesOf (*result);
                    const auto f = featuresOf (loopNotes, request.bars);
                    loops.emplace_back (setting.byPositions ? f.positions : f.notesPerBeat, std::move (loopNotes));
                }
            }

            if (loops.empty())
            {
                out << "preview: " << corpus.styles[static_cast<size_t> (style)].id << " " << setting.name << ": no loop\n";
                allWritten = false;
                continue;
            }

            // A stable sort keeps seed order among equal figures; index `size / 2` picks the fifth
            // of nine loops, or the upper middle one of an even count.
            std::stable_sort (loops.begin(), loops.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
            const auto& notes = loops[loops.size() / 2].second;
            juce::MidiFile file;
            file.setTicksPerQuarterNote (ticksPerQuarter);
            juce::MidiMessageSequence conductor;
            // 500000 microseconds per quarter, that is 120 beats per minute for every style.
            conductor.addEvent (juce::MidiMessage::tempoMetaEvent (60000000 / 120));
            conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4));
            file.addTrack (conductor);
            file.addTrack (previewTrack (notes, false, "Upper", 1, 80));
            file.addTrack (previewTrack (notes, true, "Bass", 2, 38));

            const auto name = corpus.styles[static_cast<size_t> (style)].id + "-" + setting.name + "-" + keyNames[request.key]
                              + (request.minor ? "m" : "") + ".mid";
            const auto target = folder.getChildFile (name);
            // JUCE's FileOutputStream writes after an existing file's contents, so the old file is
            // removed first.
            target.deleteFile();
            bool written = false;

            {
                // The stream closes at the end of the block, before the outcome is reported.
                juce::FileOutputStream stream (target);
                written = stream.openedOk() && file.writeTo (stream);
            }

            allWritten = allWritten && written;
            const auto f = featuresOf (notes, request.bars);
            out << "preview: " << target.getFullPathName() << (written ? "" : " (NOT WRITTEN)") << "\n" << std::fixed << std::setprecision (2)
                << "    " << notes.size() << " notes, " << f.notesPerBeat << " per beat, " << std::setprecision (0) << f.positions
                << " positions, " << std::setprecision (2) << f.meanLength << " beats long, median pitch " << std::setprecision (0)
                << f.medianPitch << ", polyphony " << std::setprecision (2) << f.polyphony << ", off-sixteenths " << f.offSixteenths
                << ", top line step " << f.topInterval << " (repeats " << f.topRepeats << ", span " << std::setprecision (0) << f.topSpan
                << "), bass " << std::setprecision (2) << f.bassPerBeat << " per beat\n"
                << "    bars 1-4 (x upper onset, o bass alone): " << onsetGrid (notes, 0) << " " << onsetGrid (notes, 1) << " "
                << onsetGrid (notes, 2) << " " << onsetGrid (notes, 3) << "\n";
        }
    }

    return allWritten;
}

// Nearest-rank percentile of a sorted copy: rank ceil(fraction × n) clamped to 1..n. For ten
// values, 0.5 gives the fifth and 0.99 the tenth; fraction 0 gives the smallest, an empty list 0.
double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto at = static_cast<size_t> (std::ceil (std::clamp (fraction, 0.0, 1.0) * static_cast<double> (values.size())));
    return values[std::clamp<size_t> (at, 1, values.size()) - 1];
}

// The lowest success share of any row; with no rows it stays 1.0.
double SweepPass::lowestSuccess() const noexcept
{
    double lowest = 1.0;

    for (const auto& row : rows)
        lowest = std::min (lowest, row.successShare());

    return lowest;
}

// Like `lowestSuccess`, for the share of calls that succeeded in round 0.
double SweepPass::lowestRoundZero() const noexcept
{
    double lowest = 1.0;

    for (const auto& row : rows)
        lowest = std::min (lowest, row.roundZeroShare());

    return lowest;
}

double SweepReport::lowestSuccess() const noexcept
{
    return std::min (empty.lowestSuccess(), full.lowestSuccess());
}

// Without a corpus the report stays empty; otherwise the empty pass runs to completion before the
// full one.
SweepReport runSweep (const GenerationEngine& engine, const SweepOptions& options)
{
    SweepReport report;

    if (engine.corpus == nullptr)
        return report;

    report.empty = runPass (engine, options, false);
    report.full = runPass (engine, options, true);
    return report;
}

// The character table is taken from the empty pass only; the last line gives the lowest success
// share of both passes as a fraction with four decimals.
void printReport (const SweepReport& report, const MidiCorpus& corpus, std::ostream& out)
{
    out << "empty context and ledger\n";
    printPass (report.empty, corpus, out);
    out << "\nfull context and ledger\n";
    printPass (report.full, corpus, out);
    out << "\n";
    printCharacter (characterOf (report.empty), corpus, out);
    out << "success: " << std::fixed << std::setprecision (4) << report.lowestSuccess() << std::endl;
}
} // namespace plinkton::sweep
