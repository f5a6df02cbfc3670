#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace plinkton::storage
{
// An exclusive lock (flock) on a regular file that is still at its name (or on a folder, for
// Open::folder): how the product tells that the writer of a file, or the process of an export
// folder, still runs. A process id cannot tell that: another machine sharing the folder, or a
// process in a process-id namespace of its own (a sandbox, a container), counts its processes
// differently.
//
// The lock is taken without waiting. Once it holds it, the object checks that the name still
// names the file it has open (no link followed), since a file is only ever removed by whoever
// holds its lock and finds it still at its name (removeName): a holder whose file was removed
// between its open and its lock learns so here and goes on with a new one. The lock goes with the
// object (or with the process, however that ends). The file is opened for writing where the rights
// allow, since a network file system grants an exclusive lock only so.
class NamedFileLock
{
public:
    // A file made here appears under its name already locked, and given its mark (see Marking),
    // so that no sweep or other taker ever finds it made but not yet locked and takes it for a file
    // whose holder has ended: made without a name, locked, marked, then linked to the name, where
    // the system allows; else, for Open::create, made under a hidden name of the product's own
    // (OwnNames' hidden-write name of the name), locked, marked, then linked to the name (never
    // over anything there) and the hidden name removed. A file made with Open::createNew where the
    // system makes no file without a name, and any file where it makes no hard link either, is
    // made at its name, then locked, then marked: it is found unlocked a moment, but never marked
    // and unlocked, and only a marked file is ever taken by another.
    enum class Open
    {
        existing,  // only a file that is there
        create,    // made when missing; a file there already is locked as it is
        createNew, // made here, or not at all (EEXIST)
        folder     // a folder that is there, locked as it is (never made, never removed here)
    };

    // What a file made here is given once it is locked and before it has its name, by which its
    // maker knows it as its own (bytes written into it, an extended attribute): the open, locked
    // descriptor. Answers false, errno set, when the file could not be given it; it is then not made.
    using Marking = std::function<bool (int descriptor)>;

    // Not held.
    NamedFileLock() = default;

    // The file `name` in the open folder `folder` (a descriptor that outlives the object), or with
    // AT_FDCWD the file of that path; a file made here gets `mark` (none: no mark).
    NamedFileLock (int folder, const std::string& name, Open how, const Marking& mark = {});
    NamedFileLock (const juce::File& file, Open how, const Marking& mark = {});
    ~NamedFileLock();

    NamedFileLock (NamedFileLock&& other) noexcept;
    NamedFileLock& operator= (NamedFileLock&& other) noexcept;
    NamedFileLock (const NamedFileLock&) = delete;
    NamedFileLock& operator= (const NamedFileLock&) = delete;

    bool isHeld() const noexcept { return fd >= 0; }

    // Held: whether this object made the file, which was not there before.
    bool madeFile() const noexcept { return made; }

    // Why the lock is not held: EWOULDBLOCK when another holder has it, ESTALE when the file left
    // its name meanwhile, EINVAL for something that is no regular file (no folder, for
    // Open::folder), else the open's or the lock's errno (a file system that locks no folder).
    int error() const noexcept { return problem; }

    // The descriptor that holds the lock (opened for reading and writing when the rights allowed).
    int descriptor() const noexcept { return fd; }

    // Held: whether the name still names the held file (no link followed); a sweep or a cleaner
    // may have removed it since.
    bool isStillNamed() const;

    // Removes the file's name while the lock is still held, when it still names the held file (a
    // folder's never). Answers whether it went.
    bool removeName();

private:
    int folder = -1;
    std::string name;
    int fd = -1;
    bool made = false;
    int problem = 0;

    void close() noexcept;
};
} // namespace plinkton::storage
