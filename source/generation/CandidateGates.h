#pragma once

#include "generation/GenerationRequest.h"
#include "generation/Note.h"
#include "generation/Similarity.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace plinkton::generation
{
class DuplicateLedger;
class GenerationEngine;
struct DarknessPolicy;
struct SimilarityContext;
struct SimilarityEngine;

// Why a candidate loop was turned away. The order is that of the rejection counters the generator
// reports, so a value can index them directly.
enum class Rejection : int32_t
{
    invalid,
    duplicate,
    corpusOverlap,
    recentOverlap,
    sparse,
    bassCoverage,
    dark,
    downbeatGap
};

inline constexpr int rejectionKinds = 8;

// The limits a candidate is held to in one round of the search. Later rounds allow a little more
// likeness to recent loops and a lower score; the corpus limit and the section minimum never move.
struct RoundLimits
{
    float recentOverlap = 0.90f;
    float scoreThreshold = 0.5f;
    float corpusOverlap = 0.88f;
    int32_t minSectionNotes = 2;
};

// The limits of round `round` (0-based) with the engine's parameters.
RoundLimits roundLimits (const GenerationEngine& engine, int round) noexcept;

// What the gates need besides the candidate and its round: the corpus 4-gram index, the style's
// darkness limits (null when the style has none), the recent prints and the long-term ledger (each
// may be null, and then takes no part).
struct GateTables
{
    const SimilarityEngine* corpusIndex = nullptr;
    const DarknessPolicy* darkness = nullptr;
    const SimilarityContext* recent = nullptr;
    const DuplicateLedger* ledger = nullptr;
};

// The outcome of the gates for one candidate. Both overlaps are filled as far as the gates got;
// they describe a passing candidate in its evaluation.
struct GateVerdict
{
    std::optional<Rejection> rejection;
    float corpusOverlap = 0.0f;
    float recentOverlap = 0.0f;

    bool passed() const noexcept { return ! rejection.has_value(); }
};

// Runs the gates in their fixed order on a candidate's notes (canonical order, as the repair pass
// leaves them) and stops at the first that fails. `request` is the working request of the search.
GateVerdict runGates (const std::vector<Note>& notes, const GenerationRequest& request, const RoundLimits& limits,
                      const GateTables& tables);

// The single gates, each true when it turns the candidate away. Bars and sections are those of
// `bars`; a section is two bars long.

// Empty, more notes than a result holds, a note no result could hold, or a pitch off the scale.
bool isInvalid (const std::vector<Note>& notes, const GenerationRequest& request);

// Ticks of [sectionStart, sectionStart + 7680) covered by low notes (pitch 50 and below), counting
// overlapping low notes each.
int64_t sectionBassCoverage (const std::vector<Note>& notes, int64_t sectionStart) noexcept;

// The section from `sectionStart` has low notes over less than a quarter of its length: what this
// gate turns away and what the bass pass fills in.
bool sectionLacksBass (const std::vector<Note>& notes, int64_t sectionStart) noexcept;

// Some section has low notes over less than a quarter of its length.
bool lacksBassCoverage (const std::vector<Note>& notes, int bars) noexcept;

// Some section has fewer than `minSectionNotes` notes starting in it.
bool isSparse (const std::vector<Note>& notes, int bars, int minSectionNotes) noexcept;

// Some bar has nothing sounding at its first tick.
bool hasDownbeatGap (const std::vector<Note>& notes, int bars) noexcept;

// The loop's texture exceeds the style's darkness limits; never with no limits.
bool isTooDark (const std::vector<Note>& notes, const DarknessPolicy* darkness);

// The loop repeats a recent print or a recorded one, exactly or in shape.
bool isDuplicate (uint64_t exact, uint64_t shape, const SimilarityContext* recent, const DuplicateLedger* ledger);

// Share of the loop's 4-grams `ngrams` found in the single most similar corpus source; 0 for an
// empty set or an empty index.
float corpusOverlap (const NgramSet& ngrams, const SimilarityEngine& corpusIndex);

// Largest share of the loop's 4-grams found in any one recent print; 0 without recent prints or
// for an empty set.
float recentOverlap (const NgramSet& ngrams, const SimilarityContext* recent);
} // namespace plinkton::generation
