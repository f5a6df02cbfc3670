#pragma once

#include "generation/Note.h"

#include <ostream>

namespace plinkton::generation
{
// Readable notes in test failure messages.
inline void PrintTo (const Note& note, std::ostream* os)
{
    *os << "{start " << note.start << ", length " << note.length << ", pitch " << int (note.pitch)
        << ", velocity " << int (note.velocity) << "}";
}
} // namespace plinkton::generation
