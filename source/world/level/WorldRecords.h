#pragma once

// The plain records that enter and leave the world builder or pass between its stages:
// the request (WorldDescriptor, PlannerOptions, MusicalVisualPlan with its MusicalEvents,
// BuildOptions), the answer (BuildResult holding one PreparedWorld with its element lists), the
// validator's ValidationReport, their enumerations and the picture geometry they share. Plain
// structures with public fields and default values, the fields in a fixed order that digests follow.

#include "world/kit/WorldTypes.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plinkton::world
{
// ---- Shared geometry: pixels of the world picture, x along the route, y growing downwards ----

inline constexpr float pictureWidth = 440.0f;
inline constexpr float pictureHeight = 240.0f;   // y 240 is the bottom edge
inline constexpr float routeScale = 32.0f;       // pixels per quarter note: routeLength = 32 x loopQuarters
inline constexpr float defaultBaseLine = 184.0f; // the ground level of a world; the flat safety template's
inline constexpr float baseLineChoices[] = { 176.0f, 184.0f, 192.0f }; // the base lines an attempt chooses from
inline constexpr float defaultChasmFloor = 218.0f; // bottom of chasms until the terrain builder sets it
inline constexpr float chasmFloorLimit = 232.0f;   // the terrain builder's chasm floor is at most this
inline constexpr float chasmFloorMargin = 12.0f;   // chasm floor = highest ground top + this, within the limit
inline constexpr float walkableTopMin = 120.0f;    // every segment top except gaps lies in 120..210
inline constexpr float walkableTopMax = 210.0f;
inline constexpr float gapTop = 240.0f;            // a gap segment's top: nothing to stand on
inline constexpr float bandLine = 218.0f;          // top of Chip's band: no foreground prop rises above it
inline constexpr float farBandOffset = 40.0f;      // far-layer props stand on base line - 40
inline constexpr float layerSlotWidth = 96.0f;     // the prop placer's slot width

// The tolerances of the Conventions: positions and heights in pixels, times in quarter notes.
inline constexpr float positionTolerance = 0.01f;
inline constexpr double timeTolerance = 1e-9;

// The line far-layer props stand on.
constexpr float farBandBottom (float baseLine) noexcept { return baseLine - farBandOffset; }

// ---- The request ----

// Names one world. Formed by the processor, remembered and saved by the coordinator; the builder
// reads worldId, worldIdCheck, seedA, seedB and signature and fills skyVariant and signature of the
// copy it puts into the world.
struct WorldDescriptor
{
    int32_t version = 1;
    int32_t reserved1 = 6; // always 6; carried and saved unchanged, read by nothing
    int32_t reserved2 = 1; // always 1; carried and saved unchanged, read by nothing
    uint64_t printHash = 0;
    uint64_t loopKey = 0;
    int32_t arrangementVariant = 0;
    uint64_t pickCount = 0;
    int32_t worldId = 0;      // 1..20
    int32_t worldIdCheck = 0; // must equal worldId
    uint64_t seedA = 0;       // the seed words; not both 0
    uint64_t seedB = 0;
    int32_t skyVariant = 0;   // 0..15; 0 until the world is built
    uint64_t signature = 0;   // 0 until a world is built from the descriptor

    friend bool operator== (const WorldDescriptor&, const WorldDescriptor&) = default;
};

struct PlannerOptions
{
    float energy = 0.5f; // the request's energy; the planner clamps it to 0..1
};

// What an event asks of the runner. 1 is never produced.
enum class VisualAction : uint8_t
{
    none = 0, // an ambient accent
    jump = 2,
    collect = 3,
    attack = 4,
    bassAccent = 5,
    restPose = 6
};

// One onset of one lane of the arrangement.
struct MusicalEvent
{
    int32_t index = 0;    // its own position in the plan's events
    double start = 0.0;   // quarters, 0 <= start < loopQuarters
    double length = 0.0;  // quarters, the end clipped to the loop
    uint8_t lane = 0;     // 0 lead, 1 harmony, 2 bass, 3 drums
    uint8_t pitch = 0;    // 0..127
    uint8_t velocity = 0; // 1..127
    uint8_t weight = 0;   // notes merged into the onset, 1..255
    VisualAction action = VisualAction::none;
    bool hold = false;    // the onset closes a phrase (lead events only)

    friend bool operator== (const MusicalEvent&, const MusicalEvent&) = default;
};

// What the music asks of the picture; the musical visual planner makes it.
struct MusicalVisualPlan
{
    double loopQuarters = 0.0; // bars x 4
    double tempo = 120.0;      // always 120
    int32_t bars = 0;          // the arrangement's bar count, as given
    float density = 0.0f;      // jump, collect and attack events per two quarter notes, 0..1
    float energy = 0.5f;       // 0..1
    std::vector<MusicalEvent> events;  // one per onset of the four lanes, in plan order
    std::vector<double> beats;         // 0, 1, ..., loopQuarters - 1
    std::vector<double> holdPoints;    // phrase ends in quarters, ascending, without duplicates

    friend bool operator== (const MusicalVisualPlan&, const MusicalVisualPlan&) = default;
};

struct BuildOptions
{
    std::vector<uint64_t> recentSignatures; // signatures the build must not deliver again
    int32_t attempts = 8;                   // seeded attempts; below 1 counts as 1
    bool recordSignature = false;           // the coordinator's own flag; the builder does not read it
};

// ---- The world ----

enum class SegmentKind : uint8_t
{
    ground = 0,
    platform = 1,
    bridge = 2,
    pillar = 3,
    gap = 4
};

// One piece of terrain. Route segments (id below 10000) tile [0, routeLength); back terraces (id
// 10000 + terrace index) are ground pieces drawn behind the route and stand before them in the list.
struct TerrainSegment
{
    SegmentKind kind = SegmentKind::ground;
    float x = 0.0f;     // left end
    float width = 0.0f; // above 0
    float top = 0.0f;   // walkable line; 240 for a gap
    float depth = 0.0f; // how far the piece reaches down from top
    int32_t piece = -1;        // main kit terrain piece; -1 none
    int32_t supportPiece = -1; // second kit piece; -1 none
    int32_t ledgeLeft = -1;
    int32_t ledgeRight = -1;
    uint32_t id = 0;

    friend bool operator== (const TerrainSegment&, const TerrainSegment&) = default;
};

inline constexpr uint32_t firstTerraceId = 10000; // back terraces: 10000 + terrace index

// A walkable line, one per non-gap route segment, in segment order.
struct Surface
{
    float x0 = 0.0f;
    float x1 = 0.0f;
    float y = 0.0f;
    int32_t segment = 0; // index of its segment in the world's segments

    friend bool operator== (const Surface&, const Surface&) = default;
};

// The chip animation a step plays. skid is never produced by the builder.
enum class TraversalKind : uint8_t
{
    run = 0,
    idle = 1,
    jump = 2,
    attack = 3,
    reach = 4,
    land = 5,
    skid = 6,
    victory = 7
};

// One stretch of the runner's path.
struct TraversalStep
{
    TraversalKind kind = TraversalKind::run;
    double t0 = 0.0; // quarters; the steps join exactly and cover 0..loopQuarters
    double t1 = 0.0;
    float x0 = 0.0f; // px; 0 at the first step, routeLength at the end of the last
    float x1 = 0.0f;
    float y0 = 0.0f; // feet height at the ends
    float y1 = 0.0f;
    float jumpHeight = 0.0f; // arc height of a jump, 16..40; 0 otherwise
    int32_t cueId = 0;       // id of its cue, 0 none

    friend bool operator== (const TraversalStep&, const TraversalStep&) = default;
};

// One visual accent.
struct ActionCue
{
    int32_t id = 0; // 1, 2, ...
    VisualAction kind = VisualAction::none;
    double start = 0.0; // start <= time <= end, within the loop
    double time = 0.0;
    double end = 0.0;
    float x = 0.0f;
    float y = 0.0f;
    uint8_t velocity = 0; // the event's
    int32_t event = 0;    // the event's index in the plan
    float intensity = 0.0f; // 0.6 + 0.4 x velocity / 127, raised by bass accents up to 1.5

    friend bool operator== (const ActionCue&, const ActionCue&) = default;
};

// One coin.
struct Collectible
{
    int32_t id = 0; // 1, 2, ...
    float x = 0.0f;
    float y = 0.0f;
    double time = 0.0; // its cue's time
    int32_t cueId = 0; // its collect cue
    uint8_t kind = 0;  // (worldId + 2) mod 3 for every coin of a world

    friend bool operator== (const Collectible&, const Collectible&) = default;
};

enum class PropLayer : uint8_t
{
    far = 0,
    mid = 1,
    ground = 2,
    fore = 3
};

// How much free room a prop needs around it: a class 0..5, higher needs more.
using PropClearance = uint8_t;

// One placed prop.
struct PropInstance
{
    uint32_t origin = 0;  // origin code: the pass and slot that placed it
    int32_t kitProp = 0;  // index into the kit's props, or its ambient loops when ambient
    bool ambient = false;
    float x = 0.0f;       // wrapped into [0, period of its layer)
    float y = 0.0f;       // the prop's pivot line
    PropLayer layer = PropLayer::ground;
    float parallax = 1.0f;
    bool mirror = false;
    float phase = 0.0f;   // 0..1
    uint8_t tint = 0;     // 0 none, else 1 + index of a kit palette colour

    friend bool operator== (const PropInstance&, const PropInstance&) = default;
};

// A light or particle field of the scene.
struct AmbientEmitter
{
    int32_t kind = 0;   // 1 and 2 in every world, 3 below the deck of its first bridge
    uint8_t colour = 0; // colour index 0..7
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float intensity = 0.0f;
    float phase = 0.0f; // 0..1

    friend bool operator== (const AmbientEmitter&, const AmbientEmitter&) = default;
};

// One finished level loop; never changed after it is built, shared read-only.
struct PreparedWorld
{
    WorldDescriptor descriptor; // with skyVariant and signature filled
    int32_t worldId = 0;
    float routeLength = 0.0f;   // 32 x plan.loopQuarters
    float baseLine = defaultBaseLine;
    float chasmFloor = defaultChasmFloor;
    int32_t skyVariant = 0;     // at most 15
    uint64_t signature = 0;     // never 0 once built
    std::string layoutKey;      // ASCII
    std::vector<TerrainSegment> segments;
    std::vector<Surface> surfaces;
    std::vector<TraversalStep> steps;
    std::vector<ActionCue> cues;
    std::vector<Collectible> collectibles;
    std::vector<PropInstance> props;
    std::vector<AmbientEmitter> emitters;
    MusicalVisualPlan plan;

    friend bool operator== (const PreparedWorld&, const PreparedWorld&) = default;
};

// ---- The answer ----

struct BuildResult
{
    std::shared_ptr<const PreparedWorld> world; // empty when the request was refused
    int32_t attempts = 0;
    bool fallback = false;
    juce::String log;
};

struct ValidationReport
{
    bool ok = false;                   // no problem found; false until the validator finishes
    std::vector<juce::String> problems; // in check order, at most 64
};

inline constexpr int maxValidationProblems = 64;

// ---- Layers ----

// The far layer's parallax for a route: 1 / n with n = floor(routeLength / 504 + 0.0001) in single
// precision, when n >= 2 (and the route is longer than 0); else 0, and the far layer is unused.
inline float farParallax (float routeLength) noexcept
{
    if (! (routeLength > 0.0f))
        return 0.0f;

    const float n = std::floor (routeLength / 504.0f + 0.0001f);
    return n >= 2.0f ? 1.0f / n : 0.0f;
}

// The parallax of a layer: far as above, mid 0.5, ground 1.0, fore 1.25.
inline float layerParallax (PropLayer layer, float routeLength) noexcept
{
    switch (layer)
    {
        case PropLayer::far: return farParallax (routeLength);
        case PropLayer::mid: return 0.5f;
        case PropLayer::ground: return 1.0f;
        case PropLayer::fore: return 1.25f;
    }

    return 1.0f;
}

// The period of a layer, routeLength x its parallax: a prop's x lies in [0, period).
inline float layerPeriod (PropLayer layer, float routeLength) noexcept
{
    return routeLength * layerParallax (layer, routeLength);
}
} // namespace plinkton::world
