#pragma once

#include <cstdint>

namespace midiprinter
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
} // namespace midiprinter
