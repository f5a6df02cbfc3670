#include "world/kit/WorldAssetCache.h"

#include "world/kit/PngReader.h"
#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldManifest.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <limits>

namespace plinkton::world
{
namespace
{
    constexpr int maxAtlases = 3;
    constexpr int maxLabels = 4;
    constexpr int drainTimeoutMs = 4000;

    // Asks the loader for a file; only a present, non-empty file counts. Without a loader there
    // are no files, and every world is synthetic.
    bool fetch (const WorldAssetCache::Loader& loader, const juce::String& name, const void*& data, size_t& size)
    {
        data = nullptr;
        size = 0;
        return loader != nullptr && loader (name, data, size) && data != nullptr && size > 0;
    }

    juce::Image fetchPng (const WorldAssetCache::Loader& loader, const juce::String& name)
    {
        const void* data = nullptr;
        size_t size = 0;
        return fetch (loader, name, data, size) ? decodePng (data, size) : juce::Image();
    }

    void reportLine (const juce::String& line)
    {
        std::fprintf (stderr, "%s\n", line.toRawUTF8());
        std::fflush (stderr);
    }

    void reportAtlasUnreadable (int worldId)
    {
        reportLine ("PLINKTON world " + juce::String (worldId) + " atlas unreadable, using synthetic art");
    }

    // The slot with the smallest use stamp among those holding a picture (the lowest id on equal
    // stamps), or 0 when fewer than `limit` + 1 slots hold one.
    template <typename Slots, typename Holds>
    int slotToDrop (const Slots& slots, int limit, Holds holds)
    {
        int held = 0;
        int oldest = 0;

        for (int id = 1; id <= 20; ++id)
        {
            if (! holds (slots[static_cast<size_t> (id)]))
                continue;

            ++held;

            if (oldest == 0 || slots[static_cast<size_t> (id)].lastUse < slots[static_cast<size_t> (oldest)].lastUse)
                oldest = id;
        }

        return held > limit ? oldest : 0;
    }
} // namespace

// Decodes one world's atlas on the pool. It owns copies of everything it uses and never touches
// the cache: the cache pointer only travels on to the continuation, which uses it on the message
// thread after finding the cache's liveness token still alive. So a job that outlives the cache's
// drain does no harm.
class WorldAssetCache::AtlasJob final : public juce::ThreadPoolJob
{
public:
    AtlasJob (WorldAssetCache* owner, int worldIdToDecode, Loader loaderCopy, Poster posterCopy, std::weak_ptr<int> token)
        : juce::ThreadPoolJob ("PLINKTON atlas " + juce::String (worldIdToDecode).paddedLeft ('0', 2)),
          cache (owner), worldId (worldIdToDecode), loader (std::move (loaderCopy)), post (std::move (posterCopy)),
          alive (std::move (token))
    {
    }

    JobStatus runJob() override
    {
        if (alive.expired() || shouldExit())
            return jobHasFinished;

        auto image = fetchPng (loader, atlasFileName (worldId));

        post ([cache = cache, worldId = worldId, image = std::move (image), alive = alive]
        {
            if (alive.lock() != nullptr)
                cache->atlasDecoded (worldId, image);
        });

        return jobHasFinished;
    }

private:
    WorldAssetCache* const cache;
    const int worldId;
    const Loader loader;
    const Poster post;
    const std::weak_ptr<int> alive;
};

WorldAssetCache::WorldAssetCache (Loader loaderToUse, Poster postToUse)
    : loader (std::move (loaderToUse)),
      post (postToUse ? std::move (postToUse) : Poster ([] (std::function<void()> f) { juce::MessageManager::callAsync (std::move (f)); }))
{
}

WorldAssetCache::~WorldAssetCache()
{
    alive.reset();
    pool.removeAllJobs (true, drainTimeoutMs);
}

std::shared_ptr<const WorldKit> WorldAssetCache::getKit (int worldId)
{
    // Clamped first, so that an out-of-range request fills its slot exactly as the in-range one would.
    const int id = catalogEntry (worldId).id;
    auto& entry = entries[static_cast<size_t> (id)];
    entry.lastUse = ++requestCounter;

    if (entry.kit != nullptr)
        return entry.kit;

    if (auto kit = loadManifestKit (id))
    {
        entry.kit = std::move (kit);
        entry.synthetic = false;
    }
    else
    {
        entry.kit = std::make_shared<const WorldKit> (makeSyntheticKit (id));
        entry.synthetic = true;
    }

    return entry.kit;
}

std::shared_ptr<const WorldKit> WorldAssetCache::loadManifestKit (int worldId)
{
    const void* data = nullptr;
    size_t size = 0;

    // A text beyond what a string can hold is no manifest of ours; it counts as missing.
    if (! fetch (loader, manifestFileName (worldId), data, size)
        || size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return nullptr;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size));
    WorldKit kit;
    AtlasInfo atlas;
    juce::String error;

    if (! parseManifest (text, kit, error, &atlas) || kit.worldId != worldId)
    {
        reportLine ("PLINKTON world " + juce::String (worldId) + " manifest rejected: " + error);
        return nullptr;
    }

    // The kit's frames were checked against the manifest's atlas size, so the kit is only good
    // together with a picture of exactly that size. Deciding this now, from the picture's header,
    // means a kit handed out is never swapped for another one later.
    int width = 0, height = 0;

    if (! fetch (loader, atlasFileName (worldId), data, size)
        || ! readPngSize (data, size, width, height)
        || width != atlas.width || height != atlas.height)
    {
        reportAtlasUnreadable (worldId);
        return nullptr;
    }

    return std::make_shared<const WorldKit> (std::move (kit));
}

juce::Image WorldAssetCache::getAtlas (int worldId)
{
    const int id = catalogEntry (worldId).id;
    auto& entry = entries[static_cast<size_t> (id)];
    entry.lastUse = ++requestCounter;

    if (! entry.atlas.isValid())
        prefetch (id);

    return entry.atlas;
}

void WorldAssetCache::prefetch (int worldId)
{
    const int id = catalogEntry (worldId).id;
    getKit (id);
    auto& entry = entries[static_cast<size_t> (id)];

    if (entry.atlas.isValid() || entry.atlasPending)
        return;

    if (entry.synthetic || entry.atlasUnreadable)
    {
        entry.atlas = makeSyntheticAtlas (*entry.kit);
        evictBeyond();
        return;
    }

    entry.atlasPending = true;
    pool.addJob (new AtlasJob (this, id, loader, post, alive), true);
}

void WorldAssetCache::atlasDecoded (int worldId, const juce::Image& image)
{
    auto& entry = entries[static_cast<size_t> (worldId)];
    entry.atlasPending = false;

    if (image.isValid())
    {
        entry.atlas = image;
    }
    else
    {
        // The kit may already be in use by a world built with it, so it stays; its atlas is painted
        // from its own frames instead, now and after every eviction.
        reportAtlasUnreadable (worldId);
        entry.atlasUnreadable = true;
        entry.atlas = makeSyntheticAtlas (*entry.kit);
    }

    evictBeyond();
}

void WorldAssetCache::evictBeyond()
{
    while (const int id = slotToDrop (entries, maxAtlases, [] (const Entry& e) { return e.atlas.isValid(); }))
        entries[static_cast<size_t> (id)].atlas = {};
}

juce::Image WorldAssetCache::getCartridgeLabel (int worldId)
{
    if (worldId < 1 || worldId > 20)
        return {};

    auto& label = labels[static_cast<size_t> (worldId)];
    label.lastUse = ++requestCounter;

    if (label.image.isValid())
        return label.image;

    label.image = fetchPng (loader, labelFileName (worldId));

    if (label.image.isValid())
        while (const int id = slotToDrop (labels, maxLabels, [] (const LabelEntry& l) { return l.image.isValid(); }))
            labels[static_cast<size_t> (id)].image = {};

    return label.image;
}
} // namespace plinkton::world
