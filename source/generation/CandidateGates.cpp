/*
 * Holds the checks a candidate loop must pass in one search round, and the limits each round
 * applies. runGates chains the checks: structural ones on the notes (validity, bass per two-bar
 * section, notes starting per section, something sounding at each downbeat), then darkness, then
 * exact or shape duplicates, and last the 4-gram overlap with the corpus and with recent prints.
 * Sections and bars are measured in ticks from the request's bar count. The overlaps are only
 * computed once every earlier gate has passed.
 */
#include "generation/CandidateGates.h"

#include "generation/DuplicateLedger.h"
#include "generation/FixedMidiSequence.h"
#include "generation/GenerationEngine.h"
#include "generation/Scale.h"
#include "generation/SimilarityContext.h"
#include "generation/SimilarityEngine.h"

#include <algorithm>

namespace plinkton::generation
{
namespace
{
    // 7680 ticks, the length the section gates work on.
    constexpr int64_t sectionTicks = 2 * ticksPerBar;

    // Tick arithmetic on bar numbers is done in 64 bits so that no bar count can overflow it.
    constexpr int64_t barStart (int64_t bar) noexcept { return bar * ticksPerBar; }

    // The first bar of every two-bar section of a loop of `bars` bars, until `section` says stop.
    template <typename Section>
    bool anySection (int bars, Section&& section)
    {
        // Bars step by two, so with 5 bars the sections start at bars 0, 2 and 4. No bars means no
        // sections and never a rejection.
        for (int64_t s = 0; s < bars; s += 2)
            if (section (barStart (s)))
                return true;

        return false;
    }

    // `whole` must be nonzero; both callers return early on an empty set.
    float share (size_t part, size_t whole) noexcept
    {
        return static_cast<float> (part) / static_cast<float> (whole);
    }
} // namespace

RoundLimits roundLimits (const GenerationEngine& engine, int round) noexcept
{
    // With engine values 0.90 and 0.5, round 2 allows 0.96 recent overlap and a score down to
    // 0.38.
    const auto r = static_cast<float> (round);
    return { engine.maxRecentOverlap + 0.03f * r, engine.minScore - 0.06f * r, engine.maxCorpusOverlap, engine.minSectionNotes };
}

bool isInvalid (const std::vector<Note>& notes, const GenerationRequest& request)
{
    if (notes.empty() || notes.size() > static_cast<size_t> (FixedMidiSequence::capacity))
        return true;

    // Beyond the scale, the same conditions under which the result buffer refuses a note, so that
    // a loop that passes here always fits the result.
    return std::any_of (notes.begin(), notes.end(), [&] (const Note& note)
                        {
                            return ! isValidNote (note) || ! scale::inScale (note.pitch, request.key, request.minor);
                        });
}

int64_t sectionBassCoverage (const std::vector<Note>& notes, int64_t sectionStart) noexcept
{
    const auto sectionEnd = sectionStart + sectionTicks;
    int64_t covered = 0;

    // Each low note is clipped to the section: one sounding from 7000 to 8000 adds 680 to the
    // section at 0. Overlapping low notes each add their share, so the total can exceed the
    // section length.
    for (const auto& note : notes)
        if (note.pitch <= lowPitch)
            covered += std::max<int64_t> (0, std::min (sectionEnd, endOf (note)) - std::max<int64_t> (sectionStart, note.start));

    return covered;
}

bool sectionLacksBass (const std::vector<Note>& notes, int64_t sectionStart) noexcept
{
    // The bar is a quarter of 7680, that is 1920 ticks of bass.
    return static_cast<float> (sectionBassCoverage (notes, sectionStart)) / static_cast<float> (sectionTicks) < 0.25f;
}

bool lacksBassCoverage (const std::vector<Note>& notes, int bars) noexcept
{
    return anySection (bars, [&] (int64_t lo) { return sectionLacksBass (notes, lo); });
}

bool isSparse (const std::vector<Note>& notes, int bars, int minSectionNotes) noexcept
{
    return anySection (bars, [&] (int64_t lo)
                       {
                           // Only starts count; a note held over from the previous section does
                           // not.
                           const auto starting = std::count_if (notes.begin(), notes.end(), [&] (const Note& note)
                                                                { return lo <= note.start && note.start < lo + sectionTicks; });
                           return starting < minSectionNotes;
                       });
}

bool hasDownbeatGap (const std::vector<Note>& notes, int bars) noexcept
{
    for (int64_t b = 0; b < bars; ++b)
    {
        const auto downbeat = barStart (b);

        // The span is half-open, so a note ending exactly on the downbeat leaves it uncovered.
        if (std::none_of (notes.begin(), notes.end(), [&] (const Note& note) { return note.start <= downbeat && downbeat < endOf (note); }))
            return true;
    }

    return false;
}

bool isTooDark (const std::vector<Note>& notes, const DarknessPolicy* darkness)
{
    if (darkness == nullptr)
        return false;

    const auto mood = moodOf (notes);
    return mood.x > darkness->maxX || mood.y > darkness->maxY;
}

bool isDuplicate (uint64_t exact, uint64_t shape, const SimilarityContext* recent, const DuplicateLedger* ledger)
{
    if (recent != nullptr)
    {
        const auto& entries = recent->entries;

        // Matching either hash against any entry is enough.
        if (std::any_of (entries.begin(), entries.end(), [&] (const auto& e) { return e.exact == exact; })
            || std::any_of (entries.begin(), entries.end(), [&] (const auto& e) { return e.shape == shape; }))
            return true;
    }

    return ledger != nullptr && ledger->contains (exact, shape);
}

float corpusOverlap (const NgramSet& ngrams, const SimilarityEngine& corpusIndex)
{
    if (ngrams.empty() || corpusIndex.indexedSourceCount <= 0)
        return 0.0f;

    // One counter per indexed source; each n-gram listed for a source raises its count, and `most`
    // keeps the highest so far. Listed sources outside the index range are ignored.
    std::vector<int32_t> counts (static_cast<size_t> (corpusIndex.indexedSourceCount), 0);
    int32_t most = 0;

    for (const auto hash : ngrams)
    {
        const auto listed = corpusIndex.index.find (hash);

        if (listed == corpusIndex.index.end())
            continue;

        for (const auto source : listed->second)
            if (source >= 0 && source < corpusIndex.indexedSourceCount)
                most = std::max (most, ++counts[static_cast<size_t> (source)]);
    }

    // 30 of 40 n-grams in the best source gives 0.75.
    return share (static_cast<size_t> (most), ngrams.size());
}

float recentOverlap (const NgramSet& ngrams, const SimilarityContext* recent)
{
    if (recent == nullptr || ngrams.empty())
        return 0.0f;

    size_t most = 0;

    for (const auto& entry : recent->entries)
    {
        // Walk the smaller set and look up in the larger; the intersection is the same.
        const auto& small = entry.ngrams.size() < ngrams.size() ? entry.ngrams : ngrams;
        // Chosen by address, so with equal sizes `small` is the candidate's own set.
        const auto& large = &small == &ngrams ? entry.ngrams : ngrams;

        if (small.size() <= most)
            continue; // cannot share more than the best so far

        const auto common = static_cast<size_t> (std::count_if (small.begin(), small.end(), [&] (uint64_t h) { return large.contains (h); }));
        most = std::max (most, common);
    }

    // The share is always of the candidate's set size, not the entry's.
    return share (most, ngrams.size());
}

GateVerdict runGates (const std::vector<Note>& notes, const GenerationRequest& request, const RoundLimits& limits,
                      const GateTables& tables)
{
    GateVerdict verdict;

    // The copy returned keeps any overlaps already filled.
    const auto reject = [&] (Rejection why)
    {
        verdict.rejection = why;
        return verdict;
    };

    // Only the first failing gate is reported, so a loop that lacks bass and is also sparse counts
    // as bassCoverage.
    if (isInvalid (notes, request))
        return reject (Rejection::invalid);

    if (lacksBassCoverage (notes, request.bars))
        return reject (Rejection::bassCoverage);

    if (isSparse (notes, request.bars, limits.minSectionNotes))
        return reject (Rejection::sparse);

    if (hasDownbeatGap (notes, request.bars))
        return reject (Rejection::downbeatGap);

    if (isTooDark (notes, tables.darkness))
        return reject (Rejection::dark);

    if (isDuplicate (similarity::exactHash (notes), similarity::shapeHash (notes), tables.recent, tables.ledger))
        return reject (Rejection::duplicate);

    // Built once and shared by both overlap gates.
    const auto ngrams = similarity::ngramSet (notes);

    // Without a corpus index the overlap stays 0 and this gate passes.
    if (tables.corpusIndex != nullptr)
        verdict.corpusOverlap = corpusOverlap (ngrams, *tables.corpusIndex);

    // Strictly greater: an overlap equal to the limit passes.
    if (verdict.corpusOverlap > limits.corpusOverlap)
        return reject (Rejection::corpusOverlap);

    verdict.recentOverlap = recentOverlap (ngrams, tables.recent);

    if (verdict.recentOverlap > limits.recentOverlap)
        return reject (Rejection::recentOverlap);

    return verdict;
}
} // namespace plinkton::generation
