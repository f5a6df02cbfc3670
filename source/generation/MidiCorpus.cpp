#include "generation/MidiCorpus.h"

#include "generation/ByteReader.h"
#include "generation/Similarity.h"

#include <algorithm>
#include <string>

namespace plinkton::generation
{
namespace
{
    // A string of `byteCount` bytes that the caller has checked to fit.
    juce::String text (ByteReader& reader, int32_t byteCount)
    {
        // A terminated copy: JUCE's UTF-8 decoding may look a few bytes past a broken sequence.
        const auto* bytes = reader.take (static_cast<size_t> (byteCount));
        const std::string copy (reinterpret_cast<const char*> (bytes), static_cast<size_t> (byteCount));
        return juce::String::fromUTF8 (copy.c_str(), byteCount);
    }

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
        const int32_t byteCount = reader.padded<int32_t>();

        // A negative length is no string at all: it cannot have been written by a sound writer.
        if (! acceptCount (reader, byteCount, 1, byteCount < 0, truncatedPayload, error))
            return false;

        out = text (reader, byteCount);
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

    // The fields are read padded (see ByteReader): each table's count is checked against the bytes
    // that are left rather than each field.
    bool parsePayload (ByteReader& reader, MidiCorpus& out, juce::String& error)
    {
        out.contentVersion = reader.padded<int32_t>();
        const int32_t styleCount = reader.padded<int32_t>();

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
                value = reader.padded<float>();

            out.models.push_back (model);
        }

        const int32_t sourceCount = reader.padded<int32_t>();

        if (! acceptCount (reader, sourceCount, minSourceBytes, false, nullptr, error))
            return false;

        for (int32_t i = 0; i < sourceCount; ++i)
        {
            CorpusSource source;
            source.style = reader.padded<int32_t>();
            source.key = reader.padded<int8_t>();
            source.minor = reader.padded<uint8_t>() != 0;
            source.bars = reader.padded<int32_t>();
            source.contentHash = reader.padded<uint64_t>();
            source.shapeHash = reader.padded<uint64_t>();
            source.complexityLevel = reader.padded<float>();
            source.energyLevel = reader.padded<float>();
            source.notesPerBeat = reader.padded<float>();
            source.medianPitch = reader.padded<int32_t>();
            source.maxPolyphony = reader.padded<int32_t>();

            const int32_t phraseCount = reader.padded<int32_t>();

            if (! acceptCount (reader, phraseCount, phraseBytes, phraseCount < 0 || phraseCount > MidiCorpus::maxPhrases,
                               "corrupt corpus phrase table", error))
                return false;

            source.phrases.resize (static_cast<size_t> (phraseCount));

            for (auto& phrase : source.phrases)
            {
                phrase.startBar = reader.padded<int8_t>();
                phrase.lengthBars = reader.padded<int8_t>();
            }

            const int32_t noteCount = reader.padded<int32_t>();

            if (! acceptCount (reader, noteCount, noteBytes, noteCount < 0 || source.style < 0 || source.style >= styleCount,
                               "corrupt corpus source table", error))
                return false;

            source.notes.resize (static_cast<size_t> (noteCount));

            for (auto& note : source.notes)
            {
                note.start = reader.padded<int32_t>();
                note.length = reader.padded<int32_t>();
                note.pitch = reader.padded<uint8_t>();
                note.velocity = reader.padded<uint8_t>();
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
        if (header.padded<uint8_t>() != static_cast<uint8_t> (expected))
        {
            error = "not a corpus file";
            return false;
        }
    }

    const int32_t version = header.padded<int32_t>();

    if (version != schemaVersion)
    {
        error = "unsupported schema version " + juce::String (version);
        return false;
    }

    const uint32_t rawSize = header.padded<uint32_t>();
    const uint64_t checksum = header.padded<uint64_t>();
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
} // namespace plinkton::generation
