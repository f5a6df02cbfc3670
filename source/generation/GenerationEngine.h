#pragma once

#include "generation/GenerationRequest.h"
#include "generation/GenerationResult.h"
#include "generation/MidiCorpus.h"
#include "generation/SimilarityEngine.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace plinkton::generation
{
// The texture of a note list: x is the share of its 120-tick onset groups that hold three notes or
// more, y its mean note length in quarter notes.
struct SourceMood
{
    float x = 0.0f;
    float y = 0.0f;
};

// Limits for styles that must not turn too dark: sources whose mood reaches (sourceX, sourceY) are
// left out as donors, and loops whose mood exceeds (maxX, maxY) are rejected.
struct DarknessPolicy
{
    float sourceX = 0.0f;
    float sourceY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

SourceMood moodOf (const std::vector<Note>& notes);

class DuplicateLedger;
struct SimilarityContext;

// The loop generator over one loaded corpus: its fixed parameters and the tables it derives from
// the corpus once. Built on the message thread at start-up and never changed afterwards, so any
// thread may read it without a lock. The corpus must outlive the engine.
class GenerationEngine
{
public:
    // The size of the search. Candidate i of round r is number r x candidateNumbersPerRound + i + 1,
    // and its seed is derived from that number; callers that retry with other request seeds space
    // them so that no two attempts share a candidate seed, which these constants let them check
    // at compile time.
    static constexpr int32_t defaultRounds = 3;
    static constexpr int32_t defaultCandidatesPerRound = 24;
    static constexpr int32_t candidateNumbersPerRound = 1000;
    static constexpr int32_t largestCandidateNumber = candidateNumbersPerRound * (defaultRounds - 1) + defaultCandidatesPerRound;

    explicit GenerationEngine (const MidiCorpus& corpus);

    // Writes one loop for `request`: up to `rounds` rounds of `candidatesPerRound` seeded candidates,
    // each built from two donor motifs of the requested style, passed through the gates and scored;
    // the best candidate of the first round that accepts any is returned. Later rounds loosen the
    // recent-overlap limit and the score threshold. `recent` and `ledger` may be null and then take
    // no part in the duplicate and overlap checks.
    //
    // The result depends only on the request, the corpus, `recent` and `ledger` (the elapsed time
    // aside). Nothing is kept between calls and nothing shared is written, so calls may run on any
    // thread at once, provided no one changes `recent` or `ledger` meanwhile. A request that cannot
    // be served (style out of range, no sources) or finds no loop gives `ok` false.
    GenerationResult generate (const GenerationRequest& request, const SimilarityContext* recent,
                               const DuplicateLedger* ledger) const;

    const MidiCorpus* corpus = nullptr;
    int32_t candidatesPerRound = defaultCandidatesPerRound;
    int32_t rounds = defaultRounds;
    float maxCorpusOverlap = 0.88f;
    float maxRecentOverlap = 0.90f;
    float minScore = 0.5f;
    int32_t minSectionNotes = 2;
    std::map<juce::String, DarknessPolicy> darkness;
    SimilarityEngine similarity;
    std::vector<float> sourceBassShare;    // per source: share of its note time at pitch 50 or below
    std::vector<SourceMood> sourceMoods;   // per source: moodOf its notes

private:
    JUCE_DECLARE_NON_COPYABLE (GenerationEngine)
};

// The start-up step of the processor: reads the corpus image into `corpus` and, when that succeeds
// and the corpus has at least one style, builds the engine over it. `diagnostic` receives the one
// line (without its newline) that goes to standard error either way; the engine is empty when
// generation is unavailable.
std::unique_ptr<GenerationEngine> openGenerationEngine (MidiCorpus& corpus, const void* image, size_t size,
                                                        juce::String& diagnostic);
} // namespace plinkton::generation
