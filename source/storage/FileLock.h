#pragma once

#include "storage/Deadline.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

namespace plinkton::storage
{
// An exclusive lock between processes (and between objects of one process) on a lock file or on a
// folder, taken with flock and given up when the object goes (or the process ends, however it
// ends). A lock file is made when missing and never removed, so that every process locks the same
// file.
//
// A lock file counts as locked only while its name still holds the file that was locked (no link
// followed), and a folder only while its path still leads to the folder that was locked: a cleaner
// or a user may remove or replace a file, or move a folder away, and a lock on what has left its
// name keeps nobody out, since the next holder locks what is there now. The check follows every
// lock taken; a file that has left its name meanwhile is let go and the one at the name now is
// locked instead. A holder asks isStillNamed before it relies on the lock again.
//
// Waits until its deadline (`timeoutMs` from now, or a deadline of the caller's), polling, and then
// gives up: the caller decides how to go on without the lock. A deadline already past still gets
// one try. Blocks the calling thread meanwhile, so never on the audio or the message thread. A
// waiter whose `giveUp` flag is raised meanwhile (from any thread) stops at its next poll.
//
// Unlike JUCE's InterProcessLock it keeps its file where the caller says (beside the file it
// guards, under the user's own folders) and its lock belongs to this object's own open file, not
// to the whole process.
class FileLock
{
public:
    enum class State
    {
        locked,
        timedOut,    // another holder kept it past the time limit
        unavailable, // the lock file could not be opened (no folder, no rights), or the folder
                     // not locked (a network file system refuses flock on a folder)
        givenUp      // the caller's `giveUp` flag was raised while it waited
    };

    // The folder itself is locked, not a file in it: a folder that holds what it guards is not
    // removed by those who tidy lock files away.
    struct Folder
    {
    };

    FileLock (const juce::File& lockFile, int timeoutMs, const std::atomic<bool>* giveUp = nullptr);
    FileLock (const juce::File& lockFile, const Deadline& deadline, const std::atomic<bool>* giveUp = nullptr);
    FileLock (Folder, const juce::File& folder, const Deadline& deadline, const std::atomic<bool>* giveUp = nullptr);
    ~FileLock();

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

    State getState() const noexcept { return state; }
    bool isLocked() const noexcept { return state == State::locked; }

    // Locked, and still the file at the lock file's name (for a folder, the folder at its path, links
    // on the way followed).
    bool isStillNamed() const;

private:
    std::string path;
    bool onFolder = false;
    int fd = -1;
    State state = State::unavailable;

    void take (const Deadline& deadline, const std::atomic<bool>* giveUp);
    void openPath();
    void closeWith (State end);
};
} // namespace plinkton::storage
