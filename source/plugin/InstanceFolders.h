#pragma once

#include <juce_core/juce_core.h>

namespace plinkton
{
// Each plug-in instance exports into a folder of its own, so that instances never touch each
// other's files. The first instance of a process in an exports root takes the process's folder
// there, "<pid>-<k>", and beside it its lock file, "<pid>-<k>.lock", which appears already locked
// and marked (storage::NamedFileLock, OwnExports.h) before the folder is made and which the process
// holds until it ends, with a second name of it inside the folder once that is made, and the
// folder itself locked and marked once it is made: two locks, and two open descriptors, per
// process and root, however many instances come and go. Where a link the user made at the root is
// re-pointed, the process takes a folder where the link leads now and still holds the one it left
// while that is anywhere (a host may hold its loops), taking it again when the link leads back:
// two more for each place the link led to.
// Each instance's folder lies inside, "<pid>-<k>/<n>" (n counts the folders the process made, from
// 1; an instance takes a new one when its process's lock has gone or a file of its folder was
// handed to a host). A folder stays when its instance goes, since a host may still hold a file
// dragged from it; a later start removes the process's folder once its lock can be taken
// (removeOrphanedInstanceFolders, by the rule of OwnExports.h). The locks, not the process id,
// tell whether the folder's process still runs, so that another machine sharing the folder, or a
// process in another process-id namespace, never removes a live process's folder; their marks
// tell that the folder is the product's at all.

// Makes this instance's folder, new and empty, in this process's folder in `exportsRoot`, which the
// first call for that root takes and later calls share; when its lock file has gone meanwhile (a
// cache cleaner), its name is made again, or, when the folder has gone too, another name is
// taken. For the process's folder, a name the rule of the root (OwnExports.h) does not give to
// this process (anything at its lock's name but a marked lock file nobody holds: a live process's,
// a user's file or socket, an unmarked lock file; a folder without a marked lock, a look-alike of
// the user's or an older version's) moves on to the next k; the folder of an ended process of the
// same name is emptied. A root that a cache cleaner takes before the lock file is made is made
// again for the same name. When no lock file can be made in the root (a full disk), the process's
// folder goes without one, held and marked by itself alone, and every later call tries to make
// it. A failure to create the folder is ignored here; the export fails later on its own. An empty
// File when no name could be had.
juce::File createInstanceFolder (const juce::File& exportsRoot);

// The folder the next export of the instance whose folder is `instanceFolder` writes into: that
// folder (made again when a cleaner removed it) while it lies in this process's folder, whose lock
// the process holds at its name; where a cache cleaner took the lock file, its name is made again
// from the lock's second name inside the folder (or the lock anew, when both have gone), already
// locked and marked, while the folder the process made is still there, and when another process
// holds the lock's name a moment, the folder is kept all the same and its lock named at a later
// export. Otherwise a new instance folder (createInstanceFolder, which takes a process's
// folder and lock anew). An export into a folder whose lock file has gone would bring the folder
// back without it, and no lock would tell that its process still runs; a folder left while it is
// still there would keep its loops without a lock.
juce::File instanceFolderForExport (const juce::File& exportsRoot, const juce::File& instanceFolder);

// Whether `folder` is the process folder that this process made (or holds the lock of) in an
// exports root, and it still stands at that path: a link the user re-pointed above it, or a folder
// another made at the name, is not.
bool isThisProcesssFolder (const juce::File& folder);
} // namespace plinkton
