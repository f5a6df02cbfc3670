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
// Only what the product can tell is its own, by the mark it wrote, goes: in each folder it owns,
// the marked hidden files of writes of the names it writes there, and in the exports root what the
// root's rule lets go (OwnExports.h). Whether a writer or a process has ended is told by its lock,
// never by its process id. A link the user made at one of the product's folders (UserFolders.h), or
// above one, says where that folder lives: the sweep goes behind it, by the same rules, and so it
// does in the folder that a print history the user linked elsewhere leads to, for the hidden files
// of the history's own writes there (named after the file the link leads to). No link inside a
// swept folder is ever followed. Folders the user chose are swept only by whoever writes there,
// behind a link the user made at them too: plinkton-render's --out for loop files
// (LoopRenderer::isLoopFileName), a Save-as folder for the saved file's own name
// (removeStaleWritesOf).
//
// Which names go in which folder:
// - the user's PLINKTON folder (the history's): isDataFolderFileName;
// - both bounce folders: LoopRenderer::isLoopFileName;
// - the exports root: no hidden files of writes (nothing is written there through
//   storage::writeFile), only the process and instance folders, their lock files and the hidden
//   files of the lock files' making.

// A folder swept of hidden files, and the names of the files whose writes' hidden files may go.
struct SweptFolder
{
    juce::File folder;
    std::function<bool (const juce::String& fileName)> writtenHere;
};

struct LeftoverPlaces
{
    std::vector<SweptFolder> folders;
    juce::File history;
    juce::File exportsRoot;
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

// The folder that `folder` names, with every link on its way followed: where the user's links say
// it lives, and so where a sweep of it must look (a sweep never follows a link itself). `folder`
// itself when it cannot be found. Blocks on the disk.
juce::File whereItLives (const juce::File& folder);

// Removes the hidden files that ended writes of `target` left beside the file they were to replace:
// in the folder where that file really lies (behind the links on its name and on its way), of that
// file's name only. Blocks on the disk: for the file worker.
void removeStaleWritesOf (const juce::File& target);
} // namespace plinkton
