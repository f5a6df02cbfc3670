/*
 * Authors every world file in memory, then encodes and writes the files. authorWorldFiles paints
 * the twenty labels, then each world's manifest and atlas in turn, and the shell last.
 * encodeWorldFile turns an entry into bytes, and writeWorldFiles saves the entries one by one.
 */
#include "WorldAuthor.h"

#include "LabelPainter.h"
#include "ManifestWriter.h"
#include "ShellPainter.h"
#include "WorldArt.h"

#include "world/kit/EmbeddedResource.h"
#include "world/kit/WorldCatalog.h"

namespace plinkton::worldauthor
{
bool authorWorldFiles (std::vector<WorldFile>& files, juce::String& error)
{
    // Built in a local list and moved into `files` only on success, so a failure leaves `files`
    // unchanged.
    std::vector<WorldFile> authored;

    for (int worldId = 1; worldId <= 20; ++worldId)
        authored.push_back ({ world::labelFileName (worldId), {}, paintCartridgeLabel (worldId) });

    for (int worldId = 1; worldId <= 20; ++worldId)
    {
        world::WorldKit kit;
        juce::Image atlas;
        juce::String manifest;

        if (! paintWorldKit (worldId, kit, atlas, error))
        {
            // Prefixes the world id, e.g. "world 3: the frames do not fit into the atlas".
            error = "world " + juce::String (worldId) + ": " + error;
            return false;
        }

        const world::AtlasInfo info { world::atlasFileName (worldId), atlas.getWidth(), atlas.getHeight() };

        if (! writeManifest (kit, info, manifest, error))
        {
            error = "world " + juce::String (worldId) + ": " + error;
            return false;
        }

        authored.push_back ({ world::manifestFileName (worldId), manifest, {} });
        authored.push_back ({ info.file, {}, std::move (atlas) });
    }

    authored.push_back ({ "PlinktonShell.png", {}, paintShell() });
    files = std::move (authored);
    return true;
}

juce::MemoryBlock encodeWorldFile (const WorldFile& file)
{
    // A null image means a text file, written as its UTF-8 bytes. Empty text therefore gives an
    // empty block, which writeWorldFiles rejects.
    if (file.image.isNull())
        return { file.text.toRawUTF8(), file.text.getNumBytesAsUTF8() };

    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (file.image, out);
    return out.getMemoryBlock();
}

bool writeWorldFiles (const std::vector<WorldFile>& files, const juce::File& folder, juce::String& error)
{
    // createDirectory also succeeds when the folder already exists.
    if (! folder.createDirectory())
    {
        error = "cannot create " + folder.getFullPathName();
        return false;
    }

    // Stops at the first failure, and the files already written stay on disk.
    for (const auto& file : files)
    {
        const auto bytes = encodeWorldFile (file);
        const auto target = folder.getChildFile (file.name);

        // replaceWithData writes a temporary file beside the target and then moves it into place.
        if (bytes.isEmpty() || ! target.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            error = "cannot write " + target.getFullPathName();
            return false;
        }
    }

    return true;
}
} // namespace plinkton::worldauthor
