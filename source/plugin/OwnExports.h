#pragma once

#include "storage/NamedFileLock.h"

#include <juce_core/juce_core.h>

namespace plinkton
{
// What in an exports root is the product's own, and so what may be removed there. The rule is said
// here alone, and every removal in the root asks it: the start-up sweep, a process taking a name
// over for its folder (InstanceFolders), the export retention (ExportRetention).
//
// The root holds a folder for each process that exported, "<pid>-<k>" (storage::OwnNames), beside
// its lock file "<pid>-<k>.lock", which the process holds while it runs; inside, a folder "<n>"
// for each of the process's instances, holding the instance's files: its loops
// (LoopRenderer::isLoopFileName), the renderer's hidden files and the hidden files of loop writes.
// Earlier versions kept an instance's files in a folder "<pid>-<n>" of its own, with or without a
// lock file. Whether a process still runs is told by its lock, which a process of another machine
// or process-id namespace holds as well; only for a folder without a lock file by its process id.
//
// - A process folder (a real folder, no link) beside an empty regular lock file whose lock can be
//   taken at once is an ended process's when all it holds is of the product's layout: instance
//   files and instance folders "<n>" (real folders), whatever those hold. It goes with everything
//   in it (links inside removed as links, never followed), then its lock file. Anything else in it
//   (a user's folder beside a lock file of its name, as other programs leave theirs) keeps the
//   folder and its lock file as they are.
// - A process folder without a lock file (an older version's, or one that a cache cleaner emptied
//   and an export brought back) of a process that has ended here, not this process, goes only when
//   it holds nothing but instance files and instance folders "<n>" (real folders) holding nothing
//   but instance files: those files go, then the emptied folders. Anything else in it keeps the
//   whole folder as it is.
// - A lock file with nothing at its folder's name, empty, whose lock can be taken at once, goes.
// - Everything else stays: links, other names, lock files holding data (the product never writes
//   into one), a user's files and folders of any name.
// - In an instance's folder, what the retention lets go is a loop file that is a regular file,
//   never a link or a folder, and never through a link at the folder.

// The lock file beside a process folder.
juce::File lockFileOf (const juce::File& processFolder);

// Whether `lock`, held, says that its process folder's process has ended: the file was there
// already (not made by the holder) and is an empty regular file.
bool isEndedProcessLock (const storage::NamedFileLock& lock);

// Holding the lock of an ended process (isEndedProcessLock): removes its folder with everything in
// it when a real folder of the product's layout stands at the name. Answers whether nothing is left
// there (a link, a file or a folder of other things of the name stays, and with it the lock file).
bool removeEndedProcessFolder (const juce::File& processFolder);

// Sweeps `exportsRoot`, a folder (else nothing happens), by the rule above. A folder whose lock is
// held (this process's own included) stays; failures are ignored.
void removeOrphanedInstanceFolders (const juce::File& exportsRoot);

// Removes `file`, an instance's loop, when the rule lets it go. Answers whether nothing is left at
// its name.
bool removeLoopFile (const juce::File& file);
} // namespace plinkton
