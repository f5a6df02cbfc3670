// The world selection bag and the coordinator's "WCOR" block: known picks, cycles, the block's bytes
// at their offsets, the round trip, every rejection, every cut point and random damage.

#include "support/TestEnvironment.h"
#include "world/level/WorldRng.h"
#include "world/service/VisualWorldCoordinator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
using Bytes = std::vector<uint8_t>;

// Offsets of the block's fields.
constexpr size_t bagOffset = 16, bagPosOffset = 36, lastWorldOffset = 40, pickCountOffset = 44, bagSeedOffset = 52;
// The offsets chain from the field sizes: the 20-byte bag at 16 ends at 36, then bagPos,
// lastWorld, the 8-byte pickCount at 44 and the 8-byte bagSeed at 52 reach 60. Each of the 20
// rings is a count byte, an index byte and 16 eight-byte slots (2 + 128 = 130), so the rings end
// at 60 + 20 * 130 = 2660, where the 4-byte record count sits, and 80-byte records follow from
// 2664.
constexpr size_t ringsOffset = 60, ringBytes = 130, countOffset = 2660, recordsOffset = 2664, recordBytes = 80;

// The cache is declared before the coordinator so that it is constructed first; the coordinator is
// built from it.
struct Coordinator
{
    WorldAssetCache assets { WorldAssetCache::Loader {} };
    VisualWorldCoordinator c { assets };
};

// Builds a deterministic descriptor for a key whose fields stay inside the limits that expectSound
// checks. For key 33: worldId = 1 + 33 % 20 = 14, skyVariant = 33 % 16 = 1, arrangementVariant =
// 0. seedB = ~key is zero only for an all-ones key, so both seeds are never zero for the keys used
// here.
WorldDescriptor descriptorFor (uint64_t key)
{
    WorldDescriptor d;
    d.printHash = key * 0x9E37ull + 5;
    d.loopKey = key;
    d.arrangementVariant = static_cast<int32_t> (key % 3);
    d.pickCount = key + 40;
    d.worldId = static_cast<int32_t> (1 + key % 20);
    d.worldIdCheck = d.worldId;
    d.seedA = key * golden;
    d.seedB = ~key;
    d.skyVariant = static_cast<int32_t> (key % 16);
    d.signature = key ^ 0xABCDEF;
    return d;
}

// Serialises the coordinator through writeState into memory and copies the written bytes out, so
// blocks can be compared and edited as plain vectors.
Bytes blockOf (const VisualWorldCoordinator& c)
{
    juce::MemoryOutputStream out;
    c.writeState (out);
    const auto* data = static_cast<const uint8_t*> (out.getData());
    return Bytes (data, data + out.getDataSize());
}

bool read (VisualWorldCoordinator& c, const Bytes& bytes)
{
    // The stream reads the vector in place without keeping its own copy, so `bytes` must outlive
    // it, which it does within this call.
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    return c.readState (in);
}

// Writes a value little-endian, low byte first, without regard to host byte order. A negative
// int32_t is widened with sign extension first, so -1 writes four 0xFF bytes.
template <typename Value>
void put (Bytes& bytes, size_t offset, Value value)
{
    for (size_t i = 0; i < sizeof (Value); ++i)
        bytes[offset + i] = static_cast<uint8_t> (static_cast<uint64_t> (value) >> (8 * i));
}

// Reads the little-endian value back by walking from the highest byte down and shifting each byte
// in. Casting to Value keeps only its width, so four 0xFF bytes read back as int32_t -1.
template <typename Value>
Value get (const Bytes& bytes, size_t offset)
{
    uint64_t v = 0;

    for (size_t i = sizeof (Value); i-- > 0;)
        v = (v << 8) | bytes[offset + i];

    return static_cast<Value> (v);
}

// A full block: a bag part-way through a cycle, rings of every fill, and `records` descriptors.
Bytes fullBlock (uint64_t records = 64)
{
    // The bag is reseeded to 77, and seven picks leave it part-way through a cycle at bagPos 7.
    // The descriptors are remembered with keys 1..records, oldest first.
    Coordinator k;
    k.c.reseedBag (77);

    for (int i = 0; i < 7; ++i)
        k.c.pickWorld();

    for (uint64_t key = 1; key <= records; ++key)
        k.c.rememberDescriptor (descriptorFor (key));

    auto bytes = blockOf (k.c);

    // The rings are patched directly into the bytes. Ring r holds count r % 17 (0..16) and index
    // (r * 7) % 16 (0..15), so every fill up to full is covered while staying inside the limits.
    // For r = 2, the count is 2, the index is 14 and slot 15 is 3 * 1000 + 15 = 3015; the
    // round-trip test finds these values in getRing (3).
    for (size_t r = 0; r < 20; ++r)
    {
        const auto ring = ringsOffset + r * ringBytes;
        bytes[ring] = static_cast<uint8_t> (r % 17);
        bytes[ring + 1] = static_cast<uint8_t> ((r * 7) % 16);

        for (size_t slot = 0; slot < 16; ++slot)
            put<uint64_t> (bytes, ring + 2 + slot * 8, (r + 1) * 1000 + slot);
    }

    return bytes;
}

// The block's invariants on a coordinator that accepted it.
void expectSound (const VisualWorldCoordinator& c)
{
    // An empty bag is all zeros. Any other bag must sort to exactly 1..20, so the check rejects
    // both a repeated world and a missing one.
    const auto& s = c.getSelection();
    const bool empty = std::all_of (s.bag.begin(), s.bag.end(), [] (uint8_t v) { return v == 0; });
    auto sorted = s.bag;
    std::sort (sorted.begin(), sorted.end());

    if (! empty)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ (sorted[static_cast<size_t> (i)], i + 1);

    // A position may equal 20, meaning the bag is used up. An empty bag is sound only at position
    // 0.
    EXPECT_TRUE (s.bagPos >= 0 && s.bagPos <= 20 && ! (empty && s.bagPos != 0));
    EXPECT_TRUE (s.lastWorld >= 0 && s.lastWorld <= 20);

    for (int w = 1; w <= 20; ++w)
        EXPECT_TRUE (c.getRing (w).count <= 16 && c.getRing (w).index <= 15);

    // At most 64 descriptors are kept, with no key listed twice, and every listed key must resolve
    // to a descriptor with valid fields.
    const auto& order = c.getDescriptorOrder();
    EXPECT_LE (order.size(), 64u);
    EXPECT_EQ (std::set<uint64_t> (order.begin(), order.end()).size(), order.size());

    for (const auto key : order)
    {
        const auto d = c.findDescriptor (key);
        ASSERT_TRUE (d.has_value());
        EXPECT_TRUE (d->worldId >= 1 && d->worldId <= 20 && d->worldIdCheck == d->worldId);
        EXPECT_TRUE (d->seedA != 0 || d->seedB != 0);
        EXPECT_TRUE (d->skyVariant >= 0 && d->skyVariant <= 15);
    }
}
} // namespace

// The exact first five picks pin the unseeded shuffle. After only the first pick, the seed, the
// position and the count are already set.
TEST (WorldSelectionBag, AnUnseededBagStartsWithTheShuffleOf24301)
{
    Coordinator k;
    std::vector<int> picks;

    for (int i = 0; i < 5; ++i)
    {
        picks.push_back (k.c.pickWorld());

        if (i == 0)
        {
            EXPECT_EQ (k.c.getSelection().bagSeed, 24301 + 0x3C6EF372FE94F82Aull);
            EXPECT_EQ (k.c.getSelection().bagPos, 1);
            EXPECT_EQ (k.c.getSelection().pickCount, 1u);
        }
    }

    EXPECT_EQ (picks, (std::vector<int> { 17, 12, 5, 16, 2 }));
    EXPECT_EQ (k.c.getSelection().lastWorld, 2);
}

// For each seed, 20 picks must cover all of 1..20. The 21st pick, the first of the next cycle,
// must differ from the 20th so that no world repeats at the refill.
TEST (WorldSelectionBag, EveryCycleHandsOutAllTwentyAndNeverRepeatsAcrossItsSeam)
{
    Coordinator k;

    for (uint64_t seed = 0; seed < 10000; ++seed)
    {
        k.c.reseedBag (seed);
        std::set<int> cycle;
        int last = 0;

        for (int i = 0; i < 20; ++i)
        {
            last = k.c.pickWorld();
            ASSERT_TRUE (last >= 1 && last <= 20);
            cycle.insert (last);
        }

        ASSERT_EQ (cycle.size(), 20u) << "seed " << seed;
        ASSERT_NE (k.c.pickWorld(), last) << "seed " << seed;
    }

    // Reseeding: 0 becomes 0x5eed, the bag empties, the count stays.
    k.c.reseedBag (0);
    EXPECT_EQ (k.c.getSelection().bagSeed, 0x5eedu);
    EXPECT_EQ (k.c.getSelection().bag, (std::array<uint8_t, 20> {}));
    EXPECT_EQ (k.c.getSelection().bagPos, 0);
    // Each of the 10000 seeds took 21 picks, so the count is 10000 * 21 = 210000; reseeding did
    // not clear it.
    EXPECT_EQ (k.c.getSelection().pickCount, 210000u);
}

TEST (WorldCoordinatorState, TheBlockHoldsEveryFieldAtItsOffset)
{
    Coordinator k;
    k.c.reseedBag (123);

    for (int i = 0; i < 3; ++i)
        k.c.pickWorld();

    k.c.rememberDescriptor (descriptorFor (9));
    k.c.rememberDescriptor (descriptorFor (4));
    const auto bytes = blockOf (k.c);
    const auto& s = k.c.getSelection();

    // The size is the 2664-byte header plus two 80-byte records, which is 2824 bytes.
    ASSERT_EQ (bytes.size(), 2664u + 2 * 80u);
    EXPECT_EQ (std::memcmp (bytes.data(), "WCOR", 4), 0);
    EXPECT_EQ (get<int32_t> (bytes, 4), 1);
    EXPECT_EQ (std::memcmp (bytes.data() + 8, "WSEL", 4), 0);
    EXPECT_EQ (get<int32_t> (bytes, 12), 1);
    EXPECT_TRUE (std::equal (s.bag.begin(), s.bag.end(), bytes.begin() + bagOffset));
    EXPECT_EQ (get<int32_t> (bytes, bagPosOffset), 3);
    EXPECT_EQ (get<int32_t> (bytes, lastWorldOffset), s.lastWorld);
    EXPECT_EQ (get<uint64_t> (bytes, pickCountOffset), 3u);
    EXPECT_EQ (get<uint64_t> (bytes, bagSeedOffset), 123 + 2 * golden);
    EXPECT_EQ (get<int32_t> (bytes, countOffset), 2);

    // Oldest key first, each record field by field.
    for (size_t r = 0; r < 2; ++r)
    {
        const auto d = descriptorFor (r == 0 ? 9 : 4);
        const auto at = recordsOffset + r * recordBytes;
        EXPECT_EQ (std::memcmp (bytes.data() + at, "WDSC", 4), 0);
        EXPECT_EQ (get<int32_t> (bytes, at + 4), 1);
        EXPECT_EQ (get<int32_t> (bytes, at + 8), 6);
        EXPECT_EQ (get<int32_t> (bytes, at + 12), 1);
        EXPECT_EQ (get<uint64_t> (bytes, at + 16), d.printHash);
        EXPECT_EQ (get<uint64_t> (bytes, at + 24), d.loopKey);
        EXPECT_EQ (get<int32_t> (bytes, at + 32), d.arrangementVariant);
        EXPECT_EQ (get<uint64_t> (bytes, at + 36), d.pickCount);
        EXPECT_EQ (get<int32_t> (bytes, at + 44), d.worldId);
        EXPECT_EQ (get<int32_t> (bytes, at + 48), d.worldIdCheck);
        EXPECT_EQ (get<uint64_t> (bytes, at + 52), d.seedA);
        EXPECT_EQ (get<uint64_t> (bytes, at + 60), d.seedB);
        EXPECT_EQ (get<int32_t> (bytes, at + 68), d.skyVariant);
        EXPECT_EQ (get<uint64_t> (bytes, at + 72), d.signature);
    }
}

TEST (WorldCoordinatorState, ARoundTripReproducesTheMemoryAndTheNextPick)
{
    // Writing a coordinator that has just read a block must reproduce that block byte for byte.
    const auto bytes = fullBlock();
    Coordinator restored;
    ASSERT_TRUE (read (restored.c, bytes));
    EXPECT_EQ (blockOf (restored.c), bytes);
    EXPECT_EQ (restored.c.getRing (3).count, 2);
    EXPECT_EQ (restored.c.getRing (3).index, 14);
    EXPECT_EQ (restored.c.getRing (3).slots[15], 3015u);
    EXPECT_EQ (*restored.c.findDescriptor (33), descriptorFor (33));

    // The sequence of worlds goes on where it left off, across a refill.
    Coordinator original;
    ASSERT_TRUE (read (original.c, bytes));

    // Before every pick, the copy re-reads the original's current block. Each intermediate state,
    // not only the first, must therefore predict the next pick. Starting at bagPos 7, the 14th
    // pick crosses the refill.
    Coordinator copy; // reading replaces its whole memory each time

    for (int i = 0; i < 30; ++i)
    {
        ASSERT_TRUE (read (copy.c, blockOf (original.c)));
        ASSERT_EQ (copy.c.pickWorld(), original.c.pickWorld()) << "pick " << i;
    }

    // Reading leaves the current world and descriptor alone.
    EXPECT_EQ (restored.c.getCurrentWorldId(), 0);
    EXPECT_EQ (restored.c.getCurrentDescriptor(), WorldDescriptor {});
}

// Each case damages a fresh copy of an eight-record block in one way and states whether the result
// must still be accepted. The cases cover values on both sides of each limit.
TEST (WorldCoordinatorState, EveryFailedCheckRejectsTheWholeBlock)
{
    struct Case
    {
        const char* name;
        std::function<void (Bytes&)> damage;
        bool accepted;
    };

    const auto setBag = [] (Bytes& b, std::array<uint8_t, 20> bag) { std::copy (bag.begin(), bag.end(), b.begin() + bagOffset); };
    const auto zeros = std::array<uint8_t, 20> {};

    const std::vector<Case> cases {
        { "block magic", [] (Bytes& b) { b[0] = 'X'; }, false },
        { "block version", [] (Bytes& b) { put<int32_t> (b, 4, 2); }, false },
        { "selection magic", [] (Bytes& b) { b[11] = 'x'; }, false },
        { "selection version", [] (Bytes& b) { put<int32_t> (b, 12, 0); }, false },
        { "bag value 21", [] (Bytes& b) { b[bagOffset + 3] = 21; }, false },
        { "bag value repeated", [] (Bytes& b) { b[bagOffset + 3] = b[bagOffset + 4]; }, false },
        { "19 ids and a 0", [] (Bytes& b) { std::replace (b.begin() + bagOffset, b.begin() + bagOffset + 20, uint8_t (7), uint8_t (0)); }, false },
        { "empty bag at position 5", [&] (Bytes& b) { setBag (b, zeros); put<int32_t> (b, bagPosOffset, 5); }, false },
        { "empty bag at position 0", [&] (Bytes& b) { setBag (b, zeros); put<int32_t> (b, bagPosOffset, 0); }, true },
        { "position 21", [] (Bytes& b) { put<int32_t> (b, bagPosOffset, 21); }, false },
        { "position 20", [] (Bytes& b) { put<int32_t> (b, bagPosOffset, 20); }, true },
        { "negative position", [] (Bytes& b) { put<int32_t> (b, bagPosOffset, -1); }, false },
        { "last world 21", [] (Bytes& b) { put<int32_t> (b, lastWorldOffset, 21); }, false },
        { "negative last world", [] (Bytes& b) { put<int32_t> (b, lastWorldOffset, -3); }, false },
        { "ring count 17", [] (Bytes& b) { b[ringsOffset + 5 * ringBytes] = 17; }, false },
        { "ring index 16", [] (Bytes& b) { b[ringsOffset + 19 * ringBytes + 1] = 16; }, false },
        { "ring count 16 at index 15", [] (Bytes& b) { b[ringsOffset] = 16; b[ringsOffset + 1] = 15; }, true },
        { "65 records", [] (Bytes& b) { put<int32_t> (b, countOffset, 65); }, false },
        { "negative record count", [] (Bytes& b) { put<int32_t> (b, countOffset, -1); }, false },
        { "record magic", [] (Bytes& b) { b[recordsOffset + 2 * recordBytes] = 'w'; }, false },
        { "record version", [] (Bytes& b) { put<int32_t> (b, recordsOffset + 4, 2); }, false },
        { "world id 0", [] (Bytes& b) { put<int32_t> (b, recordsOffset + 44, 0); put<int32_t> (b, recordsOffset + 48, 0); }, false },
        { "world id 21", [] (Bytes& b) { put<int32_t> (b, recordsOffset + 44, 21); put<int32_t> (b, recordsOffset + 48, 21); }, false },
        { "world id check differs", [] (Bytes& b) { put<int32_t> (b, recordsOffset + 48, 9); }, false },
        { "both seeds 0", [] (Bytes& b) { put<uint64_t> (b, recordsOffset + 52, 0); put<uint64_t> (b, recordsOffset + 60, 0); }, false },
        { "one seed 0", [] (Bytes& b) { put<uint64_t> (b, recordsOffset + 52, 0); }, true },
        { "sky variant 16", [] (Bytes& b) { put<int32_t> (b, recordsOffset + 68, 16); }, false },
        { "negative sky variant", [] (Bytes& b) { put<int32_t> (b, recordsOffset + 68, -1); }, false },
        { "bytes after the last record", [] (Bytes& b) { b.insert (b.end(), { 1, 2, 3 }); }, true },
        { "fewer records than counted", [] (Bytes& b) { put<int32_t> (b, countOffset, 5); }, true },
    };

    // `before` is a known state that differs from `full`. Restoring it ahead of every case shows
    // that a rejected block leaves the memory exactly as it was.
    Coordinator k;
    k.c.reseedBag (5);
    k.c.rememberDescriptor (descriptorFor (500));
    const auto before = blockOf (k.c);
    const auto full = fullBlock (8);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = full;
        c.damage (bytes);
        ASSERT_TRUE (read (k.c, before));

        plinkton::test::StderrCapture captured;
        // A rejection must emit exactly one diagnostic line. An acceptance must emit none and must
        // leave every invariant intact.
        EXPECT_EQ (read (k.c, bytes), c.accepted);

        if (c.accepted)
        {
            expectSound (k.c);
            EXPECT_TRUE (captured.productLines().empty());
        }
        else
        {
            EXPECT_EQ (blockOf (k.c), before);
            EXPECT_EQ (captured.productLines(), "PLINKTON: world state unreadable, keeping a fresh bag\n");
        }
    }
}

TEST (WorldCoordinatorState, ARecordOfAKeySeenBeforeReplacesItsFieldsInPlace)
{
    // Three records are built, the count is raised to 4, and a fourth record for key 1 is
    // appended. That record is copied from a writer's block, where its only record starts at
    // recordsOffset.
    auto bytes = fullBlock (3);
    auto later = descriptorFor (1);
    later.signature = 0x5150;
    later.worldId = later.worldIdCheck = 18;

    // A fourth record for key 1.
    put<int32_t> (bytes, countOffset, 4);
    Coordinator writer;
    writer.c.rememberDescriptor (later);
    const auto one = blockOf (writer.c);
    bytes.insert (bytes.end(), one.begin() + recordsOffset, one.end());

    Coordinator k;
    ASSERT_TRUE (read (k.c, bytes));
    // Key 1 keeps its first place in the order while taking the later record's fields.
    EXPECT_EQ (std::vector<uint64_t> (k.c.getDescriptorOrder().begin(), k.c.getDescriptorOrder().end()),
               (std::vector<uint64_t> { 1, 2, 3 }));
    EXPECT_EQ (*k.c.findDescriptor (1), later);
}

TEST (WorldCoordinatorState, NoCutPointOfAFullBlockIsAccepted)
{
    // Every prefix from 0 to 7783 bytes (2664 + 64 * 80 = 7784) must be rejected. The quiet
    // capture keeps the many diagnostic lines out of the output.
    const auto bytes = fullBlock();
    ASSERT_EQ (bytes.size(), 2664u + 64 * 80u);
    Coordinator k;
    const auto before = blockOf (k.c);
    plinkton::test::StderrCapture quiet;

    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const Bytes cut (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (length));
        ASSERT_FALSE (read (k.c, cut)) << "cut at " << length;
    }

    // After every rejection, the memory is still that of a fresh coordinator, and the untouched
    // block is still accepted.
    EXPECT_EQ (blockOf (k.c), before);
    EXPECT_TRUE (read (k.c, bytes));
}

TEST (WorldCoordinatorState, RandomDamageIsRejectedOrLeavesASoundMemory)
{
    const auto bytes = fullBlock();
    // A fixed seed makes every trial reproducible.
    std::mt19937_64 random (31);
    plinkton::test::StderrCapture quiet;
    int accepted = 0;

    // A block replaces the whole memory when it is accepted, so two coordinators serve every trial.
    Coordinator k, again;

    for (int trial = 0; trial < 3000; ++trial)
    {
        auto damaged = bytes;
        // Each trial XORs one to four bytes with a nonzero mask, so each flip changes its byte.
        // One trial in eight is also truncated to a shorter length.
        const int flips = 1 + static_cast<int> (random() % 4);

        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] ^= static_cast<uint8_t> (1 + random() % 255);

        if (random() % 8 == 0)
            damaged.resize (random() % damaged.size());

        // A damaged block that is accepted must be sound and must survive a further write and read
        // unchanged.
        if (read (k.c, damaged))
        {
            ++accepted;
            SCOPED_TRACE (trial);
            expectSound (k.c);

            // What it accepted, it writes and reads back alike.
            ASSERT_TRUE (read (again.c, blockOf (k.c)));
            EXPECT_EQ (blockOf (again.c), blockOf (k.c));
        }
    }

    EXPECT_GT (accepted, 0); // damage to signatures and hashes is taken as it is
}
