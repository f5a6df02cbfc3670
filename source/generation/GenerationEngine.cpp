#include "generation/GenerationEngine.h"

#include <algorithm>

namespace midiprinter
{
namespace
{
    float bassShareOf (const std::vector<Note>& notes) noexcept
    {
        int64_t low = 0, total = 0;

        for (const auto& note : notes)
        {
            total += note.length;

            if (note.pitch <= lowPitch)
                low += note.length;
        }

        if (notes.empty() || total < 1)
            return 0.0f;

        return static_cast<float> (low) / static_cast<float> (total);
    }
} // namespace

SourceMood moodOf (const std::vector<Note>& notes)
{
    if (notes.empty())
        return {};

    std::vector<int32_t> groups;
    groups.reserve (notes.size());
    int64_t lengthSum = 0;

    for (const auto& note : notes)
    {
        groups.push_back (note.start / 120);
        lengthSum += note.length;
    }

    std::sort (groups.begin(), groups.end());

    int groupCount = 0, fullGroups = 0;

    for (size_t i = 0; i < groups.size();)
    {
        size_t end = i;

        while (end < groups.size() && groups[end] == groups[i])
            ++end;

        ++groupCount;
        fullGroups += end - i >= 3 ? 1 : 0;
        i = end;
    }

    return { static_cast<float> (fullGroups) / static_cast<float> (groupCount),
             static_cast<float> (lengthSum) / static_cast<float> (notes.size()) / 960.0f };
}

GenerationEngine::GenerationEngine (const MidiCorpus& source)
    : corpus (&source),
      darkness { { "trap", DarknessPolicy { 0.5f, 1.0f, 0.4f, 2.4f } } },
      similarity (SimilarityEngine::build (source))
{
    sourceBassShare.reserve (source.sources.size());
    sourceMoods.reserve (source.sources.size());

    for (const auto& s : source.sources)
    {
        sourceBassShare.push_back (bassShareOf (s.notes));
        sourceMoods.push_back (moodOf (s.notes));
    }
}

std::unique_ptr<GenerationEngine> openGenerationEngine (MidiCorpus& corpus, const void* image, size_t size,
                                                        juce::String& diagnostic)
{
    juce::String error;

    if (! corpus.load (image, size, error) || corpus.styles.empty())
    {
        diagnostic = "PLINKTON corpus FAILED: " + error;
        return {};
    }

    diagnostic = "PLINKTON corpus: " + juce::String (static_cast<int> (corpus.sources.size())) + " sources, "
                 + juce::String (static_cast<int> (corpus.styles.size())) + " stages (content v" + juce::String (corpus.contentVersion) + ")";
    return std::make_unique<GenerationEngine> (corpus);
}
} // namespace midiprinter
