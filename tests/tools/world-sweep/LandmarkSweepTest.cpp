// A short sweep with the landmarks in place: no attempt of the synthetic kits fails the prop checks,
// and the delivered worlds carry their landmark slots.

#include "WorldSweep.h"

#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace plinkton;
using namespace plinkton::worldsweep;

TEST (WorldSweep, NoInvalidAttemptFailsAPropCheck)
{
    const std::vector<SweepKit> kits { { "world 01 synthetic", 1, world::makeSyntheticKit (1) },
                                       { "world 11 synthetic", 11, world::makeSyntheticKit (11) } };
    SweepOptions options;
    options.seeds = 2;
    options.threads = 4;
    const SweepReport report = runSweep (kits, sweepLoops (false), options);

    std::ostringstream printed;
    printReport (report, printed);
    SCOPED_TRACE (printed.str());

    for (const KitFigures& figures : report.kits)
    {
        EXPECT_EQ (figures.stillInvalid, 0);
        EXPECT_EQ (figures.invalidAccepted, 0);
        EXPECT_EQ (figures.recallFailures, 0);

        for (const auto& [pattern, count] : figures.problems)
        {
            EXPECT_FALSE (pattern.starts_with ("prop")) << pattern;
            EXPECT_FALSE (pattern.starts_with ("a cluster of medium+ props")) << pattern;
        }
    }
}
