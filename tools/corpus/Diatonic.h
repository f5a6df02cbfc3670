#pragma once

#include "generation/Scale.h"

#include <cstddef>

namespace plinkton::corpus
{
// The seven-note scale of one key (major or natural minor) counted in diatonic steps: index 0 is
// the tonic in octave 0 (pitch = key), index 7 the tonic an octave higher, and so on. Melodies are
// walked in these steps, so every pitch they produce is in the key.
struct Diatonic
{
    int key = 0;        // tonic pitch class 0..11
    bool minor = false;

    static constexpr int floorDiv (int a, int b) noexcept { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static constexpr int degreeOf (int index) noexcept { return index - 7 * floorDiv (index, 7); }

    constexpr int pitchOf (int index) const noexcept
    {
        const auto& degrees = minor ? generation::scale::minorDegrees : generation::scale::majorDegrees;
        return key + 12 * floorDiv (index, 7) + degrees[static_cast<std::size_t> (degreeOf (index))];
    }

    // Pitch class (0..11) of a scale degree (0..6).
    constexpr int pitchClassOf (int degree) const noexcept { return pitchOf (degreeOf (degree)) % 12; }

    // The lowest index whose pitch is at or above `pitch`, and the highest at or below it.
    constexpr int indexAtOrAbove (int pitch) const noexcept
    {
        int index = 7 * floorDiv (pitch - key, 12) - 7;

        while (pitchOf (index) < pitch)
            ++index;

        return index;
    }

    constexpr int indexAtOrBelow (int pitch) const noexcept
    {
        int index = indexAtOrAbove (pitch);
        return pitchOf (index) == pitch ? index : index - 1;
    }

    bool contains (int pitch) const noexcept { return generation::scale::inScale (pitch, key, minor); }

    // True when the scale index is the root, third or fifth of the triad on `chordDegree`.
    static constexpr bool isChordTone (int index, int chordDegree) noexcept
    {
        const int interval = degreeOf (index - chordDegree);
        return interval == 0 || interval == 2 || interval == 4;
    }
};
} // namespace plinkton::corpus
