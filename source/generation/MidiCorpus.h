#pragma once

#include "generation/Note.h"
#include "generation/StyleModel.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plinkton::generation
{
// One style ("stage") of the corpus.
struct CorpusStyle
{
    juce::String id;
    juce::String name;
};

// A phrase mark of a source: where a motif may be cut.
struct SourcePhrase
{
    int32_t startBar = 0;
    int32_t lengthBars = 0;
};

// One loop of the corpus. The generator reads the style, key, mode, bar count, the two levels, the
// phrase marks' start bars and the notes; the hashes and the other descriptors are carried along.
struct CorpusSource
{
    int32_t style = 0;
    int32_t key = 0;          // tonic pitch class 0..11
    bool minor = true;
    int32_t bars = 0;
    uint64_t contentHash = 0;
    uint64_t shapeHash = 0;
    float complexityLevel = 0.5f;
    float energyLevel = 0.5f;
    float notesPerBeat = 0.0f;
    int32_t medianPitch = 60;
    int32_t maxPolyphony = 1;
    std::vector<SourcePhrase> phrases;
    std::vector<Note> notes;  // canonical order
};

// The phrase corpus the generator composes from, read once from the embedded image and never
// changed afterwards.
struct MidiCorpus
{
    // The image: "XKZMIDI\0", int32 schema version, int32 raw size, uint64 checksum, zlib payload.
    static constexpr char magic[8] = { 'X', 'K', 'Z', 'M', 'I', 'D', 'I', 0 };
    static constexpr int32_t schemaVersion = 2;
    static constexpr int headerSize = 24;
    static constexpr int32_t maxPhrases = 1024;

    // The largest payload the reader accepts (the shipped one is 548,090 bytes), and the most that
    // zlib can make of one byte of stream: a raw size claimed beyond either is refused before
    // anything is decompressed, so a small image can never make the reader take much memory.
    static constexpr uint32_t maxRawSize = 16u << 20;
    static constexpr uint64_t maxInflateRatio = 1032;

    int32_t contentVersion = 1;
    std::vector<CorpusStyle> styles;
    std::vector<StyleModel> models;   // one per style, same index
    std::vector<CorpusSource> sources;

    // Reads and checks a corpus image. On success the corpus is replaced and true returned; on
    // failure the corpus is left as it was and `error` holds the reason, one of: "embedded corpus is
    // empty", "not a corpus file", "unsupported schema version <n>", "truncated corpus payload",
    // "corpus payload too large" (above maxRawSize), "corpus checksum mismatch", "empty corpus
    // payload", "corrupt corpus phrase table", "corrupt corpus source table", "corpus has no
    // styles", "corpus has no sources" (nothing to generate from).
    bool load (const void* image, size_t size, juce::String& error);
};

// The image's checksum: byte-wise FNV-1a 64 with the generator's own basis.
uint64_t corpusChecksum (const void* data, size_t size) noexcept;

// The content hash stored with each source: start, length, pitch and velocity of every note.
uint64_t sourceContentHash (const std::vector<Note>& notes) noexcept;
} // namespace plinkton::generation
