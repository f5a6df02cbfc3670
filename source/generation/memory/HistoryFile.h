#pragma once

#include "storage/BoundedRead.h"
#include "storage/FileMarks.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace plinkton::generation::historyfile
{
// The print-history file "XKZHIST" on disk: how it is written, what a file found on disk holds, and
// how a damaged one is kept aside before anything is written over it. FingerprintStore decides
// when; this file knows the bytes.
//
// Format (little-endian): "XKZHIST" and a zero byte, int32 version 1, uint64 FNV-1a checksum of
// every byte from offset 20 on, uint64 salt, uint64 lifetime count (below 2^63 - 2^32; a higher
// one is damage), int32 entry count n (0..50,000), then n entries oldest first (uint64 exact,
// uint64 shape).

struct Entry
{
    uint64_t exact = 0;
    uint64_t shape = 0;
};

inline constexpr int32_t version = 1;

// The highest count a history may hold, with room left for 2^32 prints more: print numbers stay
// below 2^63, since the plug-in keys the worlds of prints still waiting for a number with the top
// bit set, and a number up there could take a waiting print's world. A file that counts more is
// damaged; a print that would count more is never counted.
inline constexpr uint64_t largestCount = (uint64_t (1) << 63) - (uint64_t (1) << 32) - 1;
inline constexpr size_t headerSize = 40;
inline constexpr size_t entrySize = 16;
inline constexpr size_t maxEntries = 50000;

// The largest file that is read at all: the largest useful one (header and 50,000 entries, 800,040
// bytes) with slack for the extra bytes after the last entry that the format allows. Anything
// larger is damaged and refused without being read.
inline constexpr size_t maxFileBytes = 1 << 20;

// How many kept-aside damaged files of one history stay; older ones go as newer ones come.
inline constexpr int keptDamagedFiles = 3;

// The mark a file kept aside gets (keepAside): only files that carry it are ever removed as kept
// ones, never a file of the user's named like one.
inline constexpr plinkton::storage::FileMark keptFileMark { "user.plinkton.kept", "PLINKTON history kept aside" };

// The whole file for this content, into `file` (its storage reused).
void encode (uint64_t salt, uint64_t lifetimeCount, const std::deque<Entry>& entries, std::vector<uint8_t>& file);

// What stands at the history's name.
struct Found
{
    enum class Kind
    {
        absent,      // nothing to read: no file, a link that leads nowhere, or (Links::noFollow, a
                     // journal's name) a link, whatever it leads to, which is left as it is
        empty,       // a file of no bytes: ignored, as if absent
        folder,      // a folder in the file's place: nothing can be read or written there
        valid,       // read whole: every byte checked
        recovered,   // bytes after the last entry that the checksum does not cover; the rest checks
        damaged,     // anything else that is not usable (see `why`)
        newerVersion // a history of a later version of the plug-in: never written over
    };

    Kind kind = Kind::absent;
    juce::String why;               // for damaged: what was wrong with it

    // The file the name leads to (links followed where they are): what was read.
    juce::File actual;

    // The entry at the name itself, in its own folder: a file, a pipe, or a link as the link.
    juce::File subject;

    // The file that was read (valid, recovered, empty, and damaged ones that could be read), as it
    // was before it was read: what a journal's removal checks (storage::removeIfUnchanged).
    plinkton::storage::FileIdentity identity;

    // Whether the file was read whole (valid, recovered, empty, and damaged ones that could be
    // read), and whether it begins as a print history does, however damaged after that: the
    // product's own file, even where a link of the user's leads to it.
    bool readWhole = false;
    bool beginsAsHistory = false;

    // For valid and recovered.
    uint64_t checksum = 0;
    uint64_t salt = 0;
    uint64_t lifetimeCount = 0;
    std::vector<Entry> entries;
    size_t fileSize = 0;            // bytes of the file as found
    size_t usedSize = 0;            // bytes that the checksum covers (40 + 16 n, or the whole file)
};

// Looks at the history named `file`, never blocking and never reading more than maxFileBytes, into
// `found`. Both `found` and `buffer` (which holds the file's bytes afterwards) keep their storage
// from call to call: a store inspects its file at every save. The history's own name may be a link
// on purpose and is followed; a journal's is never (Links::noFollow: a link there is absent).
void inspect (const juce::File& file, size_t capacity, Found& found, std::vector<uint8_t>& buffer,
              plinkton::storage::Links links = plinkton::storage::Links::follow);

// The same for a history whose name was followed once already (HistoryLocks::targetOf): `target`
// is the file it led to, which alone is read, wherever the name leads by now.
void inspect (const juce::File& file, const juce::File& target, size_t capacity, Found& found, std::vector<uint8_t>& buffer);

// Whether `file` (links followed) is a place where a history is kept: nothing there yet, an empty
// file, or a regular file that begins as a history does, however damaged after that; not a file
// of anything else, a folder or a pipe. Opens nothing that is not a regular file, and reads no
// more than the first bytes.
bool isHistoryPlace (const juce::File& file);

// How a damaged (or recovered) file is kept aside.
enum class Keep
{
    // A copy beside the name, the name left holding the file as found until a new file replaces
    // it: the history's name always holds a whole history, whatever fails after.
    copy,

    // The entry moved away from its name: a journal's, which every save would read again.
    move
};

// Keeps the damaged (or recovered) file at the inspected name aside, in the name's own folder, as
// "<name>.damaged-<UTC time as YYYYMMDDTHHMMSS.mmmZ>" (a suffix "-2", "-3" … when that is taken,
// never over anything there), marks it (keptFileMark; a hard link shares the mark with the file
// found, whose name a new file is soon to take), then removes all but the newest `keptDamagedFiles`
// distinct files kept of that name there (regular files that carry the mark only, each as itself;
// where the file system keeps no mark, none is ever removed). Files are distinct unless they are
// one file (hard links of one another) or hold the same bytes: a copy is never removed to make room
// for another copy of the same file, and the names of one file go, or stay, together.
//
// A file kept already is not kept again (a save whose write failed after keeping it meets it again,
// in this process or the next): when a file of a kept name there, marked (or unmarked where the
// file system keeps no mark), is the file found itself, or holds the same bytes (`bytes`, as
// inspect read them), that one is answered.
//
// With Keep::copy, a file read whole that the name holds itself, or a history that a link of the
// user's leads to, stays where it is, and its copy is a hard link to it or, where none can be made
// (another file system), a synced copy: a regular file in the name's folder, while the link, its
// target and everything beside the target stay as they are, so that a new file written through
// the link replaces the target. Anything else holds no history and is moved aside (as with
// Keep::move), since nothing may be written over it: a pipe, device or socket, a file too large or
// unreadable, a link to one or to a file of the user's that is no history (kept aside as the link,
// which still leads to it untouched). A link that leads nowhere (a loop) is kept as a file holding
// the link's text, and the link removed: renamed, it could go on leading to the new history.
//
// Answers the kept entry, or an empty File with `problem` set when it could not be kept (then
// nothing may be written over it).
juce::File keepAside (const Found& found, const std::vector<uint8_t>& bytes, Keep keep, juce::String& problem);

// Whether `name` is one that keepAside gives a kept copy of the file named `of`.
bool isKeptName (const juce::String& name, const juce::String& of);
} // namespace plinkton::generation::historyfile
