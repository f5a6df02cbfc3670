#include "generation/Motif.h"

#include <cstddef>

namespace plinkton::generation
{
int finalNoteIndex (const Motif& motif) noexcept
{
    int best = -1;

    for (int i = 0; i < static_cast<int> (motif.size()); ++i)
    {
        const auto& note = motif[static_cast<std::size_t> (i)];

        if (best < 0)
        {
            best = i;
            continue;
        }

        const auto& current = motif[static_cast<std::size_t> (best)];

        // Strictly later or higher only, so the first of equal notes wins.
        if (note.start > current.start || (note.start == current.start && note.pitch > current.pitch))
            best = i;
    }

    return best;
}
} // namespace plinkton::generation
