#include "plugin/InstanceFolders.h"

#include "storage/SafeFile.h"

#include <atomic>

#include <sys/types.h>
#include <unistd.h>

namespace plinkton
{
namespace
{
    // The process id of an instance folder's name "<pid>-<n>", or 0 when the name is not one.
    pid_t processOf (const juce::String& name)
    {
        const auto pid = name.upToFirstOccurrenceOf ("-", false, false);
        const auto count = name.fromFirstOccurrenceOf ("-", false, false);

        if (pid.isEmpty() || count.isEmpty() || pid.length() > 9 || ! pid.containsOnly ("0123456789")
            || ! count.containsOnly ("0123456789"))
            return 0;

        return static_cast<pid_t> (pid.getIntValue());
    }
} // namespace

void removeOrphanedInstanceFolders (const juce::File& exportsRoot)
{
    const auto self = ::getpid();

    for (const auto& folder : exportsRoot.findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = processOf (folder.getFileName());

        if (pid > 0 && pid != self && storage::processHasEnded (pid))
            folder.deleteRecursively();
    }
}

juce::File createInstanceFolder (const juce::File& exportsRoot)
{
    static std::atomic<int> instances { 0 };

    const auto folder = exportsRoot.getChildFile (juce::String (static_cast<int> (::getpid())) + "-"
                                                  + juce::String (++instances));

    // A folder of this name can only be left from an earlier process that had the same id.
    if (folder.exists())
        folder.deleteRecursively();

    storage::createFolder (folder);
    return folder;
}
} // namespace plinkton
