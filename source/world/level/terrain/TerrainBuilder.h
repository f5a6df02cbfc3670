#pragma once

// The terrain of one attempt: the layout plan (base line, stretch kinds, transitions, chasm edges,
// jump arcs, regions and the terrain part of the layout key) and the segments cut from the regions
// (bridges, ground tiles with their pieces, platforms, pillars, gaps, back terraces, the chasm floor
// and the walkable surfaces). Internal to world building.

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"
#include "world/level/WorldRng.h"
#include "world/level/attempt/AttemptBuilder.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plinkton::world::detail
{
// One stretch of terrain before its pieces are chosen. The plan makes ground, platform, pillar and
// gap regions; bridges are cut into long ground regions afterwards.
struct Region
{
    float x0 = 0.0f;
    float x1 = 0.0f;
    SegmentKind kind = SegmentKind::ground;
    float top = 0.0f; // 0 for a gap

    friend bool operator== (const Region&, const Region&) = default;
};

// The kit's usable terrain pieces by role: indices of the kit's terrain entries whose frame lies in
// the frame list, in kit order; the hanging piece is the first hanging entry whatever its frame.
struct TerrainPieces
{
    std::vector<int32_t> tops, fills, ledgeLeft, ledgeRight, platform, pillar, bridge, block;
    int32_t hanging = -1;
};

// An energy or density as the terrain and the emitters read it: NaN counts as 0.
inline float finiteOrZero (float value) noexcept { return std::isnan (value) ? 0.0f : value; }

// The plan energy held to 0..1 (NaN as 0).
inline float clampedEnergy (float energy) noexcept
{
    const float e = finiteOrZero (energy);
    return e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
}

// The kit's chip height, 28 when it gives none.
inline float chipHeightOf (const WorldKit& kit) noexcept
{
    return kit.chipHeight > 0 ? static_cast<float> (kit.chipHeight) : 28.0f;
}

// The hash that the ground top pieces' generator uses in place of a tag's.
inline constexpr uint64_t groundTopHash = 0x4BA738C55A971EFBull;

// The generator rngFor makes, from a tag's hash instead of the tag.
Rng rngForHash (const AttemptBuilder& builder, uint64_t tagHash, uint64_t salt) noexcept;

std::vector<int32_t> piecesFor (const WorldKit& kit, TerrainRole role);
TerrainPieces terrainPiecesOf (const WorldKit& kit);

// One of the pieces: none for an empty list, the only one of a list of one (neither makes a
// generator), else a draw from rngFor (tag, salt); a draw that hits avoid gives the entry after
// avoid's first occurrence instead, wrapping to the first.
int32_t pickPiece (const AttemptBuilder& builder, std::span<const int32_t> pieces, const char* tag, uint64_t salt,
                   int32_t avoid);

// Appends a route segment with the depth of its kind and the next id.
void addSegment (PreparedWorld& world, SegmentKind kind, float top, float x0, float x1, int32_t piece,
                 int32_t supportPiece);

// The layout plan: fills the builder's base line, stretch kinds, transitions, tops and chasm edges,
// the world's base line and the heights and arcs of its jump steps, and returns the regions.
std::vector<Region> planTerrain (AttemptBuilder& builder, PreparedWorld& world);

// The regions with a bridge cut into each long ground region that gets one.
std::vector<Region> cutBridges (const AttemptBuilder& builder, const std::vector<Region>& regions);

// Whether the layout is plain: fewer than four natural jumps, or no gap and at most two tops.
bool isPlainLayout (const Timeline& timeline, std::span<const Region> regions);

// The segments, chasm floor, back terraces and surfaces of the regions.
void buildSegments (const AttemptBuilder& builder, PreparedWorld& world, const std::vector<Region>& regions);

// The terrain part of the layout key: "m:" with one token per stretch, then "|b" and the base line.
std::string terrainLayoutKey (const AttemptBuilder& builder);

// The attempt's terrain: the layout plan, the bridges cut into it and the segments, and the terrain
// part of the layout key.
void buildTerrain (AttemptBuilder& builder, PreparedWorld& world);
} // namespace plinkton::world::detail
