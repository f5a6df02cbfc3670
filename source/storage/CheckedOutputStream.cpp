/*
 * Buffers writes in memory and hands them to the file through a loop that writes on from where a
 * short write stopped. A failure is recorded in `error`. Every write, seek and buffer write-out
 * checks that first, so after a failure nothing more reaches the file.
 */
#include "storage/CheckedOutputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace plinkton::storage
{
CheckedOutputStream::CheckedOutputStream (const juce::File& file, size_t bufferBytes)
    : buffer (std::max<size_t> (bufferBytes, 16))
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (fd < 0)
        error = errno;
}

CheckedOutputStream::~CheckedOutputStream()
{
    if (fd >= 0)
    {
        writeBuffer();
        ::close (fd);
    }
}

void CheckedOutputStream::flush() { writeBuffer(); }

bool CheckedOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return ! failed();

    if (! writeBuffer())
        return false;

    if (::lseek (fd, static_cast<off_t> (newPosition), SEEK_SET) < 0)
    {
        error = errno;
        return false;
    }

    position = newPosition;
    return true;
}

bool CheckedOutputStream::write (const void* data, size_t numBytes)
{
    if (failed())
        return false;

    const auto* bytes = static_cast<const char*> (data);

    // With >=, the buffer is written out before it would become exactly full. For example, a
    // 16-byte buffer holding 10 bytes, given 6 more, first writes out the 10 and then buffers the
    // 6.
    if (buffered + numBytes >= buffer.size())
    {
        if (! writeBuffer())
            return false;

        // What does not fit into the empty buffer goes straight to the file.
        if (numBytes >= buffer.size())
        {
            position += static_cast<juce::int64> (numBytes);
            return writeOut (bytes, numBytes);
        }
    }

    std::memcpy (buffer.data() + buffered, bytes, numBytes);
    buffered += numBytes;
    position += static_cast<juce::int64> (numBytes);
    return true;
}

bool CheckedOutputStream::writeBuffer()
{
    // The count is cleared before the write, so bytes whose write-out fails are dropped rather
    // than tried again later.
    const auto size = std::exchange (buffered, 0);
    return ! failed() && writeOut (buffer.data(), size);
}

bool CheckedOutputStream::writeOut (const char* bytes, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write (fd, bytes, size);

        if (n < 0 && errno == EINTR)
            continue;

        // A write that takes nothing without a reason is a full disk all the same.
        if (n <= 0)
        {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }

        bytes += n;
        size -= static_cast<size_t> (n);
    }

    return true;
}
} // namespace plinkton::storage
