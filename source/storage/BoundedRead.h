#pragma once

#include "storage/FileIdentity.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plinkton::storage
{
// Reads a whole file that must be a regular file no larger than a stated bound, without ever
// blocking on what is not one: a pipe in its place would hang the reader, a device such as
// /dev/zero would never end, and a huge (or sparse) file would exhaust memory. Links are followed,
// unless the caller asks that none be (a name the product owns, which a link may not lead astray).
enum class Links
{
    follow,
    noFollow
};

struct BoundedRead
{
    enum class Kind
    {
        absent,   // nothing there (a link that leads nowhere included, when links are followed)
        link,     // with Links::noFollow: a symbolic link, whatever it leads to; not read
        folder,   // a folder is there
        special,  // a pipe, device or socket: not opened, not read
        tooLarge, // a regular file above the bound: not read
        failed,   // a regular file that could not be opened or read (see `problem`)
        read      // `data` holds the whole file
    };

    Kind kind = Kind::absent;
    int64_t size = 0;           // the file's size, for every kind that found a regular file
    FileIdentity identity;      // for `read`: the file that was opened, as it was before it was read
    juce::String problem;
};

// Reads into `data`, which holds the whole file afterwards for `read` and is empty otherwise. Its
// storage is reused from call to call, so that a caller reading the same large file again and
// again does not map fresh memory every time.
BoundedRead readBounded (const juce::File& file, size_t maxBytes, std::vector<uint8_t>& data, Links links = Links::follow);
} // namespace plinkton::storage
