#include "plugin/LeftoverFiles.h"

#include "plugin/BounceCopies.h"
#include "plugin/InstanceFolders.h"
#include "plugin/UserFolders.h"
#include "storage/SafeFile.h"

namespace plinkton
{
LeftoverPlaces leftoverPlaces (const juce::File& historyFile)
{
    LeftoverPlaces places;
    places.historyFile = historyFile;
    places.exportsRoot = exportsFolder();
    places.folders.add (applicationDataFolder());
    places.folders.addArray (bounceFolderPlaces());
    return places;
}

void removeLeftovers (const LeftoverPlaces& places)
{
    juce::Array<juce::File> folders (places.folders);

    // A history that is a link is written beside the file it leads to.
    folders.addIfNotAlreadyThere (places.historyFile.getParentDirectory());
    folders.addIfNotAlreadyThere (storage::resolvedTarget (places.historyFile).getParentDirectory());
    folders.addIfNotAlreadyThere (places.exportsRoot);

    for (const auto& folder : folders)
        storage::removeStaleHiddenFiles (folder);

    removeOrphanedInstanceFolders (places.exportsRoot);
}
} // namespace plinkton
