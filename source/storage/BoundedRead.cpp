/*
 * Reads a file into the caller's buffer only after stat, or lstat when links are not followed,
 * shows a regular file. It then opens the file without blocking, checks with fstat that what was
 * opened is still a regular file within the bound, and reads until end of file. Size and identity
 * come from the opened file. Any outcome but a full read leaves the buffer empty.
 */
#include "storage/BoundedRead.h"

#include "storage/SafeFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinkton::storage
{
BoundedRead readBounded (const juce::File& file, size_t maxBytes, std::vector<uint8_t>& data, Links links)
{
    BoundedRead result;
    data.clear();
    const auto path = file.getFullPathName().toStdString();
    const bool follow = links == Links::follow;
    struct stat st;

    // Looked at before it is opened, so that a pipe is never opened at all.
    if ((follow ? ::stat (path.c_str(), &st) : ::lstat (path.c_str(), &st)) != 0)
    {
        // A missing entry, or a path that runs through something that is not a folder, leaves the
        // kind at absent with no problem text.
        if (errno == ENOENT || errno == ENOTDIR)
            return result;

        result.kind = BoundedRead::Kind::failed;
        result.problem = describeError (errno);
        return result;
    }

    if (S_ISLNK (st.st_mode))
    {
        result.kind = BoundedRead::Kind::link;
        return result;
    }

    if (S_ISDIR (st.st_mode))
    {
        result.kind = BoundedRead::Kind::folder;
        return result;
    }

    if (! S_ISREG (st.st_mode))
    {
        result.kind = BoundedRead::Kind::special;
        return result;
    }

    // Without blocking, and checked again on what was opened: the name may have changed meanwhile.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));

    if (fd < 0)
    {
        const int error = errno;

        // A link put in its place meanwhile is still not followed.
        if (! follow && error == ELOOP)
        {
            result.kind = BoundedRead::Kind::link;
            return result;
        }

        result.kind = BoundedRead::Kind::failed;
        result.problem = describeError (error);
        return result;
    }

    auto fail = [&] (BoundedRead::Kind kind, int error)
    {
        ::close (fd);
        data.clear();
        result.kind = kind;
        result.problem = error != 0 ? describeError (error) : juce::String();
        return result;
    };

    if (::fstat (fd, &st) != 0)
        return fail (BoundedRead::Kind::failed, errno);

    if (! S_ISREG (st.st_mode))
        return fail (S_ISDIR (st.st_mode) ? BoundedRead::Kind::folder : BoundedRead::Kind::special, 0);

    result.size = static_cast<int64_t> (st.st_size);
    result.identity = FileIdentity::of (st);

    if (st.st_size < 0 || static_cast<uint64_t> (st.st_size) > maxBytes)
        return fail (BoundedRead::Kind::tooLarge, 0);

    // One byte more than the bound is room enough to see a file that grew past it meanwhile.
    data.resize (static_cast<size_t> (st.st_size) + 1);
    size_t got = 0;

    for (;;)
    {
        // When the buffer is full and already holds more than maxBytes, the file grew past the
        // bound; otherwise it grows to at most maxBytes + 1. For example, a 10-byte file that
        // grew, with a bound of 100, goes from 11 to 23 bytes.
        if (got == data.size())
        {
            if (got > maxBytes)
                return fail (BoundedRead::Kind::tooLarge, 0);

            data.resize (std::min (maxBytes + 1, got * 2 + 1));
        }

        const ssize_t n = ::read (fd, data.data() + got, data.size() - got);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return fail (BoundedRead::Kind::failed, errno);

        if (n == 0)
            break;

        got += static_cast<size_t> (n);
    }

    ::close (fd);

    // More than maxBytes here means the file grew past the bound while it was being read.
    if (got > maxBytes)
    {
        data.clear();
        result.kind = BoundedRead::Kind::tooLarge;
        return result;
    }

    data.resize (got);
    // The size reported is the count actually read, which differs from the fstat size if the file
    // changed during the read.
    result.size = static_cast<int64_t> (got);
    result.kind = BoundedRead::Kind::read;
    return result;
}
} // namespace plinkton::storage
