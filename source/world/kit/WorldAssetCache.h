#pragma once

#include "world/kit/EmbeddedResource.h"
#include "world/kit/WorldTypes.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace plinkton::world
{
// Per world 1..20: its kit, its decoded sprite atlas and its cartridge label, each loaded on first
// demand from the world files that `loader` finds. A manifest and a label are read on the calling
// thread; an atlas is decoded on the cache's own pool and handed back to the message thread.
// Whatever is missing or broken is replaced by a synthetic kit and atlas, so every world always has
// a kit and, once decoded or painted, an atlas. Kits stay for the cache's life and are never
// replaced once handed out; at most three atlases and four labels are kept, the least recently
// requested going first.
//
// Every operation runs on the message thread, which must be running a message loop (or whatever
// the poster posts to) for decoded atlases to arrive. Ids outside 1..20 are clamped (labels excepted: those give no picture).
class WorldAssetCache
{
public:
    // Fetches a world file by name ("07.json", "07.png", "cart_07.png"); answers false when it has
    // none. Called on the message thread and on the pool's threads.
    using Loader = std::function<bool (const juce::String& fileName, const void*& data, size_t& size)>;

    // Runs a function on the message thread later; called from the pool's threads.
    using Poster = std::function<void (std::function<void()>)>;

    // Without a poster, decoded atlases come back through juce::MessageManager::callAsync.
    explicit WorldAssetCache (Loader loaderToUse = embeddedResource, Poster postToUse = {});
    ~WorldAssetCache();

    WorldAssetCache (const WorldAssetCache&) = delete;
    WorldAssetCache& operator= (const WorldAssetCache&) = delete;

    // The world's kit; never empty.
    std::shared_ptr<const WorldKit> getKit (int worldId);

    // The world's atlas (ARGB), or a null image while it is being decoded; starts loading it when
    // it is not held.
    juce::Image getAtlas (int worldId);

    // Loads the world's kit and makes sure its atlas is held or on its way.
    void prefetch (int worldId);

    // The world's cartridge label (ARGB), or a null image for ids outside 1..20 and for a label that
    // cannot be loaded (it is tried again on the next request).
    juce::Image getCartridgeLabel (int worldId);

private:
    class AtlasJob;

    struct Entry
    {
        std::shared_ptr<const WorldKit> kit;
        juce::Image atlas;
        bool synthetic = false;       // the kit was made by makeSyntheticKit
        bool atlasPending = false;    // a decode job is queued or running
        bool atlasUnreadable = false; // the embedded atlas failed to decode: paint it from now on
        uint64_t lastUse = 0;
    };

    struct LabelEntry
    {
        juce::Image image;
        uint64_t lastUse = 0;
    };

    std::shared_ptr<const WorldKit> loadManifestKit (int worldId);
    void atlasDecoded (int worldId, const juce::Image& image);

    // Drops the least recently requested atlases until at most three are held.
    void evictBeyond();

    std::array<Entry, 21> entries;
    std::array<LabelEntry, 21> labels;
    juce::ThreadPool pool;
    std::shared_ptr<int> alive = std::make_shared<int> (0);
    uint64_t requestCounter = 0;
    const Loader loader;
    const Poster post;
};
} // namespace plinkton::world
