#include "storage/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plinkton::storage
{
FileLock::FileLock (const juce::File& lockFile, int timeoutMs, const std::atomic<bool>* giveUp)
    : FileLock (lockFile, Deadline::in (timeoutMs), giveUp)
{
}

FileLock::FileLock (const juce::File& lockFile, const Deadline& deadline, const std::atomic<bool>* giveUp)
{
    const auto path = lockFile.getFullPathName().toStdString();

    // A lock file in a folder that cannot be written to may still be there to lock.
    fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);

    if (fd < 0)
        return;

    auto pause = std::chrono::microseconds (200);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            state = State::locked;
            return;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
            break;

        if (giveUp != nullptr && giveUp->load())
        {
            state = State::givenUp;
            ::close (fd);
            fd = -1;
            return;
        }

        if (deadline.hasPassed())
        {
            state = State::timedOut;
            ::close (fd);
            fd = -1;
            return;
        }

        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, std::chrono::microseconds (2000));
    }

    ::close (fd);
    fd = -1;
}

FileLock::~FileLock()
{
    if (fd >= 0)
    {
        ::flock (fd, LOCK_UN);
        ::close (fd);
    }
}
} // namespace plinkton::storage
