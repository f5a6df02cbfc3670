#pragma once

#include "generation/GenerationRequest.h"
#include "generation/Note.h"
#include "generation/StyleModel.h"

#include <vector>

namespace plinkton::generation
{
// How a candidate loop was judged: its score and the terms behind it, then the two overlaps
// measured by the gates. The order is the one the generator reports.
struct CandidateEvaluation
{
    float score = 0.0f;
    float styleFit = 0.0f;
    float repetition = 0.0f;
    float contrast = 0.0f;
    float rangeShare = 0.0f;
    float balance = 0.0f;
    float melody = 0.0f;
    float ending = 0.0f;
    float onsetFit = 0.0f;
    float densityFit = 0.0f;
    float clashPenalty = 0.0f;
    float corpusOverlap = 0.0f;
    float recentOverlap = 0.0f;
};

namespace CandidateScorer
{
    // Scores a loop (notes in canonical order) for how well it fits its style and the mood that
    // `request` asks for (its complexity and energy are the target), and for the shape of its
    // A | A'' | X' | C form. `model` is the style's model (null when the style has none) and
    // `models` all styles' models; the style fit compares the loop with every other entry of
    // `models`, `model` itself excluded. The overlaps of the result are left 0 for the gates to fill.
    CandidateEvaluation score (const std::vector<Note>& notes, const GenerationRequest& request, const StyleModel* model,
                               const std::vector<StyleModel>* models);
} // namespace CandidateScorer
} // namespace plinkton::generation
