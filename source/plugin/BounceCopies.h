#pragma once

#include "plugin/UserFolders.h"
#include "storage/SafeFile.h"

#include <juce_core/juce_core.h>

namespace plinkton
{
// The permanent folder for loops dragged into a host, which may keep only a reference to the
// dropped file: the first of bounceFolderPlaces (UserFolders.h), the music folder's, created when
// missing. When that cannot be made, the second, in the application-data folder, not created here.
juce::File bounceFolder();

// Copies each exported WAV file into `bounce` and answers the copies, one entry per input file in
// its order. A copy already there with the same content is reused; a name taken by something else
// moves on to "name (2).wav" up to "name (999).wav". Whatever cannot be copied (no bounce folder,
// not an existing WAV file, a failed copy, every name taken) is answered as the input file itself,
// so a drag always has something to offer. With Sync::later the copies are not synced to the disk
// (the caller has that done off the message thread).
juce::Array<juce::File> persistFilesForDrag (const juce::Array<juce::File>& files, const juce::File& bounce,
                                             storage::Sync sync = storage::Sync::now);

// Copies `file` into `folder` under its own name, or "name (2).wav" up to "name (999).wav" when a
// different file (or a folder) holds the name; a file there with the same content is answered
// without copying. Never replaces a file. Answers an empty File when the copy failed or every name
// is taken. The copy is a checked storage::copyFile.
juce::File copyUnderFreeName (const juce::File& file, const juce::File& folder, storage::Sync sync = storage::Sync::now);

// Copies `source` onto `destination`, replacing it, with storage::copyFile: the copy is made under a
// hidden name beside the destination, checked, synced and then moved over it, so a failed copy
// (a full disk included) never leaves half a file or loses the old one.
bool copyFileReplacing (const juce::File& source, const juce::File& destination, storage::Sync sync = storage::Sync::now);
} // namespace plinkton
