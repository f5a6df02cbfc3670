// The session gate: continuations run while it is open and never after it closed, closing waits for
// one that runs, and a session let go on another thread while the message thread runs its
// continuations goes cleanly (run under the thread sanitizer to see the races this prevents).

#include "ProcessorFixture.h"

#include "plugin/SessionGate.h"
#include "support/HeldBuilds.h"
#include "support/PostedQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plinkton;
using plinkton::test::FreshUserFolders;
using plinkton::test::HeldBuilds;
using plinkton::test::PostedQueue;

TEST (SessionGate, RunsContinuationsOnlyWhileOpen)
{
    PostedQueue queue;
    int ran = 0;
    SessionGate::Poster poster;

    {
        SessionGate gate (queue.poster());
        poster = gate.poster();
        poster ([&] { ++ran; });
        EXPECT_EQ (ran, 0); // posted, not run
        queue.runPending();
        EXPECT_EQ (ran, 1);

        poster ([&] { ++ran; });
        gate.close();
        EXPECT_FALSE (gate.isOpen());
        queue.runPending();
        EXPECT_EQ (ran, 1);
    }

    // The poster outlives its gate; what it posts then does nothing.
    poster ([&] { ++ran; });
    queue.runPending();
    EXPECT_EQ (ran, 1);
}

TEST (SessionGate, ClosingWaitsForTheContinuationThatRuns)
{
    PostedQueue queue;
    SessionGate gate (queue.poster());
    std::atomic<bool> inside { false }, finished { false };

    gate.poster() ([&]
    {
        inside = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        finished = true;
    });

    std::thread messageThread ([&] { queue.runPending(); });

    while (! inside)
        std::this_thread::yield();

    gate.close();
    EXPECT_TRUE (finished);
    messageThread.join();
}

// The host's thread lets the session go while the message thread is busy with its continuations:
// world builds and atlases finishing one after another.
TEST (SessionGate, ASessionLetGoOnAnotherThreadWhileContinuationsRun)
{
    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        FreshUserFolders folders;
        PostedQueue queue;
        HeldBuilds builds;
        auto player = std::make_unique<ChipPlayer>();

        auto environment = GenerationService::Environment::system();
        environment.postToMessageThread = queue.poster();
        auto session = std::make_unique<PluginSession> (*player, environment, builds.steps());

        for (uint64_t n = 1; n <= 40; ++n)
            session->restorePrint (plinkton::test::testPrint (n));

        std::atomic<bool> gone { false };
        std::thread host ([&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5 * round));
            session.reset();
            gone = true;
        });

        // The message thread runs whatever arrives: built worlds, decoded atlases.
        while (! gone)
        {
            queue.runPending();
            std::this_thread::yield();
        }

        host.join();
        queue.runPending(); // late results find the gate closed
    }
}
