/*
 * Pins the generator and hash helpers behind world seeding: xoshiro256** stepping, mix64, fnv1a64,
 * hashCombine, the seeding rules, nextDouble and uniformInt. Most checks compare with fixed values
 * or with a formula recomputed here, so a changed constant or a reordered step fails at once. The
 * draw tests step a copy of the generator with raw next() calls and then compare whole generators,
 * which also fixes how many draws each call takes.
 */
#include "world/level/WorldRng.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>

using namespace plinkton::world;

// The published first outputs of xoshiro256** from the state 1, 2, 3, 4.
TEST (WorldRng, XoshiroMatchesThePublishedSequence)
{
    auto rng = Rng::fromState (1, 2, 3, 4);
    // Traced by hand: the output scrambles state word 1, so 2 * 5 = 10, rotated left by 7 is 1280,
    // and times 9 is 11520. The update leaves word 1 at 2 ^ (3 ^ 1) = 0, so the second output is
    // 0.
    const std::array<uint64_t, 6> expected { 11520ull, 0ull, 1509978240ull, 1215971899390074240ull,
                                             1216172134540287360ull, 607988272756665600ull };

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (rng.next(), expected[i]);
    }
}

// mix64(x + golden) is one SplitMix64 step from x: the published outputs from the seeds 1234567 and 0.
TEST (WorldRng, Mix64GivesThePublishedSplitMixOutputs)
{
    const std::array<uint64_t, 5> from1234567 { 6457827717110365317ull, 3203168211198807973ull, 9817491932198370423ull,
                                                4593380528125082431ull, 16408922859458223821ull };
    uint64_t state = 1234567;

    for (size_t i = 0; i < from1234567.size(); ++i)
    {
        SCOPED_TRACE (i);
        // The increment comes first, so the first value is mix64(1234567 + golden), not
        // mix64(1234567).
        state += golden;
        EXPECT_EQ (mix64 (state), from1234567[i]);
    }

    EXPECT_EQ (mix64 (golden), 0xE220A8397B1DCDAFull);
    EXPECT_EQ (mix64 (2 * golden), 0x6E789E6AA1B965F4ull);
    EXPECT_EQ (2 * golden, 0x3C6EF372FE94F82Aull);
}

TEST (WorldRng, Fnv1aMatchesThePublishedValues)
{
    EXPECT_EQ (fnv1a64 (""), 0xCBF29CE484222325ull);
    EXPECT_EQ (fnv1a64 ("a"), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ (fnv1a64 ("foobar"), 0x85944171F73967E8ull);
    // Bytes above 0x7F enter unsigned, whatever the signedness of char.
    EXPECT_EQ (fnv1a64 ("\xff"), (fnvOffsetBasis ^ 0xFFull) * fnvPrime);
}

TEST (WorldRng, HashCombineFollowsItsFormula)
{
    // With 0 and 0 the formula collapses: 0 ^ (0 + golden + 0 + 0) is golden, and adding golden
    // again gives 2 * golden.
    EXPECT_EQ (hashCombine (0, 0), mix64 (2 * golden));
    const uint64_t s = 0x0123456789ABCDEFull;
    EXPECT_EQ (hashCombine (s, 7), mix64 ((s ^ (7 + golden + (s << 6) + (s >> 2))) + golden));
    EXPECT_NE (hashCombine (s, 7), hashCombine (s, 8));
}

// The seeding rules, fixed by their state words.
TEST (WorldRng, SeedingGivesTheFixedStates)
{
    struct Case
    {
        uint64_t a, b;
        std::array<uint64_t, 4> state;
    };

    // Comparing whole generators checks all four state words, not only those a first draw reads.
    const Case cases[] = {
        { 0, 0, { 0xD94499DB77635078ull, 0x8F1D49231144A97Dull, 0xF850B2E67D6C7A05ull, 0x5F673E5C491F7B18ull } },
        { 1, 2, { 0x3AB8F3E0C26EA681ull, 0x333E2350AA08E925ull, 0x56D05445CC8D7D49ull, 0x8354CD30C3E79538ull } },
        { 0xDEADBEEF, 0xC0FFEE, { 0x1863FD41603A6DA1ull, 0xD5B8BC0E4EA68E18ull, 0xD58C3E0FEA5D74AAull, 0x0A106FBC89E3ECBDull } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ (Rng::fromWords (c.a, c.b), Rng::fromState (c.state[0], c.state[1], c.state[2], c.state[3]));
    }

    auto rng = Rng::fromWord (42);
    EXPECT_EQ (Rng::fromWord (42), Rng::fromWords (42, 42 + golden));
    EXPECT_EQ (rng.next(), 0xBF92D398282541B6ull);
    EXPECT_EQ (rng.next(), 0xB2A3A84915E0E6DBull);
}

TEST (WorldRng, NextDoubleTakesTheTop53Bits)
{
    auto rng = Rng::fromState (1, 2, 3, 4);
    auto raw = rng;

    for (int i = 0; i < 64; ++i)
    {
        const double u = rng.nextDouble();
        // Shifting right by 11 keeps the top 53 bits, and dividing by 2^53 maps them onto [0, 1).
        // The largest draw gives (2^53 - 1) / 2^53.
        EXPECT_EQ (u, static_cast<double> (raw.next() >> 11) / 9007199254740992.0);
        EXPECT_GE (u, 0.0);
        EXPECT_LT (u, 1.0);
    }
}

TEST (WorldRng, UniformIntBelowTwoDrawsNothing)
{
    // The unchanged generator afterwards shows that no draw was taken for any n of 1 or less.
    for (const int n : { 1, 0, -3, INT_MIN })
    {
        SCOPED_TRACE (n);
        auto rng = Rng::fromWords (5, 6);
        EXPECT_EQ (rng.uniformInt (n), 0u);
        EXPECT_EQ (rng, Rng::fromWords (5, 6));
    }
}

TEST (WorldRng, UniformIntOfTwoIsTheTopBitOfOneDraw)
{
    auto rng = Rng::fromWords (7, 8);

    for (int i = 0; i < 64; ++i)
    {
        auto raw = rng;
        const uint32_t bit = rng.uniformInt (2);
        // For n = 2 the threshold (2^32 - 2) mod 2 is 0, so the first draw is kept. The high word
        // of (draw >> 32) * 2 is then that draw's top bit.
        EXPECT_EQ (bit, raw.next() >> 63);
        EXPECT_EQ (rng, raw);
    }
}

TEST (WorldRng, UniformIntStaysBelowN)
{
    auto rng = Rng::fromWords (9, 10);

    for (const int n : { 2, 3, 5, 7, 16, 100, 1000003, 1500000000, INT_MAX })
    {
        SCOPED_TRACE (n);

        for (int i = 0; i < 2000; ++i)
            ASSERT_LT (rng.uniformInt (n), static_cast<uint32_t> (n));
    }
}

// For n = 1.5e9 about three draws in ten fall below the rejection threshold (2^32 mod n); such a
// draw is replaced by the next one.
TEST (WorldRng, UniformIntRejectsTheDrawsBelowItsThreshold)
{
    const int n = 1500000000;
    // For n = 1.5e9: 2^32 - n = 2794967296, and that mod n is 1294967296, about 0.30 of 2^32.
    const uint64_t threshold = (0x100000000ull - n) % n;
    int rejected = 0;

    for (uint64_t seed = 0; seed < 64; ++seed)
    {
        SCOPED_TRACE (seed);
        auto rng = Rng::fromWord (seed);
        auto raw = rng;
        // The high word of the top 32 bits times n is the result, and the low word is compared
        // with the threshold.
        const uint64_t first = (raw.next() >> 32) * n;

        if ((first & 0xFFFFFFFFull) >= threshold)
        {
            EXPECT_EQ (rng.uniformInt (n), first >> 32);
            EXPECT_EQ (rng, raw);
            continue;
        }

        ++rejected;
        uint64_t m = first;

        // Each candidate whose low word falls below the threshold is replaced by one from a fresh
        // draw.
        while ((m & 0xFFFFFFFFull) < threshold)
            m = (raw.next() >> 32) * n;

        const uint32_t value = rng.uniformInt (n);
        EXPECT_EQ (value, m >> 32);
        EXPECT_LT (value, static_cast<uint32_t> (n));
        EXPECT_EQ (rng, raw);
    }

    // At least one of the 64 seeds must take the rejection branch, so the replay above is really
    // exercised.
    EXPECT_GT (rejected, 0);
}
