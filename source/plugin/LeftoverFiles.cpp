#include "plugin/LeftoverFiles.h"

#include "generation/memory/FingerprintStore.h"
#include "generation/memory/HistoryJournal.h"
#include "plugin/BounceCopies.h"
#include "plugin/LoopRenderer.h"
#include "plugin/OwnExports.h"
#include "plugin/UserFolders.h"
#include "storage/SafeFile.h"

#include <sys/stat.h>

namespace plinkton
{
namespace
{
    // The folder `levels` above `folder`.
    juce::File above (juce::File folder, int levels)
    {
        while (levels-- > 0)
            folder = folder.getParentDirectory();

        return folder;
    }

    // Whether `folder` and every folder above it up to `top` are folders, none of them a link.
    bool isReachedWithoutLinks (const juce::File& folder, const juce::File& top)
    {
        for (auto step = folder;; step = step.getParentDirectory())
        {
            struct stat st;

            if (::lstat (step.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode))
                return false;

            if (step == top)
                return true;

            // `top` was not above it.
            if (step.getParentDirectory() == step)
                return false;
        }
    }
} // namespace

bool isDataFolderFileName (const juce::String& name)
{
    const juce::String history (generation::FingerprintStore::fileName);

    return name == history                                               // the print history
           || name == settingsFileName                                   // the editor's settings
           || generation::historyjournal::isJournalName (name, history); // prints set aside at an end
}

LeftoverPlaces leftoverPlaces()
{
    // What the product makes below the user's folders, from its maker's folder down:
    // "Quorvane/PLINKTON Lite" for its data, "Quorvane/PLINKTON/Bounces" in the music folder or
    // "Bounces" in its data folder, "Quorvane/PLINKTON Lite/exports" in the cache.
    LeftoverPlaces places;
    const auto data = applicationDataFolder();
    places.folders.push_back ({ data, isDataFolderFileName, above (data, 1) });

    for (const auto& bounce : bounceFolderPlaces())
        places.folders.push_back ({ bounce, LoopRenderer::isLoopFileName, above (bounce, 2) });

    places.exportsRoot = exportsFolder();
    places.exportsMadeFrom = above (places.exportsRoot, 2);
    return places;
}

void removeLeftovers (const LeftoverPlaces& places)
{
    for (const auto& swept : places.folders)
        if (isReachedWithoutLinks (swept.folder, swept.madeFrom))
            storage::removeStaleHiddenFiles (swept.folder, swept.writtenHere);

    if (isReachedWithoutLinks (places.exportsRoot, places.exportsMadeFrom))
        removeOrphanedInstanceFolders (places.exportsRoot);
}
} // namespace plinkton
