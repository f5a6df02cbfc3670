#include "generation/SimilarityEngine.h"

#include "generation/MidiCorpus.h"
#include "generation/Similarity.h"

namespace plinkton::generation
{
SimilarityEngine SimilarityEngine::build (const MidiCorpus& corpus)
{
    SimilarityEngine engine;
    engine.index.max_load_factor (1.0f);
    engine.indexedSourceCount = static_cast<int32_t> (corpus.sources.size());

    // Sources are visited in ascending order and a set holds each hash once, so every list comes
    // out ascending and without repeats.
    for (int32_t i = 0; i < engine.indexedSourceCount; ++i)
        for (const auto hash : similarity::ngramSet (corpus.sources[static_cast<size_t> (i)].notes))
            engine.index[hash].push_back (i);

    return engine;
}
} // namespace plinkton::generation
