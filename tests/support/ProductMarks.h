#pragma once

// Files a test makes as the product would have left them carry the product's marks, since only
// marked files are the product's to remove: a write's hidden file its writer's extended attribute
// (storage::hiddenWriteMark), a process folder's lock file the lock's mark and the folder its
// own (OwnExports.h).

#include <juce_core/juce_core.h>

namespace plinkton::test
{
// Gives the file at `file` the mark of a write's hidden file; answers whether it has it.
bool markAsHiddenWrite (const juce::File& file);

// Gives the file at `file` the mark of a history kept aside; answers whether it has it.
bool markAsKeptCopy (const juce::File& file);

// Gives the folder at `folder` the mark of a process folder; answers whether it has it.
bool markAsProcessFolder (const juce::File& folder);

// Makes `lockFile` (its folder too) a process folder's lock file as the product leaves it: a regular
// file holding the mark; answers whether it is.
bool writeProcessLock (const juce::File& lockFile);
} // namespace plinkton::test
