#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "world/level/WorldRecords.h"

namespace plinkton::world
{
// Decides what an arranged loop asks of the picture: which lead onsets make the runner jump, reach
// for a coin or attack, which bass onsets land as accents, where phrases end and where a
// long rest is held as a pose.
class MusicalVisualPlanner
{
public:
    MusicalVisualPlanner() = delete;

    // A pure function of its inputs: every onset of the four lanes as a time-ordered event with its
    // action, the quarter grid, the hold points, the action density and the clamped energy. Notes
    // outside the loop or out of range are skipped; the lanes need not be sorted or cut to the loop.
    // A bar count of 0 or less, or above maxBars, gives a plan of loop length 0 (the build driver
    // refuses it); a NaN energy counts as 0.
    static MusicalVisualPlan plan (const ChipArrangement& arrangement, const PlannerOptions& options);

    // The longest loop planned: 1024 bars, 4096 quarter notes, the longest plan the driver builds.
    static constexpr int32_t maxBars = 1024;
};
} // namespace plinkton::world
