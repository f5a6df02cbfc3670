// The test environment's own parts that a test could otherwise be misled by.

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using plinkton::test::StderrCapture;

// Standard error is the whole process's: what another thread writes there meanwhile (here JUCE's
// warning of a thread it killed, written as JUCE writes it) stays out of the product's lines.
TEST (StderrCapture, TheProductsLinesLeaveOtherWritersOut)
{
    StderrCapture capture;
    std::fputs ("PLINKTON: first\n", stderr);

    std::thread other ([] { juce::Logger::writeToLog ("!! killing thread by force !!"); });
    other.join();

    std::fputs ("PLINKTON: second\n", stderr);
    EXPECT_EQ (capture.productLines(), "PLINKTON: first\nPLINKTON: second\n");
}
