#include "generation/memory/HistoryLocks.h"

#include "generation/memory/HistoryFile.h"
#include "storage/SafeFile.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace plinkton::generation
{
namespace
{
    bool isLink (const juce::File& file)
    {
        struct stat st;
        return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
    }
} // namespace

HistoryLocks::HistoryLocks (const juce::File& historyFile, const plinkton::storage::Deadline& deadline,
                            const std::atomic<bool>* flag)
    : history (historyFile),
      until (deadline),
      giveUp (flag)
{
    follow();
    take();
}

HistoryLocks::State HistoryLocks::getState() const
{
    if (outOfTime)
        return State::timedOut;

    for (const auto* lock : { &atName, &atTarget })
        if (lock->has_value() && ! (*lock)->isLocked())
            return (*lock)->getState();

    // A folder that cannot be locked leaves the lock files to keep savers apart.
    if (onFolder.has_value() && onFolder->getState() != State::unavailable)
        return onFolder->getState();

    return State::locked;
}

bool HistoryLocks::stillHeld() const
{
    if (getState() != State::locked)
        return false;

    if (isLink (target) != targetIsLink)
        return false;

    if (onFolder.has_value() && onFolder->isLocked())
        return onFolder->isStillNamed();

    return atName->isStillNamed() && (! atTarget.has_value() || atTarget->isStillNamed());
}

void HistoryLocks::takeAgain()
{
    letGo();

    // Lock files that leave their names again and again (a tidy-up that keeps removing them) end
    // the operation at its deadline as a lock held too long does.
    if (until.hasPassed())
    {
        outOfTime = true;
        return;
    }

    follow();
    take();
}

juce::File HistoryLocks::lockFileOf (const juce::File& history)
{
    return history.getSiblingFile (history.getFileName() + ".lock");
}

juce::File HistoryLocks::nameOf (const juce::File& history)
{
    std::error_code error;
    const auto folder = std::filesystem::canonical (history.getParentDirectory().getFullPathName().toStdString(), error);
    return error ? history : juce::File (juce::String (folder.string())).getChildFile (history.getFileName());
}

juce::File HistoryLocks::targetOf (const juce::File& history)
{
    // Only a history, or a place for one: nothing is made beside a file of the user's that is
    // something else.
    const auto resolved = plinkton::storage::resolvedTarget (history);
    return resolved != history && historyfile::isHistoryPlace (resolved) ? resolved : history;
}

void HistoryLocks::follow()
{
    name = nameOf (history);
    target = targetOf (name);
    targetIsLink = isLink (target);
}

void HistoryLocks::take()
{
    atName.emplace (lockFileOf (name), until, giveUp);

    if (! atName->isLocked())
        return;

    if (target != name)
    {
        atTarget.emplace (lockFileOf (target), until, giveUp);

        if (! atTarget->isLocked())
            return;
    }

    onFolder.emplace (plinkton::storage::FileLock::Folder {}, target.getParentDirectory(), until, giveUp);
}

void HistoryLocks::letGo()
{
    onFolder.reset();
    atTarget.reset();
    atName.reset();
}
} // namespace plinkton::generation
