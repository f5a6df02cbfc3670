#include "plugin/UserFolders.h"

namespace plinkton
{
namespace
{
    constexpr const char* maker = "Quorvane";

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

juce::File makerDataFolder() { return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile (maker); }
juce::File makerCacheFolder() { return xdgFolder ("XDG_CACHE_HOME", ".cache").getChildFile (maker); }
juce::File makerMusicFolder() { return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile (maker); }

juce::File applicationDataFolder() { return makerDataFolder().getChildFile ("PLINKTON Lite"); }
juce::File exportsFolder() { return makerCacheFolder().getChildFile ("PLINKTON Lite").getChildFile ("exports"); }

juce::Array<juce::File> bounceFolderPlaces()
{
    return { makerMusicFolder().getChildFile ("PLINKTON").getChildFile ("Bounces"),
             applicationDataFolder().getChildFile ("Bounces") };
}
} // namespace plinkton
