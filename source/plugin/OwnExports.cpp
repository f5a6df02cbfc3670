#include "plugin/OwnExports.h"

#include "plugin/LoopRenderer.h"
#include "storage/OwnNames.h"
#include "storage/SafeFile.h"

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace plinkton
{
namespace
{
    using storage::NamedFileLock;

    const juce::String lockSuffix (".lock");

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

    // The process of a process folder's name, as the product writes them, or nothing.
    std::optional<storage::ProcessAndCount> processOf (const juce::String& name)
    {
        return storage::readProcessAndCount (name.toStdString());
    }

    // The files an instance writes into its folder: its loops, the renderer's hidden files and the
    // hidden files of a loop's write; regular files all, no link.
    bool isInstanceFile (const juce::File& file)
    {
        const auto name = file.getFileName();

        return entryAt (file) == Entry::file
               && (LoopRenderer::isLoopFileName (name) || storage::isHiddenRenderName (name.toStdString())
                   || LoopRenderer::isLoopFileName (juce::String (storage::targetOfHiddenWrite (name.toStdString()))));
    }

    // Everything in a folder, hidden names included.
    juce::Array<juce::File> childrenOf (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    }

    // An instance's folder, "<n>" as the product numbers them, a real folder.
    bool isInstanceFolder (const juce::File& folder)
    {
        return storage::plainNumber (folder.getFileName().toStdString()) && entryAt (folder) == Entry::folder;
    }

    // Whether everything in `folder` is what `isOwn` says the product keeps there.
    template <typename IsOwn>
    bool holdsOnly (const juce::File& folder, IsOwn isOwn)
    {
        for (const auto& child : childrenOf (folder))
            if (! isOwn (child))
                return false;

        return true;
    }

    // What an ended process's folder beside its lock file may hold to be the product's: instance
    // files and instance folders, whatever those hold (a host may keep its own files, peak files
    // say, beside a loop it references). A folder of the user's that has a lock file of its name
    // beside it, as other programs leave theirs, holds other things.
    bool holdsTheProcessLayout (const juce::File& processFolder)
    {
        return holdsOnly (processFolder,
                          [] (const juce::File& child) { return isInstanceFile (child) || isInstanceFolder (child); });
    }

    // What a process folder without a lock file may hold to be the product's own: instance files,
    // and instance folders holding nothing else.
    bool holdsOnlyOwnFiles (const juce::File& processFolder)
    {
        return holdsOnly (processFolder, [] (const juce::File& child)
                          { return isInstanceFile (child) || (isInstanceFolder (child) && holdsOnly (child, isInstanceFile)); });
    }

    // The instance files in `folder` go, and nothing else: whatever came meanwhile stays, and with
    // it the folder, which only goes empty.
    void removeInstanceFiles (const juce::File& folder)
    {
        for (const auto& child : childrenOf (folder))
            if (isInstanceFile (child))
                child.deleteFile();

        ::rmdir (folder.getFullPathName().toRawUTF8());
    }

    // A process folder beside its lock file goes once the lock says its process has ended, and then
    // the lock file; a lock file alone as well.
    void removeIfLockIsFree (const juce::File& processFolder)
    {
        NamedFileLock lock (lockFileOf (processFolder), NamedFileLock::Open::existing);

        // Held: its process still runs, wherever it runs. Not empty: somebody else's file.
        if (! isEndedProcessLock (lock))
            return;

        // The lock file stays with what is left of a folder that could not be removed whole. A link
        // or a file of the folder's name is not the product's and stays; the lock file goes.
        removeEndedProcessFolder (processFolder);

        if (entryAt (processFolder) != Entry::folder)
            lock.removeName();
    }

    // A process folder without a lock file, of a process that has ended here, goes when all it
    // holds is the product's own.
    void removeIfLocklessAndEnded (const juce::File& processFolder)
    {
        const auto pid = processOf (processFolder.getFileName())->process;

        if (pid == ::getpid() || ! storage::processHasEnded (pid) || ! holdsOnlyOwnFiles (processFolder))
            return;

        // Its lock, made already held, keeps a new folder of the name out meanwhile.
        NamedFileLock lock (lockFileOf (processFolder), NamedFileLock::Open::createNew);

        if (! lock.isHeld())
            return;

        for (const auto& child : childrenOf (processFolder))
            if (isInstanceFolder (child))
                removeInstanceFiles (child);

        removeInstanceFiles (processFolder);
        lock.removeName();
    }

    // The process folders' names that have a folder (no link) or a lock file (a regular file) in
    // the root.
    juce::StringArray processFolderNamesIn (const juce::File& exportsRoot)
    {
        juce::StringArray names;

        for (const auto& child : childrenOf (exportsRoot))
        {
            const auto name = child.getFileName();
            const bool isLock = name.endsWith (lockSuffix);
            const auto folderName = isLock ? name.dropLastCharacters (lockSuffix.length()) : name;

            if (processOf (folderName) && entryAt (child) == (isLock ? Entry::file : Entry::folder))
                names.addIfNotAlreadyThere (folderName);
        }

        return names;
    }
} // namespace

juce::File lockFileOf (const juce::File& processFolder)
{
    return processFolder.getSiblingFile (processFolder.getFileName() + lockSuffix);
}

bool isEndedProcessLock (const NamedFileLock& lock)
{
    struct stat st;
    return lock.isHeld() && ! lock.madeFile() && ::fstat (lock.descriptor(), &st) == 0 && S_ISREG (st.st_mode) && st.st_size == 0;
}

bool removeEndedProcessFolder (const juce::File& processFolder)
{
    // Links inside are removed as links, never followed.
    if (entryAt (processFolder) == Entry::folder && holdsTheProcessLayout (processFolder))
        processFolder.deleteRecursively();

    return entryAt (processFolder) == Entry::none;
}

void removeOrphanedInstanceFolders (const juce::File& exportsRoot)
{
    if (entryAt (exportsRoot) != Entry::folder)
        return;

    for (const auto& name : processFolderNamesIn (exportsRoot))
    {
        const auto folder = exportsRoot.getChildFile (name);

        if (entryAt (lockFileOf (folder)) == Entry::file)
            removeIfLockIsFree (folder);
        else if (entryAt (folder) == Entry::folder)
            removeIfLocklessAndEnded (folder);
    }
}

bool removeLoopFile (const juce::File& file)
{
    return LoopRenderer::isLoopFileName (file.getFileName()) && entryAt (file.getParentDirectory()) == Entry::folder
           && entryAt (file) == Entry::file && ::unlink (file.getFullPathName().toRawUTF8()) == 0;
}
} // namespace plinkton
