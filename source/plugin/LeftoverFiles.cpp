#include "plugin/LeftoverFiles.h"

#include "generation/memory/FingerprintStore.h"
#include "generation/memory/HistoryJournal.h"
#include "plugin/LoopRenderer.h"
#include "plugin/OwnExports.h"
#include "plugin/UserFolders.h"
#include "storage/SafeFile.h"

#include <cstdlib>
#include <memory>

namespace plinkton
{
namespace
{
    // A history the user linked elsewhere is written there, in the folder of the file the link
    // leads to and under that file's name: the hidden files of its writes lie there.
    void removeWritesBehindLinkedHistory (const juce::File& history)
    {
        if (storage::resolvedTarget (history) != history)
            removeStaleWritesOf (history);
    }
} // namespace

juce::File whereItLives (const juce::File& folder)
{
    const std::unique_ptr<char, decltype (&std::free)> real (::realpath (folder.getFullPathName().toRawUTF8(), nullptr),
                                                             &std::free);
    return real != nullptr ? juce::File (juce::String::fromUTF8 (real.get())) : folder;
}

void removeStaleWritesOf (const juce::File& target)
{
    const auto actual = storage::resolvedTarget (target);
    const auto name = actual.getFileName();
    storage::removeStaleHiddenFiles (whereItLives (actual.getParentDirectory()),
                                     [&name] (const juce::String& written) { return written == name; });
}

bool isDataFolderFileName (const juce::String& name)
{
    const juce::String history (generation::FingerprintStore::fileName);

    return name == history                                              // the print history
           || name == settingsFileName                                  // the editor's settings
           || generation::historyjournal::isJournalName (name, history) // prints set aside at an end
           || generation::historyfile::isKeptName (name, history);      // a history kept aside as found
}

LeftoverPlaces leftoverPlaces()
{
    LeftoverPlaces places;
    places.folders.push_back ({ applicationDataFolder(), isDataFolderFileName });

    for (const auto& bounce : bounceFolderPlaces())
        places.folders.push_back ({ bounce, LoopRenderer::isLoopFileName });

    places.history = applicationDataFolder().getChildFile (generation::FingerprintStore::fileName);
    places.exportsRoot = exportsFolder();
    return places;
}

void removeLeftovers (const LeftoverPlaces& places)
{
    for (const auto& swept : places.folders)
        storage::removeStaleHiddenFiles (whereItLives (swept.folder), swept.writtenHere);

    removeWritesBehindLinkedHistory (places.history);
    removeOrphanedInstanceFolders (whereItLives (places.exportsRoot));
}
} // namespace plinkton
