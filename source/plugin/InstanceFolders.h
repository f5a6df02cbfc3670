#pragma once

#include <juce_core/juce_core.h>

namespace plinkton
{
// Each plug-in instance exports into a folder of its own, "<pid>-<n>" inside the user's exports
// folder (n counts the instances of the process from 1), so that instances never touch each
// other's files. A folder stays when its instance goes, since a host may still hold a file dragged
// from it; a later start removes it once its process no longer runs.

// Removes the instance folders of processes that no longer exist. Folders of running processes
// (this one included), other names and plain files stay; failures are ignored.
void removeOrphanedInstanceFolders (const juce::File& exportsRoot);

// Makes this instance's folder, empty, with a number no other instance of this process has used.
// A failure to create it is ignored here; the export fails later on its own.
juce::File createInstanceFolder (const juce::File& exportsRoot);
} // namespace plinkton
