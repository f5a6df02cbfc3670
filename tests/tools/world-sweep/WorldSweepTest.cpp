// A short sweep of the world builder over two synthetic kits, one with a sweeping weapon and one
// whose attacks reach further (throw and return): every request yields a world, recall gives it
// back, and the figures do not depend on the thread count.

#include "WorldSweep.h"

#include "support/WorldDigest.h"
#include "world/kit/WorldCatalog.h"
#include "world/level/build/WorldBuilder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace plinkton;
using namespace plinkton::worldsweep;

namespace
{
// Each call makes fresh kits of worlds 1 and 11, always in that order; the first test checks their
// weapon styles by index, so swapping them would fail it.
std::vector<SweepKit> twoSyntheticKits()
{
    return { { "world 01 synthetic", 1, world::makeSyntheticKit (1) }, { "world 11 synthetic", 11, world::makeSyntheticKit (11) } };
}

// The printed report without its heading, which names the thread count, and without its build times,
// which vary from run to run.
std::string withoutTimes (const SweepReport& report)
{
    std::ostringstream printed;
    printReport (report, printed);
    std::istringstream lines (printed.str());
    std::string line, result;

    // Only the first line is dropped; if nothing was printed, getline fails here and the loop
    // below adds nothing, giving an empty string.
    std::getline (lines, line);

    while (std::getline (lines, line))
    {
        // A line without build times gives npos, and substr then keeps the whole line; otherwise
        // it is cut just before ", build ms".
        const auto at = line.find (", build ms");
        result += line.substr (0, at) + "\n";
    }

    return result;
}
} // namespace

TEST (WorldSweep, EveryBuildDeliversAndRecallsItsWorldWhateverTheThreadCount)
{
    const auto kits = twoSyntheticKits();
    ASSERT_EQ (kits[0].kit.weaponStyle, world::WeaponStyle::sweep);
    ASSERT_EQ (kits[1].kit.weaponStyle, world::WeaponStyle::throw_return);

    // The thread-count comparison below only means something over many requests, hence the floor
    // of 30 loops.
    const auto loops = sweepLoops (false);
    ASSERT_GE (loops.size(), 30u);

    SweepOptions options;
    // Both runs share these options except the thread count, which stays at its default for the
    // first run, so any difference in figures comes from threading alone.
    options.seeds = 3;
    const SweepReport one = runSweep (kits, loops, options);
    options.threads = 8;
    const SweepReport eight = runSweep (kits, loops, options);

    std::ostringstream printed;
    printReport (one, printed);
    SCOPED_TRACE (printed.str());
    ASSERT_EQ (one.kits.size(), 2u);

    for (size_t k = 0; k < one.kits.size(); ++k)
    {
        const KitFigures& figures = one.kits[k];
        SCOPED_TRACE (figures.name.toStdString());
        EXPECT_EQ (figures.name, kits[k].name);
        // Each loop is built once per seed: with 3 seeds and, say, 30 loops that is 90 builds per
        // kit.
        EXPECT_EQ (figures.builds, 3 * static_cast<int> (loops.size()));
        EXPECT_EQ (figures.refused, 0);
        EXPECT_EQ (figures.invalidAccepted, 0);
        EXPECT_EQ (figures.recallFailures, 0);
        EXPECT_EQ (figures.stillInvalid, 0);
        // Every build must end in exactly one of the three outcomes, so the three counts add up to
        // the builds.
        EXPECT_EQ (figures.accepted + figures.fallbacks + figures.flats, figures.builds);
        EXPECT_EQ (figures.milliseconds.size(), static_cast<size_t> (figures.builds));
        // The digest must not change with eight threads, so results must be gathered in an order
        // that does not depend on which thread finishes first.
        EXPECT_EQ (figures.digest, eight.kits[k].digest);
    }

    EXPECT_EQ (withoutTimes (one), withoutTimes (eight));

    // The last line carries the lowest share.
    const std::string text = printed.str();
    // The search starts at the last "accepted: "; substr (10) skips those ten characters so stod
    // reads the printed share, and the tolerance allows for rounding in the printed number.
    const auto last = text.substr (text.rfind ("accepted: "));
    EXPECT_EQ (last.back(), '\n');
    EXPECT_NEAR (std::stod (last.substr (10)), one.lowestAccepted(), 0.00005);
}

TEST (WorldSweep, RecentSignatureForcesAnotherWorldOrATemplate)
{
    const auto kits = twoSyntheticKits();
    const auto loops = sweepLoops (false);

    // Stepping by three keeps the run short; both builds of a pair use the same descriptor, plan
    // and kit, so only the recent signature differs.
    for (const SweepKit& kit : kits)
        for (size_t loop = 0; loop < loops.size(); loop += 3)
        {
            SCOPED_TRACE ((kit.name + ", " + loops[loop].name).toStdString());
            const world::WorldDescriptor descriptor = sweepDescriptor (kit.worldId, loop, 1);
            const world::BuildResult first = world::WorldBuilder::build (descriptor, loops[loop].plan, kit.kit, {});
            ASSERT_NE (first.world, nullptr);

            world::BuildOptions options;
            // Listing the first world's signature as recent means the second build must produce
            // another layout or fall back, and a world that did not fall back must still validate
            // against the kit.
            options.recentSignatures = { 5, first.world->signature };
            const world::BuildResult again = world::WorldBuilder::build (descriptor, loops[loop].plan, kit.kit, options);
            ASSERT_NE (again.world, nullptr);
            EXPECT_TRUE (again.fallback || again.world->signature != first.world->signature);
            EXPECT_TRUE (again.fallback || world::WorldBuilder::validate (*again.world, kit.kit).ok);
        }
}

TEST (WorldSweep, ProblemsOfInvalidAttemptsAreReadFromTheLog)
{
    struct Case
    {
        const char* what;
        const char* log;
        std::vector<std::string> patterns;
    };

    // Only "invalid" lines give problems: the "demoted" and "rejected" lines give nothing, and
    // each digit becomes '#', so "step 12 sinks 3.5 px" reads "step ## sinks #.# px". After
    // "(still invalid)" only the first indented line counts ("c 1" gives "c #"), and with none
    // listed the problem is "?".
    const Case cases[] = {
        { "accepted at once", "accepted m:Hg|b184 props ground 0 (clusters 0, decals 0, landmarks 0) mid 0 far 0 fore 0 ambient 0 terraces 0\n", {} },
        { "seeded attempts and the fallback template",
          "demoted 2 action(s) to ambient accents\nattempt 0 invalid: step 12 sinks 3.5 px into terrain\nattempt 1 rejected: recent signature\n"
          "attempt 10 invalid: ?\nfallback template invalid: coin 2 out of reach\nflat safety template\n",
          { "step ## sinks #.# px into terrain", "?", "coin # out of reach" } },
        { "the flat template's first problem only",
          "attempt 0 invalid: a\nfallback template invalid: b\nflat safety template (still invalid)\n  c 1\n  d 2\n", { "a", "b", "c #" } },
        { "a flat template with no problem listed", "flat safety template (still invalid)\n", { "?" } },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::string> patterns;

        for (const auto& text : invalidAttemptProblems (c.log))
            patterns.push_back (problemPattern (text));

        EXPECT_EQ (patterns, c.patterns);
    }
}

TEST (WorldSweep, EveryWorldHasItsShippedAndItsSyntheticKit)
{
    std::vector<juce::String> notes;
    // The notes collect anything reported while loading the world's kits, so an empty list means
    // both kits loaded; the shipped kit comes first and the synthetic one second.
    const auto kits = kitsOfWorld (7, notes);
    EXPECT_TRUE (notes.empty());
    ASSERT_EQ (kits.size(), 2u);
    EXPECT_EQ (kits[0].name, "world 07 shipped");
    EXPECT_EQ (kits[1].name, "world 07 synthetic");
    EXPECT_EQ (kits[0].worldId, 7);
    EXPECT_FALSE (kits[0].kit.terrain.empty());

    // The long sweep has six loops, each 64 bars.
    const auto longLoops = sweepLoops (true);
    ASSERT_EQ (longLoops.size(), 6u);

    for (const auto& loop : longLoops)
        EXPECT_EQ (loop.plan.bars, 64);
}
