#include "GenerationSweep.h"

#include "generation/Candidate.h"
#include "generation/DuplicateLedger.h"
#include "generation/memory/FingerprintStore.h"
#include "generation/LoopForm.h"
#include "generation/NotePasses.h"
#include "generation/Scale.h"
#include "generation/SimilarityContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <iomanip>
#include <memory>
#include <thread>
#include <unordered_set>

namespace plinkton::sweep
{
using namespace midiprinter;

namespace
{
    // An in-memory ledger that forgets its oldest entry beyond its capacity, as the print history
    // does, without a file behind it.
    class SweepLedger final : public DuplicateLedger
    {
    public:
        explicit SweepLedger (size_t capacityToUse) : capacity (capacityToUse) {}

        bool contains (uint64_t exact, uint64_t shape) const override
        {
            return exactSet.contains (exact) || shapeSet.contains (shape);
        }

        void add (uint64_t exact, uint64_t shape)
        {
            entries.push_back ({ exact, shape });
            exactSet.insert (exact);
            shapeSet.insert (shape);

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

    struct GroupOutcome
    {
        SweepRow row;
        std::vector<std::pair<uint64_t, uint64_t>> hashes;
    };

    std::vector<Note> notesOf (const GenerationResult& result)
    {
        return { result.sequence.notes.begin(), result.sequence.notes.begin() + std::clamp (result.sequence.count, 0, FixedMidiSequence::capacity) };
    }

    // Builds again every candidate a call built, with the same passes in the same order as the
    // generator, to see in which of them the bass pass had to add bass, and whether the returned
    // loop (found by its exact hash) was one of them.
    void replayBass (const GenerationEngine& engine, const GenerationRequest& request, const GenerationResult& result, SweepRow& row)
    {
        CandidatePlan plan;

        if (! planCandidates (engine, request, plan))
            return;

        bool winnerSeen = ! result.ok;
        std::vector<Note> notes;

        for (int r = 0; r <= result.lastRound; ++r)
        {
            for (int i = 0; i < engine.candidatesPerRound; ++i)
            {
                auto rng = candidateRng (request.seed, r, i);

                if (! buildRawLoop (rng, *engine.corpus, plan.sources, plan.request, engine.sourceBassShare, notes))
                    continue;

                velocityPass (notes, rng, plan.request.jitter);
                registerPass (notes, plan.model);
                const auto before = notes.size();
                guaranteeBassline (notes, plan.request.bars);
                const bool added = notes.size() > before;

                ++row.candidatesBuilt;
                row.candidatesWithAddedBass += added ? 1 : 0;

                if (! winnerSeen)
                {
                    downbeatPass (notes, plan.request.bars);
                    repair (notes, plan.request.bars, plan.request);

                    if (similarity::exactHash (notes) == result.exactHash)
                    {
                        winnerSeen = true;
                        row.loopsWithAddedBass += added ? 1 : 0;
                    }
                }
            }
        }
    }

    bool offScale (const std::vector<Note>& notes, const GenerationRequest& request)
    {
        return std::any_of (notes.begin(), notes.end(), [&] (const Note& note) { return ! scale::inScale (note.pitch, request.key, request.minor); });
    }

    GroupOutcome runGroup (const GenerationEngine& engine, const SweepOptions& options, const Group& group, bool full, uint64_t groupSeed)
    {
        GroupOutcome outcome;
        auto& row = outcome.row;
        row.style = group.style;
        row.minor = group.minor;

        Rng seeds (groupSeed);
        SimilarityContext context;
        SweepLedger ledger (static_cast<size_t> (std::max (0, options.ledgerEntries)));

        if (full)
        {
            Rng fill (Rng::mix (groupSeed ^ 0x1ED6E4ull));

            for (int i = 0; i < options.ledgerEntries; ++i)
                ledger.add (fill.next(), fill.next());
        }

        GenerationRequest request;
        request.styleIndex = group.style;
        request.key = group.key;
        request.minor = group.minor;

        const auto moods = static_cast<int> (options.levels.size() * options.levels.size());
        const auto setMood = [&] (int mood)
        {
            request.complexity = options.levels[static_cast<size_t> (mood) / options.levels.size()];
            request.energy = options.levels[static_cast<size_t> (mood) % options.levels.size()];
        };

        auto result = std::make_unique<GenerationResult>();

        // One call; a success is remembered as the plug-in remembers a new print.
        const auto call = [&]
        {
            request.seed = seeds.next();
            *result = engine.generate (request, full ? &context : nullptr, full ? &ledger : nullptr);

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
                setMood (tries % moods);
                call();
                made += result->ok ? 1 : 0;
            }

        for (int mood = 0; mood < moods; ++mood)
        {
            for (int n = 0; n < options.seeds; ++n)
            {
                setMood (mood);
                call();

                ++row.calls;
                row.milliseconds.push_back (result->elapsedMs);
                row.counters.tried += result->counters.tried;

                for (size_t k = 0; k < row.counters.rejected.size(); ++k)
                    row.counters.rejected[k] += result->counters.rejected[k];

                replayBass (engine, request, *result, row);

                if (result->ok)
                {
                    ++row.successes;
                    row.roundZero += result->lastRound == 0 ? 1 : 0;
                    row.scoreSum += result->evaluation.score;
                    row.offScaleLoops += offScale (notesOf (*result), request) ? 1 : 0;
                }
            }
        }

        return outcome;
    }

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
        Rng master (options.masterSeed ^ (full ? 0xF0F0ull : 0x0E0Eull));

        for (size_t g = 0; g < groups.size(); ++g)
            groupSeeds.push_back (master.next());

        std::vector<GroupOutcome> outcomes (groups.size());
        std::atomic<size_t> next { 0 };

        const auto work = [&]
        {
            for (size_t g = next++; g < groups.size(); g = next++)
                outcomes[g] = runGroup (engine, options, groups[g], full, groupSeeds[g]);
        };

        std::vector<std::thread> workers;

        for (int t = 1; t < std::max (1, options.threads); ++t)
            workers.emplace_back (work);

        work();

        for (auto& worker : workers)
            worker.join();

        SweepPass pass;
        pass.rows.resize (static_cast<size_t> (styles) * 2);

        for (size_t r = 0; r < pass.rows.size(); ++r)
        {
            pass.rows[r].style = static_cast<int> (r / 2);
            pass.rows[r].minor = r % 2 != 0;
        }

        std::unordered_set<uint64_t> exacts, shapes;

        for (size_t g = 0; g < groups.size(); ++g)
        {
            addInto (pass.rows[static_cast<size_t> (groups[g].style) * 2 + (groups[g].minor ? 1 : 0)], outcomes[g].row);

            for (const auto& [exact, shape] : outcomes[g].hashes)
            {
                pass.exactRepeats += exacts.insert (exact).second ? 0 : 1;
                pass.shapeRepeats += shapes.insert (shape).second ? 0 : 1;
            }
        }

        return pass;
    }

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

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto at = static_cast<size_t> (std::ceil (std::clamp (fraction, 0.0, 1.0) * static_cast<double> (values.size())));
    return values[std::clamp<size_t> (at, 1, values.size()) - 1];
}

double SweepPass::lowestSuccess() const noexcept
{
    double lowest = 1.0;

    for (const auto& row : rows)
        lowest = std::min (lowest, row.successShare());

    return lowest;
}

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

SweepReport runSweep (const GenerationEngine& engine, const SweepOptions& options)
{
    SweepReport report;

    if (engine.corpus == nullptr)
        return report;

    report.empty = runPass (engine, options, false);
    report.full = runPass (engine, options, true);
    return report;
}

void printReport (const SweepReport& report, const MidiCorpus& corpus, std::ostream& out)
{
    out << "empty context and ledger\n";
    printPass (report.empty, corpus, out);
    out << "\nfull context and ledger\n";
    printPass (report.full, corpus, out);
    out << "success: " << std::fixed << std::setprecision (4) << report.lowestSuccess() << std::endl;
}
} // namespace plinkton::sweep
