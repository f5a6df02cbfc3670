#pragma once

#include <juce_core/juce_core.h>

namespace plinkton
{
// Each plug-in instance exports into a folder of its own, so that instances never touch each
// other's files. The first instance of a process in an exports root takes the process's folder
// there, "<pid>-<k>", and beside it its lock file, "<pid>-<k>.lock", which the process locks
// (storage::NamedFileLock) before it makes the folder and holds until it ends: one lock, and one
// open descriptor, per process and root, however many instances come and go. Each instance's
// folder lies inside, "<pid>-<k>/<n>" (n counts the instances of the process from 1). A folder
// stays when its instance goes, since a host may still hold a file dragged from it; a later start
// removes the process's folder, with everything in it, once its lock can be taken. The lock, not
// the process id, tells whether the folder's process still runs, so that another machine sharing
// the folder, or a process in another process-id namespace, never removes a live process's folder.
//
// Earlier versions gave each instance a folder "<pid>-<n>" of its own in the root, beside its own
// lock file "<pid>-<n>.lock"; the sweep takes those as it takes a process's folder. Older ones had
// no lock file and told by the process id whether their process still ran, and so does the sweep
// for them: such a folder goes when no process of its id runs here (in this process-id namespace)
// and it holds nothing but loop files (LoopRenderer::isLoopFileName), the renderer's hidden files
// and the hidden files of loop files' writes.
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

// Makes this instance's folder, new and empty, in this process's folder in `exportsRoot`, which the
// first call for that root takes (see above) and later calls share; it is taken anew when its lock
// file has gone meanwhile (a cache cleaner emptied the root). For the process's folder, a
// name held by a live process (of another machine or namespace), or taken by a folder without a
// lock file, moves on to the next k; the folder of an ended process of the same name is emptied.
// When no lock file can be made in the root, the process's folder goes without one. A failure to
// create the folder is ignored here; the export fails later on its own.
juce::File createInstanceFolder (const juce::File& exportsRoot);
} // namespace plinkton
