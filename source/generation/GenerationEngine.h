#pragma once

#include "generation/MidiCorpus.h"
#include "generation/SimilarityEngine.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace midiprinter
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

// The loop generator over one loaded corpus: its fixed parameters and the tables it derives from
// the corpus once. Built on the message thread at start-up and never changed afterwards, so any
// thread may read it without a lock. The corpus must outlive the engine.
class GenerationEngine
{
public:
    explicit GenerationEngine (const MidiCorpus& corpus);

    const MidiCorpus* corpus = nullptr;
    int32_t candidatesPerRound = 24;
    int32_t rounds = 3;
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
} // namespace midiprinter
