#pragma once

#include <array>
#include <cstdint>

// Key-aware pitch arithmetic shared by the whole generator: where a pitch sits in a key, diatonic
// steps, moving a pitch from one key to another, and the in-scale test.
namespace plinkton::generation::scale
{
// Semitones above the tonic of degrees 0..6. The eighth entry pads the table and is never read.
inline constexpr std::array<int32_t, 8> majorDegrees { 0, 2, 4, 5, 7, 9, 11, 0 };
inline constexpr std::array<int32_t, 8> minorDegrees { 0, 2, 3, 5, 7, 8, 10, 0 };

// A pitch class above the tonic as a scale degree. Raised marks a pitch class outside the scale;
// its degree is then the one a semitone below.
struct DegreeEntry
{
    int32_t degree = 0;
    int32_t raised = 0;
};

inline constexpr std::array<DegreeEntry, 12> majorMap { {
    { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 2, 0 }, { 3, 0 },
    { 3, 1 }, { 4, 0 }, { 4, 1 }, { 5, 0 }, { 5, 1 }, { 6, 0 } } };

inline constexpr std::array<DegreeEntry, 12> minorMap { {
    { 0, 0 }, { 0, 1 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 3, 0 },
    { 3, 1 }, { 4, 0 }, { 5, 0 }, { 5, 1 }, { 6, 0 }, { 6, 1 } } };

// Where a pitch sits in a key: whole octaves above the tonic (negative below it), the degree 0..6
// and whether the pitch lies a semitone above that degree.
struct Position
{
    int32_t octave = 0;
    int32_t degree = 0;
    bool raised = false;
};

// The scale position of `pitch` in the key with tonic pitch class `key`.
Position positionOf (int pitch, int key, bool minor) noexcept;

// The pitch at a scale position (its raised flag is ignored), clamped to 0..127.
int pitchOf (const Position& position, int key, bool minor) noexcept;

// `pitch` moved by `steps` scale degrees. A raised pitch steps from the degree below it.
int step (int pitch, int steps, int key, bool minor) noexcept;

// `pitch` moved to the same degree and octave count in another key. The register follows the
// tonic rather than folding to the nearest octave; a raised pitch lands on the degree below it.
int rekey (int pitch, int fromKey, bool fromMinor, int toKey, bool toMinor) noexcept;

// Whether `pitch` belongs to the scale of the key.
bool inScale (int pitch, int key, bool minor) noexcept;
} // namespace plinkton::generation::scale
