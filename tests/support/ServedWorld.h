#pragma once

#include "support/ImageCompare.h"
#include "support/ManifestFixture.h"
#include "world/kit/WorldAssetCache.h"

#include <map>
#include <memory>
#include <string>

namespace plinkton::test
{
// The files of one world, served to an asset cache from any thread: a manifest and its atlas (one
// flat colour), so that the atlas is decoded on the cache's pool and arrives through the message
// loop, as the embedded worlds' atlases do.
class ServedWorld
{
public:
    explicit ServedWorld (int worldId)
    {
        const auto id = juce::String (worldId).paddedLeft ('0', 2);
        files[(id + ".json").toStdString()] = manifestText (makeManifest (worldId)).toStdString();
        juce::Image atlas (juce::Image::ARGB, 512, 512, true);
        atlas.clear (atlas.getBounds(), juce::Colour (0xff406080));
        const auto png = encodePng (atlas);
        files[(id + ".png").toStdString()] = std::string (static_cast<const char*> (png.getData()), png.getSize());
    }

    // A loader for the cache; the files live as long as the loader.
    static world::WorldAssetCache::Loader loaderFor (int worldId)
    {
        return [served = std::make_shared<const ServedWorld> (worldId)] (const juce::String& name, const void*& data, size_t& size)
        {
            const auto found = served->files.find (name.toStdString());

            if (found == served->files.end())
                return false;

            data = found->second.data();
            size = found->second.size();
            return true;
        };
    }

private:
    std::map<std::string, std::string> files;
};
} // namespace plinkton::test
