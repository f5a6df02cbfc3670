#pragma once

// A small corpus and the means to write it as an image and damage it in chosen places.

#include "CorpusImageWriter.h"

#include "generation/MidiCorpus.h"

#include <cstring>

namespace plinkton::test
{
// Two styles and three sources; the last source has no phrases and no notes, so its phrase count
// and note count are the payload's last eight bytes.
inline generation::MidiCorpus smallCorpus()
{
    using generation::Note;
    generation::MidiCorpus corpus;
    corpus.contentVersion = 7;
    corpus.styles = { { "plains", "Plains" }, { "caves", "Caves" } };

    generation::CorpusSource first;
    first.style = 0;
    first.key = 2;
    first.minor = false;
    first.bars = 2;
    first.phrases = { { 0, 1 }, { 1, 1 } };
    // Low notes (pitch 50 and below) hold 1920 + 960 of the 4800 ticks of note length.
    first.notes = { { 0, 1920, 38, 100 }, { 0, 480, 66, 96 }, { 480, 480, 69, 90 }, { 960, 960, 50, 100 },
                    { 960, 480, 74, 104 }, { 1440, 480, 71, 90 } };

    generation::CorpusSource second;
    second.style = 1;
    second.key = 9;
    second.minor = true;
    second.bars = 1;
    second.phrases = { { 0, 1 } };
    second.notes = { { 0, 240, 57, 90 }, { 240, 240, 60, 90 }, { 480, 240, 64, 90 }, { 720, 240, 62, 90 }, { 960, 960, 45, 80 } };

    generation::CorpusSource empty;
    empty.style = 0;

    for (auto* s : { &first, &second })
    {
        s->contentHash = generation::sourceContentHash (s->notes);
        s->notesPerBeat = static_cast<float> (s->notes.size()) / static_cast<float> (4 * s->bars);
    }

    corpus.sources = { first, second, empty };
    corpus.models = { generation::buildStyleModel (corpus.sources, 0), generation::buildStyleModel (corpus.sources, 1) };
    return corpus;
}

inline juce::MemoryBlock payloadOf (const generation::MidiCorpus& corpus) { return plinkton::corpus::encodePayload (corpus); }

inline juce::MemoryBlock imageOf (const juce::MemoryBlock& payload)
{
    return plinkton::corpus::wrapPayload (payload);
}

// Overwrites four bytes, little-endian; a negative offset counts from the end.
inline void putInt32 (juce::MemoryBlock& block, int64_t offset, int32_t value)
{
    const auto at = static_cast<size_t> (offset < 0 ? static_cast<int64_t> (block.getSize()) + offset : offset);

    for (size_t i = 0; i < 4; ++i)
        block[at + i] = static_cast<char> ((static_cast<uint32_t> (value) >> (8 * i)) & 0xff);
}

// Where the source count lies in the payload of `corpus`.
inline int64_t sourceCountOffset (const generation::MidiCorpus& corpus)
{
    int64_t offset = 8;

    for (const auto& style : corpus.styles)
        offset += 8 + static_cast<int64_t> (std::strlen (style.id.toRawUTF8()) + std::strlen (style.name.toRawUTF8()));

    return offset + static_cast<int64_t> (corpus.styles.size()) * generation::StyleModel::size * 4;
}

// The reader's message for an image, or "ok" when it reads.
inline juce::String readResult (const void* data, size_t size)
{
    generation::MidiCorpus corpus;
    juce::String error;
    return corpus.load (data, size, error) ? juce::String ("ok") : error;
}

inline juce::String readResult (const juce::MemoryBlock& image)
{
    return readResult (image.getData(), image.getSize());
}
} // namespace plinkton::test
