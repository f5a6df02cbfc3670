#pragma once

#include "generation/Note.h"

#include <array>
#include <cstdint>

namespace plinkton::generation
{
// The generator's result buffer: a fixed array of notes and the number in use. Filling and sorting
// it never allocates.
struct FixedMidiSequence
{
    static constexpr int capacity = 4096;

    std::array<Note, capacity> notes {};
    int32_t count = 0;

    // Stores `note` at index `count`. Refused (false, nothing stored) when the buffer is full or the
    // note is not one a loop can hold: negative start, no length, pitch above 127, velocity 0 or
    // above 127.
    bool append (const Note& note) noexcept;

    // Orders notes[0..count) by start, then pitch; notes equal in both keep their relative order.
    void sort() noexcept;
};
} // namespace plinkton::generation
