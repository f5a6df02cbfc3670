// The real processor with its real engines: what comes out of it.

#include "ProcessorFixture.h"

#include "support/TestPrints.h"

#include <gtest/gtest.h>

using namespace plinkton;
using plinkton::test::HostedProcessor;

namespace
{
struct Loudness
{
    bool finite = true;
    float peak = 0.0f;
};

Loudness play (HostedProcessor& hosted, int blocks, int blockSize)
{
    Loudness result;
    result.finite = hosted.run (blocks, blockSize, &result.peak);
    return result;
}
} // namespace

// The preview and the host both play the loop audibly on each console, and it falls silent once
// they stop.
TEST (ProcessorSound, EachConsolePlaysTheLoop)
{
    for (auto console : { Console::eightBit, Console::sixteenBit })
    {
        SCOPED_TRACE (static_cast<int> (console));
        HostedProcessor hosted (48000.0, 512);
        auto& p = hosted.session();
        p.setConsole (console);
        p.setDrums (true);
        p.restorePrint (plinkton::test::denseTestPrint());

        auto quiet = play (hosted, 50, 512);
        EXPECT_TRUE (quiet.finite);
        EXPECT_EQ (quiet.peak, 0.0f) << "nothing plays before the preview or the host starts";

        p.startPreview();
        auto preview = play (hosted, 200, 512);
        EXPECT_TRUE (preview.finite);
        EXPECT_GT (preview.peak, 0.05f);
        EXPECT_LT (preview.peak, 4.0f);

        p.stopPreview();
        play (hosted, 400, 512); // releases, drums and echo ring out
        auto after = play (hosted, 20, 512);
        EXPECT_LT (after.peak, 1e-4f);

        hosted.playHead.playing = true;
        auto host = play (hosted, 200, 512);
        EXPECT_TRUE (host.finite);
        EXPECT_GT (host.peak, 0.05f);
    }
}
