#pragma once

// Prop placement's shared working state: the set-up one placeProps call makes (the kit's props
// sorted into candidate lists, their clearances and widths, the route's zones and runs), the
// per-layer bookkeeping of what stands where, and the primitives every placement stage uses: the
// candidate pickers, the copy, neighbour and cluster rules and the ground footing search.
// Internal to world building.

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"
#include "world/level/WorldRng.h"
#include "world/level/attempt/AttemptBuilder.h"
#include "world/level/terrain/LevelGeometry.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace plinkton::world::detail
{
// Every prop of the attempt's world, in its final order: the set-up, the landmarks, the ground and
// the other layers' passes, then the sort.
void placeProps (AttemptBuilder& builder, PreparedWorld& world);

// Appends one prop instance; the only writer of the world's prop list.
void addProp (const AttemptBuilder& builder, PreparedWorld& world, uint32_t origin, int kitProp, bool ambient, float x,
              float y, PropLayer layer, Rng& rng, bool tint);

// One pick among the first 64 candidates by their kit weights times the factors; -1 for none.
int pickWeighted (const AttemptBuilder& builder, Rng& rng, std::span<const int> candidates,
                  std::span<const float> factors = {});

// The widest stretch of bridged ground a ground landmark could stand on were it plain ground.
bool findLandmarkWindow (const AttemptBuilder& builder, const PreparedWorld& world, float& x0, float& x1);

// Where a ground prop can stand: x wrapped into [0, L) and the y of the run under it.
struct Footing
{
    float x = 0.0f;
    float y = 0.0f;
    bool found = false;
};

// A prop already standing in one layer, as the spacing rules see it.
struct PlacedProp
{
    float x = 0.0f;         // wrapped into the layer's period
    float halfWidth = 8.0f; // half the frame width; 8 without a frame
    int32_t kitProp = 0;
    PropSize size = PropSize::small;
    bool landmark = false;  // a landmark slot's piece footed on the ground
};

// What the placement reads of one kit prop, computed once per attempt.
struct PropFacts
{
    bool validFrame = false;
    float width = 16.0f;     // frame width; 16 without a frame
    float height = 0.0f;     // frame height; 0 without a frame
    float footprint = 8.0f;  // half the width tested against runs and zones
    bool natural = false;
    bool naturalWord = false; // the role names a natural thing (the decal step reads it)
    PropSize size = PropSize::small;
    float repeatSpacing = 0.0f; // the least distance between two copies (copy rule)
    PropClearance clearance = 0;

    float halfWidth() const noexcept { return 0.5f * width; }
};

// The wrapped distance of two positions on a loop of the given period.
float wrappedDistance (float a, float b, float period) noexcept;

// x wrapped into [0, period); 0 when the period is not above 0.
float wrapInto (float x, float period) noexcept;

// One draw in [0, 1) narrowed to single precision, as the placement passes read it.
inline float drawU (Rng& rng) noexcept { return static_cast<float> (rng.nextDouble()); }

struct PropPlacement
{
    // The set-up, in its fixed order. The builder's landmark slots are emptied.
    PropPlacement (AttemptBuilder& builder, const PreparedWorld& world);

    AttemptBuilder& builder;
    const WorldKit& kit;
    float L = 0.0f;
    int32_t slotCount = 1;
    float farParallax = 0.0f;
    float farPeriod = 0.0f;
    float halfRoute = 0.0f;
    float spawnOuter = 0.0f;
    int32_t capNatural = 1;
    int32_t capManMade = 1;
    float wrapLeft = 0.0f;
    float wrapRight = 0.0f;
    std::vector<int> fillers;
    std::vector<PropFacts> facts; // one per kit prop
    std::vector<Zone> zones;
    std::vector<Run> runs;
    // Per clearance 0..5, the stretches its zones cover: overlapping zones merged, in increasing x.
    std::array<std::vector<Window>, 6> blocked;
    bool stretchesReady = false;

    // Candidate lists of kit prop indices, some with parallel weight factors.
    std::vector<int> landmarkProps, landmarkGround, landmarkOther;
    std::vector<int> structureCandidates;
    std::vector<float> structureWeights;
    std::vector<int> farCandidates;
    std::vector<float> farWeights;
    std::vector<int> groundProps, smallGround;
    std::vector<float> smallWeights;
    std::vector<int> structuralGround, largeGround, bigStructures, lowGround;
    std::vector<float> lowWeights;
    std::vector<int> hangingProps, floatingProps, waterProps, backgroundProps;
    std::vector<int> groundAmbient, hangingAmbient, floatingAmbient, waterAmbient;
    std::vector<juce::String> clusterNames;
    std::vector<std::vector<int>> clusterMembers;

    // Per-layer bookkeeping.
    std::vector<PlacedProp> placedGround, placedMid, placedFar, placedWater, placedHanging, placedFore;
    std::vector<int32_t> usesGround, usesMid, usesFar, usesWater, usesHanging, usesFore;
    std::vector<int32_t> landmarkUses;
    std::vector<int32_t> groundLandmarkSlots; // slots of the landmark pieces footed on the ground

    const PropFacts& factsOf (int p) const noexcept { return facts[static_cast<size_t> (p)]; }

    // A run's reach: its ends extended across the loop seam where it is open.
    float reachLeft (const Run& run) const noexcept { return run.x0 - (run.closedLeft ? 0.0f : wrapLeft); }
    float reachRight (const Run& run) const noexcept { return run.x1 + (run.closedRight ? 0.0f : wrapRight); }

    // A weighted pick damped by how often each candidate was used already; -1 for no candidates.
    int pickCandidate (Rng& rng, std::span<const int> candidates, std::span<const int32_t> uses,
                       std::span<const float> factors = {}) const;

    // pickCandidate over the candidates other than `exclude` that the copy rule admits at x.
    int pickAllowed (Rng& rng, std::span<const int> candidates, std::span<const float> factors,
                     std::span<const PlacedProp> placed, std::span<const int32_t> uses, float period, float x,
                     int exclude) const;

    // The spacing rules a prop p wanted at x must pass; true when it is refused.
    bool copyRuleRefuses (std::span<const PlacedProp> placed, float period, float x, int p) const;
    bool neighbourRuleRefuses (float x, int p) const;
    bool groundRulesRefuse (float x, int p) const; // copy, neighbour and (unless small) cluster rule

    // The width of the group of ground props that a prop of half width hw at x would join.
    float clusterSpan (float x, float hw) const;

    // Whether a zone barring the clearance overlaps [c - fw, c + fw], also shifted by -L and +L.
    bool zoneBars (float c, float fw, PropClearance clearance) const;

    // Where prop p can stand near x on a ground run (or a platform when allowed).
    bool findFooting (float x, int p, bool allowPlatforms, Footing& out) const;

    // Stands p on the footing in the ground layer and records it.
    void placeOnFooting (PreparedWorld& world, uint32_t origin, int p, const Footing& footing, Rng& rng, bool tint);

    // Records a prop placed on a layer other than the ground.
    void recordPlaced (std::vector<PlacedProp>& placed, std::vector<int32_t>& uses, float period, float x, int p) const;
};

// The slot planned for landmark slot k of landmarkCount: a jittered stride shifted by the attempt
// (half the slots for a template), moved on once past each taken slot it meets, in list order.
int32_t plannedSlot (const PropPlacement& placement, Rng& rng, int32_t k, int32_t landmarkCount);

// The landmark slots, then the background landmark, with their log lines and layout key pieces.
void placeLandmarks (PropPlacement& placement, PreparedWorld& world);
void placeBackgroundLandmark (PropPlacement& placement, PreparedWorld& world);

// The ground layer's passes after the landmarks: large props, the slot walk (set pieces, bays, back
// rows and their ambient loops), fillers and decals.
void dressGround (PropPlacement& placement, PreparedWorld& world);

// The other layers' passes: silhouettes, far props, floating props, what hangs under bridges and
// stands in chasms, and the fore layer.
void dressLayers (PropPlacement& placement, PreparedWorld& world);

// The final order of the prop list: layer, y, x and origin code, ties in placement order.
void sortProps (std::vector<PropInstance>& props);
} // namespace plinkton::world::detail
