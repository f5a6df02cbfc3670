#include "plugin/UserFolders.h"

namespace plinkton
{
juce::File applicationDataFolder()
{
    // An unset, empty or relative XDG_DATA_HOME is ignored, as the XDG base-directory rules ask.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    const auto base = dataHome.startsWithChar ('/')
                        ? juce::File (dataHome)
                        : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");

    return base.getChildFile ("Quorvane").getChildFile ("PLINKTON Lite");
}
} // namespace plinkton
