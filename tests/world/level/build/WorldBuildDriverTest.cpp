/*
 * Drives a whole world build from a descriptor and a plan: the request checks, the numbered seeded
 * attempts, the fallback and flat safety templates, the skipping of recent signatures, recall of a
 * stored signature and the exact text of the build log. Most tests call detail::buildWorld with an
 * injected validation step, which either answers a fixed list of reports or judges worlds by
 * digest. They compare the result with attempts replayed one at a time through runAttempt, each
 * with its own log. WorldBuilder::build appears where the real validator is meant, and worlds are
 * compared by digest, not only by signature.
 */
#include "world/level/plan/PlanFixtures.h"
#include "support/TestArrangements.h"
#include "support/WorldDigest.h"
#include "world/kit/WorldCatalog.h"
#include "world/level/attempt/AttemptBuilder.h"
#include "world/level/build/WorldBuildDriver.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/WorldRng.h"
#include "world/level/build/WorldSignature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace plinkton;
using namespace plinkton::world;
using world::detail::BuildInputs;
using world::detail::ValidateStep;

namespace
{
WorldDescriptor descriptorFor (uint64_t seed, int32_t worldId = 1)
{
    WorldDescriptor descriptor;
    descriptor.worldId = descriptor.worldIdCheck = worldId;
    // Both seeds pass through mix64 from neighbouring inputs, so consecutive test seeds give
    // unrelated descriptors.
    descriptor.seedA = mix64 (seed * 2 + 101);
    descriptor.seedB = mix64 (seed * 2 + 102);
    return descriptor;
}

ValidationReport okReport()
{
    ValidationReport report;
    report.ok = true;
    return report;
}

ValidationReport failing (std::vector<juce::String> problems)
{
    // The ok field keeps its default here; only okReport sets it to true.
    ValidationReport report;
    report.problems = std::move (problems);
    return report;
}

// A validation step that answers the given reports in call order (the last one from then on) and
// checks that every world it judges is a finished one.
ValidateStep scripted (std::vector<ValidationReport> reports)
{
    // The count sits behind a shared pointer, so every copy of the returned step advances one
    // count and the lambda stays copyable.
    auto calls = std::make_shared<size_t> (0);
    return [reports = std::move (reports), calls] (const PreparedWorld& world, const WorldKit&) {
        // A zero signature here would mean the world was judged before its signature was set.
        EXPECT_NE (world.signature, 0u);
        // Call k gets report k until the list runs out. With three reports, the fourth call and
        // every later one get the third.
        const size_t at = std::min (*calls, reports.size() - 1);
        ++*calls;
        return reports[at];
    };
}

// Every test shares this step, so its count keeps growing. With a single report, though, the index
// stays 0 and the answer is always ok.
const ValidateStep acceptAll = scripted ({ okReport() });

// One attempt as the build runs it, with its own log.
struct Attempt
{
    PreparedWorld world;
    juce::String log;
};

class WorldBuildDriver : public ::testing::Test
{
protected:
    WorldKit kit = makeSyntheticKit (1);
    MusicalVisualPlan plan = test::level::planOf (test::seededArrangement (11, test::ArrangementShape::sparse, 4));

    // Reads kit and plan when called, so a test may replace either one first and the build
    // follows.
    BuildResult build (const WorldDescriptor& descriptor, BuildOptions options = {}, const ValidateStep& validate = acceptAll) const
    {
        return detail::buildWorld (descriptor, plan, kit, options, validate);
    }

    Attempt attempt (const WorldDescriptor& descriptor, int32_t index, bool fallbackTemplate = false, bool flatTemplate = false) const
    {
        // The timeline is rebuilt from the current plan on each call, so a replay made after a
        // plan change uses the new plan.
        const detail::Timeline timeline = detail::buildTimeline (plan, kit);
        Attempt result;
        // runAttempt writes its own log lines into result.log, and the two flags select the
        // fallback and flat templates.
        result.world = detail::runAttempt (BuildInputs { descriptor, plan, kit, timeline }, index, fallbackTemplate, flatTemplate,
                                           result.log);
        return result;
    }

    std::vector<uint64_t> seededSignatures (const WorldDescriptor& descriptor, int32_t n) const
    {
        std::vector<uint64_t> signatures;

        // The signatures of attempts 0 to n - 1, taken without any validation.
        for (int32_t i = 0; i < n; ++i)
            signatures.push_back (attempt (descriptor, i).world.signature);

        return signatures;
    }
};

juce::String accepted (const Attempt& a)
{
    // The line an accepted attempt adds to the build log: the word accepted, the layout key and
    // the prop summary, then a newline and the attempt's own log.
    return "accepted " + juce::String (a.world.layoutKey) + " " + detail::buildSummary (a.world) + "\n" + a.log;
}

bool contains (const std::vector<uint64_t>& list, uint64_t value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}
} // namespace

TEST_F (WorldBuildDriver, RefusesInvalidRequestsWithTheirExactText)
{
    struct Case
    {
        const char* what;
        WorldDescriptor descriptor;
        double loopQuarters;
        const char* log;
    };

    const WorldDescriptor valid = descriptorFor (1);
    // Copies the valid descriptor and applies one change, so each case breaks one rule.
    const auto with = [&] (auto change) {
        WorldDescriptor d = valid;
        change (d);
        return d;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // The cases show the order of checks. A bad descriptor is reported even with a NaN plan. The
    // plan length must be a number above 0 and at most 4096, so 4096.5 fails while the next test
    // builds 4096. A length of 1e-10 passes that check but gives no steps. Each refusal reports no
    // world, 0 attempts and no fallback.
    const Case cases[] = {
        { "default descriptor", WorldDescriptor {}, 16.0, "invalid descriptor" },
        { "world id 0", with ([] (auto& d) { d.worldId = d.worldIdCheck = 0; }), 16.0, "invalid descriptor" },
        { "world id 21", with ([] (auto& d) { d.worldId = d.worldIdCheck = 21; }), 16.0, "invalid descriptor" },
        { "check id differs", with ([] (auto& d) { d.worldIdCheck = 2; }), 16.0, "invalid descriptor" },
        { "both seeds 0", with ([] (auto& d) { d.seedA = d.seedB = 0; }), 16.0, "invalid descriptor" },
        { "descriptor checked before the plan", with ([] (auto& d) { d.worldId = 0; }), nan, "invalid descriptor" },
        { "zero quarters", valid, 0.0, "invalid plan length" },
        { "negative quarters", valid, -1.0, "invalid plan length" },
        { "not a number", valid, nan, "invalid plan length" },
        { "over 4096", valid, 4096.5, "invalid plan length" },
        { "too short for a step", valid, 1e-10, "no steps" },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        const MusicalVisualPlan shortPlan = test::level::handPlan (c.loopQuarters, 4, {});
        const BuildResult result = WorldBuilder::build (c.descriptor, shortPlan, kit, {});
        EXPECT_EQ (result.world, nullptr);
        EXPECT_EQ (result.attempts, 0);
        EXPECT_FALSE (result.fallback);
        EXPECT_EQ (result.log, c.log);
    }

    // One valid request of each edge passes: world 20, one seed word 0.
    WorldDescriptor last = valid;
    last.worldId = last.worldIdCheck = 20;
    // A single zero seed word is accepted; only both words at 0 are refused.
    last.seedA = 0;
    EXPECT_NE (build (last).world, nullptr);
}

TEST_F (WorldBuildDriver, LongestPlanOf4096QuartersIsBuilt)
{
    kit.props.clear();
    kit.ambient.clear();
    const MusicalVisualPlan longest = test::level::handPlan (4096.0, 1024,
                                                             { { 10.0, VisualAction::jump }, { 2000.0, VisualAction::jump }, { 4000.0, VisualAction::jump } });
    const BuildResult result = WorldBuilder::build (descriptorFor (3), longest, kit, {});
    ASSERT_NE (result.world, nullptr) << result.log;
    // 4096 quarters at 32 px each give 131072.
    EXPECT_EQ (result.world->routeLength, 131072.0f);
    // The last step ends exactly at the end of the loop.
    EXPECT_EQ (result.world->steps.back().t1, 4096.0);
    EXPECT_TRUE (result.log.startsWith ("accepted ")) << result.log;
}

TEST_F (WorldBuildDriver, AcceptedWorldIsAttemptZeroWithItsLogSkyAndSignature)
{
    const WorldDescriptor descriptor = descriptorFor (5);
    const Attempt first = attempt (descriptor, 0);
    const BuildResult result = build (descriptor);

    ASSERT_NE (result.world, nullptr);
    EXPECT_EQ (result.attempts, 1);
    EXPECT_FALSE (result.fallback);
    // With acceptAll the first attempt is delivered, and the log is only its accepted line, with
    // no count lines before it.
    EXPECT_EQ (result.log, accepted (first));
    EXPECT_EQ (test::digestOf (*result.world), test::digestOf (first.world));

    const PreparedWorld& world = *result.world;
    EXPECT_NE (world.signature, 0u);
    EXPECT_EQ (world.signature, detail::worldSignature (world));
    // The sky comes from the descriptor and kit alone, not from the attempt. The descriptor kept
    // on the world carries a copy of it along with the signature.
    EXPECT_EQ (world.skyVariant, detail::drawSkyVariant (descriptor, kit));
    EXPECT_EQ (world.descriptor.signature, world.signature);
    EXPECT_EQ (world.descriptor.skyVariant, world.skyVariant);
    EXPECT_EQ (world.descriptor.seedA, descriptor.seedA);
    EXPECT_FALSE (world.layoutKey.empty());

    // The same request gives the same world.
    EXPECT_EQ (test::digestOf (*build (descriptor).world), test::digestOf (world));
}

TEST_F (WorldBuildDriver, TimelineCountLinesOpenTheLog)
{
    struct Case
    {
        const char* what;
        MusicalVisualPlan plan;
        const char* lines;
    };

    using test::level::handPlan;
    const VisualAction jump = VisualAction::jump, none = VisualAction::none, bass = VisualAction::bassAccent;
    // Count lines come before the accepted line, demotions before promotions. In an 8-quarter
    // loop, the jumps at 0.6 and 7.3 are both demoted, and a plan that needs neither change adds
    // no lines.
    const Case cases[] = {
        { "two jumps too near the loop ends", handPlan (8.0, 1, { { 0.6, jump }, { 7.3, jump } }),
          "demoted 2 action(s) to ambient accents\n" },
        { "one lead onset promoted", handPlan (16.0, 2, { { 4.0, jump }, { 7.0, none, 0, 60 } }),
          "promoted 1 lead onset(s) to jumps (jump quota)\n" },
        { "both, demotions first",
          handPlan (16.0, 2, { { 4.0, jump }, { 7.0, none, 0, 60 }, { 10.0, bass, 2 }, { 11.5, bass, 2 } }),
          "demoted 1 action(s) to ambient accents\npromoted 1 lead onset(s) to jumps (jump quota)\n" },
        { "neither", handPlan (8.0, 1, { { 4.0, jump } }), "" },
    };

    const WorldDescriptor descriptor = descriptorFor (7);

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The fixture's plan is replaced, so both the build and the replayed attempt 0 use the
        // case's plan.
        plan = c.plan;
        EXPECT_EQ (build (descriptor).log, c.lines + accepted (attempt (descriptor, 0)));
    }
}

TEST_F (WorldBuildDriver, InvalidAttemptsAreLoggedAndTheTemplatesFollow)
{
    const WorldDescriptor descriptor = descriptorFor (9);
    // The template replays use index 0; the attempt builder tests show that the index does not
    // change template seed words.
    const Attempt fallback = attempt (descriptor, 0, true);
    const Attempt flat = attempt (descriptor, 0, true, true);
    const ValidationReport bad = failing ({ "cue 3 floats", "coin 1 out of reach" });
    // A report without problem texts is logged as "?".
    const ValidationReport silent = failing ({});

    struct Case
    {
        const char* what;
        int32_t attempts;
        std::vector<ValidationReport> verdicts; // in call order, the last repeated
        int32_t expectedAttempts;
        juce::String log;
    };

    // Attempt counts below 1 act as 1. An invalid attempt's line shows only its first problem,
    // while a flat template that is still invalid lists every problem on its own line, indented by
    // two spaces. Tracing the eight-attempt case: eight bad verdicts go to attempts 0 to 7, silent
    // goes to the fallback template, then ok goes to the flat one, whose line carries no layout
    // key and no log of its own. In the last case an accepted later attempt ends the loop before
    // any template.
    const Case cases[] = {
        { "attempts 0 behaves as 1, fallback delivered", 0, { bad, okReport() }, 1,
          "attempt 0 invalid: cue 3 floats\nfallback template " + juce::String (fallback.world.layoutKey) + "\n" + fallback.log },
        { "negative attempts behave as 1, no problem text", -5, { silent, okReport() }, 1,
          "attempt 0 invalid: ?\nfallback template " + juce::String (fallback.world.layoutKey) + "\n" + fallback.log },
        { "eight attempts numbered 0..7, flat template valid", 8,
          { bad, bad, bad, bad, bad, bad, bad, bad, silent, okReport() }, 8,
          "attempt 0 invalid: cue 3 floats\nattempt 1 invalid: cue 3 floats\nattempt 2 invalid: cue 3 floats\n"
          "attempt 3 invalid: cue 3 floats\nattempt 4 invalid: cue 3 floats\nattempt 5 invalid: cue 3 floats\n"
          "attempt 6 invalid: cue 3 floats\nattempt 7 invalid: cue 3 floats\nfallback template invalid: ?\n"
          "flat safety template\n" },
        { "flat template still invalid, every problem listed", 2, { bad }, 2,
          "attempt 0 invalid: cue 3 floats\nattempt 1 invalid: cue 3 floats\nfallback template invalid: cue 3 floats\n"
          "flat safety template (still invalid)\n  cue 3 floats\n  coin 1 out of reach\n" },
        { "flat template invalid without problem texts", 1, { silent }, 1,
          "attempt 0 invalid: ?\nfallback template invalid: ?\nflat safety template (still invalid)\n" },
        { "a later attempt accepted", 3, { bad, silent, okReport() }, 3,
          "attempt 0 invalid: cue 3 floats\nattempt 1 invalid: ?\n" + accepted (attempt (descriptor, 2)) },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        BuildOptions options;
        options.attempts = c.attempts;
        const BuildResult result = build (descriptor, options, scripted (c.verdicts));
        ASSERT_NE (result.world, nullptr);
        EXPECT_EQ (result.log, c.log);
        EXPECT_EQ (result.attempts, c.expectedAttempts);

        const bool templateDelivered = c.log.contains ("template");
        EXPECT_EQ (result.fallback, templateDelivered);

        // Only read when a template was delivered: the flat world if its line appears, otherwise
        // the fallback world.
        const PreparedWorld& expected = c.log.contains ("flat safety template") ? flat.world : fallback.world;

        if (templateDelivered)
        {
            EXPECT_EQ (test::digestOf (*result.world), test::digestOf (expected));
        }
    }
}

TEST_F (WorldBuildDriver, RecentSignaturesLeadToTheFallbackTemplate)
{
    const WorldDescriptor descriptor = descriptorFor (13);
    const int32_t n = 4;
    const std::vector<uint64_t> seeded = seededSignatures (descriptor, n);
    const Attempt fallback = attempt (descriptor, 0, true);
    // In the first round below, the fallback's signature is therefore new.
    ASSERT_FALSE (contains (seeded, fallback.world.signature));

    juce::String rejections;

    for (int32_t i = 0; i < n; ++i)
        rejections << "attempt " << i << " rejected: recent signature\n";

    for (const bool fallbackRecent : { false, true })
    {
        SCOPED_TRACE (fallbackRecent ? "the fallback's signature recent too" : "the fallback's signature new");
        BuildOptions options;
        options.attempts = n;
        options.recentSignatures = seeded;

        // Even with its own signature recent, the fallback is delivered; its log line only gains
        // "(signature still recent)".
        if (fallbackRecent)
            options.recentSignatures.insert (options.recentSignatures.begin(), fallback.world.signature);

        const BuildResult result = build (descriptor, options);
        ASSERT_NE (result.world, nullptr);
        // All n attempts count, although none of them was delivered.
        EXPECT_EQ (result.attempts, n);
        EXPECT_TRUE (result.fallback);
        EXPECT_EQ (result.log, rejections + "fallback template " + juce::String (fallback.world.layoutKey)
                                   + (fallbackRecent ? " (signature still recent)" : "") + "\n" + fallback.log);
        EXPECT_EQ (result.world->signature, fallback.world.signature);
    }

    // With the first two seeded signatures recent, the first attempt with another one is delivered.
    BuildOptions options;
    options.attempts = n;
    options.recentSignatures = { seeded[0], seeded[1] };
    // The first seeded signature outside the recent pair. If a later attempt repeats a recent one,
    // the search moves past it, and the expected attempt count is its index plus 1.
    const auto fresh = std::find_if (seeded.begin(), seeded.end(), [&] (uint64_t s) { return ! contains (options.recentSignatures, s); });
    ASSERT_NE (fresh, seeded.end());
    const BuildResult result = build (descriptor, options);
    EXPECT_EQ (result.attempts, static_cast<int32_t> (fresh - seeded.begin()) + 1);
    EXPECT_FALSE (result.fallback);
    EXPECT_EQ (result.world->signature, *fresh);
}

TEST_F (WorldBuildDriver, RecallDeliversTheAttemptOfTheStoredSignature)
{
    // A descriptor whose attempt 3 validates and has a signature no earlier attempt shares, and whose
    // fallback template's signature no seeded attempt of eight has.
    std::optional<WorldDescriptor> found;

    // Searches seeds 20 to 59 for a descriptor that meets three conditions. Its attempt 3 must
    // pass the real validator. Its signature must appear once among attempts 0 to 3, so recall can
    // stop only at attempt 3. And no seeded attempt may share its fallback signature, so recall of
    // that signature must reach the template.
    for (uint64_t seed = 20; seed < 60 && ! found.has_value(); ++seed)
    {
        const WorldDescriptor d = descriptorFor (seed);
        const std::vector<uint64_t> seeded = seededSignatures (d, 8);
        const bool thirdUnique = std::count (seeded.begin(), seeded.begin() + 4, seeded[3]) == 1;
        const Attempt third = attempt (d, 3);

        if (thirdUnique && WorldBuilder::validate (third.world, kit).ok && ! contains (seeded, attempt (d, 0, true).world.signature))
            found = d;
    }

    ASSERT_TRUE (found.has_value());
    const Attempt third = attempt (*found, 3);
    const Attempt fallback = attempt (*found, 0, true);

    struct Case
    {
        const char* what;
        uint64_t signature;
        int32_t attempts;
        std::vector<uint64_t> recent;
        const Attempt* expected;
        int32_t expectedAttempts;
        bool expectedFallback;
    };

    // Recall of attempt 3 reports 4 attempts and no fallback, even with its signature in the
    // recent list and even when only four attempts are allowed. Recall of the fallback's signature
    // reports all 8 attempts with fallback set, recent or not.
    const Case cases[] = {
        { "attempt 3", third.world.signature, 8, {}, &third, 4, false },
        { "attempt 3, recent", third.world.signature, 8, { third.world.signature }, &third, 4, false },
        { "attempt 3 with four attempts", third.world.signature, 4, {}, &third, 4, false },
        { "the fallback template", fallback.world.signature, 8, {}, &fallback, 8, true },
        { "the fallback template, recent", fallback.world.signature, 8, { fallback.world.signature }, &fallback, 8, true },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        WorldDescriptor descriptor = *found;
        descriptor.signature = c.signature;
        BuildOptions options;
        options.attempts = c.attempts;
        options.recentSignatures = c.recent;
        const BuildResult result = WorldBuilder::build (descriptor, plan, kit, options);
        ASSERT_NE (result.world, nullptr);
        EXPECT_EQ (result.attempts, c.expectedAttempts);
        EXPECT_EQ (result.fallback, c.expectedFallback);
        // A recalled world's log holds the word recalled, the layout key and the attempt's log,
        // with no prop summary.
        EXPECT_EQ (result.log, "recalled " + juce::String (c.expected->world.layoutKey) + "\n" + c.expected->log);

        // The recalled world is the one built before, down to its descriptor copy.
        EXPECT_EQ (test::digestOf (*result.world), test::digestOf (c.expected->world));
    }
}

TEST_F (WorldBuildDriver, RecallOfAnUnknownSignatureRebuildsFromTheSeed)
{
    const WorldDescriptor fresh = descriptorFor (31);
    const BuildResult built = build (fresh);

    struct Case
    {
        const char* what;
        uint64_t signature;
    };

    // Recall does not try the flat template's signature, so that signature counts as unknown. The
    // build then logs one recall line and goes on exactly as a build without a stored signature.
    const Case cases[] = {
        { "the flat template's, never tried by recall", attempt (fresh, 0, true, true).world.signature },
        { "a small one, no leading zeros", 0xABu },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_FALSE (contains (seededSignatures (fresh, 8), c.signature));
        WorldDescriptor descriptor = fresh;
        descriptor.signature = c.signature;
        const BuildResult result = build (descriptor);
        EXPECT_EQ (result.log, "recall: no attempt reproduces signature " + detail::signatureHex (c.signature)
                                   + " (generator changed?), rebuilding from the seed\n" + built.log);
        EXPECT_EQ (result.world->signature, built.world->signature);
        EXPECT_EQ (result.attempts, built.attempts);
    }

    WorldDescriptor small = fresh;
    small.signature = 0xABu;
    // The signature shows as lower-case hex without leading zeros, so 0xAB prints as ab.
    EXPECT_TRUE (build (small).log.startsWith ("recall: no attempt reproduces signature ab (generator changed?)"));
}

TEST_F (WorldBuildDriver, SignatureHexIsLowerCaseWithoutLeadingZeros)
{
    struct Case
    {
        uint64_t value;
        const char* text;
    };

    const Case cases[] = {
        { 1, "1" },
        { 0xAB, "ab" },
        { 0x0123456789ABCDEFull, "123456789abcdef" },
        { 0xF000000000000000ull, "f000000000000000" },
        { ~0ull, "ffffffffffffffff" },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Zeros after the leading digit stay, so 0xF000000000000000 prints all 16 digits.
        EXPECT_EQ (detail::signatureHex (c.value), c.text);
    }
}

TEST_F (WorldBuildDriver, RecallWithTheLargestAttemptCountIsImmediate)
{
    WorldDescriptor descriptor = descriptorFor (17);
    const Attempt first = attempt (descriptor, 0);
    ASSERT_TRUE (WorldBuilder::validate (first.world, kit).ok);
    descriptor.signature = first.world.signature;

    BuildOptions options;
    // Recall stops at the first attempt that reproduces the signature and validates, so even the
    // largest count ends after one attempt.
    options.attempts = std::numeric_limits<int32_t>::max();
    const BuildResult result = WorldBuilder::build (descriptor, plan, kit, options);
    ASSERT_NE (result.world, nullptr);
    EXPECT_EQ (result.attempts, 1);
    EXPECT_FALSE (result.fallback);
    EXPECT_EQ (result.log, "recalled " + juce::String (first.world.layoutKey) + "\n" + first.log);
}

// The signature leaves out the smaller props, so two attempts can share it while only the earlier
// one fails the validator. Recall must then deliver the later one, the world the build delivered.
TEST_F (WorldBuildDriver, RecallPassesOverAnInvalidAttemptThatSharesTheSignature)
{
    // The search below runs over a one-bar loop, the plan named in its failure message.
    plan = test::level::planOf (test::seededArrangement (3, test::ArrangementShape::sparse, 1));
    const int32_t n = 8;
    std::optional<WorldDescriptor> found;
    int32_t earlier = -1, later = -1;

    // A pair of attempts with equal signatures and different worlds, the later one's world unlike
    // any before it; the earlier one the first attempt of that signature.
    for (uint64_t seed = 1; seed < 200 && ! found.has_value(); ++seed)
    {
        const WorldDescriptor d = descriptorFor (seed);
        std::vector<uint64_t> signatures, digests;

        for (int32_t j = 0; j < n; ++j)
        {
            const Attempt a = attempt (d, j);
            signatures.push_back (a.world.signature);
            digests.push_back (test::digestOf (a.world));
        }

        for (int32_t j = 1; j < n && ! found.has_value(); ++j)
        {
            const auto end = static_cast<std::ptrdiff_t> (j);

            // An attempt whose world repeats an earlier one by digest is skipped, so the pair
            // found holds two different worlds.
            if (std::find (digests.begin(), digests.begin() + end, digests[static_cast<size_t> (j)]) != digests.begin() + end)
                continue;

            // The first earlier attempt with the same signature becomes earlier, so no attempt
            // before it shares the signature.
            const auto match = std::find (signatures.begin(), signatures.begin() + end, signatures[static_cast<size_t> (j)]);

            if (match != signatures.begin() + end)
            {
                found = d;
                earlier = static_cast<int32_t> (match - signatures.begin());
                later = j;
            }
        }
    }

    ASSERT_TRUE (found.has_value()) << "no two attempts of a one-bar loop share a signature";
    const Attempt first = attempt (*found, earlier);
    const Attempt second = attempt (*found, later);

    // Every attempt before the later one fails; the earlier one fails only here.
    std::vector<uint64_t> rejected;

    for (int32_t i = 0; i < later; ++i)
        rejected.push_back (test::digestOf (attempt (*found, i).world));

    // Fails by digest every world of an attempt before later, earlier included. Later's world
    // differs from all of them, so it passes, and the build accepts it after later + 1 attempts.
    const ValidateStep validate = [&] (const PreparedWorld& world, const WorldKit&) {
        return contains (rejected, test::digestOf (world)) ? failing ({ "too close to a decal" }) : okReport();
    };

    BuildOptions options;
    options.attempts = n;
    const BuildResult built = build (*found, options, validate);
    ASSERT_NE (built.world, nullptr);
    ASSERT_EQ (built.attempts, later + 1);

    WorldDescriptor stored = *found;
    stored.signature = built.world->signature;
    // The delivered signature is also the earlier attempt's, since the two share it.
    ASSERT_EQ (stored.signature, first.world.signature);
    const BuildResult recalled = build (stored, options, validate);
    // These are the count lines before the first attempt line; recall writes the same lines before
    // its own, as the expected text shows.
    const juce::String countLines = built.log.upToFirstOccurrenceOf ("attempt 0 ", false, false);
    EXPECT_EQ (recalled.attempts, later + 1);
    // Recall passes over the earlier attempt, which the validator fails, and delivers the later
    // one, the same world the build gave.
    EXPECT_EQ (recalled.log, countLines + "recalled " + juce::String (second.world.layoutKey) + "\n" + second.log);
    EXPECT_EQ (test::digestOf (*recalled.world), test::digestOf (*built.world));

    // When no attempt with the signature validates, the first one is delivered all the same.
    const BuildResult stale = build (stored, options, scripted ({ failing ({ "stricter now" }) }));
    // With every attempt failing, recall delivers the first attempt with the signature, counted as
    // earlier + 1, and not a template.
    EXPECT_EQ (stale.attempts, earlier + 1);
    EXPECT_FALSE (stale.fallback);
    EXPECT_EQ (stale.log, countLines + "recalled " + juce::String (first.world.layoutKey) + "\n" + first.log);
}

TEST (WorldBuildSummary, CountsPropsByLayerAndOriginAndTheTerraces)
{
    PreparedWorld world;

    const auto prop = [&] (uint32_t origin, PropLayer layer, bool ambient = false) {
        PropInstance p;
        p.origin = origin;
        p.layer = layer;
        p.ambient = ambient;
        world.props.push_back (p);
    };

    prop (1500, PropLayer::ground, true); // ambient, counted only as such
    prop (5500, PropLayer::far, true);
    prop (6000, PropLayer::far);
    prop (6001, PropLayer::far);

    for (uint32_t origin : { 6100u, 6101u, 6102u })
        prop (origin, PropLayer::mid);

    for (uint32_t origin : { 7000u, 7001u, 7002u, 7003u })
        prop (origin, PropLayer::fore);

    // These props differ only in origin, so origin alone decides the cluster, decal and landmark
    // counts.
    for (uint32_t origin : { 1000u, 2999u, 3000u, 3500u, 3999u, 5000u, 5001u, 5500u, 5999u, 0u, 999u, 4000u, 4999u, 6000u })
        prop (origin, PropLayer::ground);

    prop (5200, static_cast<PropLayer> (7)); // any other layer value counts as ground

    // The segments differ only in id, so the id alone decides which two count as terraces.
    for (uint32_t id : { 1u, 9999u, 10000u, 10003u })
    {
        TerrainSegment segment;
        segment.id = id;
        world.segments.push_back (segment);
    }

    // Ground counts 15: the fourteen listed plus the one of layer 7. The ambient pair counts only
    // under ambient.
    EXPECT_EQ (detail::buildSummary (world),
               "props ground 15 (clusters 2, decals 3, landmarks 5) mid 3 far 2 fore 4 ambient 2 terraces 2");
    // An empty world gives the same text with every count 0.
    EXPECT_EQ (detail::buildSummary (PreparedWorld {}),
               "props ground 0 (clusters 0, decals 0, landmarks 0) mid 0 far 0 fore 0 ambient 0 terraces 0");
}
