// The world coordinator's selection bag and its saved "WCOR" block: the bag, the signature rings and
// the remembered descriptors.

#include "world/service/VisualWorldCoordinator.h"

#include "world/level/WorldRng.h"

#include <cstdio>
#include <cstring>

namespace plinkton::world
{
namespace
{
    // Seed of a refill while bagSeed is still 0, that is, before any refill or reseed has set one.
    constexpr uint64_t firstBagSeed = 24301;
    // reseedBag stores this in place of 0, so a reseeded bag never falls back to firstBagSeed.
    constexpr uint64_t emptySeed = 0x5eed;
    // Each version is matched exactly on reading; any other value fails the whole block.
    constexpr int32_t blockVersion = 1;
    constexpr int32_t selectionVersion = 1;
    constexpr int32_t recordVersion = 1;

    // Reads little-endian fields from a stream; a field that is not all there fails, so a block
    // cut short never passes with zeros in place of what it lost.
    class FieldReader
    {
    public:
        explicit FieldReader (juce::InputStream& source) : in (source) {}

        // True only when all `count` bytes arrive; a short read fails instead of leaving zeros.
        bool bytes (void* destination, int count) { return in.read (destination, count) == count; }

        // Sized 5 to take a four-letter literal with its terminator; only the first four bytes are
        // compared.
        bool magic (const char (&expected)[5])
        {
            char got[4] {};
            return bytes (got, 4) && std::memcmp (got, expected, 4) == 0;
        }

        template <typename Value>
        bool value (Value& out)
        {
            uint8_t raw[sizeof (Value)];

            if (! bytes (raw, static_cast<int> (sizeof (Value))))
                return false;

            uint64_t v = 0;

            // Walks the bytes from last to first, so the first byte ends lowest: for an int32 the
            // bytes 01 02 00 00 give 0x0201, and FF FF FF FF cast back to -1.
            for (size_t i = sizeof (Value); i-- > 0;)
                v = (v << 8) | raw[i];

            out = static_cast<Value> (v);
            return true;
        }

        // An int32 that must hold `expected`.
        bool version (int32_t expected)
        {
            int32_t v = 0;
            return value (v) && v == expected;
        }

    private:
        juce::InputStream& in;
    };

    // Reads 20 bag bytes: each 0..20, no non-zero value twice, and either all zero or all of 1..20.
    bool readBag (FieldReader& r, std::array<uint8_t, 20>& bag)
    {
        if (! r.bytes (bag.data(), static_cast<int> (bag.size())))
            return false;

        // Indexed by id 0..20; the `id > 20` test runs first, so the index stays in range.
        std::array<bool, 21> seen {};
        int filled = 0;

        for (const auto id : bag)
        {
            if (id > 20 || (id != 0 && seen[id]))
                return false;

            // Zero never marks itself seen, so any number of empty slots pass.
            seen[id] = id != 0;
            filled += id != 0 ? 1 : 0;
        }

        // Twenty distinct non-zero ids of at most 20 can only be 1..20, a full permutation.
        return filled == 0 || filled == 20;
    }

    bool readRecord (FieldReader& r, WorldDescriptor& d)
    {
        if (! r.magic ("WDSC") || ! r.version (recordVersion))
            return false;

        // The version is stored only as the record header, so it is set here rather than read.
        d.version = recordVersion;

        // The fields are read in exactly the order and widths writeRecord writes them.
        if (! (r.value (d.reserved1) && r.value (d.reserved2) && r.value (d.printHash) && r.value (d.loopKey)
               && r.value (d.arrangementVariant) && r.value (d.pickCount) && r.value (d.worldId) && r.value (d.worldIdCheck)
               && r.value (d.seedA) && r.value (d.seedB) && r.value (d.skyVariant) && r.value (d.signature)))
            return false;

        return d.worldId >= 1 && d.worldId <= 20 && d.worldIdCheck == d.worldId && (d.seedA != 0 || d.seedB != 0)
               && static_cast<uint32_t> (d.skyVariant) <= 15;
    }

    void writeRecord (juce::OutputStream& out, const WorldDescriptor& d)
    {
        out.write ("WDSC", 4);
        out.writeInt (recordVersion);
        out.writeInt (d.reserved1);
        out.writeInt (d.reserved2);
        out.writeInt64 (static_cast<juce::int64> (d.printHash));
        out.writeInt64 (static_cast<juce::int64> (d.loopKey));
        out.writeInt (d.arrangementVariant);
        out.writeInt64 (static_cast<juce::int64> (d.pickCount));
        out.writeInt (d.worldId);
        out.writeInt (d.worldIdCheck);
        out.writeInt64 (static_cast<juce::int64> (d.seedA));
        out.writeInt64 (static_cast<juce::int64> (d.seedB));
        out.writeInt (d.skyVariant);
        out.writeInt64 (static_cast<juce::int64> (d.signature));
    }
} // namespace

//==================================================================================================
int VisualWorldCoordinator::pickWorld()
{
    auto& s = memory.selection;

    // Refills when the bag was emptied (by reseedBag or never filled), used up, or holds a
    // position out of range.
    if (s.bag[0] == 0 || s.bagPos >= numWorlds || s.bagPos < 0)
    {
        const uint64_t seed = s.bagSeed != 0 ? s.bagSeed : firstBagSeed;
        // The stored seed is advanced before the shuffle, so the next refill shuffles from a
        // different seed.
        s.bagSeed = seed + 2 * golden;

        for (int i = 0; i < numWorlds; ++i)
            s.bag[static_cast<size_t> (i)] = static_cast<uint8_t> (i + 1);

        auto rng = Rng::fromWord (seed);

        // From the last slot down, each slot swaps with the one `uniformInt` picks for it, as in a
        // Fisher–Yates shuffle.
        for (int i = numWorlds - 1; i >= 1; --i)
            if (const auto j = static_cast<int> (rng.uniformInt (i + 1)); j != i)
                std::swap (s.bag[static_cast<size_t> (i)], s.bag[static_cast<size_t> (j)]);

        // A cycle never starts with the world that ended the one before.
        if (s.lastWorld != 0 && s.bag[0] == s.lastWorld)
            std::swap (s.bag[0], s.bag[1 + rng.uniformInt (numWorlds - 1)]);

        s.bagPos = 0;
    }

    // After a refill bagPos is 0, and otherwise it is below 20, so the index is in range.
    const int id = s.bag[static_cast<size_t> (s.bagPos)];
    ++s.bagPos;
    ++s.pickCount;
    s.lastWorld = id;
    return id;
}

void VisualWorldCoordinator::reseedBag (uint64_t seed)
{
    auto& s = memory.selection;
    s.bagSeed = seed != 0 ? seed : emptySeed;
    // An empty bag has bag[0] == 0, which makes the next pickWorld refill it from the new seed.
    s.bag.fill (0);
    s.bagPos = 0;
}

//==================================================================================================
void VisualWorldCoordinator::writeState (juce::OutputStream& out) const
{
    const auto& s = memory.selection;
    out.write ("WCOR", 4);
    out.writeInt (blockVersion);
    out.write ("WSEL", 4);
    out.writeInt (selectionVersion);
    // Twenty raw bytes with no length field; readBag reads exactly this many.
    out.write (s.bag.data(), s.bag.size());
    out.writeInt (s.bagPos);
    out.writeInt (s.lastWorld);
    out.writeInt64 (static_cast<juce::int64> (s.pickCount));
    out.writeInt64 (static_cast<juce::int64> (s.bagSeed));

    for (const auto& ring : memory.rings)
    {
        out.writeByte (static_cast<char> (ring.count));
        out.writeByte (static_cast<char> (ring.index));

        for (const auto signature : ring.slots)
            out.writeInt64 (static_cast<juce::int64> (signature));
    }

    // The count comes first, then one record per key, oldest first; `at` relies on both containers
    // holding the same keys.
    out.writeInt (static_cast<int> (memory.descriptorOrder.size()));

    for (const auto key : memory.descriptorOrder)
        writeRecord (out, memory.descriptors.at (key));
}

bool VisualWorldCoordinator::readMemory (juce::InputStream& in, Memory& m)
{
    FieldReader r (in);
    auto& s = m.selection;

    // Fails at the first tag or version that does not match, before anything else is read.
    if (! r.magic ("WCOR") || ! r.version (blockVersion) || ! r.magic ("WSEL") || ! r.version (selectionVersion))
        return false;

    if (! readBag (r, s.bag) || ! r.value (s.bagPos) || ! r.value (s.lastWorld) || ! r.value (s.pickCount)
        || ! r.value (s.bagSeed))
        return false;

    // Compared as unsigned, so that a negative position or world fails too.
    if ((s.bagPos != 0 && s.bag[0] == 0) || static_cast<uint32_t> (s.bagPos) > 20 || static_cast<uint32_t> (s.lastWorld) > 20)
        return false;

    for (auto& ring : m.rings)
    {
        // count may be 16 (full), but index must stay below 16, the slot written next.
        if (! r.value (ring.count) || ! r.value (ring.index) || ring.count > ringSize || ring.index >= ringSize)
            return false;

        for (auto& signature : ring.slots)
            if (! r.value (signature))
                return false;
    }

    int32_t count = 0;

    // A negative count read as unsigned is far above 64, so it fails too.
    if (! r.value (count) || static_cast<uint32_t> (count) > maxDescriptors)
        return false;

    for (int32_t i = 0; i < count; ++i)
    {
        WorldDescriptor d;

        if (! readRecord (r, d))
            return false;

        // A key repeated in the block replaces the earlier record in its place, so at most 64 keys
        // remain.
        remember (m, d);
    }

    return true;
}

bool VisualWorldCoordinator::readState (juce::InputStream& in)
{
    // Read into a scratch copy, so a block that fails halfway leaves the live memory untouched.
    Memory scratch;

    if (! readMemory (in, scratch))
    {
        std::fputs ("PLINKTON: world state unreadable, keeping a fresh bag\n", stderr);
        std::fflush (stderr);
        return false;
    }

    // Bag, rings and descriptors are replaced together; the current world and descriptor are not
    // part of Memory.
    memory = std::move (scratch);
    return true;
}
} // namespace plinkton::world
