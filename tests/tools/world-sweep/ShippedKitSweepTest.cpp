// A short sweep of every world's shipped and synthetic kit: the targets hold, and each shipped kit
// does at least as well as its synthetic kit and dresses every layer of its eight-bar worlds.

#include "WorldSweep.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace plinkton;
using namespace plinkton::worldsweep;

TEST (WorldSweep, ShippedKitsDoAsWellAsTheirSyntheticKits)
{
    std::vector<SweepKit> kits;
    std::vector<juce::String> notes;

    for (int worldId = 1; worldId <= 20; ++worldId)
        for (auto& kit : kitsOfWorld (worldId, notes))
            kits.push_back (std::move (kit));

    EXPECT_TRUE (notes.empty());
    SweepOptions options;
    options.threads = 2;
    const SweepReport report = runSweep (kits, sweepLoops (false), options);

    std::ostringstream printed;
    printReport (report, printed);
    SCOPED_TRACE (printed.str());

    for (const std::string& line : missedTargets (report, false))
        ADD_FAILURE() << line;

    for (const KitFigures& figures : report.kits)
        EXPECT_GT (figures.eightBarWorlds, 0) << figures.name;
}

TEST (WorldSweep, MissedTargetsNameTheKitAndTheTarget)
{
    KitFigures shipped, synthetic;
    shipped.name = "world 03 shipped";
    shipped.builds = 20;
    shipped.accepted = 18;
    shipped.stillInvalid = 1;
    shipped.eightBarWorlds = 4;
    shipped.eightBarWithoutALayer = 1;
    shipped.problems = { { "prop # is not standing on a surface", 2 }, { "shared problem", 1 } };
    synthetic.name = "world 03 synthetic";
    synthetic.builds = 20;
    synthetic.accepted = 19;
    synthetic.problems = { { "shared problem", 3 } };

    SweepReport report;
    report.kits = { shipped, synthetic };

    EXPECT_EQ (missedTargets (report, false),
               (std::vector<std::string> { "world 03 shipped: 1 still invalid", "world 03 shipped: accepted 90.00%, below 95%",
                                           "world 03 shipped: 1 eight-bar worlds with a bare layer",
                                           "world 03 shipped: a problem its synthetic kit does not show (2x): prop # is not standing on a surface" }));
    // A long sweep has no share to reach.
    EXPECT_EQ (missedTargets (report, true).size(), 3u);

    report.kits = { synthetic };
    EXPECT_TRUE (missedTargets (report, false).empty());
}
