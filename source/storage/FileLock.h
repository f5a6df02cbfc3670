#pragma once

#include "storage/Deadline.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace plinkton::storage
{
// An exclusive lock between processes (and between objects of one process) on a lock file, taken
// with flock and given up when the object goes (or the process ends, however it ends). The lock
// file is made when missing and never removed, so that every process locks the same file.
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
        timedOut,       // another holder kept it past the time limit
        unavailable,    // the lock file could not be opened (no folder, no rights)
        givenUp         // the caller's `giveUp` flag was raised while it waited
    };

    FileLock (const juce::File& lockFile, int timeoutMs, const std::atomic<bool>* giveUp = nullptr);
    FileLock (const juce::File& lockFile, const Deadline& deadline, const std::atomic<bool>* giveUp = nullptr);
    ~FileLock();

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

    State getState() const noexcept { return state; }
    bool isLocked() const noexcept { return state == State::locked; }

private:
    int fd = -1;
    State state = State::unavailable;
};
} // namespace plinkton::storage
