#pragma once

#include "generation/Similarity.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace plinkton::generation
{
// Fingerprints of the most recent prints, oldest first. Written only on the message thread by the
// generation completion; read by the generator while no write can happen.
struct SimilarityContext
{
    struct Entry
    {
        uint64_t exact = 0;
        uint64_t shape = 0;
        NgramSet ngrams;
    };

    std::deque<Entry> entries;
    size_t capacity = 128;

    // Appends one entry and drops the oldest while more than `capacity` remain.
    void add (uint64_t exact, uint64_t shape, NgramSet ngrams);
};
} // namespace plinkton::generation
