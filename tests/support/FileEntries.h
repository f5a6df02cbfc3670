#pragma once

// What stands at a path, as the file system has it, no link followed: for tests that must tell
// whether anything of a user's was created, changed, moved or removed, byte for byte.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>

namespace plinkton::test
{
struct FileEntry
{
    enum class Type
    {
        none,
        file,
        folder,
        link,
        fifo,
        other
    };

    Type type = Type::none;
    std::string content; // a file's bytes, a link's text

    bool operator== (const FileEntry& other) const { return type == other.type && content == other.content; }
    bool operator!= (const FileEntry& other) const { return ! (*this == other); }
};

FileEntry entryAt (const juce::File& file);

// Every entry below `folder` (not the folder itself), no link followed, by full path.
std::map<juce::String, FileEntry> entriesBelow (const juce::File& folder);

// "a file of 12 bytes", "a link to ../x", "nothing" and the like, for failure messages.
juce::String describe (const FileEntry& entry);

// A digest of a file's bytes (FNV-1a, in hex), to tell later whether they are still the same; empty
// when the file cannot be read. Inline, for the helper program too.
inline juce::String digestOf (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    uint64_t hash = 0xCBF29CE484222325ull;

    for (size_t i = 0; i < bytes.getSize(); ++i)
        hash = (hash ^ static_cast<uint8_t> (bytes[i])) * 0x100000001B3ull;

    return juce::String::toHexString (static_cast<juce::int64> (hash)) + "-"
           + juce::String (static_cast<juce::int64> (bytes.getSize()));
}

// The path with every link on the way followed, as the file system resolves it; the path itself
// when something on the way is missing.
juce::File realPath (const juce::File& file);
} // namespace plinkton::test
