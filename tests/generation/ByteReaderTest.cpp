/*
 * Runs ByteReader's typed reads, padded reads, take, seek and fits over one 14-byte block. Each
 * table case gets a fresh reader seeked to its own start and runs one step, so no case sees
 * another's cursor. Refused steps must leave the cursor where it was, while padded reads advance
 * the full width even past the end.
 */
#include "generation/ByteReader.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plinkton::generation;

TEST (ByteReader, ReadsLittleEndianFieldsAndNeverPastTheEnd)
{
    // 14 bytes: a counting word, the float 1.0, and two high bytes at the very end.
    const uint8_t block[] = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFE };

    // Each step starts at `start`, reports whether it succeeded and what it read, and leaves the
    // cursor at `position`.
    struct Outcome { bool ok; int64_t value; };
    struct Case
    {
        const char* what;
        size_t start;
        std::function<Outcome (ByteReader&)> step;
        Outcome expected;
        size_t position;
    };

    // Builds a step that reads a value of the type of `zero` and widens it to int64_t, so signed
    // reads keep their sign: bytes 0xFF, 0xFE at offset 12 form 0xFEFF, which as int16_t is -257.
    auto checked = [] (auto zero)
    {
        return [zero] (ByteReader& in)
        {
            auto value = zero;
            const bool ok = in.read (value);
            return Outcome { ok, static_cast<int64_t> (value) };
        };
    };

    // The fits cases start at 2, where 12 bytes remain: 3 times 4 is exactly 12 and fits, 5 times
    // 3 is 15 and does not. Neither moves the cursor.
    const Case cases[] = {
        { "byte", 0, checked (uint8_t {}), { true, 0x01 }, 1 },
        { "word", 0, checked (uint32_t {}), { true, 0x04030201 }, 4 },
        { "long word", 0, checked (uint64_t {}), { true, 0x0807060504030201 }, 8 },
        { "float", 8, checked (float {}), { true, 1 }, 12 },
        { "signed short", 12, checked (int16_t {}), { true, -257 }, 14 },
        { "signed byte at the end", 13, checked (int8_t {}), { true, -2 }, 14 },
        { "word cut by the end: refused, cursor kept", 12, checked (uint32_t {}), { false, 0 }, 12 },
        { "word cut by the end, padded", 12, [] (ByteReader& in) { return Outcome { true, in.padded<uint32_t>() }; },
          { true, 0xFEFF }, 16 },
        { "padded byte past the end", 14, [] (ByteReader& in) { return Outcome { true, in.padded<uint8_t>() }; },
          { true, 0 }, 15 },
        { "take what is there", 12, [] (ByteReader& in) { const auto* b = in.take (2); return Outcome { b != nullptr, b[1] }; },
          { true, 0xFE }, 14 },
        { "take past the end", 12, [] (ByteReader& in) { return Outcome { in.take (3) != nullptr, 0 }; }, { false, 0 }, 12 },
        { "nothing at the end", 14, [] (ByteReader& in) { return Outcome { in.take (0) != nullptr, 0 }; }, { true, 0 }, 14 },
        { "seek past the end", 4, [] (ByteReader& in) { return Outcome { in.seek (15), 0 }; }, { false, 0 }, 4 },
        { "records that fit", 2, [] (ByteReader& in) { return Outcome { in.fits (3, 4), 0 }; }, { true, 0 }, 2 },
        { "records that do not", 2, [] (ByteReader& in) { return Outcome { in.fits (5, 3), 0 }; }, { false, 0 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ByteReader in (block, sizeof (block));
        // Seeking to 14, the very end, must succeed; only 15 and beyond is refused.
        ASSERT_TRUE (in.seek (c.start));

        const auto outcome = c.step (in);
        EXPECT_EQ (outcome.ok, c.expected.ok);
        EXPECT_EQ (outcome.value, c.expected.value);
        EXPECT_EQ (in.position(), c.position);
        // Padded reads can leave the cursor at 15 or 16, beyond the block, where remaining must
        // report 0.
        EXPECT_EQ (in.remaining(), c.position < sizeof (block) ? sizeof (block) - c.position : 0);
    }
}
