#pragma once

#include <juce_core/juce_core.h>

namespace plinkton
{
// Where the product keeps its files, said once. Everything lies below the maker's folder,
// "Quorvane", in three of the user's own folders:
//   data:  $XDG_DATA_HOME, else ~/.local/share + "Quorvane/PLINKTON Lite": the print history, the
//          editor's settings, and "Bounces" when the music folder's cannot be made;
//   cache: $XDG_CACHE_HOME, else ~/.cache + "Quorvane/PLINKTON Lite/exports": the rendered loops;
//   music: the user's music folder + "Quorvane/PLINKTON/Bounces": the loops dragged into a host.
// No folder is created here; whoever writes into one does that. A link the user made at one of
// these folders (or above) says where that folder lives: the product writes through it and sweeps
// behind it as it would in place (LeftoverFiles).

juce::File makerDataFolder();
juce::File makerCacheFolder();
juce::File makerMusicFolder();

// The folder that holds the user's own PLINKTON files (the print history, the editor settings).
juce::File applicationDataFolder();

// The editor's settings file in applicationDataFolder().
inline constexpr const char* settingsFileName = "PLINKTON.settings";

// The user's own folder for rendered loops, which other users cannot reach. Each plug-in instance
// works in a folder of its own below it (see InstanceFolders).
juce::File exportsFolder();

// The two places for the folder of dragged loops (bounceFolder chooses), the music folder's first.
juce::Array<juce::File> bounceFolderPlaces();
} // namespace plinkton
