#pragma once

#include "generation/Note.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace plinkton::generation
{
// A set of hashed 4-grams of note-to-note moves.
using NgramSet = std::unordered_set<uint64_t>;

namespace similarity
{
    // The generator's hashes: FNV-1a arithmetic with its own basis, applied to whole field values
    // widened to 64 bits (signed values sign-extended).
    inline constexpr uint64_t fnvBasis = 0x14650FB0739D0383ull;
    inline constexpr uint64_t fnvPrime = 0x100000001B3ull;

    constexpr uint64_t fnvStep (uint64_t h, int64_t value) noexcept
    {
        return (h ^ static_cast<uint64_t> (value)) * fnvPrime;
    }

    // One move between consecutive notes.
    struct Token
    {
        int32_t gap = 0;
        int32_t length = 0;
        int32_t interval = 0;
    };

    // Same notes at the same times (velocities ignored). The empty list gives the basis.
    uint64_t exactHash (const std::vector<Note>& notes) noexcept;

    // Same rhythm (in sixteenths) and contour, whatever the key and velocities. The empty list gives 0.
    uint64_t shapeHash (const std::vector<Note>& notes) noexcept;

    // The hashes of every run of four consecutive moves; empty for fewer than four notes.
    NgramSet ngramSet (const std::vector<Note>& notes);
} // namespace similarity
} // namespace plinkton::generation
