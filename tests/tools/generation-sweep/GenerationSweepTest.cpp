// A short sweep of the generator over the shipped corpus: every style and mode in two keys, every
// mood, with an empty and a full context. Its limits lie well below what the full sweep reaches, so
// it catches a broken generator or corpus without being slow.

#include "GenerationSweep.h"

#include "generation/ShippedCorpus.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace plinkton::sweep;

TEST (GenerationSweep, EveryStyleAndModeMostlySucceeds)
{
    const auto& corpus = plinkton::test::shippedCorpus();
    const midiprinter::GenerationEngine engine (corpus);

    SweepOptions options;
    options.seeds = 1;
    options.keys = { 2, 9 };
    options.recentPrints = 32;
    const auto report = runSweep (engine, options);

    std::ostringstream printed;
    printReport (report, corpus, printed);
    SCOPED_TRACE (printed.str());

    for (const auto* pass : { &report.empty, &report.full })
    {
        ASSERT_EQ (pass->rows.size(), 12u);

        for (const auto& row : pass->rows)
        {
            EXPECT_EQ (row.calls, 2 * 9);
            EXPECT_EQ (row.offScaleLoops, 0);
        }
    }

    EXPECT_GE (report.lowestSuccess(), 0.8);
    EXPECT_GE (report.empty.lowestRoundZero(), 0.6);
    EXPECT_EQ (report.full.exactRepeats, 0);
    EXPECT_EQ (report.full.shapeRepeats, 0);

    // The tool's last line carries the lowest share.
    const auto text = printed.str();
    const auto last = text.substr (text.rfind ("success: "));
    EXPECT_EQ (last.back(), '\n');
    EXPECT_NEAR (std::stod (last.substr (9)), report.lowestSuccess(), 0.00005);
}

TEST (GenerationSweep, Percentiles)
{
    EXPECT_EQ (percentile ({}, 0.5), 0.0);
    EXPECT_EQ (percentile ({ 3.0 }, 0.99), 3.0);
    EXPECT_EQ (percentile ({ 4.0, 1.0, 3.0, 2.0 }, 0.5), 2.0);

    std::vector<double> hundred;

    for (int i = 100; i >= 1; --i)
        hundred.push_back (i);

    EXPECT_EQ (percentile (hundred, 0.99), 99.0);
    EXPECT_EQ (percentile (hundred, 1.0), 100.0);
}
