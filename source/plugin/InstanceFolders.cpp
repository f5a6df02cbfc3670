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
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace plinkton
{
namespace
{
    constexpr int maxNamesTried = 1000;

    using storage::NamedFileLock;

    // Which folder stands at a name (no link followed): a folder that another made at the name
    // after a cache cleaner took this process's is not the one the process made.
    struct FolderId
    {
        dev_t device = 0;
        ino_t inode = 0;

        bool operator== (const FolderId&) const = default;
    };

    std::optional<FolderId> folderAt (const juce::File& folder)
    {
        struct stat st;

        if (::lstat (folder.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode))
            return std::nullopt;

        return FolderId { st.st_dev, st.st_ino };
    }

    // This process's folder in a root, with its lock, the folder as the process made it (none
    // when it could not be made) and the folder's own lock (OwnExports.h); a lock that is not held:
    // the folder goes without one for now, since no lock file could be made in the root (or
    // another held its name a moment), or the file system locks no folder.
    struct ProcessFolder
    {
        juce::File folder;
        NamedFileLock lock;
        std::optional<FolderId> made;
        NamedFileLock itself;
    };

    // The process's folder as it made it: the folder itself held and marked once it is there, so
    // that it tells whose it is and when its process has ended, whatever becomes of its lock files.
    ProcessFolder madeFolder (const juce::File& folder, NamedFileLock lock)
    {
        return ProcessFolder { folder, std::move (lock), folderAt (folder), holdProcessFolder (folder) };
    }

    // The process's folders by root, and the count their names take ("<pid>-<k>"). Never destroyed,
    // not even when the host unloads the plug-in: the locks go with the process. A folder that left
    // its root's path while it is still there (a link the user made at the root re-pointed) is set
    // aside, still held: a host may hold loops from it, and the link may lead back to it.
    struct HeldFolders
    {
        std::mutex mutex;
        std::map<juce::String, ProcessFolder> byRoot;
        std::vector<ProcessFolder> setAside;
        uint64_t named = 0;
    };

    HeldFolders& heldFolders()
    {
        static auto& held = *new HeldFolders();
        return held;
    }

    bool isNothingAt (const juce::File& file)
    {
        struct stat st;
        return ::lstat (file.getFullPathName().toRawUTF8(), &st) != 0 && errno == ENOENT;
    }

    bool isSomethingAt (const juce::File& file)
    {
        struct stat st;
        return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0;
    }

    enum class Claim
    {
        taken,
        nameTaken, // by a live process, a user, an older version's folder: another name
        rootGone,  // a cache cleaner took the root: the same name once it is made again
        noLockHere // no lock file can be made in the root
    };

    // Why the lock file `lockFile` could not be locked. Anything at its name takes the name,
    // whatever the error (held, being removed, a file this user may not open, a socket, a device),
    // and so do the errors by which a lock file left the name meanwhile: another name may do.
    Claim whyNotLocked (int error, const juce::File& lockFile)
    {
        if (isSomethingAt (lockFile) || error == EWOULDBLOCK || error == ESTALE || error == EISDIR || error == ELOOP
            || error == EINVAL)
            return Claim::nameTaken;

        return error == ENOENT ? Claim::rootGone : Claim::noLockHere;
    }

    bool link (const juce::File& from, const juce::File& to)
    {
        return ::linkat (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(), 0) == 0;
    }

    // Gives the held lock of a process folder its second name inside the folder, made from its
    // name beside it, when nothing has that name yet; a file that another put there meanwhile in
    // its place goes again. Where the file system makes no hard link the folder goes without it:
    // then a cache cleaner that takes the lock file beside the folder leaves the folder unmarked,
    // and it stays behind after its process.
    void nameInside (const juce::File& folder, const NamedFileLock& lock)
    {
        const auto inner = innerLockFileOf (folder);

        if (isNameOf (lock, lockFileOf (folder)) && isNothingAt (inner) && link (lockFileOf (folder), inner)
            && ! isNameOf (lock, inner))
            ::unlink (inner.getFullPathName().toRawUTF8());
    }

    // Claims `folder` for this process's folder, with its lock, where the rule of the exports root
    // (OwnExports.h) lets the name go to it: a name that nothing has, or that of an ended process's
    // folder, which is emptied. A lock file it made for a name it cannot have goes again.
    Claim claim (const juce::File& folder, NamedFileLock& lock)
    {
        lock = openProcessLock (lockFileOf (folder));

        if (! lock.isHeld())
            return whyNotLocked (lock.error(), lockFileOf (folder));

        const bool free = lock.madeFile() ? isNothingAt (folder)
                                          : isEndedProcessLock (lock) && removeEndedProcessFolder (folder, lock);

        // Made here, so new and empty; a failure to make it is left to the export, which fails on
        // its own.
        if (free && (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || errno != EEXIST))
        {
            nameInside (folder, lock);
            return Claim::taken;
        }

        if (lock.madeFile())
            lock.removeName();

        lock = {};
        return Claim::nameTaken;
    }

    juce::File nextName (const juce::File& exportsRoot, HeldFolders& held)
    {
        return exportsRoot.getChildFile (storage::processAndCountName (::getpid(), ++held.named));
    }

    // Without a lock file the process's folder takes the first name that nothing has, made here,
    // held and marked by itself alone (see madeFolder).
    std::optional<ProcessFolder> folderWithoutLock (const juce::File& exportsRoot, juce::File folder, HeldFolders& held)
    {
        for (int tried = 0; tried < maxNamesTried; ++tried, folder = nextName (exportsRoot, held))
            if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || errno != EEXIST)
                return madeFolder (folder, {});

        return std::nullopt;
    }

    // Takes a name in the root for this process's folder: the first that the rule lets it have.
    std::optional<ProcessFolder> takeFolderIn (const juce::File& exportsRoot, HeldFolders& held)
    {
        auto folder = nextName (exportsRoot, held);

        for (int tried = 0; tried < maxNamesTried; ++tried)
        {
            NamedFileLock lock;

            switch (claim (folder, lock))
            {
                case Claim::taken: return madeFolder (folder, std::move (lock));
                case Claim::nameTaken: folder = nextName (exportsRoot, held); break;
                case Claim::rootGone:
                    // Made again, for the same name: a folder that went without a lock would stay
                    // behind after its process, unmarked. A root that cannot be made again has no
                    // room for a lock file either.
                    if (! storage::createFolder (exportsRoot).wasOk())
                        return folderWithoutLock (exportsRoot, folder, held);

                    break;
                case Claim::noLockHere: return folderWithoutLock (exportsRoot, folder, held);
            }
        }

        return std::nullopt;
    }

    // The lock's name beside the folder made again from its second name inside, which still names
    // the held lock: the name appears locked and marked at once.
    bool nameBesideAgain (ProcessFolder& taken)
    {
        const auto inner = innerLockFileOf (taken.folder), beside = lockFileOf (taken.folder);
        return isNameOf (taken.lock, inner) && link (inner, beside) && isNameOf (taken.lock, beside);
    }

    // A process folder whose lock has no name left (a cache cleaner took both), or that went
    // without one, while the folder the process made stayed: its lock is made anew, appearing
    // already locked and marked, or a marked lock file that nobody holds at its name (left by a
    // process killed while it looked for a name) is taken, so that the folder, with the loops its
    // instances exported (a host may hold some), stays the process's. Nothing when another holds
    // the name or a file of another's stands there, or the folder has gone meanwhile.
    void lockAnew (ProcessFolder& taken)
    {
        auto again = openProcessLock (lockFileOf (taken.folder));

        if (! again.madeFile() && ! isEndedProcessLock (again))
            return;

        if (! taken.made || folderAt (taken.folder) != taken.made)
        {
            if (again.madeFile())
                again.removeName();

            return;
        }

        taken.lock = std::move (again);
        nameInside (taken.folder, taken.lock);
    }

    // Whether the process goes on writing into the folder it took: while its lock file is still at
    // its name, or else while the folder it made is still there. It may answer yes while no name
    // of the folder's lock holds this process's lock: where a cache cleaner took the lock file
    // beside the folder, its name is made again from the second name inside; where both have gone,
    // the lock is made anew; while another process holds the name a moment (looking for a name of
    // its own) or a file of another's stands there, the folder is kept all the same, marked by the
    // name inside while that stays, and its lock made at a later export.
    bool keepsItsFolder (ProcessFolder& taken)
    {
        if (taken.lock.isHeld() && taken.lock.isStillNamed())
        {
            // Under its lock the folder at the name is the process's, also one made again after a
            // cache cleaner took the first, and with it the lock's name inside and its own lock.
            storage::createFolder (taken.folder);

            if (const auto now = folderAt (taken.folder))
                taken.made = now;

            if (! taken.itself.isStillNamed())
                taken.itself = holdProcessFolder (taken.folder);

            nameInside (taken.folder, taken.lock);
            return true;
        }

        if (! taken.made || folderAt (taken.folder) != taken.made)
            return false;

        if (! nameBesideAgain (taken) && ! isNameOf (taken.lock, innerLockFileOf (taken.folder)))
            lockAnew (taken);

        return true;
    }

    // Whether the folder the process took still is somewhere, wherever its root's path leads now:
    // not removed, or else its lock file not removed.
    bool isStillSomewhere (const ProcessFolder& taken)
    {
        const auto& held = taken.itself.isHeld() ? taken.itself : taken.lock;
        struct stat st;
        return held.isHeld() && ::fstat (held.descriptor(), &st) == 0 && st.st_nlink > 0;
    }

    // The folder this process took in `exportsRoot` before, set aside since, once the root's path
    // leads to it again: taken out of those set aside.
    std::optional<ProcessFolder> takeBackFolderIn (const juce::File& exportsRoot, HeldFolders& held)
    {
        for (auto earlier = held.setAside.begin(); earlier != held.setAside.end(); ++earlier)
        {
            if (earlier->folder.getParentDirectory() == exportsRoot && keepsItsFolder (*earlier))
            {
                auto back = std::move (*earlier);
                held.setAside.erase (earlier);
                return back;
            }
        }

        return std::nullopt;
    }

    // This process's folder in `exportsRoot`, taken at the first call for the root (or again once
    // its lock file and folder have gone) and held until the process ends; an empty File when every
    // name tried was taken.
    juce::File processFolderIn (const juce::File& exportsRoot)
    {
        auto& held = heldFolders();
        const std::lock_guard<std::mutex> guard (held.mutex);
        const auto root = exportsRoot.getFullPathName();

        // Those set aside that are nowhere any more (a cleaner took them) are let go of.
        std::erase_if (held.setAside, [] (const ProcessFolder& taken) { return ! isStillSomewhere (taken); });

        if (const auto found = held.byRoot.find (root); found != held.byRoot.end())
        {
            if (keepsItsFolder (found->second))
                return found->second.folder;

            // Gone from the root's path: where a link the user made at the root leads elsewhere now,
            // the folder is still there and stays held; it is the process's again when the link
            // leads back.
            auto left = std::move (found->second);
            held.byRoot.erase (found);
            auto back = takeBackFolderIn (exportsRoot, held);

            if (isStillSomewhere (left))
                held.setAside.push_back (std::move (left));

            if (back)
                return (held.byRoot[root] = std::move (*back)).folder;
        }

        // The lock file goes beside the folder, into the root.
        storage::createFolder (exportsRoot);
        auto taken = takeFolderIn (exportsRoot, held);

        if (! taken)
            return {};

        return (held.byRoot[root] = std::move (*taken)).folder;
    }
} // namespace

juce::File createInstanceFolder (const juce::File& exportsRoot)
{
    static std::atomic<uint64_t> instances { 0 };
    const auto processFolder = processFolderIn (exportsRoot);

    if (processFolder == juce::File())
        return {};

    // Made here, so new and empty; a name something else already has moves on to the next n.
    for (int tried = 0; tried < maxNamesTried; ++tried)
    {
        const auto folder = processFolder.getChildFile (juce::String (++instances));

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || errno != EEXIST)
            return folder;
    }

    return {};
}

bool isThisProcesssFolder (const juce::File& folder)
{
    auto& held = heldFolders();
    const std::lock_guard<std::mutex> guard (held.mutex);

    for (const auto& [root, taken] : held.byRoot)
        if (taken.folder == folder && taken.made && folderAt (folder) == taken.made)
            return true;

    return false;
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
