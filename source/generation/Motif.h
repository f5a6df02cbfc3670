#pragma once

#include "generation/Note.h"

#include <vector>

namespace plinkton::generation
{
// The notes of a two-bar window, starts relative to the window. Every note starts in 0..7679,
// ends at or before 7680 and lasts at least one tick. The list need not be sorted: operators that
// add notes append them.
using Motif = std::vector<Note>;

inline constexpr int motifTicks = 2 * ticksPerBar;

// The motif's final note: greatest start, then highest pitch, then first in list order.
// -1 for an empty motif.
int finalNoteIndex (const Motif& motif) noexcept;
} // namespace plinkton::generation
