#include "generation/CandidateScorer.h"

#include "generation/Similarity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace plinkton::generation::CandidateScorer
{
namespace
{
    float clamp01 (float x) noexcept { return std::clamp (x, 0.0f, 1.0f); }

    // 1 at `ideal`, falling linearly to 0 at `spread` away from it.
    float closeness (float value, float ideal, float spread) noexcept
    {
        return clamp01 (1.0f - std::abs (value - ideal) / spread);
    }

    // One section of the form as the comparisons see it: its note count and its 4-gram set.
    struct Section
    {
        size_t notes = 0;
        NgramSet ngrams;
    };

    // The notes starting in the given bars, moved so that the first of those bars starts at 0.
    Section sectionOf (const std::vector<Note>& notes, int firstBar, int barCount)
    {
        const auto lo = static_cast<int64_t> (firstBar) * ticksPerBar;
        const auto hi = lo + static_cast<int64_t> (barCount) * ticksPerBar;
        std::vector<Note> section;

        for (const auto& note : notes)
        {
            if (lo <= note.start && note.start < hi)
            {
                section.push_back (note);
                section.back().start = static_cast<int32_t> (note.start - lo);
            }
        }

        return { section.size(), similarity::ngramSet (section) };
    }

    // Jaccard similarity of the two sections' 4-gram sets. Sections too short for a 4-gram can only
    // be compared by size: alike when they hold equally many notes.
    float sectionSimilarity (const Section& a, const Section& b)
    {
        if (a.ngrams.empty() || b.ngrams.empty())
            return a.notes == b.notes ? 1.0f : 0.0f;

        const auto common = static_cast<size_t> (std::count_if (a.ngrams.begin(), a.ngrams.end(), [&] (uint64_t h) { return b.ngrams.contains (h); }));
        return static_cast<float> (common) / static_cast<float> (a.ngrams.size() + b.ngrams.size() - common);
    }

    // The loop's share of notes per onset slot, length class and octave, and its mean velocity:
    // what the style fit compares with a style model.
    struct Histograms
    {
        std::array<float, 16> onsets {};
        std::array<float, 6> lengths {};
        std::array<float, 11> registers {};
        float meanVelocity = 0.0f;

        explicit Histograms (const std::vector<Note>& notes)
        {
            int64_t velocities = 0;

            for (const auto& note : notes)
            {
                ++onsets[static_cast<size_t> (onsetSlot (note.start))];
                ++lengths[static_cast<size_t> (lengthClass (note.length))];
                ++registers[static_cast<size_t> (registerBin (note.pitch))];
                velocities += note.velocity;
            }

            const auto n = static_cast<float> (notes.size());
            const auto toShares = [n] (auto& bins) { for (auto& bin : bins) bin /= n; };
            toShares (onsets);
            toShares (lengths);
            toShares (registers);
            meanVelocity = static_cast<float> (velocities) / n;
        }
    };

    // How much of the loop's histogram the model's histogram (from entry `first` on) covers.
    template <size_t bins>
    float histogramOverlap (const std::array<float, bins>& loop, const StyleModel& model, int first) noexcept
    {
        float common = 0.0f, total = 0.0f;

        for (size_t i = 0; i < bins; ++i)
        {
            common += std::min (model[static_cast<size_t> (first) + i], loop[i]);
            total += loop[i];
        }

        return total <= 0.0f ? 0.5f : common / total;
    }

    float styleFitOf (const std::vector<Note>& notes, const StyleModel* model, const std::vector<StyleModel>* models)
    {
        if (model == nullptr)
            return 0.5f;

        const Histograms loop (notes);

        const auto match = [&loop] (const StyleModel& m)
        {
            return 0.15f * closeness (loop.meanVelocity, m[StyleModel::velocityMean], 40.0f)
                   + 0.25f * histogramOverlap (loop.registers, m, StyleModel::registers)
                   + 0.35f * histogramOverlap (loop.onsets, m, StyleModel::onsets)
                   + 0.25f * histogramOverlap (loop.lengths, m, StyleModel::lengths);
        };

        const auto own = match (*model);
        auto other = -1.0f;

        if (models != nullptr)
            for (const auto& m : *models)
                if (&m != model)
                    other = std::max (other, match (m));

        // Fitting the own style no better than the closest other one is worth 0.5.
        return other >= 0.0f ? clamp01 (0.5f + 1.5f * (own - other)) : own;
    }

    float balanceOf (const std::vector<Note>& notes)
    {
        std::array<int, 64> perBar {};
        int lastBar = 0;

        for (const auto& note : notes)
        {
            const auto bar = std::clamp (note.start / ticksPerBar, 0, 63);
            ++perBar[static_cast<size_t> (bar)];
            lastBar = std::max (lastBar, bar);
        }

        const auto [fewest, most] = std::minmax_element (perBar.begin(), perBar.begin() + lastBar + 1);

        if (*most == 0)
            return 0.0f;

        return clamp01 (1.5f * static_cast<float> (*fewest) / static_cast<float> (*most));
    }

    // Calls `run` with the first and one-past-last index of every run of notes sharing a start.
    template <typename Run>
    void forEachOnset (const std::vector<Note>& notes, Run&& run)
    {
        for (size_t first = 0, end = 0; first < notes.size(); first = end)
        {
            end = first;

            while (end < notes.size() && notes[end].start == notes[first].start)
                ++end;

            run (first, end);
        }
    }

    // Smoothness of the top line: small steps between the highest notes of consecutive onsets.
    float melodyOf (const std::vector<Note>& notes)
    {
        int previous = -1, onsets = 0;
        int64_t steps = 0;

        forEachOnset (notes, [&] (size_t first, size_t end)
                      {
                          int top = 0;

                          for (auto i = first; i < end; ++i)
                              top = std::max (top, static_cast<int> (notes[i].pitch));

                          if (onsets++ > 0)
                              steps += std::abs (top - previous);

                          previous = top;
                      });

        if (onsets < 2)
            return 1.0f;

        const auto meanStep = static_cast<float> (steps) / static_cast<float> (onsets - 1);
        return std::min (1.0f, 1.4f * std::exp (-meanStep / 7.0f));
    }

    // A close on the tonic, fifth or third, late in the loop and held to its end, sounds final.
    float endingOf (const std::vector<Note>& notes, const GenerationRequest& request)
    {
        const auto* last = &notes.front();

        for (const auto& note : notes)
            if (note.start > last->start)
                last = &note;

        const auto loopEnd = static_cast<int64_t> (request.bars) * ticksPerBar;
        const int pc = ((last->pitch - request.key) % 12 + 12) % 12;
        const int third = request.minor ? 3 : 4;

        auto ending = (pc == 0 || pc == 7 || pc == third) ? 0.6f : 0.2f;

        if (last->start >= loopEnd - 2 * ticksPerBar)
            ending += 0.2f;

        if (endOf (*last) >= loopEnd - 2 * ticksPerSixteenth)
            ending += 0.2f;

        return ending;
    }

    float onsetFitOf (const std::vector<Note>& notes, float targetComplexity)
    {
        std::array<bool, 16> used {};

        for (const auto& note : notes)
            used[static_cast<size_t> (onsetSlot (note.start))] = true;

        const auto slots = std::count (used.begin(), used.end(), true);
        return closeness (static_cast<float> (slots) / 16.0f, targetComplexity, 0.7f);
    }

    float densityFitOf (const std::vector<Note>& notes, int bars, float targetEnergy)
    {
        // Notes per beat, three per beat counting as full density; no bars is as dense as can be.
        const auto density = bars > 0 ? std::min (1.0f, static_cast<float> (notes.size()) / static_cast<float> (4 * static_cast<int64_t> (bars)) / 3.0f)
                                      : 1.0f;
        return closeness (density, targetEnergy, 0.7f);
    }

    // Notes struck together a semitone apart.
    float clashPenaltyOf (const std::vector<Note>& notes)
    {
        int pairs = 0;

        forEachOnset (notes, [&] (size_t first, size_t end)
                      {
                          for (auto i = first; i < end; ++i)
                              for (auto j = i + 1; j < end; ++j)
                                  pairs += std::abs (notes[i].pitch - notes[j].pitch) == 1 ? 1 : 0;
                      });

        return std::min (0.3f, 0.06f * static_cast<float> (pairs));
    }
} // namespace

CandidateEvaluation score (const std::vector<Note>& notes, const GenerationRequest& request, const StyleModel* model,
                           const std::vector<StyleModel>* models)
{
    CandidateEvaluation e;

    if (notes.empty())
        return e;

    e.styleFit = styleFitOf (notes, model, models);

    // The sections of the form, each set built once: A, its varied repeat A'', the contrast X' and
    // the close C.
    const auto a = sectionOf (notes, 0, 2);
    const auto aRepeat = sectionOf (notes, 2, 2);
    const auto contrast = sectionOf (notes, 4, 2);
    const auto close = sectionOf (notes, 6, 2);

    e.repetition = 0.6f * closeness (sectionSimilarity (a, aRepeat), 0.75f, 0.6f)
                   + 0.4f * closeness (sectionSimilarity (contrast, close), 0.7f, 0.6f);
    e.contrast = closeness (sectionSimilarity (a, contrast), 0.55f, 0.45f);

    const auto inRange = std::count_if (notes.begin(), notes.end(), [] (const Note& n) { return n.pitch >= 36 && n.pitch <= 84; });
    e.rangeShare = static_cast<float> (inRange) / static_cast<float> (notes.size());

    e.balance = balanceOf (notes);
    e.melody = melodyOf (notes);
    e.ending = endingOf (notes, request);
    e.onsetFit = onsetFitOf (notes, request.complexity);
    e.densityFit = densityFitOf (notes, request.bars, request.energy);
    e.clashPenalty = clashPenaltyOf (notes);

    e.score = clamp01 (0.24f * e.styleFit + 0.14f * e.repetition + 0.10f * e.contrast + 0.12f * e.rangeShare + 0.08f * e.balance
                       + 0.08f * e.melody + 0.08f * e.ending + 0.08f * e.onsetFit + 0.08f * e.densityFit - e.clashPenalty);
    return e;
}
} // namespace plinkton::generation::CandidateScorer
