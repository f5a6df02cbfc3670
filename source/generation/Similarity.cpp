/*
 * Computes three fingerprints of a note list for spotting repeats. exactHash hashes the raw timing
 * and pitch fields. shapeHash hashes rhythm in sixteenths and pitch relative to the first note.
 * ngramSet turns each note into a move from the note before it and hashes every window of four
 * moves. All three chain fnvStep from the same basis.
 */
#include "generation/Similarity.h"

#include <algorithm>

namespace plinkton::generation::similarity
{
namespace
{
    // Ticks to whole sixteenths, rounding toward zero, clamped to 0..32. Taken as 64 bits: the gap
    // between two note starts spans up to twice the int32 range.
    int32_t quantise (int64_t ticks) noexcept
    {
        // Division rounds toward zero, and any negative gap clamps to 0.
        return static_cast<int32_t> (std::clamp<int64_t> (ticks / ticksPerSixteenth, 0, 32));
    }
} // namespace

uint64_t exactHash (const std::vector<Note>& notes) noexcept
{
    uint64_t h = fnvBasis;
    int32_t previousStart = -1;

    for (const auto& note : notes)
    {
        h = fnvStep (h, note.start);
        h = fnvStep (h, note.length);
        h = fnvStep (h, note.pitch);
        // This flag separates a note that shares its start with the previous one (a chord) from
        // the same notes given in another grouping.
        h = fnvStep (h, note.start == previousStart ? 1 : 0);
        previousStart = note.start;
    }

    return h;
}

uint64_t shapeHash (const std::vector<Note>& notes) noexcept
{
    if (notes.empty())
        return 0;

    uint64_t h = fnvBasis;
    const int32_t firstPitch = notes.front().pitch;

    for (const auto& note : notes)
    {
        h = fnvStep (h, note.start / ticksPerSixteenth);
        // Length in sixteenths is clamped to 0..63 and then shifted to 1..64.
        h = fnvStep (h, std::min (std::max (note.length / ticksPerSixteenth, 0), 63) + 1);
        h = fnvStep (h, static_cast<int32_t> (note.pitch) - firstPitch + 128);
    }

    return h;
}

NgramSet ngramSet (const std::vector<Note>& notes)
{
    NgramSet set;

    if (notes.size() < 4)
        return set;

    std::vector<Token> tokens (notes.size());
    // The first note has no predecessor, so its gap and interval are 0.
    tokens[0] = { 0, quantise (notes[0].length), 0 };

    for (size_t i = 1; i < notes.size(); ++i)
        tokens[i] = { quantise (static_cast<int64_t> (notes[i].start) - notes[i - 1].start),
                      quantise (notes[i].length),
                      std::clamp (static_cast<int32_t> (notes[i].pitch) - static_cast<int32_t> (notes[i - 1].pitch), -24, 24) };

    set.max_load_factor (1.0f);
    // This is the number of windows. For example, 6 tokens give 3 windows, starting at 0, 1 and 2.
    // The early return above keeps the subtraction from underflowing.
    set.reserve (tokens.size() - 3);

    for (size_t first = 0; first + 4 <= tokens.size(); ++first)
    {
        uint64_t h = fnvBasis;

        for (size_t i = first; i < first + 4; ++i)
        {
            h = fnvStep (h, tokens[i].gap);
            h = fnvStep (h, tokens[i].length);
            // The offset maps the clamped interval range -24..24 onto 0..48.
            h = fnvStep (h, tokens[i].interval + 24);
        }

        set.insert (h);
    }

    return set;
}
} // namespace plinkton::generation::similarity
