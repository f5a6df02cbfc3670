// The build driver: the request checks, the one timeline, recall of the world a descriptor names, the
// seeded attempts, the fallback template and the flat safety template, and the log that tells which
// of them delivered the world and why the others did not.

#include "world/level/build/WorldBuildDriver.h"

#include "world/level/attempt/AttemptBuilder.h"
#include "world/level/build/AttemptComposer.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/build/WorldSignature.h"
#include "world/level/props/PropClasses.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <utility>

namespace plinkton::world
{
namespace detail
{
namespace
{
bool isValidDescriptor (const WorldDescriptor& descriptor) noexcept
{
    return descriptor.worldId >= 1 && descriptor.worldId <= 20 && descriptor.worldIdCheck == descriptor.worldId
           && (descriptor.seedA != 0 || descriptor.seedB != 0);
}

bool isValidPlanLength (double loopQuarters) noexcept
{
    return loopQuarters > 0.0 && loopQuarters <= 4096.0; // false for NaN
}

bool isRecent (const BuildOptions& options, uint64_t signature) noexcept
{
    return std::find (options.recentSignatures.begin(), options.recentSignatures.end(), signature)
           != options.recentSignatures.end();
}

juce::String firstProblem (const ValidationReport& report)
{
    return report.problems.empty() ? juce::String ("?") : report.problems.front();
}

juce::String decimal (int64_t value)
{
    return juce::String (static_cast<juce::int64> (value));
}

// The delivered world moves into its shared allocation, never to be changed again.
void deliver (BuildResult& result, PreparedWorld&& world)
{
    result.world = std::make_shared<const PreparedWorld> (std::move (world));
}

// Seeded attempt i runs as attempt i; the index n stands for the fallback template, which recall
// tries after the n seeded attempts.
PreparedWorld runRecallCandidate (const BuildInputs& inputs, int64_t i, int64_t n, juce::String& attemptLog)
{
    const bool fallbackTemplate = i == n;
    return runAttempt (inputs, fallbackTemplate ? 0 : static_cast<int32_t> (i), fallbackTemplate, false, attemptLog);
}

// Recall: rebuilds the seeded attempts 0..n-1, then the fallback template, and delivers the first
// whose signature is the descriptor's and that passes the validation, without the recent test. The
// signature leaves out the smaller props, so an earlier attempt that was turned away for one of them
// may share the signature of the attempt delivered then; validating the match passes over it. When
// no match validates, the first match is delivered all the same: a world once delivered is never
// lost because the validator grew stricter since. (A fallback template delivered while its
// signature was still recent may share it with a valid seeded attempt turned away as recent; recall
// then gives that attempt.) Counts run in 64 bits, so n may be the largest int32. Answers false, with
// the recall line logged, when no attempt reproduces the signature.
bool recall (const BuildInputs& inputs, int64_t n, const ValidateStep& validate, BuildResult& result)
{
    struct Match
    {
        PreparedWorld world;
        juce::String log;
        int64_t index = 0;
    };

    const auto deliverRecalled = [&] (Match& match) {
        result.attempts = static_cast<int32_t> (match.index == n ? n : match.index + 1);
        result.fallback = match.index == n;
        result.log << "recalled " << juce::String (match.world.layoutKey) << "\n" << match.log;
        deliver (result, std::move (match.world));
    };

    const uint64_t wanted = inputs.descriptor.signature;
    std::optional<Match> firstMatch;

    for (int64_t i = 0; i <= n; ++i)
    {
        Match candidate;
        candidate.index = i;
        candidate.world = runRecallCandidate (inputs, i, n, candidate.log);

        if (candidate.world.signature != wanted)
            continue;

        if (validate (candidate.world, inputs.kit).ok)
        {
            deliverRecalled (candidate);
            return true;
        }

        if (! firstMatch.has_value())
            firstMatch = std::move (candidate);
    }

    if (firstMatch.has_value())
    {
        deliverRecalled (*firstMatch);
        return true;
    }

    result.log << "recall: no attempt reproduces signature " << signatureHex (wanted)
               << " (generator changed?), rebuilding from the seed\n";
    return false;
}

// The seeded attempts 0..n-1: the first that passes the validation and is not recent is delivered.
bool runSeededAttempts (const BuildInputs& inputs, const BuildOptions& options, int64_t n, const ValidateStep& validate,
                        BuildResult& result)
{
    juce::String attemptLog;

    for (int64_t i = 0; i < n; ++i)
    {
        result.attempts = static_cast<int32_t> (i + 1);
        PreparedWorld world = runAttempt (inputs, static_cast<int32_t> (i), false, false, attemptLog);
        const ValidationReport report = validate (world, inputs.kit);

        if (! report.ok)
        {
            result.log << "attempt " << decimal (i) << " invalid: " << firstProblem (report) << "\n";
            continue;
        }

        if (isRecent (options, world.signature))
        {
            result.log << "attempt " << decimal (i) << " rejected: recent signature\n";
            continue;
        }

        result.log << "accepted " << juce::String (world.layoutKey) << " " << buildSummary (world) << "\n" << attemptLog;
        deliver (result, std::move (world));
        return true;
    }

    return false;
}

// The fallback template, delivered when it validates, recent or not.
bool runFallbackTemplate (const BuildInputs& inputs, const BuildOptions& options, const ValidateStep& validate,
                          BuildResult& result)
{
    juce::String attemptLog;
    PreparedWorld world = runAttempt (inputs, 0, true, false, attemptLog);
    const ValidationReport report = validate (world, inputs.kit);

    if (! report.ok)
    {
        result.log << "fallback template invalid: " << firstProblem (report) << "\n";
        return false;
    }

    result.fallback = true;
    result.log << "fallback template " << juce::String (world.layoutKey);

    if (isRecent (options, world.signature))
        result.log << " (signature still recent)";

    result.log << "\n" << attemptLog;
    deliver (result, std::move (world));
    return true;
}

// The flat safety template, the last resort: delivered whatever the validation says.
void runFlatTemplate (const BuildInputs& inputs, const ValidateStep& validate, BuildResult& result)
{
    juce::String attemptLog;
    PreparedWorld world = runAttempt (inputs, 0, true, true, attemptLog);
    const ValidationReport report = validate (world, inputs.kit);
    result.fallback = true;
    result.log << "flat safety template";

    if (! report.ok)
        result.log << " (still invalid)";

    result.log << "\n";

    if (! report.ok)
        for (const juce::String& problem : report.problems)
            result.log << "  " << problem << "\n";

    deliver (result, std::move (world));
}
} // namespace

PreparedWorld runAttempt (const BuildInputs& inputs, int32_t attempt, bool fallbackTemplate, bool flatTemplate,
                          juce::String& attemptLog)
{
    const bool anyTemplate = fallbackTemplate || flatTemplate;
    const int32_t index = anyTemplate ? 0 : attempt;
    const SeedWords words = attemptSeedWords (inputs.descriptor, index, anyTemplate, flatTemplate);
    const AttemptContext context { inputs.descriptor, inputs.plan, inputs.kit, inputs.timeline,
                                   words.wordA, words.wordB, index, anyTemplate, flatTemplate };
    AttemptBuilder builder (context);
    PreparedWorld world = compose (builder);
    reserveLandmarkWindow (builder, world);

    world.skyVariant = drawSkyVariant (inputs.descriptor, inputs.kit);
    world.layoutKey = std::move (builder.layoutKey);
    world.signature = worldSignature (world);
    world.descriptor.skyVariant = world.skyVariant;
    world.descriptor.signature = world.signature;
    attemptLog = std::move (builder.log);
    return world;
}

BuildResult buildWorld (const WorldDescriptor& descriptor, const MusicalVisualPlan& plan, const WorldKit& kit,
                        const BuildOptions& options, const ValidateStep& validate)
{
    BuildResult result;

    if (! isValidDescriptor (descriptor))
    {
        result.log = "invalid descriptor";
        return result;
    }

    if (! isValidPlanLength (plan.loopQuarters))
    {
        result.log = "invalid plan length";
        return result;
    }

    const Timeline timeline = buildTimeline (plan, kit);

    if (timeline.steps.empty())
    {
        result.log = "no steps";
        return result;
    }

    if (timeline.demoted > 0)
        result.log << "demoted " << timeline.demoted << " action(s) to ambient accents\n";

    if (timeline.promoted > 0)
        result.log << "promoted " << timeline.promoted << " lead onset(s) to jumps (jump quota)\n";

    const BuildInputs inputs { descriptor, plan, kit, timeline };
    const int64_t n = std::max<int64_t> (1, options.attempts);

    if (descriptor.signature != 0 && recall (inputs, n, validate, result))
        return result;

    if (runSeededAttempts (inputs, options, n, validate, result))
        return result;

    result.attempts = static_cast<int32_t> (n);

    if (! runFallbackTemplate (inputs, options, validate, result))
        runFlatTemplate (inputs, validate, result);

    return result;
}

juce::String buildSummary (const PreparedWorld& world)
{
    int ambient = 0, far = 0, mid = 0, fore = 0, ground = 0, clusters = 0, decals = 0, landmarks = 0, terraces = 0;

    for (const PropInstance& prop : world.props)
    {
        if (prop.ambient)
            ++ambient;
        else if (prop.layer == PropLayer::far)
            ++far;
        else if (prop.layer == PropLayer::mid)
            ++mid;
        else if (prop.layer == PropLayer::fore)
            ++fore;
        else
        {
            ++ground;
            clusters += prop.origin >= 1000 && prop.origin <= 2999 ? 1 : 0;
            decals += prop.origin >= 3000 && prop.origin <= 3999 ? 1 : 0;
            landmarks += prop.origin >= 5000 && prop.origin <= 5999 ? 1 : 0;
        }
    }

    for (const TerrainSegment& segment : world.segments)
        terraces += segment.id >= firstTerraceId ? 1 : 0;

    juce::String line;
    line << "props ground " << ground << " (clusters " << clusters << ", decals " << decals << ", landmarks " << landmarks
         << ") mid " << mid << " far " << far << " fore " << fore << " ambient " << ambient << " terraces " << terraces;
    return line;
}

juce::String signatureHex (uint64_t signature)
{
    std::array<char, 17> digits {};
    const auto written = std::to_chars (digits.data(), digits.data() + digits.size(), signature, 16);
    return juce::String (digits.data(), static_cast<size_t> (written.ptr - digits.data()));
}
} // namespace detail

BuildResult WorldBuilder::build (const WorldDescriptor& descriptor, const MusicalVisualPlan& plan, const WorldKit& kit,
                                 const BuildOptions& options)
{
    return detail::buildWorld (descriptor, plan, kit, options, &WorldBuilder::validate);
}

std::vector<int> WorldBuilder::fillerProps (const WorldKit& kit) { return detail::fillerProps (kit); }

bool WorldBuilder::isNaturalProp (const WorldKit& kit, int index) { return detail::isNaturalProp (kit, index); }

PropClearance WorldBuilder::instanceClearance (const WorldKit& kit, const PropInstance& prop)
{
    return detail::instanceClearance (kit, prop);
}
} // namespace plinkton::world
