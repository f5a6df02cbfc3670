#pragma once

// What the ground passes share: the large props' anchors for the slot walk, the widest free window
// and a draw inside it, the runs that carry a span, and the nearness to a landmark piece. Internal to
// world building.

#include "world/level/props/PropPlacement.h"

#include <span>

namespace plinkton::world::detail
{
inline constexpr float clusterLimit = 192.01f; // the widest group of ground props
inline constexpr float landmarkGap = -48.0f;   // how near a prop may come to a landmark piece

// Where a large prop of the large pass stands; the slot walk builds its bay around it.
struct QuotaAnchor
{
    float x = 0.0f;
    float y = 0.0f;
    int kitProp = -1;
};

// The first window of the greatest width; the empty window at `from` when there is none.
Window widestWindow (const PropPlacement& placement, float from, float to, PropClearance clearance);

// x drawn inside the window so that a footprint of half width fp fits; false (no draw) when none does.
bool drawInside (const Window& window, float fp, Rng& rng, float& x);

// The first run, bridges left out, that carries [a, b] (also across the seam); null for none.
const Run* firstCarrier (const PropPlacement& placement, float a, float b) noexcept;

// Whether a landmark piece on the ground stands within 48 px of a prop of half width hw at x.
bool nearLandmark (const PropPlacement& placement, float x, float hw) noexcept;

// Slot by slot: a set piece, a bay around a core (or around the slot's large prop), a back row and
// an ambient loop.
void walkSlots (PropPlacement& placement, PreparedWorld& world, std::span<const QuotaAnchor> anchors);
} // namespace plinkton::world::detail
