#pragma once

// Small builders for the planner's and the timeline's table tests.

#include "chip/sequence/ChipArrangement.h"
#include "world/level/WorldRecords.h"
#include "world/level/plan/MusicalVisualPlanner.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace plinkton::test::level
{
inline generation::Note note (int32_t start, int32_t length, int pitch = 60, int velocity = 80)
{
    return { start, length, static_cast<uint8_t> (pitch), static_cast<uint8_t> (velocity) };
}

inline ChipArrangement arrangementOf (int32_t bars, std::vector<generation::Note> lead,
                                      std::vector<generation::Note> harmony = {}, std::vector<generation::Note> bass = {},
                                      std::vector<generation::Note> drums = {})
{
    ChipArrangement arrangement;
    arrangement.bars = bars;
    arrangement.lanes[0] = std::move (lead);
    arrangement.lanes[1] = std::move (harmony);
    arrangement.lanes[2] = std::move (bass);
    arrangement.lanes[3] = std::move (drums);
    return arrangement;
}

inline world::MusicalVisualPlan planOf (const ChipArrangement& arrangement, float energy = 0.5f)
{
    world::PlannerOptions options;
    options.energy = energy;
    return world::MusicalVisualPlanner::plan (arrangement, options);
}

// The events of one lane, in plan order.
inline std::vector<world::MusicalEvent> laneEvents (const world::MusicalVisualPlan& plan, uint8_t lane)
{
    std::vector<world::MusicalEvent> result;

    for (const auto& event : plan.events)
        if (event.lane == lane)
            result.push_back (event);

    return result;
}

// The action of the event of a lane that starts at a tick; `none` with a failure when there is none.
inline const world::MusicalEvent* eventAt (const world::MusicalVisualPlan& plan, uint8_t lane, int32_t tick)
{
    for (const auto& event : plan.events)
        if (event.lane == lane && event.start == tick / 960.0)
            return &event;

    return nullptr;
}

// A hand-made plan event for the timeline's tests.
struct HandEvent
{
    double start = 0.0;
    world::VisualAction action = world::VisualAction::none;
    uint8_t lane = 0;
    uint8_t velocity = 100;
};

// A plan of loop length L and bar count with the given events (indexed in the given order) and hold
// points.
inline world::MusicalVisualPlan handPlan (double loopQuarters, int32_t bars, std::initializer_list<HandEvent> events,
                                          std::vector<double> holdPoints = {})
{
    world::MusicalVisualPlan plan;
    plan.loopQuarters = loopQuarters;
    plan.bars = bars;

    for (const auto& hand : events)
    {
        world::MusicalEvent event;
        event.index = static_cast<int32_t> (plan.events.size());
        event.start = hand.start;
        event.length = 0.25;
        event.lane = hand.lane;
        event.pitch = 60;
        event.velocity = hand.velocity;
        event.weight = 1;
        event.action = hand.action;
        plan.events.push_back (event);
    }

    for (int beat = 0; beat < static_cast<int> (loopQuarters); ++beat)
        plan.beats.push_back (beat);

    plan.holdPoints = std::move (holdPoints);
    return plan;
}
} // namespace plinkton::test::level
