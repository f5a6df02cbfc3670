#pragma once

#include "generation/memory/StoredPrint.h"
#include "model/Settings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace plinkton
{
// Everything the host saves of one instance: the settings (sounds, mixer, shuffle position, master
// controls, editor width and speed choices included), the world coordinator's block as it wrote
// it, and the current print. A plain value, so that it can be gathered on the message thread and
// written on any other, or read on any thread and applied later on the message thread.
struct StateRecord
{
    Settings settings;
    juce::MemoryBlock worldBlock;                   // empty for none
    std::optional<generation::StoredPrint> print;   // the current print, if any
};

// The "PKTNSTAT" container of the plug-in state, all numbers little-endian: magic and version, the
// settings up to the shuffle position, the world block and the print, each behind its length, then
// three optional groups in the order they came into the format: the master pair, the editor width,
// the speed mode with the remembered choices.
namespace StateContainer
{
    inline constexpr int32_t version = 10;

    // Longest world block and print block a container may carry.
    inline constexpr int64_t maxBlockBytes = 1048576;

    // Replaces the destination's contents with a version-10 container of the record: the newest
    // maxSpeedChoices choices at most, the speed mode kept to its three values. A world block
    // beyond maxBlockBytes (the coordinator never writes one) goes in as an empty one, so that the
    // container stays readable.
    void write (const StateRecord& record, juce::MemoryBlock& destination);

    // Reads a container of version 1 to 10 into `record` and answers true, or answers false and
    // leaves `record` as it was when anything fails a check. Fields a version does not have keep
    // the defaults of a fresh record, except that the shuffle seed and counter start at 0 (a seed
    // of 0 asks the caller to keep its own shuffle position). Every field up to the print block
    // must be there in full; a container may end after the print block or after any of the
    // optional groups, but not inside one. Bytes after the last field are ignored. Touches
    // nothing shared: safe on any thread.
    bool read (const void* data, int sizeInBytes, StateRecord& record);
} // namespace StateContainer
} // namespace plinkton
