#include "storage/NamedFileLock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinkton::storage
{
namespace
{
    constexpr int openFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    constexpr int madeFileAttempts = 8;

    bool sameFile (const struct stat& a, const struct stat& b) noexcept { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

    int openExisting (int folder, const char* name) noexcept
    {
        const int fd = ::openat (folder, name, O_RDWR | openFlags);

        // Without the right to write, a lock can still be taken on a local disk.
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            return ::openat (folder, name, O_RDONLY | openFlags);

        return fd;
    }

    // A new file that appears under `name` already locked, so that no sweep can ever find it made
    // but not yet locked: made without a name in the name's folder, locked, then linked to the
    // name (never over anything there). Answers the locked descriptor, or -1 with errno set; errno
    // EOPNOTSUPP (or ENOENT without /proc) when the file system or the system cannot make such a file.
    int createLocked (int folder, const std::string& name) noexcept
    {
        const auto slash = name.rfind ('/');
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr (0, slash);
        const int fd = ::openat (folder, parent.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);

        if (fd < 0)
            return -1;

        const auto self = "/proc/self/fd/" + std::to_string (fd);

        if (::flock (fd, LOCK_EX | LOCK_NB) != 0
            || ::linkat (AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        {
            const int error = errno;
            ::close (fd);
            errno = error;
            return -1;
        }

        return fd;
    }

    // The errors by which createLocked says that it cannot make such a file here (a plain create
    // meets the others as well).
    bool cannotCreateLocked (int error) noexcept
    {
        return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
    }

    // Whether `name` in `folder` (no link followed) is the file open on `fd`.
    bool stillNamed (int fd, int folder, const char* name) noexcept
    {
        struct stat held, named;
        return ::fstat (fd, &held) == 0 && ::fstatat (folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile (held, named);
    }
} // namespace

NamedFileLock::NamedFileLock (int folderDescriptor, const std::string& fileName, Open how)
    : folder (folderDescriptor),
      name (fileName)
{
    int descriptor = -1;

    if (how == Open::existing)
    {
        descriptor = openExisting (folder, name.c_str());
    }
    else
    {
        for (int attempt = 0; attempt < madeFileAttempts; ++attempt)
        {
            // Made and locked in one step where the system allows: nothing to check afterwards.
            if (const int locked = createLocked (folder, name); locked >= 0)
            {
                fd = locked;
                made = true;
                return;
            }

            // Else made first and locked after, which a sweep may see in between.
            if (cannotCreateLocked (errno))
            {
                descriptor = ::openat (folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
                made = descriptor >= 0;
            }

            if (made || errno != EEXIST || how == Open::createNew)
                break;

            // There already: the file is taken as it is. Removed again between the two opens:
            // made once more.
            descriptor = openExisting (folder, name.c_str());

            if (descriptor >= 0 || errno != ENOENT)
                break;
        }
    }

    if (descriptor < 0)
    {
        problem = errno;
        made = false;
        return;
    }

    struct stat st;
    int why = 0;

    if (::fstat (descriptor, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        why = EINVAL;
    }
    else
    {
        int locked = 0;

        do
            locked = ::flock (descriptor, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);

        if (locked != 0)
            why = errno;
        else if (! stillNamed (descriptor, folder, name.c_str()))
            why = ESTALE;
    }

    if (why != 0)
    {
        ::close (descriptor);
        problem = why;
        made = false;
        return;
    }

    fd = descriptor;
}

NamedFileLock::NamedFileLock (const juce::File& file, Open how)
    : NamedFileLock (AT_FDCWD, file.getFullPathName().toStdString(), how)
{
}

NamedFileLock::~NamedFileLock() { close(); }

NamedFileLock::NamedFileLock (NamedFileLock&& other) noexcept
    : folder (other.folder),
      name (std::move (other.name)),
      fd (std::exchange (other.fd, -1)),
      made (other.made),
      problem (other.problem)
{
}

NamedFileLock& NamedFileLock::operator= (NamedFileLock&& other) noexcept
{
    if (this != &other)
    {
        close();
        folder = other.folder;
        name = std::move (other.name);
        fd = std::exchange (other.fd, -1);
        made = other.made;
        problem = other.problem;
    }

    return *this;
}

bool NamedFileLock::isStillNamed() const { return fd >= 0 && stillNamed (fd, folder, name.c_str()); }

bool NamedFileLock::removeName() { return isStillNamed() && ::unlinkat (folder, name.c_str(), 0) == 0; }

void NamedFileLock::close() noexcept
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}
} // namespace plinkton::storage
