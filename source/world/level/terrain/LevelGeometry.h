#pragma once

// The geometry queries that prop placement, the attempt driver and the validator share, so that
// props are placed by the same geometry by which they are judged: where something can stand
// (walkable runs), where props must keep out (exclusion zones) and where along the route a prop of
// one clearance may stand (free windows). Pure functions of the world at the moment of the call.
// Internal to world building.

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace plinkton::world::detail
{
// One walkable run: touching route segments of one kind and one top, merged. A false flag marks the
// end at which the run continues across the loop seam: only the first run's left end and the last
// run's right end can be open, and always together (a single run covering the loop has both open).
//
// Reading it: with route length L, first run F and last run K, a run open on the left reaches left
// to x0 - (L - K.x0) and one open on the right reaches right to x1 + F.x1; a span is tested against
// such a run unshifted and shifted by -L and +L.
struct Run
{
    float x0 = 0.0f; // the first merged segment's x
    float x1 = 0.0f; // the last merged segment's x + width
    float y = 0.0f;  // the segments' top
    SegmentKind kind = SegmentKind::ground; // never a gap
    bool closedLeft = true;
    bool closedRight = true;

    friend bool operator== (const Run&, const Run&) = default;
};

// A stretch props of the clearances minClearance..maxClearance (inclusive) must keep out of. Zones
// are not wrapped into the route: they may start below 0 or end past the route length, and users
// compare a span with them unshifted and shifted by -L and +L.
struct Zone
{
    float x0 = 0.0f;
    float x1 = 0.0f;
    PropClearance minClearance = 0;
    PropClearance maxClearance = 0;

    friend bool operator== (const Zone&, const Zone&) = default;
};

// A free part (start, end) of an interval asked about, start < end.
struct Window
{
    float start = 0.0f;
    float end = 0.0f;

    friend bool operator== (const Window&, const Window&) = default;
};

// The route's walkable runs in terrain order (gaps and back terraces are never part of one). Tops
// and ends join within 0.01 px.
std::vector<Run> walkableRuns (const PreparedWorld& world);

// The zones around the runner's spawn point, its jumps, the coins and the attacks, in that order.
// Of the kit only the chip height is read.
std::vector<Zone> exclusionZones (const PreparedWorld& world, const WorldKit& kit);

// The maximal parts of [x0, x1] that no zone barring the clearance covers, with the zones repeated
// one route length L to either side; in increasing x. Zones that only touch leave no window between.
std::vector<Window> freeWindows (std::span<const Zone> zones, float x0, float x1, PropClearance clearance, float L);

// For each clearance 0..5, the stretches its zones cover, in increasing x: zones that overlap (not
// those that only touch) merged into one. A span overlaps a stretch exactly when it overlaps one of
// its zones, so a position can be tested by a binary search instead of against every zone.
std::array<std::vector<Window>, 6> blockedStretches (std::span<const Zone> zones);
} // namespace plinkton::world::detail
