#pragma once

#include <juce_core/juce_core.h>

namespace plinkton
{
// Each plug-in instance exports into a folder of its own, "<pid>-<n>" inside the user's exports
// folder (n counts the instances of the process from 1), so that instances never touch each
// other's files. Beside it in the exports root lies its lock file, "<pid>-<n>.lock", which the
// process locks (storage::NamedFileLock) before it makes the folder and holds until it ends: a
// folder stays when its instance goes, since a host may still hold a file dragged from it, and a
// later start removes it once its lock can be taken. The lock, not the process id, tells whether
// the folder's process still runs, so that another machine sharing the folder, or a process in
// another process-id namespace, never removes a live instance's folder.
//
// Folders of an older version have no lock file; that version told by the process id whether one
// still runs, and so does the sweep for them: such a folder goes when no process of its id runs
// here (in this process-id namespace) and it holds nothing but loop files
// (LoopRenderer::isLoopFileName), the renderer's hidden files and the hidden files of loop files'
// writes.
//
// Only what the product can tell is its own goes: names as the product gives them ("<pid>-<n>",
// both numbers written plainly, without a leading zero), lock files that are empty regular files
// (nothing is ever written into one), and nothing through a link.

// Sweeps `exportsRoot`, when it is a folder and no link (else nothing happens). Removes the folders
// beside a lock file whose lock can be taken at once, with everything in them (links inside removed
// as links, never followed), and then their lock files; an older version's folder without a lock
// file as said above (only the loop files, then the folder); a lock file without a folder when its
// lock can be taken at once. A folder whose lock is held (this process's own included), links,
// other names, plain files, lock files that hold data and folders of a user's files stay; failures
// are ignored.
void removeOrphanedInstanceFolders (const juce::File& exportsRoot);

// Makes this instance's folder, empty, under a name whose lock this process takes and holds until
// it ends. A name held by a live process (of another machine or namespace), or taken by a folder
// of an older version, moves on to the next n; the folder of an ended instance of the same name is
// emptied. A failure to create it is ignored here; the export fails later on its own.
juce::File createInstanceFolder (const juce::File& exportsRoot);
} // namespace plinkton
