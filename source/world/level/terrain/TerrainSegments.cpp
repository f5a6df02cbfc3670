// The second phase of an attempt's terrain: bridges cut into long ground, a kit piece for every part
// of the terrain, the route's segments (ground tiles with ledges, fill and block bodies, platforms on
// their supports, pillars, bridge decks, gaps), the chasm floor, the decorative back terraces of a
// plain layout and the walkable surfaces.

#include "world/level/terrain/TerrainBuilder.h"

#include <algorithm>
#include <cmath>

namespace plinkton::world::detail
{
namespace
{
// One of the pieces, the generator made only when there is a choice.
template <typename MakeRng>
int32_t choosePiece (std::span<const int32_t> pieces, int32_t avoid, MakeRng&& makeRng)
{
    // Example: with pieces {3, 5, 9} and avoid 5, a draw of 5 yields 9; with avoid 9 a draw of 9
    // wraps to 3. A single piece is returned even when it equals avoid.
    if (pieces.empty())
        return -1;

    if (pieces.size() == 1)
        return pieces[0];

    Rng r = makeRng();
    const int32_t chosen = pieces[r.uniformInt (static_cast<int> (pieces.size()))];

    if (chosen != avoid)
        return chosen;

    // Always found, since the drawn piece equals avoid and came from the list.
    const auto first = std::find (pieces.begin(), pieces.end(), avoid);
    const auto after = first + 1;
    return after == pieces.end() ? pieces.front() : *after;
}

// Platforms reach down to the chasm floor, at least 12 px deep, so the floor must be set before
// any platform is added.
float depthOf (SegmentKind kind, float top, float chasmFloor) noexcept
{
    switch (kind)
    {
        case SegmentKind::ground:
        case SegmentKind::pillar: return gapTop - top;
        case SegmentKind::platform: return std::max (chasmFloor - top, 12.0f);
        case SegmentKind::bridge: return 8.0f;
        case SegmentKind::gap: return 0.0f;
    }

    return 0.0f;
}

// The window is also tested one route length to each side so that a window crossing the route's
// end still counts; merely touching ends do not overlap.
bool overlapsWindow (const AttemptBuilder& builder, const Region& region, float L)
{
    for (const float shift : { 0.0f, -L, L })
        if (region.x1 > builder.windowX0 + shift && builder.windowX1 + shift > region.x0)
            return true;

    return false;
}

// The pieces remembered from region to region, so that neighbours differ where the kit allows.
struct PieceMemory
{
    // The last piece chosen per role, −1 before any; fillRepeats is the length of the current run
    // of one fill, and groundTiles salts each tile's draws by its position among all ground tiles.
    int32_t top = -1, fill = -1, platform = -1, pillar = -1, bridge = -1;
    int32_t fillRepeats = 0;
    uint64_t groundTiles = 0; // g: the running count of ground tiles
};

// A neighbouring gap, or a neighbour lower by more than 0.5 px (larger y), leaves the side face
// visible and calls for a ledge.
bool isExposedBy (const Region& neighbour, const Region& region)
{
    return neighbour.kind == SegmentKind::gap || neighbour.top > region.top + 0.5f;
}

// Cuts a ground region into tiles of 32 to 80 px, the last at least 24 px wide; the cut points
// include both ends.
std::vector<float> tileCuts (const AttemptBuilder& builder, const Region& region, size_t ri)
{
    // Regions up to 88 px stay one tile. Each cut adds 32, 48, 64 or 80 px while 24 px still
    // remain; a region 0..100 with a first step of 48 gives tiles 0..48 and 48..100, as the next
    // cut at 80 would leave under 24.
    std::vector<float> cuts { region.x0 };

    if (region.x1 - region.x0 > 88.0f)
    {
        Rng r = builder.rngFor ("terrain.split", ri);

        for (;;)
        {
            const float c = cuts.back() + 32.0f + 16.0f * static_cast<float> (r.next() >> 62);

            if (c + 24.0f > region.x1)
                break;

            cuts.push_back (c);
        }
    }

    cuts.push_back (region.x1);
    return cuts;
}

void addGround (const AttemptBuilder& builder, PreparedWorld& world, const TerrainPieces& pieces, bool plain,
                const std::vector<Region>& regions, size_t ri, PieceMemory& memory)
{
    const Region& region = regions[ri];
    const bool leftExposed = ri > 0 && isExposedBy (regions[ri - 1], region);
    const bool rightExposed = ri + 1 < regions.size() && isExposedBy (regions[ri + 1], region);
    // Both ledges share a tag, but salts 2·ri and 2·ri + 1 keep their draws apart.
    const int32_t ledgeL = leftExposed ? pickPiece (builder, pieces.ledgeLeft, "terrain.ledge", 2 * ri, -1) : -1;
    const int32_t ledgeR = rightExposed ? pickPiece (builder, pieces.ledgeRight, "terrain.ledge", 2 * ri + 1, -1) : -1;
    const std::vector<float> cuts = tileCuts (builder, region, ri);

    for (size_t k = 0; k + 1 < cuts.size(); ++k)
    {
        const uint64_t g = memory.groundTiles;
        // Tops come from a generator keyed by the fixed hash and the tile count, and avoid the
        // previous tile's top.
        const int32_t top = choosePiece (pieces.tops, memory.top,
                                         [&] { return rngForHash (builder, groundTopHash, g); });
        memory.top = top;

        int32_t fill = memory.fill;
        // Keeps the fill with chance 0.65 only while the run is one tile long and the kit has two
        // or more fills, so at most two neighbouring tiles share a fill; the keep draw is made
        // only when the earlier tests pass.
        const bool keep = memory.fill >= 0 && pieces.fills.size() >= 2 && memory.fillRepeats <= 1
                          && static_cast<float> (builder.rngFor ("terrain.fill", g).nextDouble()) >= 0.35f;

        // Salt g + 1000 keeps this draw apart from the keep draw on salt g.
        if (! keep)
            fill = pickPiece (builder, pieces.fills, "terrain.fill", g + 1000, memory.fill);

        memory.fillRepeats = fill == memory.fill ? memory.fillRepeats + 1 : 1;
        memory.fill = fill;

        // In a plain layout every third ground tile overall gets a block body, while the fill
        // memory still advances.
        const bool block = plain && ! pieces.block.empty() && g % 3 == 2;
        const int32_t body = block ? pickPiece (builder, pieces.block, "terrain.block", g, -1) : fill;
        const bool lastTile = k + 2 == cuts.size();

        TerrainSegment segment;
        segment.kind = SegmentKind::ground;
        segment.x = cuts[k];
        segment.width = cuts[k + 1] - cuts[k];
        segment.top = region.top;
        segment.depth = gapTop - region.top;
        segment.piece = top;
        segment.supportPiece = body;
        // Only the region's first tile carries the left ledge and its last the right; a one-tile
        // region carries both.
        segment.ledgeLeft = k == 0 ? ledgeL : -1;
        segment.ledgeRight = lastTile ? ledgeR : -1;
        // Ids follow insertion order from 1; back terraces are numbered from firstTerraceId
        // instead.
        segment.id = static_cast<uint32_t> (world.segments.size() + 1);
        world.segments.push_back (segment);
        ++memory.groundTiles;
    }
}

// The decorative back terraces behind the plain layout's long ground regions.
std::vector<TerrainSegment> backTerraces (const AttemptBuilder& builder, const TerrainPieces& pieces,
                                          const std::vector<Region>& regions)
{
    std::vector<TerrainSegment> terraces;
    int32_t previousTop = -1, previousCap = -1;

    for (size_t ri = 0; ri < regions.size(); ++ri)
    {
        const Region& region = regions[ri];
        const float width = region.x1 - region.x0;

        // Only ground at least 112 px wide gets a terrace; two are possible from 224 px, with
        // chance 0.6.
        if (region.kind != SegmentKind::ground || width < 112.0f)
            continue;

        Rng r = builder.rngFor ("terrain.terrace", ri);
        const int count = width >= 224.0f && 0.6f > static_cast<float> (r.nextDouble()) ? 2 : 1;
        const float slot = width / static_cast<float> (count);

        for (int t = 0; t < count; ++t)
        {
            const float a = region.x0 + static_cast<float> (t) * slot + 8.0f;
            // Each slot keeps 8 px clear at both ends: a 240 px region split in two gives slots of
            // 120, so avail is 104 and w0 is 96.
            const float avail = region.x0 + static_cast<float> (t + 1) * slot - 8.0f - a;
            const float w0 = std::min (avail, 96.0f);

            if (w0 < 48.0f)
                continue;

            // The draws come in a fixed order, count, u1, u2, rise, then the block draw, so
            // reordering them changes every terrace.
            const double u1 = r.nextDouble();
            const double u2 = r.nextDouble();
            const float rise = 8.0f + 4.0f * static_cast<float> (r.uniformInt (3));
            const float tw = std::floor (48.0f + static_cast<float> (u1) * (w0 - 48.0f));
            const float terraceTop = region.top - rise;

            // A terrace rises 8, 12 or 16 px above its region; one whose top would pass above
            // 119.99 is dropped.
            if (terraceTop < 119.99f)
                continue;

            const float x = std::floor (a + static_cast<float> (u2) * (avail - tw));
            const uint64_t k = 4 * ri + static_cast<uint64_t> (t);
            const int32_t top = pickPiece (builder, pieces.tops, "terrain.terrace.top", k, previousTop);
            const bool block = ! pieces.block.empty() && 0.5f > static_cast<float> (r.nextDouble());
            const int32_t body = block ? pickPiece (builder, pieces.block, "terrain.terrace.block", k, -1)
                                       : pickPiece (builder, pieces.fills, "terrain.terrace.fill", k, -1);
            // Tops and left caps avoid those of the previous terrace, across regions too.
            const int32_t capL = pickPiece (builder, pieces.ledgeLeft, "terrain.terrace.cap", 2 * k, previousCap);
            const int32_t capR = pickPiece (builder, pieces.ledgeRight, "terrain.terrace.cap", 2 * k + 1, -1);

            terraces.push_back ({ SegmentKind::ground, x, tw, terraceTop, gapTop - terraceTop, top, body, capL, capR,
                                  firstTerraceId + static_cast<uint32_t> (terraces.size()) });
            previousTop = top;
            previousCap = capL;
        }
    }

    return terraces;
}
} // namespace

Rng rngForHash (const AttemptBuilder& builder, uint64_t tagHash, uint64_t salt) noexcept
{
    // u folds the salt into the tag hash, v depends only on the tag and w only on the salt; all
    // are XORed into the context's two words.
    const uint64_t u = mix64 (tagHash + (salt + 2) * golden);
    const uint64_t v = mix64 ((tagHash ^ 0xD1B54A32D192ED03ull) + golden);
    const uint64_t w = mix64 (salt + 0xC37D6E4ACEB75932ull);
    return Rng::fromWords (builder.context->wordA ^ u, builder.context->wordB ^ v ^ w);
}

std::vector<int32_t> piecesFor (const WorldKit& kit, TerrainRole role)
{
    std::vector<int32_t> pieces;

    for (size_t i = 0; i < kit.terrain.size(); ++i)
    {
        const int32_t frame = kit.terrain[i].frame;

        // Entries whose frame index falls outside the kit's frame list are left out.
        if (kit.terrain[i].role == role && frame >= 0 && static_cast<size_t> (frame) < kit.frames.size())
            pieces.push_back (static_cast<int32_t> (i));
    }

    return pieces;
}

TerrainPieces terrainPiecesOf (const WorldKit& kit)
{
    TerrainPieces pieces;
    pieces.tops = piecesFor (kit, TerrainRole::ground_top);
    pieces.fills = piecesFor (kit, TerrainRole::ground_fill);
    pieces.ledgeLeft = piecesFor (kit, TerrainRole::ledge_left);
    pieces.ledgeRight = piecesFor (kit, TerrainRole::ledge_right);
    pieces.platform = piecesFor (kit, TerrainRole::platform);
    pieces.pillar = piecesFor (kit, TerrainRole::pillar);
    pieces.bridge = piecesFor (kit, TerrainRole::bridge);
    pieces.block = piecesFor (kit, TerrainRole::block);

    // The hanging piece ignores frames: the first hanging entry wins.
    for (size_t i = 0; i < kit.terrain.size() && pieces.hanging < 0; ++i)
        if (kit.terrain[i].role == TerrainRole::hanging)
            pieces.hanging = static_cast<int32_t> (i);

    return pieces;
}

int32_t pickPiece (const AttemptBuilder& builder, std::span<const int32_t> pieces, const char* tag, uint64_t salt,
                   int32_t avoid)
{
    return choosePiece (pieces, avoid, [&] { return builder.rngFor (tag, salt); });
}

void addSegment (PreparedWorld& world, SegmentKind kind, float top, float x0, float x1, int32_t piece,
                 int32_t supportPiece)
{
    // Gap segments always sit at gapTop, whatever top is passed.
    const float segmentTop = kind == SegmentKind::gap ? gapTop : top;
    world.segments.push_back ({ kind, x0, x1 - x0, segmentTop, depthOf (kind, segmentTop, world.chasmFloor), piece,
                                supportPiece, -1, -1, static_cast<uint32_t> (world.segments.size() + 1) });
}

std::vector<Region> cutBridges (const AttemptBuilder& builder, const std::vector<Region>& regions)
{
    const AttemptContext& context = *builder.context;
    const bool hasBridge = std::any_of (context.kit.terrain.begin(), context.kit.terrain.end(),
                                        [] (const KitTerrain& t) { return t.role == TerrainRole::bridge; });

    // The kit check looks at roles only; the flat template never gets bridges.
    if (! hasBridge || context.flatTemplate)
        return regions;

    const float e = clampedEnergy (context.plan.energy);
    // Chance 0.4 × energy + 0.6 with fewer than four jumps, else + 0.35; the fallback template
    // bridges regions at odd indices.
    const float p = context.timeline.jumpSteps.size() < 4 ? 0.6f : 0.35f;
    const float L = context.timeline.routeLength;
    std::vector<Region> cut;
    cut.reserve (regions.size() + 8);

    for (size_t index = 0; index < regions.size(); ++index)
    {
        const Region& region = regions[index];
        const float w = region.x1 - region.x0;

        if (region.kind != SegmentKind::ground || w < 96.0f)
        {
            cut.push_back (region);
            continue;
        }

        Rng r = builder.rngFor ("layout.bridge", index);
        const bool wanted = context.fallbackTemplate ? index % 2 == 1 : 0.4f * e + p > static_cast<float> (r.nextDouble());

        if (! wanted || (builder.windowReserved && overlapsWindow (builder, region, L)))
        {
            cut.push_back (region);
            continue;
        }

        // The span grows from 32 px by up to two 16 px units, never past w − 48, and the start
        // leaves at least 24 px of ground on each side. Example w = 120: two units, so a span up
        // to 64; slack 8 puts the start 24..32 px in.
        const int units = static_cast<int> ((w - 80.0f) / 16.0f);
        const int extra = units >= 1 ? static_cast<int> (r.uniformInt (std::min (units, 2) + 1)) : 0;
        const float span = 32.0f + 16.0f * static_cast<float> (extra);
        const int slack = static_cast<int> (w - 48.0f - span);
        const float start = region.x0 + 24.0f + (slack >= 1 ? static_cast<float> (r.uniformInt (slack + 1)) : 0.0f);

        cut.push_back ({ region.x0, start, SegmentKind::ground, region.top });
        cut.push_back ({ start, start + span, SegmentKind::bridge, region.top });
        cut.push_back ({ start + span, region.x1, SegmentKind::ground, region.top });
    }

    return cut;
}

bool isPlainLayout (const Timeline& timeline, std::span<const Region> regions)
{
    // Jumps promoted by the timeline are not counted as natural.
    const auto natural = static_cast<int64_t> (timeline.jumpSteps.size()) - timeline.promoted;

    if (natural < 4)
        return true;

    std::vector<float> tops;

    for (const Region& region : regions)
    {
        if (region.kind == SegmentKind::gap)
            return false;

        // Tops within 0.01 px count once; bridge regions count their top like ground.
        const bool known = std::any_of (tops.begin(), tops.end(), [&] (float top) { return std::abs (top - region.top) <= 0.01f; });

        if (! known)
            tops.push_back (region.top);
    }

    return tops.size() <= 2;
}

void buildSegments (const AttemptBuilder& builder, PreparedWorld& world, const std::vector<Region>& regions)
{
    const AttemptContext& context = *builder.context;
    const TerrainPieces pieces = terrainPiecesOf (context.kit);
    const bool plain = isPlainLayout (context.timeline, regions);

    // The lowest ground is the largest y among non-gap regions, starting from the base line.
    float lowest = builder.baseLine;

    for (const Region& region : regions)
        if (region.kind != SegmentKind::gap)
            lowest = std::max (lowest, region.top);

    // Set before the loop, since platform depths read it.
    world.chasmFloor = std::min (lowest + chasmFloorMargin, chasmFloorLimit);
    world.segments.clear();
    world.segments.reserve (regions.size() * 3);
    // Shared by all regions so that neighbours of a role differ where the kit allows.
    PieceMemory memory;

    for (size_t ri = 0; ri < regions.size(); ++ri)
    {
        const Region& region = regions[ri];

        switch (region.kind)
        {
            case SegmentKind::gap:
                addSegment (world, SegmentKind::gap, 0.0f, region.x0, region.x1, -1, -1);
                break;
            case SegmentKind::bridge:
                memory.bridge = pickPiece (builder, pieces.bridge, "terrain.bridge", ri, memory.bridge);
                addSegment (world, SegmentKind::bridge, region.top, region.x0, region.x1, memory.bridge, pieces.hanging);
                break;
            case SegmentKind::pillar:
                memory.pillar = pickPiece (builder, pieces.pillar, "terrain.pillar", ri, memory.pillar);
                // A pillar uses one piece for both top and support.
                addSegment (world, SegmentKind::pillar, region.top, region.x0, region.x1, memory.pillar, memory.pillar);
                break;
            case SegmentKind::platform:
            {
                memory.platform = pickPiece (builder, pieces.platform, "terrain.platform", ri, memory.platform);

                // A platform's support prefers pillar, then block, then fill pieces; whichever is
                // chosen becomes the pillar memory that the next pillar avoids.
                if (! pieces.pillar.empty())
                    memory.pillar = pickPiece (builder, pieces.pillar, "terrain.pillar", ri, memory.pillar);
                else if (! pieces.block.empty())
                    memory.pillar = pickPiece (builder, pieces.block, "terrain.block", ri, -1);
                else
                    memory.pillar = pickPiece (builder, pieces.fills, "terrain.fill", ri + 5000, -1);

                addSegment (world, SegmentKind::platform, region.top, region.x0, region.x1, memory.platform, memory.pillar);
                break;
            }
            case SegmentKind::ground:
                addGround (builder, world, pieces, plain, regions, ri, memory);
                break;
        }
    }

    if (plain)
    {
        const std::vector<TerrainSegment> terraces = backTerraces (builder, pieces, regions);
        // Terraces go in front of the route segments, so surfaces are gathered only after this
        // insert, once indices are final.
        world.segments.insert (world.segments.begin(), terraces.begin(), terraces.end());
    }

    world.surfaces.clear();

    for (size_t i = 0; i < world.segments.size(); ++i)
    {
        const TerrainSegment& s = world.segments[i];

        // Gaps and terraces are not walkable; each surface records its segment's index.
        if (s.kind != SegmentKind::gap && s.id < firstTerraceId)
            world.surfaces.push_back ({ s.x, s.x + s.width, s.top, static_cast<int32_t> (i) });
    }
}
} // namespace plinkton::world::detail
