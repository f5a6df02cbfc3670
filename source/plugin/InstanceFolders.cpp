#include "plugin/InstanceFolders.h"

#include "plugin/OwnExports.h"
#include "storage/NamedFileLock.h"
#include "storage/OwnNames.h"
#include "storage/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace plinkton
{
namespace
{
    constexpr int maxNamesTried = 1000;

    using storage::NamedFileLock;

    // This process's folder in a root, with its lock; a lock that is not held: the folder went
    // without one, since no lock file could be made in the root.
    struct ProcessFolder
    {
        juce::File folder;
        NamedFileLock lock;
    };

    // The process's folders by root, and the count their names take ("<pid>-<k>"). Never destroyed,
    // not even when the host unloads the plug-in: the locks go with the process.
    struct HeldFolders
    {
        std::mutex mutex;
        std::map<juce::String, ProcessFolder> byRoot;
        uint64_t named = 0;
    };

    HeldFolders& heldFolders()
    {
        static auto& held = *new HeldFolders();
        return held;
    }

    // Whether the folder is still the process's: its lock file still at its name (a cache cleaner
    // may have emptied the root), or it never had one.
    bool isStillHeld (const ProcessFolder& taken) { return ! taken.lock.isHeld() || taken.lock.isStillNamed(); }

    bool isNothingAt (const juce::File& file)
    {
        struct stat st;
        return ::lstat (file.getFullPathName().toRawUTF8(), &st) != 0 && errno == ENOENT;
    }

    // Why the lock file `lockFile` could not be locked, when that is down to its name alone (held,
    // being removed, something else in the way, a file there that this user may not open), so that
    // another name may do.
    bool isAboutTheName (int error, const juce::File& lockFile)
    {
        if (error == EACCES || error == EPERM)
            return ! isNothingAt (lockFile);

        return error == EWOULDBLOCK || error == ESTALE || error == EISDIR || error == ELOOP || error == EINVAL;
    }

    enum class Claim
    {
        taken,
        nameTaken, // by a live process, a user, an older version's folder: another name
        noLockHere // no lock file can be made in the root
    };

    // Claims `folder` for this process's folder, with its lock, where the rule of the exports root
    // (OwnExports.h) lets the name go to it: a name that nothing has, or that of an ended process's
    // folder, which is emptied. A lock file it made for a name it cannot have goes again.
    Claim claim (const juce::File& folder, NamedFileLock& lock)
    {
        lock = NamedFileLock (lockFileOf (folder), NamedFileLock::Open::create);

        if (! lock.isHeld())
            return isAboutTheName (lock.error(), lockFileOf (folder)) ? Claim::nameTaken : Claim::noLockHere;

        const bool free = lock.madeFile() ? isNothingAt (folder) : isEndedProcessLock (lock) && removeEndedProcessFolder (folder);

        // Made here, so new and empty; a failure to make it is left to the export, which fails on
        // its own.
        if (free && (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || errno != EEXIST))
            return Claim::taken;

        if (lock.madeFile())
            lock.removeName();

        lock = {};
        return Claim::nameTaken;
    }

    juce::File nextName (const juce::File& exportsRoot, HeldFolders& held)
    {
        return exportsRoot.getChildFile (storage::processAndCountName (::getpid(), ++held.named));
    }

    // Without a lock file the process's folder takes the first name that nothing has, made here.
    std::optional<ProcessFolder> folderWithoutLock (const juce::File& exportsRoot, juce::File folder, HeldFolders& held)
    {
        for (int tried = 0; tried < maxNamesTried; ++tried, folder = nextName (exportsRoot, held))
            if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || errno != EEXIST)
                return ProcessFolder { folder, {} };

        return std::nullopt;
    }

    // Takes a name in the root for this process's folder: the first that the rule lets it have.
    std::optional<ProcessFolder> takeFolderIn (const juce::File& exportsRoot, HeldFolders& held)
    {
        for (int tried = 0; tried < maxNamesTried; ++tried)
        {
            const auto folder = nextName (exportsRoot, held);
            NamedFileLock lock;

            switch (claim (folder, lock))
            {
                case Claim::taken: return ProcessFolder { folder, std::move (lock) };
                case Claim::nameTaken: break;
                case Claim::noLockHere: return folderWithoutLock (exportsRoot, folder, held);
            }
        }

        return std::nullopt;
    }

    // A process folder whose lock file has gone (a cache cleaner) while the folder itself stayed:
    // its lock is made anew, appearing already locked, so that the folder, with the loops its
    // instances exported (a host may hold some), stays the process's, and no sweep judges it by a
    // process id that another process-id namespace may not know. False when the folder has gone
    // too, or another has taken the lock's name meanwhile.
    bool lockAgain (ProcessFolder& taken)
    {
        NamedFileLock again (lockFileOf (taken.folder), NamedFileLock::Open::createNew);

        if (! again.isHeld())
            return false;

        struct stat st;

        if (::lstat (taken.folder.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode))
        {
            again.removeName();
            return false;
        }

        taken.lock = std::move (again);
        return true;
    }

    // This process's folder in `exportsRoot`, taken at the first call for the root (or again once
    // its lock file and folder have gone) and held until the process ends; an empty File when every
    // name tried was taken.
    juce::File processFolderIn (const juce::File& exportsRoot)
    {
        auto& held = heldFolders();
        const std::lock_guard<std::mutex> guard (held.mutex);
        const auto root = exportsRoot.getFullPathName();

        if (const auto found = held.byRoot.find (root); found != held.byRoot.end())
            if (isStillHeld (found->second) || lockAgain (found->second))
                return found->second.folder;

        // The lock file goes beside the folder, into the root.
        storage::createFolder (exportsRoot);
        auto taken = takeFolderIn (exportsRoot, held);

        if (! taken)
            return {};

        // A lock whose file has gone is let go of here; its gone instances' folders stay for the
        // host.
        return (held.byRoot[root] = std::move (*taken)).folder;
    }
} // namespace

juce::File createInstanceFolder (const juce::File& exportsRoot)
{
    static std::atomic<uint64_t> instances { 0 };
    const auto processFolder = processFolderIn (exportsRoot);

    if (processFolder == juce::File())
        return {};

    // Its lock may have stayed where a cleaner removed the folder.
    storage::createFolder (processFolder);

    // Made here, so new and empty; a name something else already has moves on to the next n.
    for (int tried = 0; tried < maxNamesTried; ++tried)
    {
        const auto folder = processFolder.getChildFile (juce::String (++instances));

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || errno != EEXIST)
            return folder;
    }

    return {};
}

juce::File instanceFolderForExport (const juce::File& exportsRoot, const juce::File& instanceFolder)
{
    // Still in this process's folder, whose lock is made anew where a cleaner took it.
    if (instanceFolder != juce::File() && processFolderIn (exportsRoot) == instanceFolder.getParentDirectory()
        && storage::createFolder (instanceFolder).wasOk())
        return instanceFolder;

    return createInstanceFolder (exportsRoot);
}
} // namespace plinkton
