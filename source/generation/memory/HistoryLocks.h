#pragma once

#include "storage/Deadline.h"
#include "storage/FileLock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

namespace plinkton::generation
{
// The locks that a load or a save of the print history holds it under (see FingerprintStore), and
// the one file they guard.
//
// The history's name is followed once, before anything is locked: the folder it lies in then (its
// data folder, which may be a link the user made, or lie below one) and the file it leads to then
// (the target) are the ones that the operation locks, reads, keeps aside and writes, wherever a
// link at the name or above it leads meanwhile. The locks are taken in this order, all by one
// deadline: "<name>.lock" beside the name; for a name that is a link to a history (or to where one
// is to be made), "<target>.lock" beside the target; last, the folder that holds the target itself.
// A tidy-up removes lock files but never a folder that holds a history, so the folder's lock keeps
// every saver of one history apart, through any of its names, whatever becomes of the lock files,
// for as long as the folder is still at its path (one moved away, to another disk with a link made
// in its place, leaves the path to a folder that others lock). Where the system cannot lock a
// folder (a network file system refuses flock on one), the lock files alone keep savers apart, each
// only while its name still holds the file that was locked. FileLock checks so after every lock it
// takes, and the operation asks `stillHeld` just before its commit, taking the locks again and
// reading again when they do not hold. A link that appears at the target meanwhile (a history moved
// into a synced folder and linked from its old place) would have the write go through it, or over
// it, under locks that are not its target's: the locks do not hold then either, and are taken again
// with the name followed afresh. A lock is only waited for while those before it in this order are
// held, and they go in the reverse order, so that holders never wait for each other in a circle.
class HistoryLocks
{
public:
    using State = plinkton::storage::FileLock::State;

    // Locks the history at `history`, its name and target followed now (nameOf, targetOf).
    HistoryLocks (const juce::File& history, const plinkton::storage::Deadline& until, const std::atomic<bool>* giveUp);

    // Locked when every lock is had (the folder's, where the system locks folders); else why the
    // first that is not was not.
    State getState() const;

    // The history's name in the folder it lay in: where its journals and kept copies are.
    const juce::File& getName() const noexcept { return name; }

    // The file that the name led to: the one the operation reads and writes.
    const juce::File& getTarget() const noexcept { return target; }

    // Whether the locks still keep every other saver out: the folder's lock does while the folder is
    // still at its path, whatever becomes of the lock files; without it, every lock file must still
    // be at its name. Never while a link stands at the target where none stood when it was followed.
    bool stillHeld() const;

    // Lets every lock go, follows the history's name afresh and takes the locks again by the same
    // deadline; once the deadline has passed, none is taken again and the state is timedOut.
    void takeAgain();

    // "<history>.lock", beside the history's name.
    static juce::File lockFileOf (const juce::File& history);

    // The history's name for an operation starting now, in the folder it lies in now: every link
    // on the way to that folder followed (a link the user made at the data folder, or above it),
    // so that nothing the operation does leaves that folder when such a link is re-pointed. The
    // name as it is while its folder is missing.
    static juce::File nameOf (const juce::File& history);

    // The file that an operation starting now works on: where a link at the name leads, when that
    // is a history or a place for one; else the name itself (a link to a file of the user's that is
    // no history is kept aside, never written through).
    static juce::File targetOf (const juce::File& history);

private:
    const juce::File history;
    juce::File name, target;
    bool targetIsLink = false; // as found when the name was followed
    const plinkton::storage::Deadline until;
    const std::atomic<bool>* const giveUp;

    std::optional<plinkton::storage::FileLock> atName, atTarget, onFolder;
    bool outOfTime = false; // takeAgain found the deadline passed: nothing is held

    void follow();
    void take();
    void letGo();
};
} // namespace plinkton::generation
