#include "plugin/InstanceFolders.h"

#include "storage/NamedFileLock.h"
#include "storage/SafeFile.h"

#include <atomic>
#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace plinkton
{
namespace
{
    constexpr const char* lockSuffix = ".lock";
    constexpr int maxNamesTried = 1000;

    using storage::NamedFileLock;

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

    juce::File lockFileOf (const juce::File& folder) { return folder.getSiblingFile (folder.getFileName() + lockSuffix); }

    // What stands at a path, no link followed.
    enum class Entry
    {
        none,
        folder,
        file,
        other
    };

    Entry entryAt (const juce::File& file)
    {
        struct stat st;

        if (::lstat (file.getFullPathName().toRawUTF8(), &st) != 0)
            return Entry::none;

        return S_ISDIR (st.st_mode) ? Entry::folder : S_ISREG (st.st_mode) ? Entry::file : Entry::other;
    }

    // Why a lock file could not be locked, when that is down to its name alone (held, being
    // removed, something else in the way), so that another name may do.
    bool isAboutTheName (int error)
    {
        return error == EWOULDBLOCK || error == ESTALE || error == EISDIR || error == ELOOP || error == EINVAL;
    }
} // namespace

void removeOrphanedInstanceFolders (const juce::File& exportsRoot)
{
    // The instance names that have a folder (no link) or a lock file here.
    juce::StringArray instances;

    for (const auto& child : exportsRoot.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto name = child.getFileName();
        const bool isLock = name.endsWith (lockSuffix);
        const auto instance = isLock ? name.dropLastCharacters (juce::String (lockSuffix).length()) : name;

        if (processOf (instance) > 0 && entryAt (child) == (isLock ? Entry::file : Entry::folder))
            instances.addIfNotAlreadyThere (instance);
    }

    const auto self = ::getpid();

    for (const auto& instance : instances)
    {
        const auto folder = exportsRoot.getChildFile (instance);
        NamedFileLock lock (lockFileOf (folder), NamedFileLock::Open::create);

        // Held: its process still runs, wherever it runs.
        if (! lock.isHeld())
            continue;

        // Without a lock file before, the folder is an older version's, which goes once no process
        // of its id runs here.
        if (lock.madeFile() && entryAt (folder) == Entry::folder)
        {
            const auto pid = processOf (instance);

            if (pid == self || ! storage::processHasEnded (pid))
            {
                lock.removeName();
                continue;
            }
        }

        // Links inside are removed as links, never followed.
        if (entryAt (folder) == Entry::folder)
            folder.deleteRecursively();

        // The lock file stays with what is left of a folder that could not be removed whole.
        if (entryAt (folder) != Entry::folder)
            lock.removeName();
    }
}

juce::File createInstanceFolder (const juce::File& exportsRoot)
{
    static std::atomic<int> instances { 0 };
    const auto pid = juce::String (static_cast<int> (::getpid()));

    // The lock file goes beside the folder, into the root.
    storage::createFolder (exportsRoot);
    juce::File folder;

    for (int tried = 0; tried < maxNamesTried; ++tried)
    {
        folder = exportsRoot.getChildFile (pid + "-" + juce::String (++instances));
        NamedFileLock lock (lockFileOf (folder), NamedFileLock::Open::create);

        if (! lock.isHeld())
        {
            // A live instance of another machine or namespace has the name: another one.
            if (isAboutTheName (lock.error()))
                continue;

            // No lock file can be made in the root: the folder goes without one.
            break;
        }

        if (const auto there = entryAt (folder); there != Entry::none)
        {
            // The folder of an ended instance of this name (its lock file was there, and free) is
            // emptied; anything else of the name (an older version's folder, a file) stays.
            if (lock.madeFile() || there != Entry::folder || ! folder.deleteRecursively())
            {
                if (lock.madeFile())
                    lock.removeName();

                continue;
            }
        }

        storage::createFolder (folder);

        // Held as long as the process runs: its gone instances' folders stay for the host too.
        lock.keepUntilProcessEnds();
        return folder;
    }

    storage::createFolder (folder);
    return folder;
}
} // namespace plinkton
