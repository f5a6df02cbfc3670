#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace plinkton
{
// What processes of the plug-in (or its tools) leave behind when they end without tidying up,
// killed or crashed: the hidden files of writes cut off midway (storage::removeStaleHiddenFiles)
// and the export folders of processes that are gone (removeOrphanedInstanceFolders). Every start
// sweeps them away, on the file worker.
//
// Only what the product can tell is its own goes: in each folder it owns, the hidden files of
// writes of the names it writes there, and in the exports root the folders of ended processes and
// instances (see InstanceFolders). Whether a writer or a process has ended is told by its lock,
// never by its process id. No link is followed to clean: a place is not swept when it, or a folder
// above it that the product made (from the maker's folder "Quorvane" down), is a link, and the
// folder a linked print history leads to is not swept either (its writes' hidden files stay
// there). Folders the user chose (plinkton-render's --out, a Save-as folder) are swept only by
// whoever writes there, for loop files (LoopRenderer::isLoopFileName).
//
// Which names go in which folder:
// - the user's PLINKTON folder (the history's): isDataFolderFileName;
// - both bounce folders: LoopRenderer::isLoopFileName;
// - the exports root: no hidden files (nothing is written there through storage::writeFile), only
//   the process and instance folders and their lock files.

// A folder swept of hidden files, the names of the files whose writes' hidden files may go, and the
// highest folder of its path that the product made (its maker's folder): from there down to
// `folder`, each must be a folder and no link.
struct SweptFolder
{
    juce::File folder;
    std::function<bool (const juce::String& fileName)> writtenHere;
    juce::File madeFrom;
};

struct LeftoverPlaces
{
    std::vector<SweptFolder> folders;
    juce::File exportsRoot;
    juce::File exportsMadeFrom; // as SweptFolder::madeFrom, for the exports root
};

// The files the product writes into the user's PLINKTON folder. A new file there gets its line in
// this function, so that the hidden files its cut-off writes leave are swept as well.
bool isDataFolderFileName (const juce::String& name);

// The plug-in's places as the environment names them now: the user's PLINKTON folder (the history,
// the settings file), both bounce folders and the exports folder. Reads the environment, so it
// runs on the thread that may change it (the message thread); makes no folder.
LeftoverPlaces leftoverPlaces();

// Sweeps the places. Blocks on the disk: for the file worker.
void removeLeftovers (const LeftoverPlaces& places);
} // namespace plinkton
