/*
 * Tests PluginState's block format for one StoredPrint: serialize writes it, deserialize reads it
 * back, and writeEntry and readEntry wrap a block in a plug-in state stream. Each test builds a
 * block from a known or random print, then edits the print, patches bytes at fixed offsets, cuts
 * the block or damages it at random. It checks that deserialize either rejects the block, leaving
 * the destination equal to sentinelPrint(), or fills in a print that keeps every bound and
 * round-trips unchanged. Floats are compared by bit pattern, so NaN payloads and signed zeros must
 * survive serialization too.
 */
#include "generation/memory/PluginState.h"
#include "generation/Rng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace plinkton::generation;

namespace
{
using Bytes = std::vector<uint8_t>;

// Every field, floats by bit pattern so that NaNs and signed zeros count too.
void expectSamePrint (const StoredPrint& actual, const StoredPrint& expected)
{
    EXPECT_EQ (actual.styleId, expected.styleId);
    EXPECT_EQ (actual.styleName, expected.styleName);
    EXPECT_EQ (actual.key, expected.key);
    EXPECT_EQ (actual.minor, expected.minor);
    EXPECT_EQ (actual.bars, expected.bars);
    EXPECT_EQ (std::bit_cast<uint32_t> (actual.complexity), std::bit_cast<uint32_t> (expected.complexity));
    EXPECT_EQ (std::bit_cast<uint32_t> (actual.energy), std::bit_cast<uint32_t> (expected.energy));
    EXPECT_EQ (std::bit_cast<uint32_t> (actual.jitter), std::bit_cast<uint32_t> (expected.jitter));
    EXPECT_EQ (actual.seed, expected.seed);
    EXPECT_EQ (actual.shapeHash, expected.shapeHash);
    EXPECT_EQ (actual.exactHash, expected.exactHash);
    EXPECT_EQ (actual.printNumber, expected.printNumber);
    EXPECT_EQ (actual.contentVersion, expected.contentVersion);
    EXPECT_EQ (actual.octaveShift, expected.octaveShift);
    EXPECT_EQ (actual.notes, expected.notes);
}

// Copies the block's bytes into a vector, so that tests can patch, cut or extend them freely.
Bytes toBytes (const juce::MemoryBlock& block)
{
    const auto* begin = static_cast<const uint8_t*> (block.getData());
    return Bytes (begin, begin + block.getSize());
}

Bytes serialized (const StoredPrint& print)
{
    return toBytes (PluginState::serialize (print));
}

// deserialize takes the size as an int, so the vector's size is cast here.
bool read (const Bytes& bytes, StoredPrint& out)
{
    return PluginState::deserialize (bytes.data(), static_cast<int> (bytes.size()), out);
}

// Writes little-endian, lowest byte first, the order the entry test reads back with
// littleEndianInt; a negative value is written as its two's complement pattern, e.g. -1 as FF FF
// FF FF.
void putInt32 (Bytes& bytes, size_t offset, int32_t value)
{
    const auto pattern = static_cast<uint32_t> (value);

    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t> (pattern >> (8 * i));
}

// A print unlike any the tests read, to show that a rejected block leaves the destination alone.
StoredPrint sentinelPrint()
{
    StoredPrint print;
    print.styleId = "sentinel";
    print.styleName = "Untouched";
    print.key = 7;
    print.minor = false;
    print.bars = 3;
    print.complexity = 0.125f;
    print.seed = 0xDEADBEEFull;
    print.printNumber = 41;
    print.octaveShift = -1;
    print.notes = { { 0, 100, 1, 2 }, { 5, 7, 9, 11 } };
    return print;
}

juce::String randomText (Rng& rng, int maxPieces)
{
    // UTF-8 pieces of one to four bytes, so random strings mix ASCII with two-, three- and
    // four-byte characters.
    static const char* const pieces[] = { "a", "Z", " ", "-", "_", "\xC3\xA9", "\xC3\x9F", "\xE2\x82\xAC",
                                          "\xE6\x97\xA5", "\xF0\x9F\x8E\xAE" };
    juce::String text;
    // Zero pieces are possible, so empty strings get round-tripped as well.
    const auto count = rng.below (static_cast<uint64_t> (maxPieces) + 1);

    for (uint64_t i = 0; i < count; ++i)
        text += juce::String::fromUTF8 (pieces[rng.below (std::size (pieces))]);

    return text;
}

// A valid print with every field drawn at random: floats from any bit pattern, notes in order.
StoredPrint randomPrint (Rng& rng, int maxNotes)
{
    StoredPrint print;
    print.styleId = randomText (rng, 12);
    print.styleName = randomText (rng, 40);
    print.key = static_cast<int32_t> (rng.below (12));
    print.minor = rng.coin();
    print.bars = 1 + static_cast<int32_t> (rng.below (64));
    // Any 32-bit pattern, NaNs and infinities included, so a reader that only copies bits must
    // accept them all.
    print.complexity = std::bit_cast<float> (static_cast<uint32_t> (rng.next()));
    print.energy = std::bit_cast<float> (static_cast<uint32_t> (rng.next()));
    print.jitter = std::bit_cast<float> (static_cast<uint32_t> (rng.next()));
    print.seed = rng.next();
    print.shapeHash = rng.next();
    print.exactHash = rng.next();
    print.printNumber = rng.next();
    print.contentVersion = static_cast<int32_t> (rng.next());
    // Only the three shifts -1, 0 and 1, the range the reader accepts.
    print.octaveShift = static_cast<int32_t> (rng.below (3)) - 1;

    // In 64 bits, so bars × ticksPerBar cannot overflow; every start is below it and every length
    // at most end - start, so each note ends within the print's bars.
    const auto end = static_cast<uint64_t> (print.bars) * ticksPerBar;
    const auto count = rng.below (static_cast<uint64_t> (maxNotes) + 1);

    for (uint64_t i = 0; i < count; ++i)
    {
        const auto start = rng.below (end);
        print.notes.push_back ({ static_cast<int32_t> (start), static_cast<int32_t> (1 + rng.below (end - start)),
                                 static_cast<uint8_t> (rng.below (128)), static_cast<uint8_t> (1 + rng.below (127)) });
    }

    // Notes go in order by start, then pitch, the order the block keeps.
    std::stable_sort (print.notes.begin(), print.notes.end(), startThenPitch);
    return print;
}

// A small valid print whose block layout the table below patches by offset.
StoredPrint basePrint()
{
    StoredPrint print;
    print.styleId = "town";       // 4 bytes: its length at 12, styleName's length at 20
    print.styleName = "Town Hall"; // 9 bytes
    print.key = 2;
    print.bars = 2;
    print.jitter = 0.3f;
    print.seed = 99;
    print.notes = { { 0, 480, 60, 100 }, { 480, 480, 64, 90 }, { 960, 6720, 67, 80 } };
    return print;
}

// 8 bytes of magic plus a 4-byte version put the first string's length at 12; its 4 bytes of
// "town" after that 4-byte length put styleName's length at 12 + 4 + 4 = 20.
constexpr size_t styleIdLengthAt = 12;
constexpr size_t styleNameLengthAt = 20;
} // namespace

TEST (PluginState, RandomPrintsRoundTrip)
{
    // A fixed seed, so a failing iteration repeats from run to run, and the index streamed on
    // failure points to it.
    Rng rng (0x5EEDull);

    for (int i = 0; i < 300; ++i)
    {
        const auto print = randomPrint (rng, 64);
        const auto bytes = serialized (print);
        // 85 fixed bytes, then each string's UTF-8 bytes and 10 bytes a note; e.g. "town", "Town
        // Hall" and three notes give 85 + 4 + 9 + 30 = 128.
        EXPECT_EQ (bytes.size(), 85u + print.styleId.getNumBytesAsUTF8() + print.styleName.getNumBytesAsUTF8()
                                     + 10u * print.notes.size());

        // Starting from the sentinel shows that every field is overwritten, not left over from the
        // destination.
        auto restored = sentinelPrint();
        ASSERT_TRUE (read (bytes, restored)) << i;
        expectSamePrint (restored, print);
    }

    // The smallest block: empty strings, no notes.
    const StoredPrint defaults;
    const auto bytes = serialized (defaults);
    EXPECT_EQ (bytes.size(), 85u);
    // The 8-byte magic ends in a zero byte and is followed by version 2 as a little-endian int32.
    EXPECT_EQ (std::memcmp (bytes.data(), "XKZSTAT\0\x02\0\0\0", 12), 0);

    auto restored = sentinelPrint();
    ASSERT_TRUE (read (bytes, restored));
    expectSamePrint (restored, defaults);
}

TEST (PluginState, AcceptsOnlyCompleteBlocksWithinBounds)
{
    struct Case
    {
        const char* name;
        std::function<void (StoredPrint&)> edit;
        std::function<void (Bytes&)> patch;
        bool accepted;
        // Left null, an accepted case must read back equal to the edited print.
        std::function<void (const StoredPrint&)> check = nullptr;
    };

    const auto noEdit = [] (StoredPrint&) {};
    const auto noPatch = [] (Bytes&) {};
    // basePrint's three notes of 10 bytes each end the block, and the note count is the int32 just
    // before them; this holds only for cases that keep those three notes.
    const auto noteCountAt = [] (const Bytes& b) { return b.size() - 4 - 3 * 10; };

    // Every bound is tried on both sides of its edge: key 0..11, bars 1..64, octave shift -1..1,
    // at most 4096 notes and 4096 string bytes, pitch up to 127, velocity 1..127. A note must end
    // within bars × ticksPerBar, 64 × 3840 = 245760 ticks at 64 bars, as basePrint's last note,
    // 960 + 6720 = 7680, fills its two bars.
    const Case cases[] = {
        { "unchanged", noEdit, noPatch, true },
        { "key 11", [] (StoredPrint& p) { p.key = 11; }, noPatch, true },
        { "key 12", [] (StoredPrint& p) { p.key = 12; }, noPatch, false },
        { "key -1", [] (StoredPrint& p) { p.key = -1; }, noPatch, false },
        { "bars 0", [] (StoredPrint& p) { p.bars = 0; }, noPatch, false },
        { "bars 65", [] (StoredPrint& p) { p.bars = 65; }, noPatch, false },
        { "bars 64, note ending at 245760", [] (StoredPrint& p) { p.bars = 64; p.notes[2] = { 245000, 760, 67, 80 }; },
          noPatch, true },
        { "bars 64, note ending at 245761", [] (StoredPrint& p) { p.bars = 64; p.notes[2] = { 245000, 761, 67, 80 }; },
          noPatch, false },
        { "note ending one tick past two bars", [] (StoredPrint& p) { p.notes[2].length = 6721; }, noPatch, false },
        { "octave shift -1", [] (StoredPrint& p) { p.octaveShift = -1; }, noPatch, true },
        { "octave shift 2", [] (StoredPrint& p) { p.octaveShift = 2; }, noPatch, false },
        { "octave shift -2", [] (StoredPrint& p) { p.octaveShift = -2; }, noPatch, false },
        { "4096 notes", [] (StoredPrint& p) { p.notes.assign (4096, Note { 0, 1, 60, 1 }); }, noPatch, true },
        { "4097 notes", [] (StoredPrint& p) { p.notes.assign (4097, Note { 0, 1, 60, 1 }); }, noPatch, false },
        { "note count -1", noEdit, [&] (Bytes& b) { putInt32 (b, noteCountAt (b), -1); }, false },
        { "note count beyond the notes present", noEdit, [&] (Bytes& b) { putInt32 (b, noteCountAt (b), 4); },
          false },
        { "note length 0", [] (StoredPrint& p) { p.notes[1].length = 0; }, noPatch, false },
        { "note start -1", [] (StoredPrint& p) { p.notes[0].start = -1; }, noPatch, false },
        { "note end overflowing int32", [] (StoredPrint& p) { p.notes[2] = { INT_MAX - 10, 100, 67, 80 }; },
          noPatch, false },
        { "pitch 127, velocity 127", [] (StoredPrint& p) { p.notes[0].pitch = p.notes[0].velocity = 127; },
          noPatch, true },
        { "pitch 128", [] (StoredPrint& p) { p.notes[0].pitch = 128; }, noPatch, false },
        { "velocity 0", [] (StoredPrint& p) { p.notes[0].velocity = 0; }, noPatch, false },
        { "velocity 128", [] (StoredPrint& p) { p.notes[0].velocity = 128; }, noPatch, false },
        { "bad magic", noEdit, [] (Bytes& b) { b[0] = 'Y'; }, false },
        { "magic without its zero byte", noEdit, [] (Bytes& b) { b[7] = ' '; }, false },
        { "version 1", noEdit, [] (Bytes& b) { putInt32 (b, 8, 1); }, false },
        { "version 3", noEdit, [] (Bytes& b) { putInt32 (b, 8, 3); }, false },
        { "styleId length -1", noEdit, [] (Bytes& b) { putInt32 (b, styleIdLengthAt, -1); }, false },
        { "styleId length 4097", noEdit, [] (Bytes& b) { putInt32 (b, styleIdLengthAt, 4097); }, false },
        { "styleId length 5000", noEdit, [] (Bytes& b) { putInt32 (b, styleIdLengthAt, 5000); }, false },
        { "styleId length INT_MIN", noEdit, [] (Bytes& b) { putInt32 (b, styleIdLengthAt, INT_MIN); }, false },
        { "styleId longer than the block", noEdit,
          [] (Bytes& b) { putInt32 (b, styleIdLengthAt, static_cast<int32_t> (b.size() - styleIdLengthAt - 4 + 1)); },
          false },
        { "styleName length -1", noEdit, [] (Bytes& b) { putInt32 (b, styleNameLengthAt, -1); }, false },
        { "styleName length 4097", noEdit, [] (Bytes& b) { putInt32 (b, styleNameLengthAt, 4097); }, false },
        { "styleName longer than the block", noEdit,
          [] (Bytes& b) { putInt32 (b, styleNameLengthAt, static_cast<int32_t> (b.size() - styleNameLengthAt - 4 + 1)); },
          false },
        // A zero byte ends the text, but the string's bytes are all consumed: later fields stay aligned.
        { "zero byte inside styleId", noEdit, [] (Bytes& b) { b[styleIdLengthAt + 4 + 2] = 0; }, true,
          [] (const StoredPrint& p)
          {
              EXPECT_EQ (p.styleId, "to");
              EXPECT_EQ (p.styleName, "Town Hall");
              EXPECT_EQ (p.notes.size(), 3u);
          } },
        { "zero first byte of styleName", noEdit, [] (Bytes& b) { b[styleNameLengthAt + 4] = 0; }, true,
          [] (const StoredPrint& p) { EXPECT_TRUE (p.styleName.isEmpty()); EXPECT_EQ (p.key, 2); } },
        { "minor byte 7", noEdit, [] (Bytes& b) { b[styleNameLengthAt + 4 + 9 + 4] = 7; }, true,
          [] (const StoredPrint& p) { EXPECT_TRUE (p.minor); } },
        { "minor byte 0", noEdit, [] (Bytes& b) { b[styleNameLengthAt + 4 + 9 + 4] = 0; }, true,
          [] (const StoredPrint& p) { EXPECT_FALSE (p.minor); } },
        { "bytes after the last note", noEdit, [] (Bytes& b) { b.insert (b.end(), 7, 0xFF); }, true },
        { "one byte cut from the end", noEdit, [] (Bytes& b) { b.pop_back(); }, false },
        { "ends right after the version", noEdit, [] (Bytes& b) { b.resize (12); }, false },
        { "11 bytes", noEdit, [] (Bytes& b) { b.resize (11); }, false },
        { "empty", noEdit, [] (Bytes& b) { b.clear(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case edits a fresh basePrint before serializing, then patches the bytes, so edits
        // go through serialize and patches reach the reader raw.
        auto print = basePrint();
        c.edit (print);
        auto bytes = serialized (print);
        c.patch (bytes);

        const auto before = sentinelPrint();
        auto out = before;
        // ASSERT, not EXPECT: the field checks below mean nothing when acceptance is wrong.
        ASSERT_EQ (read (bytes, out), c.accepted);

        if (! c.accepted)
            expectSamePrint (out, before);
        else if (c.check != nullptr)
            c.check (out);
        else
            expectSamePrint (out, print);
    }

    // No data at all, or a negative size.
    const auto bytes = serialized (basePrint());
    auto out = sentinelPrint();
    // A null pointer with a nonzero size and a negative size are both refused before any byte is
    // read.
    EXPECT_FALSE (PluginState::deserialize (nullptr, 100, out));
    EXPECT_FALSE (PluginState::deserialize (bytes.data(), -1, out));
    expectSamePrint (out, sentinelPrint());
}

TEST (PluginState, EveryCutOfAValidBlockIsRejected)
{
    // Multi-byte text and notes, so cuts land inside characters, scalars and notes alike.
    auto print = basePrint();
    // The multi-byte text puts cuts inside characters, not only between fields.
    print.styleId = juce::String::fromUTF8 ("t\xC3\xA9st");
    print.styleName = juce::String::fromUTF8 ("\xF0\x9F\x8E\xAE \xE6\x97\xA5");
    const auto bytes = serialized (print);

    // Every prefix, from zero bytes up to one byte short, must fail: no field may be read past the
    // given size, and no partial print may be left behind.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        auto out = sentinelPrint();
        ASSERT_FALSE (PluginState::deserialize (bytes.data(), static_cast<int> (cut), out)) << cut;
        expectSamePrint (out, sentinelPrint());
    }

    auto out = sentinelPrint();
    ASSERT_TRUE (read (bytes, out));
    expectSamePrint (out, print);
}

// The entry in the plug-in state: presence byte, length and block; a reader that stops right after
// it; and the entries it must reject, which leave no print behind.
TEST (PluginState, EntryOfThePluginState)
{
    {
        juce::MemoryOutputStream out;
        // With no print the entry is the single presence byte 0, and reading it succeeds with an
        // empty optional.
        PluginState::writeEntry (nullptr, out);
        ASSERT_EQ (out.getDataSize(), 1u);
        EXPECT_EQ (static_cast<const uint8_t*> (out.getData())[0], 0);

        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        // The optional starts filled, to show that readEntry clears it.
        std::optional<StoredPrint> print = sentinelPrint();
        EXPECT_TRUE (PluginState::readEntry (in, print));
        EXPECT_FALSE (print.has_value());
    }

    const auto original = basePrint();
    const auto block = PluginState::serialize (original);
    juce::MemoryOutputStream out;
    PluginState::writeEntry (&original, out);
    // A trailing int shows that readEntry consumes exactly its entry: the next read must find this
    // value.
    out.writeInt (0x7A7A7A7A); // whatever the container holds next

    const auto* bytes = static_cast<const uint8_t*> (out.getData());
    // Presence byte, 4-byte length, then the block unchanged.
    ASSERT_EQ (out.getDataSize(), 1 + 4 + block.getSize() + 4);
    EXPECT_EQ (bytes[0], 1);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 1), block.getSize());
    EXPECT_EQ (std::memcmp (bytes + 5, block.getData(), block.getSize()), 0);

    {
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        std::optional<StoredPrint> print;
        ASSERT_TRUE (PluginState::readEntry (in, print));
        ASSERT_TRUE (print.has_value());
        expectSamePrint (*print, original);
        EXPECT_EQ (in.readInt(), 0x7A7A7A7A);
    }

    // Rejected entries: bad lengths, lengths beyond the data, a block that fails its own checks.
    const auto entry = [&] (int32_t length, const juce::MemoryBlock& payload)
    {
        juce::MemoryOutputStream stream;
        stream.writeByte (1);
        stream.writeInt (length);
        stream.write (payload.getData(), payload.getSize());
        return stream.getMemoryBlock();
    };

    auto badMagic = block;
    static_cast<char*> (badMagic.getData())[0] = 'Y';
    const auto size = static_cast<int32_t> (block.getSize());
    const juce::MemoryBlock presenceOnly ("\x01", 1);
    // The presence byte and only two of the four length bytes.
    const juce::MemoryBlock shortLength ("\x01\x10\x00", 3);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> rejected {
        { "length 0", entry (0, block) },
        { "negative length", entry (-1, block) },
        { "length above 1 MiB", entry (1048577, block) },
        { "length past the end", entry (size + 1, block) },
        { "block cut short", entry (size - 1, block) },
        { "bad magic", entry (size, badMagic) },
        { "no length", presenceOnly },
        { "length cut short", shortLength },
    };

    for (const auto& [name, data] : rejected)
    {
        SCOPED_TRACE (name);
        juce::MemoryInputStream in (data, false);
        std::optional<StoredPrint> print = sentinelPrint();
        EXPECT_FALSE (PluginState::readEntry (in, print));
        // Every rejected entry also empties the optional, so no stale print stays after a failed
        // read.
        EXPECT_FALSE (print.has_value());
    }

    // A missing presence byte reads as 0, as every missing field of the container does.
    juce::MemoryInputStream empty (nullptr, 0, false);
    std::optional<StoredPrint> none = sentinelPrint();
    // An empty stream reads as "no print" and succeeds, since the presence byte reads as 0.
    EXPECT_TRUE (PluginState::readEntry (empty, none));
    EXPECT_FALSE (none.has_value());
}

TEST (PluginState, LongStringsAreCutOnACharacterBoundary)
{
    const auto repeated = [] (const char* piece, int times)
    {
        juce::String text;
        for (int i = 0; i < times; ++i)
            text += juce::String::fromUTF8 (piece);
        return text;
    };

    struct Case
    {
        const char* name;
        juce::String text;
        size_t writtenBytes;
    };

    // The cap is 4096 bytes, cut back to a whole character: 1365 three-byte characters make 4095,
    // and one ASCII byte with 1023 four-byte characters makes 4093, since one more would reach
    // 4097.
    const Case cases[] = {
        { "4096 ASCII bytes, kept whole", repeated ("x", 4096), 4096 },
        { "1024 four-byte characters, kept whole", repeated ("\xF0\x9F\x8E\xAE", 1024), 4096 },
        { "5000 ASCII bytes", repeated ("x", 5000), 4096 },
        { "two-byte characters", repeated ("\xC3\xA9", 3000), 4096 },
        { "three-byte characters", repeated ("\xE2\x82\xAC", 2000), 4095 },
        { "four-byte characters after one ASCII byte", "a" + repeated ("\xF0\x9F\x8E\xAE", 1100), 4093 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto print = basePrint();
        print.styleId = c.text;
        print.styleName = c.text;
        const auto bytes = serialized (print);

        // Both strings are written with the capped length, and the block reads back.
        const auto written = static_cast<size_t> (c.writtenBytes);
        // basePrint's strings take 4 + 9 = 13 bytes; both strings are replaced by the capped text,
        // adding 2 × written.
        ASSERT_EQ (bytes.size(), serialized (basePrint()).size() - 13 + 2 * written);

        // The expected text is the original's first `written` UTF-8 bytes, which the next check
        // shows are whole characters.
        const juce::String expected = juce::String::fromUTF8 (c.text.toRawUTF8(), static_cast<int> (written));
        EXPECT_EQ (expected.getNumBytesAsUTF8(), written);

        auto out = sentinelPrint();
        ASSERT_TRUE (read (bytes, out));
        EXPECT_EQ (out.styleId, expected);
        EXPECT_EQ (out.styleName, expected);
        EXPECT_EQ (out.notes, print.notes);
    }
}

TEST (PluginState, IllFormedTextIsReplacedWithoutShiftingLaterFields)
{
    struct Case
    {
        std::string raw;
        std::string expected;
    };

    // Each ill-formed byte sequence becomes U+FFFD, written as these three bytes.
    const std::string bad = "\xEF\xBF\xBD"; // U+FFFD
    std::string replacedAtTheCap;
    // 4096 stray bytes give 4096 replacements, 12288 bytes, which the 4096-byte cap cuts to 1365
    // whole replacements, 4095 bytes.
    for (int i = 0; i < 1365; ++i)
        replacedAtTheCap += bad;

    const Case cases[] = {
        { "a\x80" "b", "a" + bad + "b" },                    // stray continuation byte
        { "a\xE2\x82", "a" + bad },                          // character cut by the string's end
        { "\xF0\x9F\x8E" "x", bad + "x" },                  // cut inside the string
        { "\xC0\x80", bad + bad },                           // overlong zero
        { "\xED\xA0\x80", bad + bad + bad },                // surrogate
        { "\xF4\x90\x80\x80", bad + bad + bad + bad },     // beyond U+10FFFF
        { "\xF5\xFF", bad + bad },
        { std::string (4096, '\x80'), replacedAtTheCap },    // still within the string limit once replaced
        { "\xF0\x9F\x8E\xAE\xC3\xA9", "\xF0\x9F\x8E\xAE\xC3\xA9" }, // well-formed text is kept
    };

    for (const auto& c : cases)
    {
        // The block of basePrint() with these raw bytes as its styleId.
        auto print = basePrint();
        print.styleId = {};
        const auto plain = serialized (print);

        // Builds the block by hand: the header and an empty styleId's length field, then the raw
        // bytes with their own length, then the rest of the plain block unchanged.
        Bytes bytes (plain.begin(), plain.begin() + styleIdLengthAt + 4);
        putInt32 (bytes, styleIdLengthAt, static_cast<int32_t> (c.raw.size()));
        bytes.insert (bytes.end(), c.raw.begin(), c.raw.end());
        bytes.insert (bytes.end(), plain.begin() + styleIdLengthAt + 4, plain.end());

        auto out = sentinelPrint();
        SCOPED_TRACE (c.raw.substr (0, 16));
        ASSERT_TRUE (read (bytes, out));
        EXPECT_EQ (out.styleId, juce::String::fromUTF8 (c.expected.data(), static_cast<int> (c.expected.size())));
        // Compares the raw UTF-8 too, so a replacement must be exactly those three bytes and not
        // just equal as a juce::String.
        EXPECT_EQ (std::string (out.styleId.toRawUTF8()), c.expected);
        // With the decoded styleId copied in, every other field must match: the reader consumed
        // all of the raw bytes whatever it replaced.
        print.styleId = out.styleId;
        expectSamePrint (out, print);
    }
}

TEST (PluginState, RandomlyDamagedBlocksNeverBreakTheReader)
{
    // Every damaged block is either rejected with the destination untouched, or read as a print
    // that meets every bound and survives another round trip unchanged.
    Rng rng (0xF022ull);
    // Values at the edges the reader checks, plus 0x7F and 0x80 at the signed edge of a byte.
    const int32_t interesting[] = { 0, 1, -1, 2, 12, 64, 65, 4096, 4097, INT_MIN, INT_MAX, 0x7F, 0x80 };
    int accepted = 0;

    for (int iteration = 0; iteration < 20000; ++iteration)
    {
        auto bytes = serialized (randomPrint (rng, 8));
        // One to four mutations a block; the loop stops early once a cut leaves no bytes.
        const auto mutations = 1 + rng.below (4);

        for (uint64_t m = 0; m < mutations && ! bytes.empty(); ++m)
        {
            const auto at = static_cast<size_t> (rng.below (bytes.size()));

            // Six mutations: a random byte, one flipped bit, a chosen int32 written where four
            // bytes fit, a cut at `at`, a byte inserted, or a byte erased.
            switch (rng.below (6))
            {
                case 0: bytes[at] = static_cast<uint8_t> (rng.next()); break;
                case 1: bytes[at] ^= static_cast<uint8_t> (1u << rng.below (8)); break;
                case 2:
                    if (at + 4 <= bytes.size())
                        putInt32 (bytes, at, interesting[rng.below (std::size (interesting))]);
                    break;
                case 3: bytes.resize (at); break;
                case 4: bytes.insert (bytes.begin() + static_cast<std::ptrdiff_t> (at), static_cast<uint8_t> (rng.next())); break;
                default: bytes.erase (bytes.begin() + static_cast<std::ptrdiff_t> (at)); break;
            }
        }

        // An exact-size copy, so that the sanitizers see any read past the block's end.
        auto* copy = new uint8_t[std::max<size_t> (bytes.size(), 1)];
        std::copy (bytes.begin(), bytes.end(), copy);

        const auto before = sentinelPrint();
        auto out = before;
        // The size passed is the real length, not the allocation's, so a zero-byte block is tested
        // as empty.
        const bool ok = PluginState::deserialize (copy, static_cast<int> (bytes.size()), out);
        delete[] copy;

        if (! ok)
        {
            expectSamePrint (out, before);
            continue;
        }

        ++accepted;
        ASSERT_TRUE (out.key >= 0 && out.key <= 11);
        ASSERT_TRUE (out.bars >= 1 && out.bars <= 64);
        ASSERT_TRUE (out.octaveShift >= -1 && out.octaveShift <= 1);
        ASSERT_LE (out.notes.size(), 4096u);
        ASSERT_LE (out.styleId.getNumBytesAsUTF8(), 4096u);
        ASSERT_LE (out.styleName.getNumBytesAsUTF8(), 4096u);

        for (const auto& note : out.notes)
        {
            ASSERT_GE (note.start, 0);
            ASSERT_GE (note.length, 1);
            ASSERT_LE (note.pitch, 127);
            ASSERT_TRUE (note.velocity >= 1 && note.velocity <= 127);
            // Summed in 64 bits so that a note end near INT_MAX cannot wrap and pass the check.
            ASSERT_LE (static_cast<int64_t> (note.start) + note.length, static_cast<int64_t> (out.bars) * ticksPerBar);
        }

        StoredPrint again;
        // An accepted print must serialize again and read back identically, so the reader never
        // produces a print that serialize cannot reproduce.
        ASSERT_TRUE (read (serialized (out), again));
        expectSamePrint (again, out);
    }

    // Many mutations hit bytes without a bound (hashes, floats, text), so some blocks still read.
    EXPECT_GT (accepted, 100);
}
