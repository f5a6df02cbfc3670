#include "plugin/OwnExports.h"

#include "plugin/InstanceFolders.h"
#include "plugin/LoopRenderer.h"
#include "storage/OwnNames.h"

#include <cerrno>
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

    // Whether the open file is a regular file holding exactly the mark.
    bool holdsTheMark (int fd)
    {
        struct stat st;
        char bytes[processLockMark.size()];

        return ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && st.st_size == static_cast<off_t> (processLockMark.size())
               && ::pread (fd, bytes, sizeof (bytes), 0) == static_cast<ssize_t> (sizeof (bytes))
               && std::string_view (bytes, sizeof (bytes)) == processLockMark;
    }

    // A write cut short (a full disk, a file-size limit) fails as one that took nothing.
    bool writeTheMark (int fd)
    {
        const auto written = ::pwrite (fd, processLockMark.data(), processLockMark.size(), 0);

        if (written >= 0 && written != static_cast<ssize_t> (processLockMark.size()))
            errno = ENOSPC;

        return written == static_cast<ssize_t> (processLockMark.size());
    }

    // The product's lock at `file` when it is marked and its lock is taken at once; else a lock not
    // held (nothing there, another's, a file of somebody else's).
    NamedFileLock takeMarkedLock (const juce::File& file)
    {
        NamedFileLock lock (file, NamedFileLock::Open::existing);
        return lock.isHeld() && holdsTheMark (lock.descriptor()) ? std::move (lock) : NamedFileLock();
    }

    // Whether the folder that `itself` holds carries the mark.
    bool isMarkedFolder (const NamedFileLock& itself)
    {
        return itself.isHeld() && storage::carriesMark (itself.descriptor(), processFolderMark);
    }

    // Whether the lock's second name inside `processFolder` lets the folder go, beside `held`, the
    // lock of its name beside (or one not held, when nothing is there), and `itself`, the folder's
    // own lock: nothing at it while `held` is held or the folder is marked, the file `held` holds,
    // or another marked lock, taken at once into `inner`.
    bool innerNameLetsGo (const juce::File& processFolder, const NamedFileLock& held, const NamedFileLock& itself,
                          NamedFileLock& inner)
    {
        const auto name = innerLockFileOf (processFolder);

        if (entryAt (name) == Entry::none)
            return held.isHeld() || isMarkedFolder (itself);

        if (held.isHeld() && isNameOf (held, name))
            return true;

        inner = takeMarkedLock (name);
        return inner.isHeld();
    }

    // A process folder goes once the locks of all its lock's names say its process has ended, and
    // then its lock file; a lock file alone as well.
    void removeIfEnded (const juce::File& processFolder)
    {
        const auto lockFile = lockFileOf (processFolder);
        NamedFileLock outer;

        // Held: its process still runs, wherever it runs. Unmarked: no lock of the product's.
        if (entryAt (lockFile) != Entry::none && ! (outer = takeMarkedLock (lockFile)).isHeld())
            return;

        // The lock file stays with a folder that stays, or what is left of one that could not be
        // removed whole. A link or a file of the folder's name is not the product's and stays; the
        // lock file goes.
        removeEndedProcessFolder (processFolder, outer);

        if (outer.isHeld() && entryAt (processFolder) != Entry::folder)
            outer.removeName();
    }

    // A lock file's hidden file, which a process killed while it made its lock left.
    void removeIfMarkedAndFree (const juce::File& hiddenLockFile)
    {
        if (entryAt (hiddenLockFile) == Entry::file)
            if (auto lock = takeMarkedLock (hiddenLockFile); lock.isHeld())
                lock.removeName();
    }

    // Whether `name` is that of a process folder's lock file ("<pid>-<k>.lock").
    bool isLockFileName (const juce::String& name)
    {
        return name.endsWith (lockSuffix) && processOf (name.dropLastCharacters (lockSuffix.length()));
    }

    // The process folders' names that have a folder (no link) or a lock file (a regular file) in
    // the root, and the hidden files of lock files' making there.
    struct Candidates
    {
        juce::StringArray processFolders;
        juce::Array<juce::File> hiddenLockFiles;
    };

    Candidates candidatesIn (const juce::File& exportsRoot)
    {
        Candidates found;

        for (const auto& child : exportsRoot.findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            const auto name = child.getFileName();
            const bool isLock = isLockFileName (name);
            const auto folderName = isLock ? name.dropLastCharacters (lockSuffix.length()) : name;

            if (processOf (folderName) && entryAt (child) == (isLock ? Entry::file : Entry::folder))
                found.processFolders.addIfNotAlreadyThere (folderName);
            else if (isLockFileName (juce::String (storage::targetOfHiddenWrite (name.toStdString()))))
                found.hiddenLockFiles.add (child);
        }

        return found;
    }
} // namespace

juce::File lockFileOf (const juce::File& processFolder)
{
    return processFolder.getSiblingFile (processFolder.getFileName() + lockSuffix);
}

juce::File innerLockFileOf (const juce::File& processFolder) { return processFolder.getChildFile (lockSuffix); }

NamedFileLock openProcessLock (const juce::File& lockFile)
{
    return NamedFileLock (lockFile, NamedFileLock::Open::create, writeTheMark);
}

NamedFileLock holdProcessFolder (const juce::File& processFolder)
{
    NamedFileLock itself (processFolder, NamedFileLock::Open::folder);

    if (itself.isHeld())
        storage::putMark (itself.descriptor(), processFolderMark);

    return itself;
}

bool isEndedProcessLock (const NamedFileLock& lock)
{
    return lock.isHeld() && ! lock.madeFile() && holdsTheMark (lock.descriptor());
}

bool isNameOf (const NamedFileLock& lock, const juce::File& file)
{
    struct stat held, named;
    return lock.isHeld() && ::fstat (lock.descriptor(), &held) == 0 && ::lstat (file.getFullPathName().toRawUTF8(), &named) == 0
           && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool removeEndedProcessFolder (const juce::File& processFolder, const NamedFileLock& lock)
{
    const auto entry = entryAt (processFolder);

    if (entry == Entry::none)
        return true;

    if (entry != Entry::folder)
        return false;

    // A folder that its process holds stays, whatever its lock files say: a cleaner may have taken
    // them, and a process of the same id elsewhere may have left a marked lock of their name.
    const NamedFileLock itself (processFolder, NamedFileLock::Open::folder);
    NamedFileLock inner;

    // Links inside are removed as links, never followed; the lock's second name goes with the
    // folder while its lock is held here.
    if (itself.error() != EWOULDBLOCK && innerNameLetsGo (processFolder, lock, itself, inner))
        processFolder.deleteRecursively();

    return entryAt (processFolder) == Entry::none;
}

void removeOrphanedInstanceFolders (const juce::File& exportsRoot)
{
    if (entryAt (exportsRoot) != Entry::folder)
        return;

    const auto found = candidatesIn (exportsRoot);

    for (const auto& name : found.processFolders)
        removeIfEnded (exportsRoot.getChildFile (name));

    for (const auto& hidden : found.hiddenLockFiles)
        removeIfMarkedAndFree (hidden);
}

bool removeLoopFile (const juce::File& file)
{
    const auto instanceFolder = file.getParentDirectory();

    return LoopRenderer::isLoopFileName (file.getFileName()) && entryAt (instanceFolder) == Entry::folder
           && isThisProcesssFolder (instanceFolder.getParentDirectory()) && entryAt (file) == Entry::file
           && ::unlink (file.getFullPathName().toRawUTF8()) == 0;
}
} // namespace plinkton
