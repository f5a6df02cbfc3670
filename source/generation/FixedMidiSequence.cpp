#include "generation/FixedMidiSequence.h"

#include <algorithm>

namespace plinkton::generation
{
bool FixedMidiSequence::append (const Note& note) noexcept
{
    if (count < 0 || count >= capacity || ! isValidNote (note))
        return false;

    notes[static_cast<size_t> (count++)] = note;
    return true;
}

void FixedMidiSequence::sort() noexcept
{
    // Insertion sort: stable, in place, and fast on the nearly sorted lists the generator builds.
    const int n = std::clamp (count, 0, capacity);

    for (int i = 1; i < n; ++i)
    {
        const Note note = notes[static_cast<size_t> (i)];
        int j = i;

        while (j > 0 && startThenPitch (note, notes[static_cast<size_t> (j - 1)]))
        {
            notes[static_cast<size_t> (j)] = notes[static_cast<size_t> (j - 1)];
            --j;
        }

        notes[static_cast<size_t> (j)] = note;
    }
}
} // namespace plinkton::generation
