#pragma once

#include "generation/MidiCorpus.h"

#include <juce_core/juce_core.h>

namespace plinkton::corpus
{
// The corpus payload's fields, little-endian, in the order the reader takes them.
class PayloadWriter
{
public:
    void int32 (int32_t value);
    void int8 (int8_t value);
    void uint8 (uint8_t value);
    void uint64 (uint64_t value);
    void float32 (float value);
    void string (const juce::String& text); // int32 byte count, then the UTF-8 bytes

    // Everything written so far.
    const juce::MemoryBlock& bytes()
    {
        stream.flush();
        return data;
    }

private:
    juce::MemoryBlock data;
    juce::MemoryOutputStream stream { data, false };
};

// The payload of a corpus: content version, styles, models and sources.
juce::MemoryBlock encodePayload (const generation::MidiCorpus& corpus);

// A whole image around a payload: magic, schema version, raw size, checksum and the zlib stream
// (compressed at the highest level, so that the same payload always gives the same bytes).
juce::MemoryBlock wrapPayload (const juce::MemoryBlock& payload);

inline juce::MemoryBlock writeCorpusImage (const generation::MidiCorpus& corpus) { return wrapPayload (encodePayload (corpus)); }
} // namespace plinkton::corpus
