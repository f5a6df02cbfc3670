#include "plugin/BounceCopies.h"

#include "plugin/UserFolders.h"

#include <cstdio>

namespace plinkton
{
namespace
{
    constexpr int maxCopyNumber = 999;

    // The bounce copy of `file`: an identical file already in the folder, else a new copy under the
    // first free name; `file` itself when there is none.
    juce::File bounceCopyOf (const juce::File& file, const juce::File& bounce)
    {
        for (int k = 1; k <= maxCopyNumber; ++k)
        {
            const auto candidate = k == 1 ? bounce.getChildFile (file.getFileName())
                                          : bounce.getChildFile (file.getFileNameWithoutExtension() + " ("
                                                                 + juce::String (k) + ")" + file.getFileExtension());

            if (! candidate.exists())
                return copyFileReplacing (file, candidate) ? candidate : file;

            // A folder of that name is somebody else's and is left alone, like a different file.
            if (candidate.existsAsFile() && candidate.hasIdenticalContentTo (file))
                return candidate;
        }

        return file;
    }
} // namespace

juce::File bounceFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Quorvane/PLINKTON/Bounces");

    if (folder.isDirectory() || folder.createDirectory().wasOk())
        return folder;

    return applicationDataFolder().getChildFile ("Bounces");
}

juce::Array<juce::File> persistFilesForDrag (const juce::Array<juce::File>& files, const juce::File& bounce)
{
    if (! bounce.isDirectory() && bounce.createDirectory().failed())
        return files;

    juce::Array<juce::File> result;

    for (const auto& file : files)
        result.add (file.existsAsFile() && file.hasFileExtension ("wav") ? bounceCopyOf (file, bounce) : file);

    return result;
}

bool copyFileReplacing (const juce::File& source, const juce::File& destination)
{
    if (! source.existsAsFile())
        return false;

    const auto temporary = destination.getSiblingFile ("." + destination.getFileName() + ".partial");

    if (! source.copyFileTo (temporary))
    {
        temporary.deleteFile();
        return false;
    }

    if (std::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return false;
    }

    return true;
}
} // namespace plinkton
