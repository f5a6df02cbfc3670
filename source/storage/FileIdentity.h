#pragma once

#include <cstdint>

#include <sys/stat.h>

namespace plinkton::storage
{
// Which file a name led to when it was read, and how it was then: enough to tell later whether the
// name still names that very file, unchanged (removeIfUnchanged). A file replaced under the same
// name is another inode; one written to, cut or touched has other times.
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;

    bool operator== (const FileIdentity&) const = default;

    static FileIdentity of (const struct stat& st) noexcept
    {
        constexpr int64_t perSecond = 1000000000;
        return { static_cast<uint64_t> (st.st_dev), static_cast<uint64_t> (st.st_ino), static_cast<int64_t> (st.st_size),
                 static_cast<int64_t> (st.st_mtim.tv_sec) * perSecond + st.st_mtim.tv_nsec,
                 static_cast<int64_t> (st.st_ctim.tv_sec) * perSecond + st.st_ctim.tv_nsec };
    }
};
} // namespace plinkton::storage
