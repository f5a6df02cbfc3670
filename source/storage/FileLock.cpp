#include "storage/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinkton::storage
{
FileLock::FileLock (const juce::File& lockFile, int timeoutMs, const std::atomic<bool>* giveUp)
    : FileLock (lockFile, Deadline::in (timeoutMs), giveUp)
{
}

FileLock::FileLock (const juce::File& lockFile, const Deadline& deadline, const std::atomic<bool>* giveUp)
    : path (lockFile.getFullPathName().toStdString())
{
    take (deadline, giveUp);
}

FileLock::FileLock (Folder, const juce::File& folder, const Deadline& deadline, const std::atomic<bool>* giveUp)
    : path (folder.getFullPathName().toStdString()),
      onFolder (true)
{
    take (deadline, giveUp);
}

FileLock::~FileLock()
{
    if (fd >= 0)
    {
        ::flock (fd, LOCK_UN);
        ::close (fd);
    }
}

void FileLock::openPath()
{
    if (onFolder)
    {
        fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return;
    }

    fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    // A lock file in a folder that cannot be written to may still be there to lock.
    if (fd < 0)
        fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

bool FileLock::isStillNamed() const
{
    if (fd < 0)
        return false;

    // A folder is looked up as it was opened, links followed: moved away (to another disk, a link
    // made in its place), it no longer keeps out those who lock the folder at its name now.
    struct stat held, named;
    const int looked = onFolder ? ::stat (path.c_str(), &named) : ::lstat (path.c_str(), &named);
    return ::fstat (fd, &held) == 0 && looked == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void FileLock::take (const Deadline& deadline, const std::atomic<bool>* giveUp)
{
    auto pause = std::chrono::microseconds (200);

    for (;;)
    {
        if (fd < 0)
            openPath();

        if (fd < 0)
            return closeWith (State::unavailable);

        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            state = State::locked;

            if (isStillNamed())
                return;

            // The file left its name between the open and the lock: the one there now is locked
            // instead.
            closeWith (State::unavailable);
        }
        else if (errno != EWOULDBLOCK && errno != EINTR)
        {
            // No lock to be had here at all: for a folder, a file system that locks none (EBADF,
            // ENOLCK, EOPNOTSUPP, EINVAL).
            return closeWith (State::unavailable);
        }

        if (giveUp != nullptr && giveUp->load())
            return closeWith (State::givenUp);

        if (deadline.hasPassed())
            return closeWith (State::timedOut);

        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, std::chrono::microseconds (2000));
    }
}

void FileLock::closeWith (State end)
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
    state = end;
}
} // namespace plinkton::storage
