#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace plinkton::tempo
{
// The tempos the plug-in plays and exports at.
//
// The host's tempo is kept as a float. A value that is not finite once it is a float (not a
// number, infinite, or a double beyond the float range such as 1e300) is no tempo at all: it
// counts as 0, so the block plays by the sequencer's rule for such tempos and the processor keeps
// its last tempo. Above `highest` the loop plays at `highest`, which is also the most an export is
// made at; slow host tempos are followed as they are, live.
//
// The export (the loop file and its name) is made at the tempo played, kept within
// `lowestExport`..`highest`, the range plinkton-render's --tempo accepts, so that a file always
// holds a real loop of a sensible length.
inline constexpr double lowestExport = 20.0;
inline constexpr double highest = 999.0;

// The tempo a block plays at for the host's `bpm`: 0 for no tempo, else at most `highest`.
inline double playable (double bpm) noexcept
{
    // Checked before the conversion too, since converting a double beyond the float range is
    // undefined; a value just below the limit may still round up to infinity.
    if (! (std::abs (bpm) < static_cast<double> (std::numeric_limits<float>::max())))
        return 0.0;

    if (! std::isfinite (static_cast<float> (bpm)))
        return 0.0;

    return std::min (bpm, highest);
}

// The tempo an export is made at and named by, for the tempo played.
inline double forExport (double played) noexcept
{
    return std::isfinite (played) ? std::clamp (played, lowestExport, highest) : 120.0;
}
} // namespace plinkton::tempo
