#include "plugin/BounceCopies.h"

#include "plugin/UserFolders.h"
#include "storage/SafeFile.h"

namespace plinkton
{
namespace
{
    constexpr int maxCopyNumber = 999;
} // namespace

juce::File copyUnderFreeName (const juce::File& file, const juce::File& folder, storage::Sync sync)
{
    for (int k = 1; k <= maxCopyNumber; ++k)
    {
        const auto candidate = k == 1 ? folder.getChildFile (file.getFileName())
                                      : folder.getChildFile (file.getFileNameWithoutExtension() + " ("
                                                             + juce::String (k) + ")" + file.getFileExtension());

        // A folder of that name is somebody else's and is left alone, like a different file.
        if (candidate.existsAsFile() && candidate.hasIdenticalContentTo (file))
            return candidate;

        if (candidate.exists())
            continue;

        // Placed only where no file is, decided in the same step as the move, so that a file that
        // appeared meanwhile (another instance, another run) is never replaced.
        const auto outcome = storage::copyFile (file, candidate, storage::Existing::keep, sync);

        if (outcome.ok())
            return candidate;

        if (outcome.status == storage::Outcome::Status::failed)
            return {};

        if (candidate.existsAsFile() && candidate.hasIdenticalContentTo (file))
            return candidate;
    }

    return {};
}

juce::File bounceFolder()
{
    const auto places = bounceFolderPlaces();
    return storage::createFolder (places[0]).wasOk() ? places[0] : places[1];
}

juce::Array<juce::File> persistFilesForDrag (const juce::Array<juce::File>& files, const juce::File& bounce, storage::Sync sync)
{
    if (storage::createFolder (bounce).failed())
        return files;

    juce::Array<juce::File> result;

    for (const auto& file : files)
    {
        const auto copy = file.existsAsFile() && file.hasFileExtension ("wav") ? copyUnderFreeName (file, bounce, sync) : juce::File();
        result.add (copy != juce::File() ? copy : file);
    }

    return result;
}

bool copyFileReplacing (const juce::File& source, const juce::File& destination, storage::Sync sync)
{
    return source.existsAsFile() && storage::copyFile (source, destination, storage::Existing::replace, sync).ok();
}
} // namespace plinkton
