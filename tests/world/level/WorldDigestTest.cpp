// The canonical digest of world-building results (test support): its byte stream is fixed.

#include "support/WorldDigest.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// This is a reference FNV-1a 64. It starts from the offset basis and, for each byte, xors the byte
// in, then multiplies by the FNV prime. Digest is checked against it over hand-written bytes.
uint64_t fnv (const void* data, size_t size)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    const auto* p = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 0x100000001B3ull;

    return hash;
}
} // namespace

TEST (WorldDigest, IsFnv1aOverTheCanonicalBytes)
{
    // With no bytes fed, the digest is just the offset basis.
    EXPECT_EQ (test::Digest().value(), 0xCBF29CE484222325ull);

    test::Digest a;
    a.u8 (0x61);
    EXPECT_EQ (a.value(), 0xAF63DC4C8601EC8Cull); // FNV-1a 64 of "a"

    // Integers little-endian at their width, floats by bit pattern, texts with their byte count.
    test::Digest b;
    b.i32 (-2);
    b.f32 (-0.0f);
    b.f64 (1.0);
    b.boolean (true);
    b.text (std::string_view ("ab"));
    // The layout is 4 + 4 + 8 + 1 bytes, followed by the text. The text takes an 8-byte
    // little-endian length before its bytes, so "ab" adds ten bytes. The sign of -0.0f lands in
    // the top byte of its group.
    const unsigned char bytes[] = { 0xFE, 0xFF, 0xFF, 0xFF,                          // -2
                                    0x00, 0x00, 0x00, 0x80,                          // -0.0f
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
                                    0x01,                                            // true
                                    0x02, 0, 0, 0, 0, 0, 0, 0, 'a', 'b' };           // "ab"
    EXPECT_EQ (b.value(), fnv (bytes, sizeof (bytes)));

    test::Digest zero;
    zero.f32 (0.0f);
    test::Digest negativeZero;
    negativeZero.f32 (-0.0f);
    // Floats are hashed by bit pattern, so 0.0f and -0.0f digest differently even though they
    // compare equal.
    EXPECT_NE (zero.value(), negativeZero.value());
}

TEST (WorldDigest, EveryFieldCounts)
{
    const MusicalVisualPlan plan;
    const uint64_t base = test::digestOf (plan);

    // Each change starts from a fresh copy of the default plan. So every inequality shows that one
    // field, or one added element, enters the digest.
    MusicalVisualPlan changed = plan;
    changed.energy = 0.25f;
    EXPECT_NE (test::digestOf (changed), base);

    changed = plan;
    changed.holdPoints.push_back (0.0);
    EXPECT_NE (test::digestOf (changed), base);

    changed = plan;
    changed.events.emplace_back();
    EXPECT_NE (test::digestOf (changed), base);

    PreparedWorld world;
    const uint64_t worldBase = test::digestOf (world);
    world.layoutKey = "m:Hg|b184|L";
    const uint64_t keyed = test::digestOf (world);
    EXPECT_NE (keyed, worldBase);
    // This is compared with the keyed digest, not the base one. That way the descriptor change is
    // shown to count on its own, on top of the layout key.
    world.descriptor.reserved1 = 7;
    EXPECT_NE (test::digestOf (world), keyed);
    // The world is reset before each further change, so each check compares against the default
    // world's digest.
    world = PreparedWorld();
    world.emitters.emplace_back();
    EXPECT_NE (test::digestOf (world), worldBase);
    world = PreparedWorld();
    world.plan.tempo = 121.0;
    EXPECT_NE (test::digestOf (world), worldBase);

    world::detail::Timeline timeline;
    const uint64_t timelineBase = test::digestOf (timeline);
    timeline.promoted = 1;
    EXPECT_NE (test::digestOf (timeline), timelineBase);

    // Frozen: the digests of the default records.
    EXPECT_EQ (base, 0x8375255F1D3C6682ull);
    EXPECT_EQ (worldBase, 0x428FD8CA61D0EE9Aull);
    EXPECT_EQ (timelineBase, 0xE7D16C6B24F5C8F5ull);
}
