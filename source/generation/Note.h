#pragma once

#include <algorithm>
#include <cstdint>

namespace plinkton::generation
{
// Musical time: 960 ticks per quarter note, every loop in 4/4.
inline constexpr int ticksPerQuarter = 960;
inline constexpr int ticksPerBar = 3840;
inline constexpr int ticksPerSixteenth = 240;

// Notes at this pitch or below count as the bass register.
inline constexpr int lowPitch = 50;

// One note of a loop. Note lists are kept in canonical order: start, then pitch.
struct Note
{
    int32_t start = 0;   // onset in ticks from the loop start
    int32_t length = 0;  // duration in ticks; at least 1 in a valid note
    uint8_t pitch = 0;   // MIDI note number 0..127
    uint8_t velocity = 0; // MIDI velocity; 1..127 in a valid note

    friend bool operator== (const Note&, const Note&) = default;
};

// The canonical order of note lists.
constexpr bool startThenPitch (const Note& a, const Note& b) noexcept
{
    return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
}

// A note any loop can hold: a start at or after 0, a length of at least one tick, a MIDI pitch and
// a velocity of 1..127.
constexpr bool isValidNote (const Note& note) noexcept
{
    return note.start >= 0 && note.length >= 1 && note.pitch <= 127 && note.velocity >= 1 && note.velocity <= 127;
}

// Where a note ends, in 64 bits: a start and a length may each be anywhere in int32.
constexpr int64_t endOf (const Note& note) noexcept
{
    return static_cast<int64_t> (note.start) + note.length;
}

// A pitch moved past either end of the MIDI range stays at that end.
constexpr uint8_t clampedPitch (int pitch) noexcept
{
    return static_cast<uint8_t> (std::clamp (pitch, 0, 127));
}
} // namespace plinkton::generation
