#pragma once

#include <juce_core/juce_core.h>

namespace plinkton
{
// What processes of the plug-in (or its tools) leave behind when they end without tidying up,
// killed or crashed: the hidden files of writes cut off midway (storage::removeStaleHiddenFiles)
// and the export folders of ended processes (removeOrphanedInstanceFolders). Every start sweeps
// them away, on the file worker; files of running processes and every other file stay.
struct LeftoverPlaces
{
    juce::File historyFile;              // its folder, and the folder of the file a link leads to
    juce::File exportsRoot;              // the instance folders of ended processes, and hidden files
    juce::Array<juce::File> folders;     // hidden files only
};

// The plug-in's places as the environment names them now: the user's PLINKTON folder (the history,
// the settings file), the exports folder and both bounce folders. Reads the environment, so it
// runs on the thread that may change it (the message thread); makes no folder.
LeftoverPlaces leftoverPlaces (const juce::File& historyFile);

// Sweeps the places. Blocks on the disk: for the file worker.
void removeLeftovers (const LeftoverPlaces& places);
} // namespace plinkton
