#include "plugin/LeftoverFiles.h"

#include "generation/memory/FingerprintStore.h"
#include "generation/memory/HistoryJournal.h"
#include "plugin/BounceCopies.h"
#include "plugin/InstanceFolders.h"
#include "plugin/LoopRenderer.h"
#include "plugin/UserFolders.h"
#include "storage/SafeFile.h"

namespace plinkton
{
bool isDataFolderFileName (const juce::String& name)
{
    const juce::String history (generation::FingerprintStore::fileName);

    return name == history                                               // the print history
           || name == settingsFileName                                   // the editor's settings
           || generation::historyjournal::isJournalName (name, history); // prints set aside at an end
}

LeftoverPlaces leftoverPlaces()
{
    LeftoverPlaces places;
    places.folders.push_back ({ applicationDataFolder(), isDataFolderFileName });

    for (const auto& bounce : bounceFolderPlaces())
        places.folders.push_back ({ bounce, LoopRenderer::isLoopFileName });

    places.exportsRoot = exportsFolder();
    return places;
}

void removeLeftovers (const LeftoverPlaces& places)
{
    for (const auto& swept : places.folders)
        storage::removeStaleHiddenFiles (swept.folder, swept.writtenHere);

    removeOrphanedInstanceFolders (places.exportsRoot);
}
} // namespace plinkton
