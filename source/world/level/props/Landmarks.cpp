// The world's landmarks: one big ground piece per landmark slot, spread over the loop at positions
// that follow the attempt, each footed by ever looser rules or else moved to the mid layer, then one
// big piece of another placement on the mid layer. Their slots and pieces go into the layout key.

#include "world/level/props/PropPlacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace plinkton::world::detail
{
namespace
{
// Places the ground landmarks of one attempt, then one landmark of another placement on the mid
// layer, and separately finds a landmark window on bridged ground. placeLandmarks derives a
// landmark count from the loop length and plans a slot for each with plannedSlot. It then tries
// that slot's pools from poolsFor in order, and footPiece tries the strict mode, two looser modes
// and finally a least-conflicting footing; a slot nothing can foot falls back to the mid layer.
// Every slot recorded in builder.landmarkSlots is skipped by later footings and bumped past by
// later plans, so placeBackgroundLandmark avoids the ground slots only when it runs after
// placeLandmarks. Both append their slots and key letters to builder.layoutKey.
constexpr float roomLimit = 24.0f; // landing and coin room count up to this

// How a slot's piece was footed: the strict mode 0, two looser modes that test the zones of a
// smaller clearance, and the least-conflicting footing that tests none.
struct FootingMode
{
    // Base prop origin of the mode; slot k adds k, so slot 2 footed in mode 1 gets 5102.
    uint32_t origin;
    // Appended to the slot's layout-key piece; the strict mode adds nothing.
    const char* keyLetters;
    // Logged after "stands with the"; mode 0 never logs it.
    const char* phrase;
};

// Indexed by SlotPiece::mode: footPiece returns 0 to 2 from footingSearch and 3 from
// leastConflictingSearch.
constexpr std::array<FootingMode, 4> footingModes { {
    { 5000, "", "" },
    { 5100, "r", "medium air" },
    { 5200, "o", "open air (landings only, coins in front)" },
    { 5300, "c", "least-conflicting footing (no air)" },
} };

constexpr uint32_t backgroundLandmarkOrigin = 5400;

struct SlotFooting
{
    bool found = false;
    float x = 0.0f; // wrapped into [0, L)
    float y = 0.0f;
};

// Truncates to a slot index; the min keeps an x at or past slotCount * layerSlotWidth on the last
// slot, slotCount - 1.
int32_t slotOf (const PropPlacement& placement, float x) noexcept
{
    return std::min (placement.slotCount - 1, static_cast<int32_t> (x / layerSlotWidth));
}

bool contains (const std::vector<int32_t>& slots, int32_t slot) noexcept
{
    return std::find (slots.begin(), slots.end(), slot) != slots.end();
}

// Which clearances a mode may foot: mode 1 only clearance 5, mode 2 clearance 2 and up, mode 0
// any. footPiece asks this only for modes 0 to 2.
bool admits (int mode, PropClearance clearance) noexcept
{
    return mode == 1 ? clearance == 5 : (mode == 2 ? clearance >= 2 : true);
}

// The clearance whose zones are tested: mode 1 tests as if 4, mode 2 as if 1, mode 0 with the
// piece's own.
PropClearance zoneClearanceOf (int mode, PropClearance own) noexcept
{
    return mode == 1 ? 4 : (mode == 2 ? 1 : own);
}

// The room a landmark at x leaves to the nearest of the positions, up to 24 px.
template <typename Items, typename Position>
float roomTo (const Items& items, Position position, float x, float fw, float L)
{
    // Starts at the cap, so with no items, or none yielding a position, the room is 24. Example: a
    // wrapped distance of 30 with fw 10 leaves 20; one of 50 leaves 40, held to 24; one inside the
    // footprint gives 0.
    float room = roomLimit;

    for (const auto& item : items)
        if (const auto at = position (item); at.has_value())
            room = std::min (room, std::max (0.0f, wrappedDistance (*at, x, L) - fw));

    return room;
}

// Calls visit (wx, run) for every whole-pixel x along the runs of one kind where a footprint of half
// width fw fits inside the run's reach, wx being x wrapped into the route. Zones and the spawn
// stretch are tested at wx, as the validator judges the prop: a loop of one run reaches across the
// seam at both ends, and its far ends lie two route lengths from some zone copies.
template <typename Visit>
void scanRuns (const PropPlacement& placement, SegmentKind kind, float fw, Visit visit)
{
    for (const Run& run : placement.runs)
    {
        if (run.kind != kind)
            continue;

        // Keeps one pixel beyond the half width from each reach end: reachLeft 10.5, reachRight 60
        // and fw 8 visit whole x from 20 to 51. The scan runs unwrapped; only the visited x is
        // wrapped.
        const float last = placement.reachRight (run) - fw - 1.0f;

        for (float x = std::ceil (placement.reachLeft (run) + fw + 1.0f); x <= last; x += 1.0f)
            visit (wrapInto (x, placement.L), run);
    }
}

// The footing nearest the slot centre in one of the modes 0..2.
SlotFooting footingSearch (const PropPlacement& placement, int p, int mode, SegmentKind kind, float centre)
{
    const PropFacts& f = placement.factsOf (p);
    const PropClearance clearance = zoneClearanceOf (mode, f.clearance);
    // With best.found false, the first acceptable position wins whatever its score.
    SlotFooting best;
    float bestScore = 0.0f;

    scanRuns (placement, kind, f.footprint, [&] (float wx, const Run& run)
    {
        // Only a position nearer than the best so far can win: the rules are not asked elsewhere.
        const float score = wrappedDistance (wx, centre, placement.L);

        // A slot already recorded by an earlier landmark is not footed again in modes 0 to 2; on
        // equal distance the position scanned first is kept.
        if ((best.found && ! (score < bestScore)) || contains (placement.builder.landmarkSlots, slotOf (placement, wx))
            || placement.zoneBars (wx, f.footprint, clearance) || placement.groundRulesRefuse (wx, p))
            return;

        best = { true, wx, run.y };
        bestScore = score;
    });

    return best;
}

// The footing that conflicts least with the jumps and coins: the most landing room, then the most
// coin room, then the nearest to the slot centre. Only the spawn stretch is barred.
SlotFooting leastConflictingSearch (const PropPlacement& placement, const PreparedWorld& world, int p, SegmentKind kind,
                                    float centre)
{
    const PropFacts& f = placement.factsOf (p);
    const float fw = f.footprint;
    const float L = placement.L;
    SlotFooting best;
    // The zeros are never compared for the first candidate, since best.found is still false then.
    std::array<float, 3> bestScore {};

    scanRuns (placement, kind, fw, [&] (float wx, const Run& run)
    {
        // Also tests the copies one route length either side, so a footprint near the seam cannot
        // reach the spawn stretch from the far end. Example: L 1000, spawnOuter 40, fw 10, wx 985:
        // the shifted copy at -15 overlaps and is rejected.
        for (const float shift : { 0.0f, -L, L })
        {
            const float at = wx + shift;

            if (at + fw > -placement.spawnOuter && at - fw < placement.spawnOuter)
                return;
        }

        if (placement.groundRulesRefuse (wx, p))
            return;

        // Only jump steps count, by their landing x1; other step kinds yield no position and
        // roomTo ignores them.
        const auto landing = [] (const TraversalStep& step)
        {
            return step.kind == TraversalKind::jump ? std::optional<float> (step.x1) : std::nullopt;
        };
        const auto coin = [] (const Collectible& c) { return std::optional<float> (c.x); };
        const std::array<float, 3> score { roomTo (world.steps, landing, wx, fw, L),
                                           roomTo (world.collectibles, coin, wx, fw, L),
                                           wrappedDistance (wx, centre, L) };

        // Lexicographic: more landing room wins, then more coin room, then a smaller distance to
        // the centre; equal on all three keeps the earlier position. Example: (24, 5, 300) beats
        // (20, 24, 10).
        const bool better = score[0] != bestScore[0]   ? score[0] > bestScore[0]
                            : score[1] != bestScore[1] ? score[1] > bestScore[1]
                                                       : score[2] < bestScore[2];

        if (! best.found || better)
        {
            best = { true, wx, run.y };
            bestScore = score;
        }
    });

    return best;
}

// The widest window, truncated, that zones barring the clearance leave on any ground or platform run.
int widestWindow (const PropPlacement& placement, PropClearance clearance)
{
    // Feeds only the log text; each ground or platform run's reach is narrowed by one pixel at
    // each end before freeWindows.
    float widest = 0.0f;

    for (const Run& run : placement.runs)
    {
        if (run.kind != SegmentKind::ground && run.kind != SegmentKind::platform)
            continue;

        const float a = placement.reachLeft (run) + 1.0f;
        const float b = placement.reachRight (run) - 1.0f;

        for (const Window& window : freeWindows (placement.zones, a, b, clearance, placement.L))
            widest = std::max (widest, window.end - window.start);
    }

    // Truncated, so a 37.9 px window reads 37.
    return static_cast<int> (widest);
}

juce::String windowsText (const PropPlacement& placement)
{
    // The clearances 5, 4 and 1 line up with the zone tests of mode 0 for a clearance-5 piece,
    // mode 1 and mode 2.
    return juce::String ("widest window ") + juce::String (widestWindow (placement, 5)) + " px at the large air, "
           + juce::String (widestWindow (placement, 4)) + " px at the medium air, "
           + juce::String (widestWindow (placement, 1)) + " px between landings\n";
}

int frameWidthOf (const PropPlacement& placement, int p)
{
    return static_cast<int> (placement.factsOf (p).width);
}

// The attempt's shift of every planned slot: half the slots for both templates, else the attempt.
int64_t slotPhase (const PropPlacement& placement)
{
    // Dereferences builder.context, which must be set.
    const AttemptContext& attempt = *placement.builder.context;
    // Example: 20 slots under the fallback template shift by 10; otherwise attempt 3 shifts by 3,
    // so each retry moves the plan.
    return attempt.fallbackTemplate ? placement.slotCount / 2 : attempt.attempt;
}

} // namespace

// Spreads landmarkCount slots evenly: slot k starts at slotCount * k / landmarkCount, then adds a
// jitter drawn over the stride and the attempt's phase, reduced into [0, slotCount). landmarkCount
// must be positive. Example: 24 slots, 3 landmarks, k 1, jitter 5 and phase 2 give 8 + 5 + 2 = 15.
int32_t plannedSlot (const PropPlacement& placement, Rng& rng, int32_t k, int32_t landmarkCount)
{
    const int64_t slots = placement.slotCount;
    const int32_t stride = placement.slotCount / landmarkCount;
    const int64_t jitter = rng.uniformInt (stride);
    const int64_t base = slots * k / landmarkCount;
    // The second modulo lifts a negative remainder, which int64 % gives for a negative sum, into
    // range: -3 with 24 slots becomes 21.
    auto s = static_cast<int32_t> ((((jitter + base + slotPhase (placement)) % slots) + slots) % slots);

    // One pass over the taken slots in their stored order: each one equal to the current s moves
    // it on by one, wrapping 23 to 0 with 24 slots.
    for (const int32_t taken : placement.builder.landmarkSlots)
        if (taken == s)
            s = (s + 1) % placement.slotCount;

    return s;
}

namespace
{
// The pools a slot tries in order: unused pieces before used ones, man-made before natural for the
// first slot of a mixed kit, landmark pieces before big structures; empty pools are dropped.
std::vector<std::vector<int>> poolsFor (const PropPlacement& placement, int32_t k, bool mixed)
{
    enum class Variant { any, manMade, natural };
    // Example for slot 0 of a mixed kit: unused man-made landmarks, unused man-made big
    // structures, unused natural landmarks, unused natural big structures, then the same four
    // among used pieces. Other slots get at most four pools.
    const std::vector<Variant> variants = k == 0 && mixed ? std::vector { Variant::manMade, Variant::natural }
                                                          : std::vector { Variant::any };
    std::vector<std::vector<int>> pools;

    for (const bool used : { false, true })
    {
        for (const Variant variant : variants)
        {
            for (const std::vector<int>* list : { &placement.landmarkGround, &placement.bigStructures })
            {
                std::vector<int> pool;

                for (const int p : *list)
                {
                    const bool natural = placement.factsOf (p).natural;

                    // Used means landmarkUses above zero, which placeLandmarks raises after each
                    // footing, so a piece already standing drops to the later pools.
                    if ((placement.landmarkUses[static_cast<size_t> (p)] > 0) == used
                        && (variant == Variant::any || natural == (variant == Variant::natural)))
                        pool.push_back (p);
                }

                if (! pool.empty())
                    pools.push_back (std::move (pool));
            }
        }
    }

    return pools;
}

struct SlotPiece
{
    // -1 means no piece was footed.
    int p = -1;
    // Index into footingModes; 3 marks the least-conflicting footing.
    int mode = 0;
    SlotFooting footing;
};

SlotPiece footPiece (const PropPlacement& placement, const PreparedWorld& world, std::span<const int> order, float centre)
{
    // A mode is tried for every piece before the next, looser mode, so a later piece in the strict
    // mode beats the picked piece in a looser one. Ground runs are tried before platform runs.
    for (int mode = 0; mode < 3; ++mode)
    {
        for (const int p : order)
        {
            if (! admits (mode, placement.factsOf (p).clearance))
                continue;

            for (const SegmentKind kind : { SegmentKind::ground, SegmentKind::platform })
                if (const SlotFooting footing = footingSearch (placement, p, mode, kind, centre); footing.found)
                    return { p, mode, footing };
        }
    }

    // The last resort skips admits, so any piece may take it; it still avoids the spawn stretch
    // and ground-rule refusals.
    for (const int p : order)
        for (const SegmentKind kind : { SegmentKind::ground, SegmentKind::platform })
            if (const SlotFooting footing = leastConflictingSearch (placement, world, p, kind, centre); footing.found)
                return { p, 3, footing };

    // p stays -1, which sends the slot to the mid layer.
    return {};
}

// The slot piece on the mid layer when no run carries any.
void placeOnMidLayer (PropPlacement& placement, PreparedWorld& world, Rng& rng, int32_t k, float centre)
{
    // Maps the slot centre onto the mid layer at half scale plus 143 px: a centre of 400 lands at
    // 343.
    const float x = 0.5f * centre + 220.0f - 77.0f;
    const std::vector<int>& candidates = placement.landmarkGround.empty() ? placement.bigStructures : placement.landmarkGround;
    const int p = placement.pickAllowed (rng, candidates, {}, placement.placedMid, placement.usesMid, placement.halfRoute, x, -1);
    juce::String& log = placement.builder.log;

    if (p >= 0)
    {
        // Takes the mode-0 origin plus k.
        addProp (placement.builder, world, 5000 + static_cast<uint32_t> (k), p, false, x, world.chasmFloor + 2.0f,
                                   PropLayer::mid, rng, false);
        placement.recordPlaced (placement.placedMid, placement.usesMid, placement.halfRoute, x, p);
        log << "  slot " << k << " (" << placement.kit.props[static_cast<size_t> (p)].name << ", "
            << frameWidthOf (placement, p) << " px) fell back to the mid layer";
    }
    else
    {
        log << "  slot " << k << " stays empty (its mid-layer fallback would repeat a piece)";
    }

    // Appended in both branches, ending either log line.
    log << ": no run carries any piece; " << windowsText (placement);
}

void logFooting (PropPlacement& placement, int32_t k, const SlotPiece& piece)
{
    // Anything not landmark-sized is logged as a large structure.
    const bool structure = placement.factsOf (piece.p).size != PropSize::landmark;
    const juce::String& name = placement.kit.props[static_cast<size_t> (piece.p)].name;
    const int width = frameWidthOf (placement, piece.p);
    juce::String& log = placement.builder.log;

    // A strict-mode landmark logs nothing; a strict-mode structure logs one line.
    if (piece.mode == 0)
    {
        if (structure)
            log << "  slot " << k << " took large structure " << name << " (" << width << " px)\n";

        return;
    }

    log << "  slot " << k << " (" << name << ", " << width << " px" << (structure ? ", large structure" : "")
        << ") stands with the " << footingModes[static_cast<size_t> (piece.mode)].phrase << ": " << windowsText (placement);
}
} // namespace

void placeLandmarks (PropPlacement& placement, PreparedWorld& world)
{
    AttemptBuilder& builder = placement.builder;
    // False when only big structures exist, even though slots are then still filled from them.
    builder.landmarkWanted = ! placement.landmarkGround.empty();
    builder.openAirLandmarks = 0;

    bool anyNatural = false, anyManMade = false;

    for (const std::vector<int>* list : { &placement.landmarkGround, &placement.bigStructures })
    {
        for (const int p : *list)
        {
            anyNatural = anyNatural || placement.factsOf (p).natural;
            anyManMade = anyManMade || ! placement.factsOf (p).natural;
        }
    }

    // Mixed only when both lists together hold natural and man-made pieces; it makes slot 0 try
    // man-made pools first.
    const bool mixed = anyNatural && anyManMade;
    const double quarters = builder.context->plan.loopQuarters;
    // Zero when both lists are empty. Otherwise about one per 12 loop quarters, at least 1, and at
    // least 2 from 32 quarters on: 20 quarters give 1, 32 give 2, 40 give 3, 50 give 4.
    const int32_t landmarkCount = placement.landmarkGround.empty() && placement.bigStructures.empty()
                                      ? 0
                                      : std::max (quarters >= 32.0 ? 2 : 1, static_cast<int32_t> (quarters / 12.0));
    std::vector<std::string> keyPieces;

    for (int32_t k = 0; k < landmarkCount; ++k)
    {
        // Each slot draws from its own stream keyed by k, so its draws do not depend on how much
        // earlier slots drew.
        Rng rng = builder.rngFor ("layout.landmark", static_cast<uint64_t> (k));
        const int32_t s = plannedSlot (placement, rng, k, landmarkCount);
        const float centre = (static_cast<float> (s) + 0.5f) * layerSlotWidth;
        SlotPiece piece;

        for (const std::vector<int>& pool : poolsFor (placement, k, mixed))
        {
            const int pick = placement.pickCandidate (rng, pool, placement.usesGround);
            // The pick goes first and the rest keep pool order, so footPiece tries the pick before
            // the others in every mode.
            std::vector<int> order { pick };

            for (const int p : pool)
                if (p != pick)
                    order.push_back (p);

            piece = footPiece (placement, world, order, centre);

            // The first pool that foots any piece ends the search; later pools, such as used
            // pieces, are not tried.
            if (piece.p >= 0)
                break;
        }

        int32_t recorded = s;
        std::string key;

        if (piece.p >= 0)
        {
            const FootingMode& mode = footingModes[static_cast<size_t> (piece.mode)];
            placement.placeOnFooting (world, mode.origin + static_cast<uint32_t> (k), piece.p,
                                      { piece.footing.x, piece.footing.y, true }, rng, false);
            placement.placedGround.back().landmark = true;
            // Counting the use moves this piece into the used pools for later slots.
            placement.landmarkUses[static_cast<size_t> (piece.p)] += 1;
            // Records the slot actually footed, which can differ from the planned s because the
            // search ranges over every run. The mid-layer case keeps the planned s.
            recorded = slotOf (placement, piece.footing.x);
            placement.groundLandmarkSlots.push_back (recorded);
            const bool landmarkSize = placement.factsOf (piece.p).size == PropSize::landmark;

            // Counts only landmark-sized pieces footed in the strict mode.
            if (landmarkSize && piece.mode == 0)
                builder.openAirLandmarks += 1;

            // An "s" marks a structure, then the mode letters follow: a structure in open air
            // gives "so", and a strict landmark gives "".
            key = std::string (landmarkSize ? "" : "s") + mode.keyLetters;
            logFooting (placement, k, piece);
        }
        else
        {
            key = "m";
            placeOnMidLayer (placement, world, rng, k, centre);
        }

        // Recording now lets plannedSlot bump past this slot and footingSearch skip it for later
        // slots.
        builder.landmarkSlots.push_back (recorded);
        keyPieces.push_back (std::move (key));
    }

    builder.layoutKey += "|L";

    // Example: recorded slots 3 and 15 with keys "" and "sr" append "|L3,15sr"; with no landmarks
    // only "|L" is added.
    for (size_t i = 0; i < keyPieces.size(); ++i)
        builder.layoutKey += (i == 0 ? "" : ",") + std::to_string (builder.landmarkSlots[i]) + keyPieces[i];
}

void placeBackgroundLandmark (PropPlacement& placement, PreparedWorld& world)
{
    if (placement.landmarkOther.empty())
        return;

    AttemptBuilder& builder = placement.builder;
    Rng rng = builder.rngFor ("layout.landmark.background", 0);
    const int p = placement.pickCandidate (rng, placement.landmarkOther, placement.usesMid);
    const int64_t slots = placement.slotCount;
    const int64_t offset = rng.uniformInt (placement.slotCount);
    // Adds a random offset over all slots to the attempt phase, reduced as in plannedSlot.
    auto s = static_cast<int32_t> ((((slotPhase (placement) + offset) % slots) + slots) % slots);

    // Bumps past taken slots at most slotCount times, so the loop ends even when every slot is
    // taken, leaving s on a taken slot then.
    for (int32_t step = 0; step < placement.slotCount && contains (builder.landmarkSlots, s); ++step)
        s = (s + 1) % placement.slotCount;

    // Same mapping as the mid-layer fallback: half the slot centre plus 143.
    const float x = 0.5f * ((static_cast<float> (s) + 0.5f) * layerSlotWidth) + 220.0f - 77.0f;
    const bool floating = placement.kit.props[static_cast<size_t> (p)].placement == Placement::floating;
    // A floating piece sits at 40 plus a draw from uniformInt(41); any other piece sits at
    // chasmFloor + 2.
    const float y = floating ? 40.0f + static_cast<float> (rng.uniformInt (41)) : world.chasmFloor + 2.0f;

    addProp (builder, world, backgroundLandmarkOrigin, p, false, x, y, PropLayer::mid, rng, false);
    placement.recordPlaced (placement.placedMid, placement.usesMid, placement.halfRoute, x, p);
    builder.landmarkSlots.push_back (s);
    // Its slot enters the key after the ground landmarks', as "|B7".
    builder.layoutKey += "|B" + std::to_string (s);
}

// ---- The landmark window ----

namespace
{
// A stretch of ground and bridge segments joined end to end at one height; bridged is set when any
// bridge is part of it.
struct GroundRun
{
    float x0 = 0.0f;
    float x1 = 0.0f;
    float y = 0.0f;
    bool bridged = false;
};

// Equality within positionTolerance, used for both heights and joins.
bool within (float a, float b) noexcept { return std::abs (a - b) <= positionTolerance; }
} // namespace

bool findLandmarkWindow (const AttemptBuilder& builder, const PreparedWorld& world, float& x0, float& x1)
{
    const WorldKit& kit = builder.context->kit;
    float narrowest = 0.0f;
    bool anyLandmark = false;

    for (const KitProp& prop : kit.props)
    {
        if (prop.size != PropSize::landmark || prop.placement != Placement::ground)
            continue;

        const bool valid = prop.frame >= 0 && static_cast<size_t> (prop.frame) < kit.frames.size();
        const float width = valid ? static_cast<float> (kit.frames[static_cast<size_t> (prop.frame)].w) : 16.0f;
        // Keeps the narrowest frame width among landmark-sized ground props; a prop without a
        // valid frame counts as 16 px, and anyLandmark keeps the first width from being compared
        // with the initial 0.
        narrowest = anyLandmark ? std::min (narrowest, width) : width;
        anyLandmark = true;
    }

    if (! anyLandmark)
        return false;

    std::vector<GroundRun> runs;
    std::vector<Window> bridges;

    for (const TerrainSegment& segment : world.segments)
    {
        // Terrace segments, from firstTerraceId on, and kinds other than ground and bridge are
        // left out.
        if (segment.id >= firstTerraceId || (segment.kind != SegmentKind::ground && segment.kind != SegmentKind::bridge))
            continue;

        const bool bridge = segment.kind == SegmentKind::bridge;

        if (bridge)
            bridges.push_back ({ segment.x, segment.x + segment.width });

        // Joins a segment to the previous run when the heights match and it starts where the run
        // ends. Segments are taken in world.segments order, so a run grows only at its right end.
        if (! runs.empty() && within (runs.back().y, segment.top) && within (runs.back().x1, segment.x))
        {
            runs.back().x1 = segment.x + segment.width;
            runs.back().bridged = runs.back().bridged || bridge;
        }
        else
        {
            runs.push_back ({ segment.x, segment.x + segment.width, segment.top, bridge });
        }
    }

    const float L = world.routeLength;

    // Joins runs across the seam: with L 1000, a first run [0, 120] and a last run [900, 1000] at
    // one height become [900, 1120]. Two runs are needed, so a single run is not joined with
    // itself.
    if (runs.size() >= 2 && runs.front().x0 <= positionTolerance && within (runs.back().x1, L)
        && within (runs.front().y, runs.back().y))
    {
        runs.back().x1 = runs.front().x1 + L;
        runs.back().bridged = runs.back().bridged || runs.front().bridged;
        runs.erase (runs.begin());
    }

    const std::vector<Zone> zones = exclusionZones (world, kit);
    bool found = false;
    float widest = 0.0f;

    for (const GroundRun& run : runs)
    {
        if (! run.bridged)
            continue;

        // Uses the strict clearance 5, starting and ending one pixel inside the run.
        for (const Window& window : freeWindows (zones, run.x0 + 1.0f, run.x1 - 1.0f, 5, L))
        {
            const float width = window.end - window.start;

            // A window must exceed the narrowest landmark by at least 1 px and be strictly wider
            // than the best so far; of equal widths the first is kept.
            if (width < narrowest + 1.0f || (found && width <= widest))
                continue;

            const bool overBridge = std::any_of (bridges.begin(), bridges.end(), [&] (const Window& span)
            {
                // Shifted bridge copies catch a seam-joined window beyond L: with L 1000, a window
                // [1010, 1100] overlaps a bridge at [20, 90] through the +L copy.
                for (const float shift : { 0.0f, -L, L })
                    if (window.end > span.start + shift && window.start < span.end + shift)
                        return true;

                return false;
            });

            if (overBridge)
            {
                found = true;
                widest = width;
                x0 = window.start;
                x1 = window.end;
            }
        }
    }

    // x0 and x1 are written only when a window is found; on false they keep what the caller
    // passed.
    return found;
}
} // namespace plinkton::world::detail
