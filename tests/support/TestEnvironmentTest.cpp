// The test environment's own parts that a test could otherwise be misled by.

#include "support/TestEnvironment.h"

#include "storage/FileWorker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using plinkton::test::StderrCapture;

namespace
{
// Whether standard error is still the file `original` describes.
bool isStderr (const struct stat& original)
{
    struct stat now;
    return ::fstat (STDERR_FILENO, &now) == 0 && now.st_dev == original.st_dev && now.st_ino == original.st_ino;
}
} // namespace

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

// Work an earlier test left on the process's file worker ends before a capture starts, so that its
// line is not taken for one of the code under test. This work writes its line as soon as standard
// error goes elsewhere, or after a while of waiting for that (which a capture that waits for it
// first brings about).
TEST (StderrCapture, WorkLeftOnTheFileWorkerEndsBeforeTheCaptureStarts)
{
    struct stat original;
    ASSERT_EQ (::fstat (STDERR_FILENO, &original), 0);

    auto leftOver = [original]
    {
        for (int i = 0; i < 100000 && isStderr (original); ++i)
            std::this_thread::yield();

        std::fputs ("PLINKTON: work an earlier test left\n", stderr);
    };

    plinkton::storage::FileWorker::shared().submit (leftOver);

    StderrCapture capture;
    plinkton::storage::FileWorker::shared().waitUntilIdle();
    EXPECT_EQ (capture.productLines(), "");
}
