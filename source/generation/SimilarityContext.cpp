/*
 * Keeps a bounded window of print fingerprints, appending new ones and trimming oldest entries
 * once past capacity.
 */
#include "generation/SimilarityContext.h"

#include <utility>

namespace plinkton::generation
{
void SimilarityContext::add (uint64_t exact, uint64_t shape, NgramSet ngrams)
{
    entries.push_back ({ exact, shape, std::move (ngrams) });

    while (entries.size() > capacity)
        entries.pop_front();
}
} // namespace plinkton::generation
