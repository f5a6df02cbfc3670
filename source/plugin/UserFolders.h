#pragma once

#include <juce_core/juce_core.h>

namespace plinkton
{
// The folder that holds the user's own PLINKTON files (the print history, the editor settings):
// $XDG_DATA_HOME, else ~/.local/share, followed by "Quorvane/PLINKTON Lite". The folder is not
// created here; whoever writes into it does that.
juce::File applicationDataFolder();
} // namespace plinkton
