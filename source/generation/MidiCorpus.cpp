#include "generation/MidiCorpus.h"

#include "generation/Similarity.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace midiprinter
{
namespace
{
    // Little-endian fields of a byte range. A field that would reach beyond the end reads as zero
    // (its missing bytes count as zero), and the position still advances past it.
    class ByteReader
    {
    public:
        ByteReader (const uint8_t* bytes, size_t byteCount) noexcept : data (bytes), size (byteCount) {}

        size_t remaining() const noexcept { return position < size ? size - position : 0; }

        uint64_t unsignedField (int bytes) noexcept
        {
            uint64_t value = 0;

            for (int i = 0; i < bytes; ++i, ++position)
                if (position < size)
                    value |= static_cast<uint64_t> (data[position]) << (8 * i);

            return value;
        }

        int32_t int32() noexcept { return static_cast<int32_t> (static_cast<uint32_t> (unsignedField (4))); }
        uint32_t uint32() noexcept { return static_cast<uint32_t> (unsignedField (4)); }
        uint64_t uint64() noexcept { return unsignedField (8); }
        int8_t int8() noexcept { return static_cast<int8_t> (static_cast<uint8_t> (unsignedField (1))); }
        uint8_t uint8() noexcept { return static_cast<uint8_t> (unsignedField (1)); }

        float float32() noexcept
        {
            const uint32_t bits = uint32();
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        // True when `count` records of `bytesEach` bytes fit in what is left.
        bool fits (int64_t count, int64_t bytesEach) const noexcept
        {
            return count <= 0 || static_cast<uint64_t> (count) <= remaining() / static_cast<uint64_t> (bytesEach);
        }

        // A string of `byteCount` bytes that the caller has checked to fit.
        juce::String text (int32_t byteCount)
        {
            // A terminated copy: JUCE's UTF-8 decoding may look a few bytes past a broken sequence.
            const std::string copy (reinterpret_cast<const char*> (data + position), static_cast<size_t> (byteCount));
            position += static_cast<size_t> (byteCount);
            return juce::String::fromUTF8 (copy.c_str(), byteCount);
        }

    private:
        const uint8_t* data;
        size_t size;
        size_t position = 0;
    };

    constexpr const char* truncatedPayload = "truncated corpus payload";

    // The smallest number of payload bytes that each record can take; a count is never trusted
    // further than the bytes that are left can hold.
    constexpr int64_t minStyleBytes = 4 + 4;
    constexpr int64_t modelBytes = StyleModel::size * 4;
    constexpr int64_t minSourceBytes = 4 + 1 + 1 + 4 + 8 + 8 + 4 + 4 + 4 + 4 + 4 + 4 + 4;
    constexpr int64_t phraseBytes = 2;
    constexpr int64_t noteBytes = 10;

    // A table's count: first its own rule (`corrupt`), then the bytes that are left, which must be
    // able to hold that many records.
    bool acceptCount (const ByteReader& reader, int32_t count, int64_t bytesEach, bool corrupt, const char* corruptMessage,
                      juce::String& error)
    {
        if (corrupt)
            error = corruptMessage;
        else if (! reader.fits (count, bytesEach))
            error = truncatedPayload;
        else
            return true;

        return false;
    }

    bool readString (ByteReader& reader, juce::String& out, juce::String& error)
    {
        const int32_t byteCount = reader.int32();

        // A negative length is no string at all: it cannot have been written by a sound writer.
        if (! acceptCount (reader, byteCount, 1, byteCount < 0, truncatedPayload, error))
            return false;

        out = reader.text (byteCount);
        return true;
    }

    // Decompresses at most `rawSize` bytes of the zlib stream. Storage grows with what the stream
    // actually yields, never with the size the header claims.
    std::vector<uint8_t> inflate (const uint8_t* stream, size_t streamSize, uint32_t rawSize)
    {
        std::vector<uint8_t> payload;
        juce::MemoryInputStream compressed (stream, streamSize, false);
        juce::GZIPDecompressorInputStream zlib (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
        constexpr size_t chunk = 65536;

        while (payload.size() < rawSize)
        {
            const size_t wanted = std::min (chunk, static_cast<size_t> (rawSize) - payload.size());
            const size_t before = payload.size();
            payload.resize (before + wanted);
            const int got = zlib.read (payload.data() + before, static_cast<int> (wanted));
            payload.resize (before + static_cast<size_t> (std::max (got, 0)));

            if (got <= 0)
                break;
        }

        return payload;
    }

    bool parsePayload (ByteReader& reader, MidiCorpus& out, juce::String& error)
    {
        out.contentVersion = reader.int32();
        const int32_t styleCount = reader.int32();

        if (! acceptCount (reader, styleCount, minStyleBytes + modelBytes, false, nullptr, error))
            return false;

        for (int32_t s = 0; s < styleCount; ++s)
        {
            CorpusStyle style;

            if (! readString (reader, style.id, error) || ! readString (reader, style.name, error))
                return false;

            out.styles.push_back (std::move (style));
        }

        if (! acceptCount (reader, styleCount, modelBytes, false, nullptr, error))
            return false;

        for (int32_t s = 0; s < styleCount; ++s)
        {
            StyleModel model;

            for (auto& value : model.values)
                value = reader.float32();

            out.models.push_back (model);
        }

        const int32_t sourceCount = reader.int32();

        if (! acceptCount (reader, sourceCount, minSourceBytes, false, nullptr, error))
            return false;

        for (int32_t i = 0; i < sourceCount; ++i)
        {
            CorpusSource source;
            source.style = reader.int32();
            source.key = reader.int8();
            source.minor = reader.uint8() != 0;
            source.bars = reader.int32();
            source.contentHash = reader.uint64();
            source.shapeHash = reader.uint64();
            source.complexityLevel = reader.float32();
            source.energyLevel = reader.float32();
            source.notesPerBeat = reader.float32();
            source.medianPitch = reader.int32();
            source.maxPolyphony = reader.int32();

            const int32_t phraseCount = reader.int32();

            if (! acceptCount (reader, phraseCount, phraseBytes, phraseCount < 0 || phraseCount > MidiCorpus::maxPhrases,
                               "corrupt corpus phrase table", error))
                return false;

            source.phrases.resize (static_cast<size_t> (phraseCount));

            for (auto& phrase : source.phrases)
            {
                phrase.startBar = reader.int8();
                phrase.lengthBars = reader.int8();
            }

            const int32_t noteCount = reader.int32();

            if (! acceptCount (reader, noteCount, noteBytes, noteCount < 0 || source.style < 0 || source.style >= styleCount,
                               "corrupt corpus source table", error))
                return false;

            source.notes.resize (static_cast<size_t> (noteCount));

            for (auto& note : source.notes)
            {
                note.start = reader.int32();
                note.length = reader.int32();
                note.pitch = reader.uint8();
                note.velocity = reader.uint8();
            }

            out.sources.push_back (std::move (source));
        }

        return true;
    }
} // namespace

uint64_t corpusChecksum (const void* data, size_t size) noexcept
{
    uint64_t h = similarity::fnvBasis;
    const auto* bytes = static_cast<const uint8_t*> (data);

    for (size_t i = 0; i < size; ++i)
        h = similarity::fnvStep (h, bytes[i]);

    return h;
}

uint64_t sourceContentHash (const std::vector<Note>& notes) noexcept
{
    uint64_t h = similarity::fnvBasis;

    for (const auto& note : notes)
    {
        h = similarity::fnvStep (h, note.start);
        h = similarity::fnvStep (h, note.length);
        h = similarity::fnvStep (h, note.pitch);
        h = similarity::fnvStep (h, note.velocity);
    }

    return h;
}

bool MidiCorpus::load (const void* image, size_t size, juce::String& error)
{
    if (image == nullptr || size == 0)
    {
        error = "embedded corpus is empty";
        return false;
    }

    const auto* bytes = static_cast<const uint8_t*> (image);
    ByteReader header (bytes, size);

    for (char expected : magic)
    {
        if (header.uint8() != static_cast<uint8_t> (expected))
        {
            error = "not a corpus file";
            return false;
        }
    }

    const int32_t version = header.int32();

    if (version != schemaVersion)
    {
        error = "unsupported schema version " + juce::String (version);
        return false;
    }

    const uint32_t rawSize = header.uint32();
    const uint64_t checksum = header.uint64();
    const size_t streamStart = std::min (size, static_cast<size_t> (headerSize));
    const size_t streamSize = size - streamStart;

    // More than the stream can possibly hold, or more than any corpus needs: refused before a
    // byte is decompressed.
    if (static_cast<uint64_t> (rawSize) > (static_cast<uint64_t> (streamSize) + 1) * maxInflateRatio)
    {
        error = truncatedPayload;
        return false;
    }

    if (rawSize > maxRawSize)
    {
        error = "corpus payload too large";
        return false;
    }

    const auto payload = inflate (bytes + streamStart, streamSize, rawSize);

    if (payload.size() != rawSize)
    {
        error = truncatedPayload;
        return false;
    }

    if (corpusChecksum (payload.data(), payload.size()) != checksum)
    {
        error = "corpus checksum mismatch";
        return false;
    }

    if (payload.empty())
    {
        error = "empty corpus payload";
        return false;
    }

    MidiCorpus read;
    ByteReader reader (payload.data(), payload.size());

    if (! parsePayload (reader, read, error))
        return false;

    // A corpus that reads without error but gives the generator nothing to work from would make an
    // engine that reports itself ready while every call fails.
    if (read.styles.empty())
    {
        error = "corpus has no styles";
        return false;
    }

    if (read.sources.empty())
    {
        error = "corpus has no sources";
        return false;
    }

    *this = std::move (read);
    return true;
}
} // namespace midiprinter
