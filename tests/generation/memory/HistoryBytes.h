#pragma once

// Print-history files written byte by byte, independently of the store, so that the tests check
// the format itself: the "XKZHIST" header (version, checksum over everything from byte 20 on,
// salt, lifetime count, entry count) and 16-byte entries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plinkton::test::history
{
using Bytes = std::vector<uint8_t>;

inline void put (Bytes& bytes, size_t offset, uint64_t value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        bytes[offset + static_cast<size_t> (i)] = static_cast<uint8_t> (value >> (8 * i));
}

inline uint64_t get (const Bytes& bytes, size_t offset, int numBytes)
{
    uint64_t value = 0;

    for (int i = numBytes; --i >= 0;)
        value = (value << 8) | bytes[offset + static_cast<size_t> (i)];

    return value;
}

// The checksum of bytes 20 .. end.
inline uint64_t checksum (const Bytes& bytes, size_t end)
{
    uint64_t h = 0x14650FB0739D0383ull;

    for (size_t i = 20; i < end; ++i)
        h = (h ^ bytes[i]) * 0x100000001B3ull;

    return h;
}

inline uint64_t checksum (const Bytes& bytes) { return checksum (bytes, bytes.size()); }

inline void reseal (Bytes& bytes) { put (bytes, 12, checksum (bytes), 8); }

// A whole file of `numEntries` entries (1000 + i, 2000 + i), with `trailingBytes` of 0xA5 after them
// inside the checksum, marked with `fileVersion`.
inline Bytes historyFile (uint64_t salt, uint64_t count, size_t numEntries, size_t trailingBytes = 0,
                          int32_t fileVersion = 1)
{
    Bytes bytes (40 + 16 * numEntries + trailingBytes, 0xA5);
    const char magic[8] = { 'X', 'K', 'Z', 'H', 'I', 'S', 'T', 0 };
    std::copy (magic, magic + 8, bytes.begin());
    put (bytes, 8, static_cast<uint32_t> (fileVersion), 4);
    put (bytes, 20, salt, 8);
    put (bytes, 28, count, 8);
    put (bytes, 36, numEntries, 4);

    for (size_t i = 0; i < numEntries; ++i)
    {
        put (bytes, 40 + 16 * i, 1000 + i, 8);
        put (bytes, 48 + 16 * i, 2000 + i, 8);
    }

    reseal (bytes);
    return bytes;
}
} // namespace plinkton::test::history
