#pragma once

// Hand-made attempts for the terrain and composition tests: a timeline of run steps and jumps at
// chosen times, a kit with chosen terrain pieces, and a builder on them with chosen seed words.

#include "world/level/attempt/AttemptBuilder.h"
#include "world/level/build/AttemptComposer.h"
#include "world/level/terrain/TerrainBuilder.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace plinkton::test::level
{
// A jump from t0 to t1 (quarters), showing a lead event of the pitch and velocity.
struct JumpAt
{
    double t0 = 0.0;
    double t1 = 1.0;
    uint8_t pitch = 60;
    uint8_t velocity = 100;
};

// A kit whose terrain holds the given roles, in order, each with a valid frame (unless the role is
// listed in `frameless`).
inline world::WorldKit kitWithTerrain (std::initializer_list<world::TerrainRole> roles,
                                       std::initializer_list<world::TerrainRole> frameless = {})
{
    world::WorldKit kit;
    kit.frames.resize (4);

    for (const auto role : roles)
    {
        world::KitTerrain entry;
        entry.role = role;
        entry.frame = 0;

        for (const auto f : frameless)
            if (f == role)
                entry.frame = -1;

        kit.terrain.push_back (entry);
    }

    return kit;
}

// Every role the terrain builder uses, one piece each (the synthetic kits' terrain, with blocks).
inline world::WorldKit fullTerrainKit()
{
    using R = world::TerrainRole;
    return kitWithTerrain ({ R::ground_top, R::ground_fill, R::ledge_left, R::ledge_right, R::platform, R::pillar,
                             R::bridge, R::hanging, R::block });
}

// The inputs of one attempt and a world to compose into, as composition hands it to the terrain.
struct AttemptFixture
{
    world::WorldDescriptor descriptor;
    world::MusicalVisualPlan plan;
    world::WorldKit kit = fullTerrainKit();
    world::detail::Timeline timeline;
    uint64_t wordA = 1;
    uint64_t wordB = 2;
    bool fallbackTemplate = false;
    bool flatTemplate = false;

    AttemptFixture()
    {
        descriptor.worldId = descriptor.worldIdCheck = 1;
        descriptor.seedA = 1;
        descriptor.seedB = 2;
        setJumps (8.0, {});
    }

    // A loop of the given quarters, running except for the jumps (ascending, inside the loop).
    void setJumps (double loopQuarters, std::vector<JumpAt> jumps)
    {
        using namespace world;
        plan.loopQuarters = loopQuarters;
        plan.events.clear();
        timeline = {};
        timeline.loopQuarters = loopQuarters;
        timeline.routeLength = static_cast<float> (32.0 * loopQuarters);
        double at = 0.0;

        const auto append = [this] (TraversalKind kind, double t0, double t1, int32_t event) {
            if (t1 - t0 <= 1e-9)
                return;

            TraversalStep step;
            step.kind = kind;
            step.t0 = t0;
            step.t1 = t1;
            step.x0 = static_cast<float> (32.0 * t0);
            step.x1 = static_cast<float> (32.0 * t1);
            timeline.steps.push_back (step);
            timeline.stepEvents.push_back (event);
        };

        for (const JumpAt& jump : jumps)
        {
            MusicalEvent event;
            event.index = static_cast<int32_t> (plan.events.size());
            event.start = jump.t0;
            event.pitch = jump.pitch;
            event.velocity = jump.velocity;
            event.action = VisualAction::jump;
            plan.events.push_back (event);

            append (TraversalKind::run, at, jump.t0, -1);
            timeline.jumpSteps.push_back (static_cast<int32_t> (timeline.steps.size()));
            append (TraversalKind::jump, jump.t0, jump.t1, event.index);
            at = jump.t1;
        }

        append (TraversalKind::run, at, loopQuarters, -1);
    }

    // Evenly spaced jumps of the given width in quarters, one every `every` quarters from `first`.
    void setEvenJumps (double loopQuarters, int count, double width, double first = 1.0, double every = 2.0)
    {
        std::vector<JumpAt> jumps;

        for (int i = 0; i < count; ++i)
            jumps.push_back ({ first + every * i, first + every * i + width });

        setJumps (loopQuarters, jumps);
    }

    world::detail::AttemptContext context() const
    {
        return { descriptor, plan, kit, timeline, wordA, wordB, 0, fallbackTemplate || flatTemplate, flatTemplate };
    }

    // The world as composition hands it to the terrain stage.
    world::PreparedWorld worldToBuild() const
    {
        world::PreparedWorld world;
        world.routeLength = timeline.routeLength;
        world.steps = timeline.steps;
        return world;
    }
};

// One composition of the fixture's attempt; the world carries the builder's layout key.
inline world::PreparedWorld composeWorldOf (const AttemptFixture& fixture)
{
    const world::detail::AttemptContext context = fixture.context();
    world::detail::AttemptBuilder builder (context);
    world::PreparedWorld world = compose (builder);
    world.layoutKey = builder.layoutKey;
    return world;
}

// The terrain part of a layout key: everything before the landmark part.
inline std::string terrainPart (const std::string& key)
{
    return key.substr (0, key.find ("|L"));
}

// Seed words for a sweep of attempts.
inline std::pair<uint64_t, uint64_t> wordsFor (uint64_t k)
{
    return { world::mix64 (k * 2 + 11), world::mix64 (k * 2 + 12) };
}
} // namespace plinkton::test::level
