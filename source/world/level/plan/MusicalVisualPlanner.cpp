// The musical visual planner: the plan in time order from the onsets of the four lanes, after
// lead analysis, holds and rest poses, the majors of each bar, the jump quota and bass accents.

#include "world/level/plan/MusicalVisualPlanner.h"
#include "world/level/plan/MusicalVisualPlannerDetail.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plinkton::world
{
using namespace planner_detail;

namespace
{
    // An onset with its lane and its position in that lane's list: the form in which all onsets are
    // put into the plan's order.
    struct Pending
    {
        Onset onset;
        uint8_t lane = 0;
        uint64_t laneIndex = 0;
    };

    // The energy as the planner reads it: a NaN counts as 0, every other value clamps to 0..1.
    double clampedEnergy (float energy) noexcept
    {
        if (std::isnan (energy))
            return 0.0;

        return std::clamp (static_cast<double> (energy), 0.0, 1.0);
    }
} // namespace

MusicalVisualPlan MusicalVisualPlanner::plan (const ChipArrangement& arrangement, const PlannerOptions& options)
{
    MusicalVisualPlan result;
    const double energy = clampedEnergy (options.energy);
    const int32_t bars = arrangement.bars;

    result.loopQuarters = 0.0;
    result.tempo = 120.0;
    result.bars = bars;
    result.density = 0.0f;
    result.energy = static_cast<float> (energy);

    // No bars, or more than the driver builds (whose loop ticks would overflow int32 well before
    // the planner stopped filling beats): the empty plan.
    if (bars <= 0 || bars > maxBars)
        return result;

    const int32_t loopTicks = bars * ticksPerBar;
    result.loopQuarters = loopTicks / static_cast<double> (ticksPerQuarter);

    const int32_t beatCount = std::max (1, loopTicks / ticksPerQuarter);
    result.beats.reserve (static_cast<size_t> (beatCount));

    for (int32_t beat = 0; beat < beatCount; ++beat)
        result.beats.push_back (static_cast<double> (beat));

    // majorsPerBar in double precision from the clamped energy: 2, 3 or 4.
    const auto majorsPerBar = static_cast<int32_t> (std::floor ((energy * 0.5 + 0.5) * 4.0 + 0.000001));

    std::vector<Onset> lead = mergeOnsets (arrangement.lanes[0], loopTicks, false);
    analyseLead (lead);
    markHoldsAndRests (lead, loopTicks, result.energy);
    markBarLineHolds (lead, bars, loopTicks);
    selectMajors (lead, bars, loopTicks, majorsPerBar);
    ensureJumpQuota (lead, bars, loopTicks, majorsPerBar);

    std::vector<Onset> bass = mergeOnsets (arrangement.lanes[2], loopTicks, false);
    markBassAccents (bass, lead);

    const std::vector<Onset> harmony = mergeOnsets (arrangement.lanes[1], loopTicks, false);
    const std::vector<Onset> drums = mergeOnsets (arrangement.lanes[3], loopTicks, true);

    std::vector<Pending> pending;
    pending.reserve (lead.size() + harmony.size() + bass.size() + drums.size());

    const std::vector<Onset>* lanes[] = { &lead, &harmony, &bass, &drums };

    for (uint8_t lane = 0; lane < 4; ++lane)
        for (size_t i = 0; i < lanes[lane]->size(); ++i)
            pending.push_back ({ (*lanes[lane])[i], lane, i });

    std::sort (pending.begin(), pending.end(), [] (const Pending& a, const Pending& b)
    {
        if (a.onset.start != b.onset.start) return a.onset.start < b.onset.start;
        if (a.lane != b.lane) return a.lane < b.lane;
        if (a.onset.pitch != b.onset.pitch) return a.onset.pitch > b.onset.pitch;
        return a.laneIndex < b.laneIndex;
    });

    result.events.reserve (pending.size());
    std::vector<int32_t> holdTicks;
    int64_t majors = 0;

    for (const auto& entry : pending)
    {
        const Onset& onset = entry.onset;
        MusicalEvent event;
        event.index = static_cast<int32_t> (result.events.size());
        event.start = onset.start / static_cast<double> (ticksPerQuarter);
        event.length = (onset.end - onset.start) / static_cast<double> (ticksPerQuarter);
        event.lane = entry.lane;
        event.pitch = static_cast<uint8_t> (std::clamp (onset.pitch, 0, 127));
        event.velocity = static_cast<uint8_t> (std::clamp (onset.velocity, 1, 127));
        event.weight = static_cast<uint8_t> (std::clamp (onset.count, 1, onsetCap));
        event.action = onset.action;
        event.hold = onset.hold;
        result.events.push_back (event);

        if (onset.hold && onset.holdTick >= 0)
            holdTicks.push_back (onset.holdTick);

        if (isMajorAction (onset.action))
            ++majors;
    }

    std::sort (holdTicks.begin(), holdTicks.end());
    holdTicks.erase (std::unique (holdTicks.begin(), holdTicks.end()), holdTicks.end());
    result.holdPoints.reserve (holdTicks.size());

    for (const int32_t tick : holdTicks)
        result.holdPoints.push_back (tick / static_cast<double> (ticksPerQuarter));

    const auto density = static_cast<float> (static_cast<double> (majors) / (result.loopQuarters * densityUnit));
    result.density = std::clamp (density, 0.0f, 1.0f);
    return result;
}
} // namespace plinkton::world
