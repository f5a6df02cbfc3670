#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace plinkton::generation
{
// A cursor over a block of little-endian fields: the corpus image, the print-history file and the
// print block all read through it. It never reads past the block's end. `read` refuses a field
// that is not all there (and leaves value and position alone); `padded` is for a format whose
// parser checks its counts against `remaining()` instead of each field, and reads the missing
// bytes of a cut field as zero while still moving past it.
class ByteReader
{
public:
    ByteReader (const void* block, size_t blockSize) noexcept
        : data (static_cast<const uint8_t*> (block)), size (blockSize)
    {
    }

    size_t position() const noexcept { return cursor; }
    size_t remaining() const noexcept { return cursor < size ? size - cursor : 0; }

    // True when `count` records of `bytesEach` bytes fit in what is left.
    bool fits (int64_t count, int64_t bytesEach) const noexcept
    {
        return count <= 0 || static_cast<uint64_t> (count) <= remaining() / static_cast<uint64_t> (bytesEach);
    }

    // Moves to `offset` from the start of the block, which must lie within it (the end included).
    bool seek (size_t offset) noexcept
    {
        if (offset > size)
            return false;

        cursor = offset;
        return true;
    }

    // The next `count` bytes, and moves past them; null when they are not all there.
    const uint8_t* take (size_t count) noexcept
    {
        if (count > remaining())
            return nullptr;

        const auto* bytes = data + std::min (cursor, size);
        cursor += count;
        return bytes;
    }

    bool readBytes (void* destination, size_t count) noexcept
    {
        const auto* bytes = take (count);

        if (bytes == nullptr)
            return false;

        if (count > 0)
            std::memcpy (destination, bytes, count);

        return true;
    }

    // Little-endian integers of 1, 2, 4 or 8 bytes, and floats and doubles as their bit pattern.
    template <typename Value>
    bool read (Value& value) noexcept
    {
        const auto* bytes = take (sizeof (Value));

        if (bytes == nullptr)
            return false;

        value = decode<Value> (bytes);
        return true;
    }

    template <typename Value>
    Value padded() noexcept
    {
        uint8_t bytes[sizeof (Value)] = {};
        const auto present = std::min (sizeof (Value), remaining());

        if (present > 0)
            std::memcpy (bytes, data + cursor, present);

        cursor += sizeof (Value);
        return decode<Value> (bytes);
    }

private:
    template <typename Value>
    static Value decode (const uint8_t* bytes) noexcept
    {
        static_assert (std::is_arithmetic_v<Value>);
        static_assert (sizeof (Value) == 1 || sizeof (Value) == 2 || sizeof (Value) == 4 || sizeof (Value) == 8);

        if constexpr (sizeof (Value) == 1)
            return std::bit_cast<Value> (bytes[0]);
        else if constexpr (sizeof (Value) == 2)
            return std::bit_cast<Value> (juce::ByteOrder::littleEndianShort (bytes));
        else if constexpr (sizeof (Value) == 4)
            return std::bit_cast<Value> (juce::ByteOrder::littleEndianInt (bytes));
        else
            return std::bit_cast<Value> (juce::ByteOrder::littleEndianInt64 (bytes));
    }

    const uint8_t* data;
    size_t size;
    size_t cursor = 0;
};
} // namespace plinkton::generation
