#include "support/ProductMarks.h"

#include "plugin/OwnExports.h"
#include "storage/SafeFile.h"

#include <sys/xattr.h>

namespace plinkton::test
{
bool markAsHiddenWrite (const juce::File& file)
{
    const auto& value = storage::hiddenWriteMarkValue;
    return ::lsetxattr (file.getFullPathName().toRawUTF8(), storage::hiddenWriteMarkName, value.data(), value.size(), 0) == 0;
}

bool markAsProcessFolder (const juce::File& folder)
{
    return ::lsetxattr (folder.getFullPathName().toRawUTF8(), processFolderMarkName, processLockMark.data(),
                        processLockMark.size(), 0)
           == 0;
}

bool writeProcessLock (const juce::File& lockFile)
{
    return lockFile.getParentDirectory().createDirectory().wasOk()
           && lockFile.replaceWithData (processLockMark.data(), processLockMark.size());
}
} // namespace plinkton::test
