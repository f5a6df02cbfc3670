/*
 * Each helper puts one product mark on a file or folder through storage::putMark and answers its
 * result; the lock file instead holds the mark as its whole contents.
 */
#include "support/ProductMarks.h"

#include "generation/memory/HistoryFile.h"
#include "plugin/OwnExports.h"
#include "storage/SafeFile.h"

namespace plinkton::test
{
bool markAsHiddenWrite (const juce::File& file) { return storage::putMark (file, storage::hiddenWriteMark); }

bool markAsKeptCopy (const juce::File& file) { return storage::putMark (file, generation::historyfile::keptFileMark); }

bool markAsProcessFolder (const juce::File& folder) { return storage::putMark (folder, processFolderMark); }

bool writeProcessLock (const juce::File& lockFile)
{
    // The parent folder is made first, and a failure there skips the write; on success the file's
    // bytes are exactly the mark.
    return lockFile.getParentDirectory().createDirectory().wasOk()
           && lockFile.replaceWithData (processLockMark.data(), processLockMark.size());
}
} // namespace plinkton::test
