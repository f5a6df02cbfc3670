#pragma once

#include "generation/memory/StoredPrint.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace plinkton::generation
{
// The current print as a self-contained little-endian "XKZSTAT" block inside the plug-in state, so
// that a project reopened on any machine brings back the same loop, notes and all.
namespace PluginState
{
    inline constexpr int32_t version = 2;

    // Longest string the block carries, in UTF-8 bytes.
    inline constexpr int32_t maxStringBytes = 4096;

    // Writes every field of the print and all of its notes. Strings longer than maxStringBytes are
    // cut at the last whole UTF-8 character that fits, so that the block can always be read back.
    juce::MemoryBlock serialize (const StoredPrint& print);

    // Reads one block. The whole block is rejected when anything is missing, cut short or out of
    // range; only then is `out` left exactly as it was. On success `out` is replaced by the print
    // read. Bytes after the last note are ignored.
    bool deserialize (const void* data, int size, StoredPrint& out);

    // Longest block an entry may carry; a real one is far shorter.
    inline constexpr int64_t maxEntryBlockBytes = 1048576;

    // The print's entry in the plug-in state: one presence byte (1 when there is a print, else 0)
    // and, with a print, the int32 byte length of its block and the block.
    void writeEntry (const StoredPrint* print, juce::OutputStream& out);

    // Reads such an entry. False when it must be rejected: a length outside 1..maxEntryBlockBytes
    // or beyond the bytes left, or a block that fails its checks. On true `print` holds the print
    // read, or nothing when the presence byte is 0 (or missing).
    bool readEntry (juce::InputStream& in, std::optional<StoredPrint>& print);
} // namespace PluginState
} // namespace plinkton::generation
