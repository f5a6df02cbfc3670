#pragma once

#include "storage/FileIdentity.h"
#include "storage/FileMarks.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace plinkton::storage
{
// Every file the product writes goes through here, so that no failure can leave a cut-off file in
// place of a whole one or lose the file that was there before.
//
// A write goes into a hidden file in the target's own folder, ".<name>.<pid>-<n>.tmp" (OwnNames.h);
// every write's result is checked, then the file is synced to the disk and closed (both checked),
// and only then renamed over the target in one step, after which the folder is synced too. Whatever
// fails on the way, the hidden file is removed, the target is what it was, and the caller learns
// the reason; a hidden file that has left its name by then (a folder copied to another disk midway)
// is never renamed, since what stands at its name is not what was written. A target that is a
// symbolic link is written through to the file it points to, in that file's folder, so the link
// stays a link; one the system cannot follow is written nowhere.
// Nothing is ever written over something that is not a regular file (a folder, a pipe, a device),
// nor where the system cannot look. The writer holds an exclusive lock on its hidden
// file (NamedFileLock) from the moment it makes it until it is renamed or removed, and marks it as
// the product's own (hiddenWriteMark, an extended attribute) once it is locked and before
// any byte is written (where the system makes a file without a name, before the file gets its
// name); the mark is taken off the file again after the rename, as far as the system lets it. A process
// killed mid-write leaves its hidden file behind, unlocked and marked, and removeStaleHiddenFiles
// clears those. Where the file system refuses extended attributes the hidden file goes unmarked,
// and one that a killed write leaves there is never swept: a name alone never tells the product's
// file from a user's.
//
// None of this may run on the audio thread: it blocks on the disk. The syncs take the longest;
// on the message thread, write with Sync::later and hand syncFile to the FileWorker.

// The mark of a write's hidden file.
inline constexpr FileMark hiddenWriteMark { "user.plinkton.write", "PLINKTON hidden write" };

// What a write or copy came to.
struct Outcome
{
    enum class Status
    {
        written,
        exists,     // the target was there already and was not to be replaced
        failed
    };

    Status status = Status::failed;
    juce::String problem;   // for `failed`: what went wrong, e.g. "No space left on device"

    bool ok() const noexcept { return status == Status::written; }
};

// What to do about a target that is already there.
enum class Existing
{
    replace,    // rename over it
    keep        // leave it and answer `exists` (decided atomically, so two writers never both win)
};

// When a write reaches the disk.
enum class Sync
{
    now,    // the file is synced before it gets its name, and the folder after: whole after a crash
    later   // neither: readers see the whole file at once, but a crash of the machine (not of the
            // process) before the caller's own syncFile may leave it short; for files that can be
            // made again, or are synced on a worker soon after
};

// The file a write to `target` really replaces: `target` with every symbolic link on its last
// component followed, up to 40 levels, each as the system follows it (a relative link from the
// folder the link really lies in, links and ".." on the way included). A link to nothing resolves
// to the path it names. Answers `target` itself when it is no link, and when it is one the system
// cannot follow either (a loop, a chain of more than 40 links, a folder on the way that is missing
// or no folder): a read through it fails as the system's own does, and a write to it fails with
// the system's reason, so that nothing is made anywhere on the way.
juce::File resolvedTarget (const juce::File& target);

// The writer's last word on a write: asked once every byte is on the hidden file (synced, with
// Sync::now) and just before the file takes the target's name, whether it still may (a lock that
// the write relies on still held). When it answers no, the hidden file goes and the target stays.
using MayPlace = std::function<bool()>;

// Writes `size` bytes to `target` (see above). The parent folder must exist.
Outcome writeFile (const juce::File& target, const void* data, size_t size, Existing existing = Existing::replace,
                   Sync sync = Sync::now, const MayPlace& mayPlace = {});

// Copies `source` (a regular file) to `target` with a checked read and write loop; the copy must
// end with as many bytes as the source had.
Outcome copyFile (const juce::File& source, const juce::File& target, Existing existing = Existing::replace,
                  Sync sync = Sync::now);

// For a file that the caller wrote itself as a hidden file in the target's folder: syncs it to the
// disk (with Sync::now) and renames it over `target` (or, with `keep`, only when there is no
// target). The hidden file is gone afterwards whatever the outcome.
Outcome commitFile (const juce::File& written, const juce::File& target, Existing existing = Existing::replace,
                    Sync sync = Sync::now);

// Syncs a file written with Sync::later, and its folder, to the disk. Answers whether both went
// through; a file that has gone meanwhile is no failure of anybody's.
bool syncFile (const juce::File& file);

// Removes the hidden files that ended writes left in `folder` (not below it): regular files named
// exactly as the writes above name theirs (targetOfHiddenWrite), of a target name that
// `writtenHere` owns (the names the product writes into that folder), that carry the writer's
// mark (hiddenWriteMark) and whose lock can be taken at once. A writer that still runs holds
// the lock, on this machine or another, in this process-id namespace or another; the process id
// in the name only keeps names apart. Every other name, a file without the mark (a user's of such a
// name), links, folders, a file that cannot be locked (another user's) and a folder that is itself
// a link stay. Answers how many went. Blocks on the disk: start-up work for a worker.
int removeStaleHiddenFiles (const juce::File& folder, const std::function<bool (const juce::String& targetName)>& writtenHere);

// Removes the entry `file` (never through a link on its name) only while it is still the regular
// file that `identity` describes, unchanged: what a reader took in goes, and nothing put in its
// place since. Answers whether it went.
bool removeIfUnchanged (const juce::File& file, const FileIdentity& identity);

// Makes `folder` and every folder above it that is missing. Another process (or thread) making
// the same folders at the same moment is no failure: what counts is that the folder is there in
// the end. Fails when a file stands in the way or a folder cannot be made.
juce::Result createFolder (const juce::File& folder);

// Whether no process of this id runs any more, as this process-id namespace sees it. A process that
// cannot be asked (one of another user) counts as running.
bool processHasEnded (int pid);

// The text of an errno value, as used in `Outcome::problem`.
juce::String describeError (int error);
} // namespace plinkton::storage
