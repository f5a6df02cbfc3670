#include "plugin/UserFolders.h"

namespace plinkton
{
namespace
{
    // An XDG base folder: the variable's value, or the default under HOME when the variable is
    // unset, empty or relative, as the XDG base-directory rules ask.
    juce::File xdgFolder (const char* variable, const char* defaultUnderHome)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

        return value.startsWithChar ('/')
                 ? juce::File (value)
                 : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (defaultUnderHome);
    }
} // namespace

juce::File applicationDataFolder()
{
    return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile ("Quorvane").getChildFile ("PLINKTON Lite");
}

juce::File exportsFolder()
{
    return xdgFolder ("XDG_CACHE_HOME", ".cache").getChildFile ("Quorvane").getChildFile ("PLINKTON Lite").getChildFile ("exports");
}
} // namespace plinkton
