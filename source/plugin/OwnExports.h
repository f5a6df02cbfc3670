#pragma once

#include "storage/FileMarks.h"
#include "storage/NamedFileLock.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace plinkton
{
// What in an exports root is the product's own, and so what may be removed there. The rule is said
// here alone, and every removal in the root asks it: the start-up sweep, a process taking a name
// over for its folder (InstanceFolders), the export retention (ExportRetention).
//
// The root holds a folder for each process that exported, "<pid>-<k>" (storage::OwnNames), beside
// its lock file "<pid>-<k>.lock", which the process holds while it runs; inside, the same lock file
// under a second name, ".lock" (so that a cache cleaner that takes the file beside the folder
// leaves the folder marked; where the file system makes no hard link there is none), and a folder
// "<n>" for each of the process's instances, holding the instance's loops and hidden files. The
// process holds the folder itself locked as well, and marks it once it is locked (an extended
// attribute, processFolderMark), since a cleaner of lock files takes both names of its lock
// and no cleaner of files takes a folder's lock or mark; where the file system locks no folder or
// keeps no such mark, the lock files alone tell, and a folder whose lock files have all gone stays
// behind. Whether a process still runs is told by its locks alone, which a process of another
// machine or process-id namespace holds as well, never by its process id.
//
// The product knows its own by a mark it writes, never by a name or a shape: its process lock file
// holds exactly processLockMark, written once the file is locked and before it has its name
// (storage::NamedFileLock), and its process folder carries the same text as its mark, written once
// the folder is locked, so that a marked lock nobody holds is an ended process's. The product's
// own, which goes:
// - a process folder (a real folder, no link) whose own lock is taken at once (or cannot be had
//   here at all) and when the lock of each of its lock's names that is there, beside it and
//   inside it, is a regular file holding exactly the mark and is taken at once, one of them at
//   least or else the folder's own mark under its lock: the folder with everything in it (links
//   removed as links, never followed; whatever a host wrote inside goes with it), then its lock's
//   names;
// - a marked lock file taken at once with no folder at its folder's name (a link or a file of that
//   name stays);
// - the hidden file of a lock file's making (".<pid>-<k>.lock.<pid>-<n>.tmp") that a kill left,
//   marked and taken at once;
// - what the retention lets go: a loop file it wrote, a regular file (never a link or a folder), in
//   an instance folder of this process's own process folder.
// Everything else stays: unmarked lock files (empty, holding data, a user's) and their folders,
// folders without a marked lock (a user's look-alikes, the product's earlier layouts), links, and
// every other name.

// The mark: what the product's process lock file holds, and its process folder's extended attribute
// of this name.
inline constexpr std::string_view processLockMark = "PLINKTON process folder lock\n";
inline constexpr storage::FileMark processFolderMark { "user.plinkton.process", processLockMark };

// The lock file beside a process folder, and its second name inside.
juce::File lockFileOf (const juce::File& processFolder);
juce::File innerLockFileOf (const juce::File& processFolder);

// The lock at `lockFile`: a file made there gets the mark; one that is there is taken as it is.
storage::NamedFileLock openProcessLock (const juce::File& lockFile);

// The process folder itself locked (no link followed) and, once locked, marked, for its process to
// hold while it runs; not held where another holds it or the file system locks no folder. The mark
// is left out where the file system keeps none.
storage::NamedFileLock holdProcessFolder (const juce::File& processFolder);

// Whether `lock`, held, says that its process folder's process has ended: the file was there
// already (not made by the holder) and is marked.
bool isEndedProcessLock (const storage::NamedFileLock& lock);

// Whether `file` (no link followed) names the file that `lock` holds.
bool isNameOf (const storage::NamedFileLock& lock, const juce::File& file);

// Holding the lock of an ended process (isEndedProcessLock) at the name beside its folder, or none
// when nothing is there: removes the folder with everything in it when the rule lets it go (a real
// folder whose own lock is free, and whose second name of the lock is that file, another marked
// lock taken at once, or nothing while the lock beside or the folder's own mark says it is the
// product's). Answers whether nothing is left there (a link, a file or a folder the rule keeps
// stays, and with it the lock file).
bool removeEndedProcessFolder (const juce::File& processFolder, const storage::NamedFileLock& lock);

// Sweeps `exportsRoot`, a folder (else nothing happens), by the rule above. A folder whose lock is
// held (this process's own included) stays; failures are ignored.
void removeOrphanedInstanceFolders (const juce::File& exportsRoot);

// Removes `file`, an instance's loop, when the rule lets it go. Answers whether it went.
bool removeLoopFile (const juce::File& file);
} // namespace plinkton
