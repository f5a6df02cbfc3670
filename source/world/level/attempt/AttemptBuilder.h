#pragma once

// The records of one build attempt (a seeded attempt, the fallback template or the flat safety
// template): the attempt's inputs, the builder state every stage of the attempt shares, the seed
// words an attempt draws from and the one draw made from the descriptor's own words, the sky.
// Internal to world building.

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"
#include "world/level/WorldRng.h"
#include "world/level/timeline/TraversalTimeline.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plinkton::world::detail
{
// What a stretch of the terrain plan is built as.
enum class StretchKind : uint8_t
{
    ground = 0,   // ordinary ground at the stretch's top
    platform = 1, // a raised slab on a support
    island = 2    // a pillar standing between two chasms
};

// How a stretch is entered from the one before it (stretch 0: from the ground at the base line that
// starts the loop).
enum class TransitionType : uint8_t
{
    hold = 0,    // no height change
    step = 1,    // 8 px up or down
    rise = 2,    // 12 to 24 px up
    drop = 3,    // 12 to 28 px down (4 to 24 after a platform)
    gap = 4,     // a chasm under the jump
    platform = 5 // up 16 to 24 px onto a platform stretch
};

// The letters of the layout key: g, p, i and H, S, R, D, G, P.
char keyLetter (StretchKind kind) noexcept;
char keyLetter (TransitionType type) noexcept;

// The inputs of one attempt. It lives on the stack of the attempt procedure; the builder only reads
// it. The referenced records stay unchanged while the build runs.
struct AttemptContext
{
    const WorldDescriptor& descriptor;
    const MusicalVisualPlan& plan;
    const WorldKit& kit;
    const Timeline& timeline;
    uint64_t wordA = 0; // the attempt's seed words (attemptSeedWords)
    uint64_t wordB = 0;
    int32_t attempt = 0;           // attempt index; 0 for both templates
    bool fallbackTemplate = false; // also true for the flat safety template
    bool flatTemplate = false;
};

// The state of one attempt's composition. One per attempt, on the attempt's stack; a second
// composition rebuilds everything but the log and the reserved landmark window.
struct AttemptBuilder
{
    explicit AttemptBuilder (const AttemptContext& attemptContext) noexcept : context (&attemptContext) {}

    // The generator of one named decision of the attempt. The same tag and salt give the same
    // generator, so a decision that repeats varies the salt.
    Rng rngFor (const char* tag, uint64_t salt) const noexcept;

    juce::String log;                       // the attempt's log lines
    const AttemptContext* context;          // the attempt's inputs
    std::string layoutKey;                  // ASCII: the terrain part, then the landmark parts
    bool landmarkWanted = false;            // the kit offers landmark-size ground props
    int32_t openAirLandmarks = 0;           // landmark-size pieces footed in the strictest mode
    bool windowReserved = false;            // a landmark window is reserved
    float windowX0 = 0.0f;                  // the reserved window; no bridge goes into ground overlapping it
    float windowX1 = 0.0f;
    std::vector<TransitionType> transitions; // one per stretch
    std::vector<StretchKind> stretchKinds;   // one per stretch
    std::vector<float> stretchTops;          // one per stretch
    std::vector<float> gapLeft;              // the chasm edges under each stretch's entry jump
    std::vector<float> gapRight;
    std::vector<int32_t> landmarkSlots;      // slots taken by landmark slots and the background landmark
    float baseLine = defaultBaseLine;        // the attempt's ground base line
};

struct SeedWords
{
    uint64_t wordA = 0;
    uint64_t wordB = 0;

    friend bool operator== (const SeedWords&, const SeedWords&) = default;
};

// The seed words of an attempt, from the descriptor's seed words. The flat safety template (which
// also carries the fallback flag) is tested first, then the fallback template; neither mixes in the
// attempt index, so both templates are the same for every build of one descriptor.
SeedWords attemptSeedWords (const WorldDescriptor& descriptor, int32_t attempt, bool fallbackTemplate,
                            bool flatTemplate) noexcept;

// The world's sky variant, drawn from the descriptor's own seed words, so every attempt of one
// descriptor gets the same sky: 0 (the kit's base sky) for a kit without variants, else a draw below
// the number of variants plus one, capped at 15.
int32_t drawSkyVariant (const WorldDescriptor& descriptor, const WorldKit& kit) noexcept;
} // namespace plinkton::world::detail
