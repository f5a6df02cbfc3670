#include "plugin/InstanceFolders.h"

#include "plugin/LoopRenderer.h"
#include "storage/NamedFileLock.h"
#include "storage/OwnNames.h"
#include "storage/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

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

    // The process id of a name "<pid>-<n>" as the product gives them, or 0 when the name is not one.
    pid_t processOf (const juce::String& name)
    {
        const auto read = storage::readProcessAndCount (name.toStdString());
        return read ? read->process : 0;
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

    // The product never writes into a lock file: one that holds data is somebody else's.
    bool isEmpty (const NamedFileLock& lock)
    {
        struct stat st;
        return ::fstat (lock.descriptor(), &st) == 0 && st.st_size == 0;
    }

    // The files an instance writes into its folder: its loops, the renderer's hidden files and the
    // hidden files of a loop's write.
    bool isInstanceFile (const juce::File& file)
    {
        const auto name = file.getFileName();

        return entryAt (file) == Entry::file
               && (LoopRenderer::isLoopFileName (name) || LoopRenderer::isPartialFileName (name)
                   || LoopRenderer::isLoopFileName (juce::String (storage::targetOfHiddenWrite (name.toStdString()))));
    }

    bool holdsOnlyInstanceFiles (const juce::File& folder)
    {
        for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (! isInstanceFile (child))
                return false;

        return true;
    }

    // A folder beside its lock file goes once the lock can be taken, and then the lock file.
    void removeIfFree (const juce::File& folder)
    {
        NamedFileLock lock (lockFileOf (folder), NamedFileLock::Open::existing);

        // Held: its process still runs, wherever it runs. Not empty: somebody else's file.
        if (! lock.isHeld() || ! isEmpty (lock))
            return;

        // Links inside are removed as links, never followed.
        if (entryAt (folder) == Entry::folder)
            folder.deleteRecursively();

        // The lock file stays with what is left of a folder that could not be removed whole.
        if (entryAt (folder) != Entry::folder)
            lock.removeName();
    }

    // A folder without a lock file, of an older version, goes when no process of its id runs here
    // and it holds nothing but an instance's files: only those files go, then the folder if that
    // left it empty.
    void removeIfOlderAndEnded (const juce::File& folder)
    {
        const auto pid = processOf (folder.getFileName());

        if (pid == ::getpid() || ! storage::processHasEnded (pid) || ! holdsOnlyInstanceFiles (folder))
            return;

        // Its lock, made already held, keeps a new folder of the name out meanwhile.
        NamedFileLock lock (lockFileOf (folder), NamedFileLock::Open::createNew);

        if (! lock.isHeld())
            return;

        for (const auto& child : folder.findChildFiles (juce::File::findFiles, false))
            if (isInstanceFile (child))
                child.deleteFile();

        ::rmdir (folder.getFullPathName().toRawUTF8());
        lock.removeName();
    }

    // This process's folder in a root, with its lock.
    struct ProcessFolder
    {
        juce::File folder;
        NamedFileLock lock;
    };

    // This process's folder in `exportsRoot`, its lock taken at the first call for the root (or
    // again once its lock file has gone) and held until the process ends.
    juce::File processFolderIn (const juce::File& exportsRoot)
    {
        static std::mutex mutex;
        // Never destroyed, not even when the host unloads the plug-in: the locks go with the process.
        static auto& held = *new std::map<juce::String, ProcessFolder>();
        static uint64_t processFolders = 0;

        const std::lock_guard<std::mutex> guard (mutex);
        const auto root = exportsRoot.getFullPathName();

        // Taken anew when its lock file has left its name: a cache cleaner may have emptied the root.
        if (const auto found = held.find (root); found != held.end() && found->second.lock.isStillNamed())
            return found->second.folder;

        // The lock file goes beside the folder, into the root.
        storage::createFolder (exportsRoot);
        juce::File folder;

        for (int tried = 0; tried < maxNamesTried; ++tried)
        {
            folder = exportsRoot.getChildFile (storage::processAndCountName (::getpid(), ++processFolders));
            NamedFileLock lock (lockFileOf (folder), NamedFileLock::Open::create);

            if (! lock.isHeld())
            {
                // A live process of another machine or namespace has the name: another one.
                if (isAboutTheName (lock.error()))
                    continue;

                // No lock file can be made in the root: the folder goes without one.
                break;
            }

            if (const auto there = entryAt (folder); there != Entry::none)
            {
                // The folder of an ended process of this name (its lock file was there, and free)
                // is emptied; anything else of the name (an older version's folder, a file) stays.
                if (lock.madeFile() || there != Entry::folder || ! folder.deleteRecursively())
                {
                    if (lock.madeFile())
                        lock.removeName();

                    continue;
                }
            }

            storage::createFolder (folder);

            // Held as long as the process runs (a lock whose file has gone is let go of here): its
            // gone instances' folders stay for the host too.
            held[root] = ProcessFolder { folder, std::move (lock) };
            return folder;
        }

        return folder;
    }
} // namespace

void removeOrphanedInstanceFolders (const juce::File& exportsRoot)
{
    // A root that is a link may lead anywhere, into a user's own folder too: it is not swept.
    if (entryAt (exportsRoot) != Entry::folder)
        return;

    // The names that have a folder (no link) or a lock file here.
    juce::StringArray names;

    for (const auto& child : exportsRoot.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto name = child.getFileName();
        const bool isLock = name.endsWith (lockSuffix);
        const auto folderName = isLock ? name.dropLastCharacters (juce::String (lockSuffix).length()) : name;

        if (processOf (folderName) > 0 && entryAt (child) == (isLock ? Entry::file : Entry::folder))
            names.addIfNotAlreadyThere (folderName);
    }

    for (const auto& name : names)
    {
        const auto folder = exportsRoot.getChildFile (name);

        if (entryAt (lockFileOf (folder)) == Entry::file)
            removeIfFree (folder);
        else if (entryAt (folder) == Entry::folder)
            removeIfOlderAndEnded (folder);
    }
}

juce::File createInstanceFolder (const juce::File& exportsRoot)
{
    static std::atomic<int> instances { 0 };
    const auto processFolder = processFolderIn (exportsRoot);
    storage::createFolder (processFolder);
    juce::File folder;

    // Made here, so new and empty; a name something else already has moves on to the next n.
    for (int tried = 0; tried < maxNamesTried; ++tried)
    {
        folder = processFolder.getChildFile (juce::String (++instances));

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || errno != EEXIST)
            break;
    }

    return folder;
}
} // namespace plinkton
