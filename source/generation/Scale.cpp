/*
 * Converts between MIDI pitches and scale positions in a major or minor key. positionOf finds the
 * octave by floor division and reads the degree from the twelve-entry map. pitchOf goes back
 * through the degree table. step and rekey are each built from these two calls, and inScale reads
 * only the raised flag.
 */
#include "generation/Scale.h"

#include <algorithm>

namespace plinkton::generation::scale
{
namespace
{
    // Division rounding towards minus infinity, so that the octave below the tonic is -1.
    constexpr int floorDivide (int value, int divisor) noexcept
    {
        const int quotient = value / divisor;
        // Plain division rounds toward zero. For example, -1 / 12 gives 0 with a remainder of -1,
        // and the signs differ, so the result becomes -1.
        return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
    }
} // namespace

Position positionOf (int pitch, int key, bool minor) noexcept
{
    const int relative = pitch - key;
    const int octave = floorDivide (relative, 12);
    // The index relative - 12 * octave is always 0..11. For pitch 59 in key 60, relative is -1,
    // octave is -1 and the index is 11.
    const auto& entry = (minor ? minorMap : majorMap)[static_cast<size_t> (relative - 12 * octave)];
    return { octave, entry.degree, entry.raised != 0 };
}

int pitchOf (const Position& position, int key, bool minor) noexcept
{
    const auto& degrees = minor ? minorDegrees : majorDegrees;
    const int pitch = key + 12 * position.octave + degrees[static_cast<size_t> (position.degree)];
    // A position outside the MIDI range sticks at 0 or 127 rather than wrapping.
    return std::clamp (pitch, 0, 127);
}

int step (int pitch, int steps, int key, bool minor) noexcept
{
    auto position = positionOf (pitch, key, minor);
    const int degree = position.degree + steps;
    position.octave += floorDivide (degree, 7);
    // This brings the degree back into 0..6 and carries the rest into the octave. Degree 8 becomes
    // octave +1, degree 1. Degree -1 becomes octave -1, degree 6.
    position.degree = degree - 7 * floorDivide (degree, 7);
    return pitchOf (position, key, minor);
}

int rekey (int pitch, int fromKey, bool fromMinor, int toKey, bool toMinor) noexcept
{
    return pitchOf (positionOf (pitch, fromKey, fromMinor), toKey, toMinor);
}

bool inScale (int pitch, int key, bool minor) noexcept
{
    return ! positionOf (pitch, key, minor).raised;
}
} // namespace plinkton::generation::scale
