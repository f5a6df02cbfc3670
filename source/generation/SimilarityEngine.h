#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace plinkton::generation
{
struct MidiCorpus;

// The corpus's 4-gram index: for every 4-gram hash, the indexes (ascending) of the sources whose
// 4-gram set holds it. The corpus-overlap check visits only the sources that share a 4-gram with a
// candidate instead of comparing it with every source.
struct SimilarityEngine
{
    std::unordered_map<uint64_t, std::vector<int32_t>> index;
    int32_t indexedSourceCount = 0;

    // Indexes every source of the corpus.
    static SimilarityEngine build (const MidiCorpus& corpus);
};
} // namespace plinkton::generation
