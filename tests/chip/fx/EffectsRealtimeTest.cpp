/*
 * Sums four channel strips into the echo, then copies each echoed sample into two buffer pairs so
 * that the media colouring and the master chain each process their own copy of the same block. The
 * RealtimeCheck is built only after every prepare call, so only the block loop lies between it and
 * its counts.
 */
#include "chip/fx/ChannelStrip.h"
#include "chip/fx/MasterChain.h"
#include "chip/fx/SnesEcho.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace plinkton;

// After prepare, the strip, echo, media colouring and master chain run blocks of any length, with
// their controls moving, resets and fades, without allocating or locking.
TEST (ChipEffectsRealtime, BlocksOfRandomSizesNeitherAllocateNorLock)
{
    const double rate = 48000.0;
    // All four buffers hold maxBlock samples and block sizes are drawn from 1 to maxBlock, so
    // every block fits.
    const int maxBlock = 8192;

    ChannelStrip strips[4];
    for (auto& strip : strips)
        strip.prepare (rate);

    SnesEcho echo;
    echo.prepare (rate);

    MediaSpectrum media;
    media.prepare (rate);

    MasterChain master;
    master.prepare (rate);

    std::vector<float> left (maxBlock), right (maxBlock), mediaLeft (maxBlock), mediaRight (maxBlock);
    std::mt19937 random (42);
    std::uniform_int_distribution<int> blockSize (1, maxBlock);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    double sum = 0.0;

    plinkton::test::RealtimeCheck check;

    for (int block = 0; block < 400; ++block)
    {
        const int n = blockSize (random);

        // Every seventh block (0, 7, 14, ...) gives each strip new random controls: crush stays
        // within 0..0.5, and about one strip in five is disabled.
        if (block % 7 == 0)
        {
            for (auto& strip : strips)
            {
                strip.mix.gain = unit (random);
                strip.mix.highPass = unit (random);
                strip.mix.lowPass = unit (random);
                strip.mix.crush = unit (random) * 0.5f;
                strip.enabled = unit (random) > 0.2f;
                strip.recompute();
            }
        }

        // The echo law alternates block by block, and the media target moves to the next profile
        // every five blocks, wrapping at numProfiles.
        echo.setEcho (unit (random), 60.0 + 200.0 * unit (random), block % 2 == 0 ? nesEchoLaw : snesEchoLaw);
        media.setTarget (block / 5 % MediaSpectrum::numProfiles);

        if (block % 37 == 0)
            media.reset();

        for (int i = 0; i < n; ++i)
        {
            float outLeft = 0.0f, outRight = 0.0f;

            for (int c = 0; c < 4; ++c)
            {
                float l = unit (random) - 0.5f, r = unit (random) - 0.5f;
                strips[c].process (l, r);
                outLeft += l;
                outRight += r;
            }

            echo.process (outLeft, outRight, outLeft, outRight);
            left[static_cast<size_t> (i)] = mediaLeft[static_cast<size_t> (i)] = outLeft;
            right[static_cast<size_t> (i)] = mediaRight[static_cast<size_t> (i)] = outRight;
        }

        media.process (mediaLeft.data(), mediaRight.data(), n);
        master.process (left.data(), right.data(), n, unit (random), unit (random), block % 23 == 0);
        // Since n is at least 1, n - 1 is a valid index; the sum reads both the master's and the
        // media's output.
        sum += left[0] + mediaLeft[static_cast<size_t> (n - 1)];
    }

    EXPECT_EQ (check.allocations(), 0);
    EXPECT_EQ (check.locks(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
