#pragma once

#include <juce_core/juce_core.h>

namespace plinkton
{
// The folder that holds the user's own PLINKTON files (the print history, the editor settings):
// $XDG_DATA_HOME, else ~/.local/share, followed by "Quorvane/PLINKTON Lite". The folder is not
// created here; whoever writes into it does that.
juce::File applicationDataFolder();

// The editor's settings file in applicationDataFolder().
inline constexpr const char* settingsFileName = "PLINKTON.settings";

// The user's own folder for rendered loops, which other users cannot reach: $XDG_CACHE_HOME, else
// ~/.cache, followed by "Quorvane/PLINKTON Lite/exports". Each plug-in instance works in a
// folder of its own below it (see InstanceFolders). Not created here.
juce::File exportsFolder();
} // namespace plinkton
