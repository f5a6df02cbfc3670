#pragma once

// The build driver's inner pieces: one attempt of a build, the build itself with a replaceable
// validation step, and the summary line of an accepted world. Internal to world building; the world
// builder's public entry point always validates with WorldBuilder::validate.

#include "world/kit/WorldTypes.h"
#include "world/level/WorldRecords.h"
#include "world/level/timeline/TraversalTimeline.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace plinkton::world::detail
{
// What every attempt of one build reads: the request and the build's one timeline. The referenced
// records stay unchanged while the build runs.
struct BuildInputs
{
    const WorldDescriptor& descriptor;
    const MusicalVisualPlan& plan;
    const WorldKit& kit;
    const Timeline& timeline;
};

// One attempt of a build: the seed words of its row (the flat safety template before the fallback
// template before seeded attempt `attempt`), a fresh builder, one composition, then the sky variant,
// the layout key and the signature, which also go into the world's descriptor copy. The attempt's
// own log lines replace `attemptLog`. Both templates run as attempt 0.
PreparedWorld runAttempt (const BuildInputs& inputs, int32_t attempt, bool fallbackTemplate, bool flatTemplate,
                          juce::String& attemptLog);

// How a build judges a candidate world; the public build uses WorldBuilder::validate.
using ValidateStep = std::function<ValidationReport (const PreparedWorld&, const WorldKit&)>;

// The whole build with the given validation step: request checks, the timeline, recall, the seeded
// attempts, the fallback template and the flat safety template, each step logged.
BuildResult buildWorld (const WorldDescriptor& descriptor, const MusicalVisualPlan& plan, const WorldKit& kit,
                        const BuildOptions& options, const ValidateStep& validate);

// The one-line prop and terrace count of an accepted world:
// "props ground G (clusters C, decals D, landmarks L) mid M far F fore R ambient A terraces T".
juce::String buildSummary (const PreparedWorld& world);

// A signature as the recall line writes it: lower-case hexadecimal without prefix or leading zeros.
juce::String signatureHex (uint64_t signature);
} // namespace plinkton::world::detail
