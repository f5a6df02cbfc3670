#include "generation/memory/PluginState.h"

#include "generation/ByteReader.h"

#include <cstring>
#include <string>
#include <utility>

namespace plinkton::generation::PluginState
{
namespace
{
    constexpr char magic[8] = { 'X', 'K', 'Z', 'S', 'T', 'A', 'T', '\0' };

    constexpr int32_t maxBars = 64;

    // Bytes each note takes: start, length, pitch, velocity.
    constexpr size_t noteBytes = 10;

    // Length of the longest prefix of `bytes` that fits in maxStringBytes without splitting a
    // character: a cut just before a continuation byte moves back to the start of its character.
    size_t cappedLength (const char* bytes, size_t length) noexcept
    {
        if (length <= static_cast<size_t> (maxStringBytes))
            return length;

        auto cut = static_cast<size_t> (maxStringBytes);

        while (cut > 0 && (static_cast<uint8_t> (bytes[cut]) & 0xC0) == 0x80)
            --cut;

        return cut;
    }

    // The bytes as well-formed UTF-8, each ill-formed part (a stray continuation byte, a cut,
    // overlong or surrogate sequence, a value beyond U+10FFFF) replaced by U+FFFD. Damaged text
    // must not reach juce::String, whose copying trusts the encoding and can overrun its buffer.
    std::string wellFormedUtf8 (const uint8_t* bytes, size_t length)
    {
        static constexpr char replacement[] = "\xEF\xBF\xBD";
        std::string text;
        text.reserve (length);
        size_t i = 0;

        while (i < length)
        {
            const uint8_t lead = bytes[i];
            size_t continuations = 0;
            uint8_t low = 0x80, high = 0xBF; // allowed range of the first continuation byte

            if (lead < 0x80)
            {
                text += static_cast<char> (lead);
                ++i;
                continue;
            }

            if (lead >= 0xC2 && lead <= 0xDF)
                continuations = 1;
            else if (lead >= 0xE0 && lead <= 0xEF)
                continuations = 2;
            else if (lead >= 0xF0 && lead <= 0xF4)
                continuations = 3;

            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
            else if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;

            // The lead byte and as many fitting continuation bytes as follow it.
            size_t taken = 1;

            while (taken <= continuations && i + taken < length && bytes[i + taken] >= low && bytes[i + taken] <= high)
            {
                ++taken;
                low = 0x80;
                high = 0xBF;
            }

            if (continuations > 0 && taken == continuations + 1)
                text.append (reinterpret_cast<const char*> (bytes + i), taken);
            else
                text += replacement;

            i += taken;
        }

        return text;
    }

    void writeString (juce::OutputStream& out, const juce::String& text)
    {
        const char* bytes = text.toRawUTF8();
        const auto length = cappedLength (bytes, text.getNumBytesAsUTF8());

        out.writeInt (static_cast<int> (length));
        out.write (bytes, length);
    }

    // A length-prefixed UTF-8 string. The length must be 0..maxStringBytes and the bytes must all
    // be there, or the block is misaligned or cut. The text ends early at a zero byte.
    bool readString (ByteReader& in, juce::String& text)
    {
        int32_t length = 0;

        if (! in.read (length) || length < 0 || length > maxStringBytes)
            return false;

        const auto* bytes = in.take (static_cast<size_t> (length));

        if (bytes == nullptr)
            return false;

        const auto* zero = static_cast<const uint8_t*> (std::memchr (bytes, 0, static_cast<size_t> (length)));
        const auto textLength = zero != nullptr ? static_cast<size_t> (zero - bytes) : static_cast<size_t> (length);
        auto wellFormed = wellFormedUtf8 (bytes, textLength);

        // Replacements are longer than the bytes they stand for; the cap keeps every print read
        // writable as the same block again.
        wellFormed.resize (cappedLength (wellFormed.data(), wellFormed.size()));
        text = juce::String::fromUTF8 (wellFormed.data(), static_cast<int> (wellFormed.size()));
        return true;
    }

    bool fitsLoop (const Note& note, int32_t bars) noexcept
    {
        return isValidNote (note) && endOf (note) <= static_cast<int64_t> (bars) * ticksPerBar;
    }
} // namespace

juce::MemoryBlock serialize (const StoredPrint& print)
{
    juce::MemoryBlock block;

    {
        juce::MemoryOutputStream out (block, false);
        out.write (magic, sizeof (magic));
        out.writeInt (version);
        writeString (out, print.styleId);
        writeString (out, print.styleName);
        out.writeInt (print.key);
        out.writeByte (print.minor ? 1 : 0);
        out.writeInt (print.bars);
        out.writeFloat (print.complexity);
        out.writeFloat (print.energy);
        out.writeFloat (print.jitter);
        out.writeInt64 (static_cast<juce::int64> (print.seed));
        out.writeInt64 (static_cast<juce::int64> (print.shapeHash));
        out.writeInt64 (static_cast<juce::int64> (print.exactHash));
        out.writeInt64 (static_cast<juce::int64> (print.printNumber));
        out.writeInt (print.contentVersion);
        out.writeInt (print.octaveShift);
        out.writeInt (static_cast<int> (print.notes.size()));

        for (const auto& note : print.notes)
        {
            out.writeInt (note.start);
            out.writeInt (note.length);
            out.writeByte (static_cast<char> (note.pitch));
            out.writeByte (static_cast<char> (note.velocity));
        }
    }

    return block;
}

bool deserialize (const void* data, int size, StoredPrint& out)
{
    if (data == nullptr || size < 12)
        return false;

    ByteReader in (data, static_cast<size_t> (size));

    char blockMagic[sizeof (magic)];
    int32_t blockVersion = 0;

    if (! in.readBytes (blockMagic, sizeof (blockMagic)) || std::memcmp (blockMagic, magic, sizeof (magic)) != 0
        || ! in.read (blockVersion) || blockVersion != version)
        return false;

    // Built in a local value so that a rejected block leaves the caller's print alone.
    StoredPrint print;
    uint8_t minor = 0;
    int32_t noteCount = 0;

    if (! readString (in, print.styleId) || ! readString (in, print.styleName)
        || ! in.read (print.key) || ! in.read (minor) || ! in.read (print.bars)
        || ! in.read (print.complexity) || ! in.read (print.energy) || ! in.read (print.jitter)
        || ! in.read (print.seed) || ! in.read (print.shapeHash) || ! in.read (print.exactHash)
        || ! in.read (print.printNumber) || ! in.read (print.contentVersion) || ! in.read (print.octaveShift)
        || ! in.read (noteCount))
        return false;

    print.minor = minor != 0;

    if (print.key < 0 || print.key > 11 || print.bars < 1 || print.bars > maxBars
        || print.octaveShift < -1 || print.octaveShift > 1
        || noteCount < 0 || noteCount > StoredPrint::maxNotes
        || static_cast<size_t> (noteCount) * noteBytes > in.remaining())
        return false;

    print.notes.reserve (static_cast<size_t> (noteCount));

    for (int32_t i = 0; i < noteCount; ++i)
    {
        Note note;

        if (! in.read (note.start) || ! in.read (note.length) || ! in.read (note.pitch) || ! in.read (note.velocity)
            || ! fitsLoop (note, print.bars))
            return false;

        print.notes.push_back (note);
    }

    out = std::move (print);
    return true;
}

//==================================================================================================
void writeEntry (const StoredPrint* print, juce::OutputStream& out)
{
    out.writeByte (print != nullptr ? 1 : 0);

    if (print == nullptr)
        return;

    const auto block = serialize (*print);
    out.writeInt (static_cast<int> (block.getSize()));
    out.write (block.getData(), block.getSize());
}

bool readEntry (juce::InputStream& in, std::optional<StoredPrint>& print)
{
    print.reset();

    if (in.readByte() == 0)
        return true;

    const int64_t length = in.readInt();

    if (length < 1 || length > maxEntryBlockBytes || length > in.getNumBytesRemaining())
        return false;

    juce::MemoryBlock block (static_cast<size_t> (length));

    if (in.read (block.getData(), static_cast<int> (length)) != static_cast<int> (length))
        return false;

    StoredPrint read;

    if (! deserialize (block.getData(), static_cast<int> (length), read))
        return false;

    print = std::move (read);
    return true;
}

} // namespace plinkton::generation::PluginState
