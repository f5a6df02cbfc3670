#include "storage/SafeFile.h"

#include "storage/NamedFileLock.h"
#include "storage/OwnNames.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace plinkton::storage
{
namespace
{
    constexpr int maxLinkLevels = 40;
    constexpr size_t copyChunk = 1 << 16;

    Outcome written() { return { Outcome::Status::written, {} }; }
    Outcome exists() { return { Outcome::Status::exists, {} }; }
    Outcome failed (const juce::String& problem) { return { Outcome::Status::failed, problem }; }
    Outcome failedWith (int error) { return failed (describeError (error)); }

    std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    // A descriptor that is closed when it goes, for the failure paths.
    struct Descriptor
    {
        int fd = -1;

        explicit Descriptor (int descriptor) noexcept : fd (descriptor) {}
        Descriptor (Descriptor&& other) noexcept : fd (std::exchange (other.fd, -1)) {}
        ~Descriptor() { closeNow(); }

        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        Descriptor& operator= (Descriptor&& other) noexcept
        {
            closeNow();
            fd = std::exchange (other.fd, -1);
            return *this;
        }

        // Answers 0 or the errno of a failed close.
        int closeNow() noexcept
        {
            if (fd < 0)
                return 0;

            const int result = ::close (fd);
            fd = -1;
            return result == 0 ? 0 : errno;
        }
    };

    bool writeAll (int fd, const uint8_t* bytes, size_t size, int& error) noexcept
    {
        while (size > 0)
        {
            const ssize_t n = ::write (fd, bytes, size);

            if (n < 0)
            {
                if (errno == EINTR)
                    continue;

                error = errno;
                return false;
            }

            if (n == 0)
            {
                error = ENOSPC;
                return false;
            }

            bytes += n;
            size -= static_cast<size_t> (n);
        }

        return true;
    }

    // A hidden file in the target's folder, made for this write alone (see hiddenWriteName) and
    // locked from its making until the write is over (renamed or removed): the lock tells
    // removeStaleHiddenFiles that its writer still runs. The write goes through `out`, a second
    // descriptor of the same open file, so that closing it (checked, before the rename) leaves the
    // lock held.
    struct HiddenFile
    {
        std::string path;
        NamedFileLock lock;
        Descriptor out { -1 };
        int error = 0;
    };

    // The writer's mark on its hidden file, given once the file is locked. A file system that
    // refuses extended attributes gets the write all the same, its hidden file unmarked.
    bool markAsHiddenWrite (int fd)
    {
        putMark (fd, hiddenWriteMark);
        return true;
    }

    HiddenFile createHidden (const juce::File& target)
    {
        static std::atomic<uint64_t> counter { 0 };
        HiddenFile hidden;
        const auto folder = pathOf (target.getParentDirectory());

        for (int attempt = 0; attempt < 64; ++attempt)
        {
            hidden.path = folder + "/" + hiddenWriteName (target.getFileName().toStdString(), ::getpid(), ++counter);
            hidden.lock = NamedFileLock (AT_FDCWD, hidden.path, NamedFileLock::Open::createNew, markAsHiddenWrite);
            hidden.error = hidden.lock.error();

            // Taken by another write, or, on a file system that cannot make a file already locked,
            // locked (and so removed) by a sweep before this write locked it: another name.
            if (hidden.lock.isHeld() || (hidden.error != EEXIST && hidden.error != EWOULDBLOCK && hidden.error != ESTALE))
                break;
        }

        if (! hidden.lock.isHeld())
            return hidden;

        hidden.out = Descriptor (::fcntl (hidden.lock.descriptor(), F_DUPFD_CLOEXEC, 0));

        if (hidden.out.fd < 0)
        {
            hidden.error = errno;
            ::unlink (hidden.path.c_str());
        }

        return hidden;
    }

    bool syncFolderOf (const juce::File& file)
    {
        const auto folder = pathOf (file.getParentDirectory());
        const int dir = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (dir < 0)
            return false;

        const bool synced = ::fsync (dir) == 0;
        ::close (dir);
        return synced;
    }

    // Makes the hidden file the target: rename over it, or with `keep` only when there is none.
    Outcome place (const std::string& hiddenPath, const juce::File& target, Existing existing, Sync sync)
    {
        const auto targetPath = pathOf (target);

        if (existing == Existing::replace)
        {
            if (::rename (hiddenPath.c_str(), targetPath.c_str()) != 0)
            {
                const int error = errno;
                ::unlink (hiddenPath.c_str());
                return failedWith (error);
            }
        }
        else
        {
            // One step that never replaces: the rename flag where the file system has it, else a
            // hard link (which fails on an existing name) and the hidden name removed.
            if (::renameat2 (AT_FDCWD, hiddenPath.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_NOREPLACE) != 0)
            {
                int error = errno;

                if (error == EINVAL || error == ENOSYS || error == ENOTSUP)
                {
                    if (::link (hiddenPath.c_str(), targetPath.c_str()) == 0)
                        error = 0;
                    else
                        error = errno;

                    // A file system without hard links: the last resort is a look before the rename.
                    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP)
                    {
                        struct stat st;
                        error = ::lstat (targetPath.c_str(), &st) == 0 ? EEXIST
                              : ::rename (hiddenPath.c_str(), targetPath.c_str()) == 0 ? 0
                                                                                        : errno;
                    }
                }

                ::unlink (hiddenPath.c_str()); // harmless when it was renamed away

                if (error == EEXIST)
                    return exists();

                if (error != 0)
                    return failedWith (error);
            }
        }

        // The rename itself reaches the disk with the folder; a failure here loses nothing.
        if (sync == Sync::now)
            syncFolderOf (target);

        return written();
    }

    // Where a chain of links leads, or why the system cannot follow it.
    struct Resolved
    {
        std::filesystem::path path;
        int error = 0; // an errno: the system's own open of the name fails so, and nothing is written
    };

    // Where the link at `link` leads with the text `text`, as the system finds it: from the folder
    // the link really lies in, with every link and ".." on the way followed, not read as a plain
    // path (a "../x" in a folder that the user reached through a link of its own leads next to
    // where that link leads). A folder on the way that is missing, no folder or a loop leads
    // nowhere: the path is kept as written (never collapsed, which would make "missing/../x" lead
    // to a real "x") with the system's reason.
    Resolved whereLinkLeads (const std::filesystem::path& link, const std::string& text)
    {
        const std::filesystem::path textPath (text);
        const auto joined = textPath.is_absolute() ? textPath : link.parent_path() / textPath;
        const std::unique_ptr<char, decltype (&std::free)> folder (::realpath (joined.parent_path().c_str(), nullptr),
                                                                   &std::free);

        if (folder == nullptr)
            return { joined, errno };

        return { std::filesystem::path (folder.get()) / joined.filename(), 0 };
    }

    // `target` with every link on its last component followed (see resolvedTarget), or the reason
    // the system gives up on it: a link still there after 40 levels is one it cannot follow either.
    Resolved resolve (const juce::File& target)
    {
        Resolved resolved { pathOf (target), 0 };

        for (int level = 0;; ++level)
        {
            struct stat st;

            if (::lstat (resolved.path.c_str(), &st) != 0 || ! S_ISLNK (st.st_mode))
                return resolved;

            if (level == maxLinkLevels)
                return { resolved.path, ELOOP };

            std::vector<char> buffer (PATH_MAX + 1);
            const ssize_t n = ::readlink (resolved.path.c_str(), buffer.data(), buffer.size() - 1);

            if (n <= 0)
                return { resolved.path, n < 0 ? errno : ENOENT };

            resolved = whereLinkLeads (resolved.path, std::string (buffer.data(), static_cast<size_t> (n)));

            if (resolved.error != 0)
                return resolved;
        }
    }

    // What stands at the name decides whether it may be written: with `keep`, anything at all at
    // the name itself is a name taken (a link that leads nowhere too, since writing through it would
    // make a file where it leads); with `replace`, what its links lead to must be a regular file, or
    // nothing. A link the system cannot follow, or a file it cannot look at, is neither: writing
    // there would put a file over one of the links on the way, or where the system never looks.
    Outcome checkTarget (const juce::File& target, const Resolved& actual, Existing existing)
    {
        struct stat st;

        if (existing == Existing::keep)
            return ::lstat (pathOf (target).c_str(), &st) == 0 ? exists() : written();

        if (actual.error != 0)
            return failedWith (actual.error);

        if (::stat (actual.path.c_str(), &st) != 0)
            return errno == ENOENT ? written() : failedWith (errno);

        if (S_ISDIR (st.st_mode))
            return failed ("a folder is in the way");

        if (! S_ISREG (st.st_mode))
            return failed ("not a regular file");

        return written();
    }

    juce::File fileOf (const Resolved& resolved) { return juce::File (juce::String (resolved.path.string())); }

    // Keeps the permissions of the file being replaced.
    void keepMode (int fd, const juce::File& target)
    {
        struct stat st;

        if (::stat (pathOf (target).c_str(), &st) == 0 && S_ISREG (st.st_mode))
            ::fchmod (fd, st.st_mode & 07777);
    }

    // The end of every write: sync, close, place; the hidden file goes on any failure.
    Outcome finish (HiddenFile& hidden, Descriptor& out, const juce::File& target, Existing existing, Sync sync,
                    const MayPlace& mayPlace = {})
    {
        keepMode (out.fd, target);

        if (sync == Sync::now && ::fsync (out.fd) != 0)
        {
            const int error = errno;
            out.closeNow();
            ::unlink (hidden.path.c_str());
            return failedWith (error);
        }

        if (const int error = out.closeNow(); error != 0)
        {
            ::unlink (hidden.path.c_str());
            return failedWith (error);
        }

        if (mayPlace && ! mayPlace())
        {
            ::unlink (hidden.path.c_str());
            return failed ("withdrawn by its writer before it took its name");
        }

        // Moved or replaced meanwhile (a folder copied to another disk midway, a link made in its
        // place), what stands at the hidden name is not what was written: it never takes the
        // target's name, and it is not this writer's to remove.
        if (! hidden.lock.isStillNamed())
            return failed ("the written file left its name before it took the target's");

        const auto outcome = place (hidden.path, target, existing, sync);

        // Its target is no hidden file: the mark goes, where the system lets it.
        if (outcome.ok())
            takeMarkOff (hidden.lock.descriptor(), hiddenWriteMark);

        return outcome;
    }
} // namespace

bool processHasEnded (int pid)
{
    // Only "no such process" counts: a process of another user answers EPERM and still runs.
    return pid > 0 && ::kill (static_cast<pid_t> (pid), 0) != 0 && errno == ESRCH;
}

juce::String describeError (int error)
{
    return juce::String (std::error_code (error, std::generic_category()).message());
}

juce::File resolvedTarget (const juce::File& target)
{
    const auto resolved = resolve (target);
    return resolved.error == 0 ? fileOf (resolved) : target;
}

Outcome writeFile (const juce::File& target, const void* data, size_t size, Existing existing, Sync sync,
                   const MayPlace& mayPlace)
{
    const auto resolved = resolve (target);

    if (const auto check = checkTarget (target, resolved, existing); ! check.ok())
        return check;

    const auto actual = fileOf (resolved);
    auto hidden = createHidden (actual);

    if (hidden.out.fd < 0)
        return failedWith (hidden.error);

    auto& out = hidden.out;
    int error = 0;

    if (! writeAll (out.fd, static_cast<const uint8_t*> (data), size, error))
    {
        out.closeNow();
        ::unlink (hidden.path.c_str());
        return failedWith (error);
    }

    return finish (hidden, out, actual, existing, sync, mayPlace);
}

Outcome copyFile (const juce::File& source, const juce::File& target, Existing existing, Sync sync)
{
    Descriptor in (::open (pathOf (source).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));

    if (in.fd < 0)
        return failedWith (errno);

    struct stat st;

    if (::fstat (in.fd, &st) != 0)
        return failedWith (errno);

    if (! S_ISREG (st.st_mode))
        return failed ("the source is not a regular file");

    const auto resolved = resolve (target);

    if (const auto check = checkTarget (target, resolved, existing); ! check.ok())
        return check;

    const auto actual = fileOf (resolved);
    auto hidden = createHidden (actual);

    if (hidden.out.fd < 0)
        return failedWith (hidden.error);

    auto& out = hidden.out;
    std::vector<uint8_t> buffer (copyChunk);
    int64_t copied = 0;
    int error = 0;

    for (;;)
    {
        const ssize_t n = ::read (in.fd, buffer.data(), buffer.size());

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            error = errno;

        if (n <= 0 || ! writeAll (out.fd, buffer.data(), static_cast<size_t> (n), error))
            break;

        copied += n;
    }

    if (error != 0 || copied != static_cast<int64_t> (st.st_size))
    {
        out.closeNow();
        ::unlink (hidden.path.c_str());
        return error != 0 ? failedWith (error) : failed ("the source changed while it was copied");
    }

    return finish (hidden, out, actual, existing, sync);
}

Outcome commitFile (const juce::File& writtenFile, const juce::File& target, Existing existing, Sync sync)
{
    const auto hiddenPath = pathOf (writtenFile);
    const auto resolved = resolve (target);

    if (const auto check = checkTarget (target, resolved, existing); ! check.ok())
    {
        ::unlink (hiddenPath.c_str());
        return check;
    }

    const auto actual = fileOf (resolved);

    if (sync == Sync::now)
    {
        Descriptor file (::open (hiddenPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));

        if (file.fd < 0 || ::fsync (file.fd) != 0)
        {
            const int error = errno;
            file.closeNow();
            ::unlink (hiddenPath.c_str());
            return failedWith (error);
        }
    }

    return place (hiddenPath, actual, existing, sync);
}

bool syncFile (const juce::File& file)
{
    Descriptor descriptor (::open (pathOf (file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));

    if (descriptor.fd < 0)
        return errno == ENOENT;

    struct stat st;

    // Only a regular file: a pipe put in its place meanwhile has nothing to sync.
    if (::fstat (descriptor.fd, &st) != 0 || ! S_ISREG (st.st_mode))
        return false;

    const bool synced = ::fsync (descriptor.fd) == 0;
    descriptor.closeNow();
    return syncFolderOf (file) && synced;
}

int removeStaleHiddenFiles (const juce::File& folder, const std::function<bool (const juce::String&)>& writtenHere)
{
    // The folder itself is no link either: a sweep never follows one out of the product's folders.
    const int folderFd = ::open (pathOf (folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

    if (folderFd < 0)
        return 0;

    DIR* dir = ::fdopendir (folderFd);

    if (dir == nullptr)
    {
        ::close (folderFd);
        return 0;
    }

    std::vector<std::string> candidates;

    while (const auto* entry = ::readdir (dir))
    {
        const std::string name (entry->d_name);
        const auto target = targetOfHiddenWrite (name);

        if (target.empty() || ! writtenHere (juce::String::fromUTF8 (target.data(), static_cast<int> (target.size()))))
            continue;

        // Only a regular file of that name, never a link (whatever it leads to) or a folder.
        struct stat st;

        if (::fstatat (folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (st.st_mode))
            candidates.push_back (name);
    }

    int removed = 0;

    // A file whose lock can be taken has no writer any more, wherever its writer ran; only one the
    // writer marked is the product's.
    for (const auto& name : candidates)
        if (NamedFileLock lock (folderFd, name, NamedFileLock::Open::existing);
            lock.isHeld() && carriesMark (lock.descriptor(), hiddenWriteMark) && lock.removeName())
            ++removed;

    ::closedir (dir);
    return removed;
}

bool removeIfUnchanged (const juce::File& file, const FileIdentity& identity)
{
    const auto path = pathOf (file);
    struct stat st;
    return ::lstat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode) && FileIdentity::of (st) == identity
           && ::unlink (path.c_str()) == 0;
}

juce::Result createFolder (const juce::File& folder)
{
    const auto path = pathOf (folder);
    struct stat st;

    if (::stat (path.c_str(), &st) == 0)
        return S_ISDIR (st.st_mode) ? juce::Result::ok() : juce::Result::fail ("a file is in the way");

    const auto parent = folder.getParentDirectory();

    if (parent == folder)
        return juce::Result::fail ("no such folder");

    if (const auto above = createFolder (parent); above.failed())
        return above;

    if (::mkdir (path.c_str(), 0777) == 0)
        return juce::Result::ok();

    // Made by somebody else between the look and the mkdir: as good as made here.
    const int error = errno;

    if (error == EEXIST && ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode))
        return juce::Result::ok();

    return juce::Result::fail (describeError (error));
}
} // namespace plinkton::storage
