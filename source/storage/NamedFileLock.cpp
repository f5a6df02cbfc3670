#include "storage/NamedFileLock.h"

#include "storage/OwnNames.h"

#include <atomic>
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

    // Closes `fd` on a failure path, keeping the failure's errno; answers -1.
    int giveUp (int fd) noexcept
    {
        const int error = errno;
        ::close (fd);
        errno = error;
        return -1;
    }

    int lockNow (int fd) noexcept
    {
        int locked = 0;

        do
            locked = ::flock (fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);

        return locked;
    }

    bool lockAndMark (int fd, const NamedFileLock::Marking& mark) { return lockNow (fd) == 0 && (! mark || mark (fd)); }

    // The folder part of `name` ("." when it has none), and the same with its slash for a sibling's
    // name ("" when it has none).
    std::string folderPart (const std::string& name)
    {
        const auto slash = name.rfind ('/');
        return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr (0, slash);
    }

    std::string siblingPrefix (const std::string& name) { return name.substr (0, name.rfind ('/') + 1); }

    // A new file that appears under `name` already locked and marked: made without a name in the
    // name's folder, locked, marked, then linked to the name (never over anything there). Answers
    // the locked descriptor, or -1 with errno set; errno EOPNOTSUPP (or ENOENT without /proc) when
    // the file system or the system cannot make such a file.
    int createUnnamed (int folder, const std::string& name, const NamedFileLock::Marking& mark)
    {
        const int fd = ::openat (folder, folderPart (name).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);

        if (fd < 0)
            return -1;

        const auto self = "/proc/self/fd/" + std::to_string (fd);

        if (! lockAndMark (fd, mark) || ::linkat (AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return giveUp (fd);

        return fd;
    }

    // The same where no file can be made without a name: made under a hidden name of the product's
    // own beside the name, locked and marked there, then linked to the name (never over anything
    // there) and the hidden name removed. A hidden name already there (a process of the same id
    // killed here) moves on to the next.
    int createHiddenThenLink (int folder, const std::string& name, const NamedFileLock::Marking& mark)
    {
        static std::atomic<uint64_t> counter { 0 };
        const auto prefix = siblingPrefix (name);
        int fd = -1;
        std::string hidden;

        for (int attempt = 0; attempt < madeFileAttempts && fd < 0; ++attempt)
        {
            hidden = prefix + hiddenWriteName (name.substr (prefix.size()), ::getpid(), ++counter);
            fd = ::openat (folder, hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);

            if (fd < 0 && errno != EEXIST)
                return -1;
        }

        if (fd < 0)
            return -1;

        const bool named = lockAndMark (fd, mark) && ::linkat (folder, hidden.c_str(), folder, name.c_str(), 0) == 0;
        const int error = errno;
        ::unlinkat (folder, hidden.c_str(), 0);
        errno = error;
        return named ? fd : giveUp (fd);
    }

    // The errors by which createUnnamed says that it cannot make such a file here (a plain create
    // meets the others as well).
    bool cannotCreateUnnamed (int error) noexcept
    {
        return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
    }

    // The errors by which a file system says that it makes no hard link.
    bool cannotLink (int error) noexcept { return error == EPERM || error == EOPNOTSUPP || error == EXDEV; }

    // Whether `name` in `folder` (no link followed) is the file open on `fd`.
    bool stillNamed (int fd, int folder, const char* name) noexcept
    {
        struct stat held, named;
        return ::fstat (fd, &held) == 0 && ::fstatat (folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile (held, named);
    }
} // namespace

NamedFileLock::NamedFileLock (int folderDescriptor, const std::string& fileName, Open how, const Marking& mark)
    : folder (folderDescriptor),
      name (fileName)
{
    int descriptor = -1;

    if (how == Open::existing)
    {
        descriptor = openExisting (folder, name.c_str());
    }
    else if (how == Open::folder)
    {
        descriptor = ::openat (folder, name.c_str(), O_RDONLY | O_DIRECTORY | openFlags);
    }
    else
    {
        for (int attempt = 0; attempt < madeFileAttempts; ++attempt)
        {
            // Made, locked and marked before it has its name where the system allows: nothing to
            // check afterwards.
            int locked = createUnnamed (folder, name, mark);

            if (locked < 0 && cannotCreateUnnamed (errno) && how == Open::create)
                locked = createHiddenThenLink (folder, name, mark);

            if (locked >= 0)
            {
                fd = locked;
                made = true;
                return;
            }

            // A sweep had the hidden file locked a moment: another.
            if (errno == EWOULDBLOCK)
                continue;

            // Else made first and locked and marked after, which a sweep may see in between.
            if (cannotCreateUnnamed (errno) || cannotLink (errno))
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

    if (::fstat (descriptor, &st) != 0 || ! (how == Open::folder ? S_ISDIR (st.st_mode) : S_ISREG (st.st_mode)))
        why = EINVAL;
    else if (lockNow (descriptor) != 0)
        why = errno;
    else if (! stillNamed (descriptor, folder, name.c_str()))
        why = ESTALE;
    else if (made && mark && ! mark (descriptor))
        why = errno;

    if (why != 0)
    {
        // A file made here that could not be locked or marked is nobody's: it goes again.
        if (made && stillNamed (descriptor, folder, name.c_str()))
            ::unlinkat (folder, name.c_str(), 0);

        ::close (descriptor);
        problem = why;
        made = false;
        return;
    }

    fd = descriptor;
}

NamedFileLock::NamedFileLock (const juce::File& file, Open how, const Marking& mark)
    : NamedFileLock (AT_FDCWD, file.getFullPathName().toStdString(), how, mark)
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
