/*
 * Turns a MidiCorpus into the bytes of a corpus image in two stages. encodePayload feeds every
 * field through PayloadWriter, whose typed writers all append to one MemoryOutputStream over its
 * own block, so the order of the calls is the layout. wrapPayload then writes a header of magic,
 * schema version, raw payload size and payload checksum, and follows it with the payload
 * compressed by GZIPCompressorOutputStream.
 */
#include "CorpusImageWriter.h"

#include <cstring>

namespace plinkton::corpus
{
void PayloadWriter::int32 (int32_t value) { stream.writeInt (value); }
void PayloadWriter::int8 (int8_t value) { stream.writeByte (static_cast<char> (value)); }
void PayloadWriter::uint8 (uint8_t value) { stream.writeByte (static_cast<char> (value)); }
void PayloadWriter::uint64 (uint64_t value) { stream.writeInt64 (static_cast<juce::int64> (value)); }

void PayloadWriter::float32 (float value)
{
    // The float goes out as its raw 32-bit pattern, copied with memcpy, so the reader gets back
    // the exact value.
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    stream.writeInt (static_cast<int> (bits));
}

void PayloadWriter::string (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    // The prefix counts UTF-8 bytes, not characters: "é" writes 2 and then its two bytes.
    const auto size = std::strlen (utf8);
    stream.writeInt (static_cast<int> (size));
    stream.write (utf8, size);
}

juce::MemoryBlock encodePayload (const generation::MidiCorpus& corpus)
{
    PayloadWriter out;
    out.int32 (corpus.contentVersion);
    out.int32 (static_cast<int32_t> (corpus.styles.size()));

    for (const auto& style : corpus.styles)
    {
        out.string (style.id);
        out.string (style.name);
    }

    // No count precedes the model values; the floats run straight on into the source count.
    for (const auto& model : corpus.models)
        for (const auto value : model.values)
            out.float32 (value);

    out.int32 (static_cast<int32_t> (corpus.sources.size()));

    for (const auto& source : corpus.sources)
    {
        out.int32 (source.style);
        out.int8 (static_cast<int8_t> (source.key));
        out.uint8 (source.minor ? 1 : 0);
        out.int32 (source.bars);
        out.uint64 (source.contentHash);
        out.uint64 (source.shapeHash);
        out.float32 (source.complexityLevel);
        out.float32 (source.energyLevel);
        out.float32 (source.notesPerBeat);
        out.int32 (source.medianPitch);
        out.int32 (source.maxPolyphony);
        out.int32 (static_cast<int32_t> (source.phrases.size()));

        for (const auto& phrase : source.phrases)
        {
            out.int8 (static_cast<int8_t> (phrase.startBar));
            out.int8 (static_cast<int8_t> (phrase.lengthBars));
        }

        out.int32 (static_cast<int32_t> (source.notes.size()));

        for (const auto& note : source.notes)
        {
            out.int32 (note.start);
            out.int32 (note.length);
            out.uint8 (note.pitch);
            out.uint8 (note.velocity);
        }
    }

    return out.bytes();
}

juce::MemoryBlock wrapPayload (const juce::MemoryBlock& payload)
{
    juce::MemoryBlock image;
    // With false the stream writes from the start of image rather than appending to it.
    juce::MemoryOutputStream out (image, false);
    out.write (generation::MidiCorpus::magic, sizeof (generation::MidiCorpus::magic));
    out.writeInt (generation::MidiCorpus::schemaVersion);
    out.writeInt (static_cast<int> (payload.getSize()));
    // The checksum covers the uncompressed payload, as does the size before it.
    out.writeInt64 (static_cast<juce::int64> (generation::corpusChecksum (payload.getData(), payload.getSize())));

    {
        juce::GZIPCompressorOutputStream zlib (out, 9);
        zlib.write (payload.getData(), payload.getSize());
        // On this stream flush finishes and closes the compressed data; the enclosing block then
        // destroys the compressor before the outer stream is flushed.
        zlib.flush();
    }

    // Flushing trims image to the bytes actually written before it is returned.
    out.flush();
    return image;
}
} // namespace plinkton::corpus
