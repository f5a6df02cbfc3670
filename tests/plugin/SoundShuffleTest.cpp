#include "plugin/SoundShuffle.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace plinkton;

TEST (SoundShuffle, PermuteIsABijectionOfFourteenBits)
{
    for (uint32_t seed : { 0u, 1u, 0x61C88647u, 0xFFFFFFFFu })
        for (int lane : { 0, 1 })
        {
            std::vector<bool> seen (16384, false);
            int identity = 0;

            for (uint32_t x = 0; x < 16384; ++x)
            {
                const uint32_t y = SoundShuffle::permute (seed, lane, x);
                ASSERT_LT (y, 16384u);
                ASSERT_FALSE (seen[y]) << "seed " << seed << " lane " << lane << " x " << x;
                seen[y] = true;
                identity += y == x ? 1 : 0;
            }

            EXPECT_LT (identity, 16) << "a permutation that barely moves anything";
        }

    // The two lanes of one seed are different permutations.
    int same = 0;

    for (uint32_t x = 0; x < 16384; ++x)
        same += SoundShuffle::permute (7, 0, x) == SoundShuffle::permute (7, 1, x) ? 1 : 0;

    EXPECT_LT (same, 16);
}

// 10,000 prints under one key: every slot a digit, and no four-digit combination twice on either
// console; then the key moves on.
TEST (SoundShuffle, TenThousandPrintsGetTenThousandCombinations)
{
    Settings settings;
    settings.shuffleSeed = 0x1234567u;
    settings.shuffleCounter = 0;

    std::set<std::array<int32_t, 4>> combinations[2];

    for (int print = 0; print < 10000; ++print)
    {
        shuffleSounds (settings);

        for (size_t console = 0; console < 2; ++console)
        {
            for (int32_t slot : settings.sound[console])
                ASSERT_TRUE (slot >= 0 && slot <= 9);

            combinations[console].insert (settings.sound[console]);
        }
    }

    EXPECT_EQ (combinations[0].size(), 10000u);
    EXPECT_EQ (combinations[1].size(), 10000u);
    EXPECT_EQ (settings.shuffleCounter, 0u);
    EXPECT_EQ (settings.shuffleSeed, lowbias32 (0x1234567u + 0x9E3779B9u));
}

TEST (SoundShuffle, TheCounterWrapsAndTheSeedAdvances)
{
    Settings settings;
    settings.shuffleSeed = 0x61C88647u; // + 0x9E3779B9 wraps to 0, which gives seed 1
    settings.shuffleCounter = 9999;

    Settings reference = settings;
    reference.shuffleCounter = 0;

    shuffleSounds (settings);
    EXPECT_EQ (settings.shuffleCounter, 0u);
    EXPECT_EQ (settings.shuffleSeed, 1u);

    // Counter 9999 used position 9999, which no other position shares.
    for (int print = 0; print < 9999; ++print)
    {
        shuffleSounds (reference);
        EXPECT_NE (reference.sound, settings.sound) << print;
    }

    // The units digit is the lead's slot, the thousands the drums'.
    Settings one;
    one.shuffleSeed = 99;
    shuffleSounds (one);
    uint32_t v = SoundShuffle::permute (99, 0, 0);

    while (v > 9999)
        v = SoundShuffle::permute (99, 0, v);

    EXPECT_EQ (one.sound[0], (std::array<int32_t, 4> { int32_t (v % 10), int32_t (v / 10 % 10), int32_t (v / 100 % 10), int32_t (v / 1000) }));
}
