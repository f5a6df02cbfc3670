// The world asset cache with world files served by the test: kits read once and kept, synthetic
// fallbacks with their exact lines, atlases decoded on the pool and handed back through the message
// loop, the limits on atlases and labels, clamped ids, and destruction with decode jobs in flight.

#include "support/ImageCompare.h"
#include "support/ManifestFixture.h"
#include "support/TestEnvironment.h"
#include "world/kit/WorldAssetCache.h"
#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldManifest.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
juce::String twoDigits (int worldId)
{
    return juce::String (worldId).paddedLeft ('0', 2);
}

// A picture that tells the worlds apart.
juce::Image markedPicture (int width, int height, int worldId, juce::Image::PixelFormat format = juce::Image::ARGB)
{
    juce::Image image (format, width, height, true);
    image.clear (image.getBounds(), juce::Colour (static_cast<uint8_t> (worldId * 12), 0x40, 0x80));
    image.setPixelAt (worldId, 1, juce::Colours::white);
    return image;
}

// World files held by the test, with a count of every request. Requests arrive on the message
// thread and on the cache's pool threads.
class WorldFiles
{
public:
    void put (const juce::String& name, const juce::MemoryBlock& bytes) { files[name] = bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()); }
    void put (const juce::String& name, const juce::String& text) { files[name] = text.toStdString(); }

    // A valid manifest (512 x 512 atlas) and a matching atlas for the world.
    void putWorld (int worldId)
    {
        put (twoDigits (worldId) + ".json", test::manifestText (test::makeManifest (worldId)));
        put (twoDigits (worldId) + ".png", test::encodePng (markedPicture (512, 512, worldId)));
    }

    // Runs on the pool's threads before a file is handed out there.
    std::function<void (const juce::String&)> onPoolRequest;

    bool load (const juce::String& name, const void*& data, size_t& size)
    {
        const bool onPool = ! juce::MessageManager::getInstance()->isThisTheMessageThread();

        {
            const std::scoped_lock lock (mutex);
            ++requests[name];
            poolRequests += onPool ? 1 : 0;
        }

        if (onPool && onPoolRequest)
            onPoolRequest (name);

        const auto found = files.find (name);

        if (found == files.end())
            return false;

        data = found->second.data();
        size = found->second.size();
        return true;
    }

    int requestsFor (const juce::String& name)
    {
        const std::scoped_lock lock (mutex);
        return requests[name];
    }

    int requestsFromPool()
    {
        const std::scoped_lock lock (mutex);
        return poolRequests;
    }

    int requestsInTotal()
    {
        const std::scoped_lock lock (mutex);
        int total = 0;

        for (const auto& [name, count] : requests)
            total += count;

        return total;
    }

private:
    std::map<juce::String, std::string> files; // bytes
    std::mutex mutex;
    std::map<juce::String, int> requests;
    int poolRequests = 0;
};

// The cache and its files; the files outlive the cache and every job it started.
struct Fixture
{
    std::shared_ptr<WorldFiles> files = std::make_shared<WorldFiles>();
    std::unique_ptr<WorldAssetCache> cache;

    WorldAssetCache& start()
    {
        cache = std::make_unique<WorldAssetCache> ([files = files] (const juce::String& name, const void*& data, size_t& size)
                                                   { return files->load (name, data, size); });
        return *cache;
    }

    // Asks for the atlas until it arrives through the message loop.
    juce::Image waitForAtlas (int worldId)
    {
        juce::Image atlas;
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { atlas = cache->getAtlas (worldId); return atlas.isValid(); }));
        return atlas;
    }
};

juce::String describedSyntheticKit (int worldId)
{
    return test::describeKit (makeSyntheticKit (worldId));
}

juce::String describedManifestKit (int worldId)
{
    WorldKit kit;
    juce::String error;
    EXPECT_TRUE (parseManifest (test::manifestText (test::makeManifest (worldId)), kit, error)) << error;
    return test::describeKit (kit);
}

const juce::String atlasLine7 = "PLINKTON world 7 atlas unreadable, using synthetic art\n";
} // namespace

TEST (WorldAssetCache, ReadsAManifestKitOnceAndKeepsIt)
{
    Fixture f;
    f.files->putWorld (7);
    auto& cache = f.start();

    testing::internal::CaptureStderr();
    const auto kit = cache.getKit (7);
    EXPECT_EQ (cache.getKit (7), kit);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ (test::describeKit (*kit), describedManifestKit (7));
    EXPECT_EQ (f.files->requestsFor ("07.json"), 1);
    EXPECT_EQ (f.files->requestsFor ("07.png"), 1); // its header, read with the manifest
}

TEST (WorldAssetCache, BrokenWorldFilesGiveTheSyntheticKitAndAtlasWithOneLine)
{
    const auto manifest = [] (int worldId) { return test::manifestText (test::makeManifest (worldId)); };
    const auto atlas = [] (int width, int height) { return test::encodePng (markedPicture (width, height, 7)); };
    const juce::String malformed = "{ \"schema\": 1,";

    WorldKit unchanged;
    juce::String malformedError;
    ASSERT_FALSE (parseManifest (malformed, unchanged, malformedError));

    struct Case
    {
        const char* name;
        std::function<void (WorldFiles&)> serve;
        juce::String line;
    };

    const Case cases[] = {
        { "no manifest", [&] (WorldFiles& w) { w.put ("07.png", atlas (512, 512)); }, "" },
        { "manifest of world 8", [&] (WorldFiles& w) { w.put ("07.json", manifest (8)); w.put ("07.png", atlas (512, 512)); },
          "PLINKTON world 7 manifest rejected: \n" },
        { "malformed manifest", [&] (WorldFiles& w) { w.put ("07.json", malformed); w.put ("07.png", atlas (512, 512)); },
          "PLINKTON world 7 manifest rejected: " + malformedError + "\n" },
        { "no atlas", [&] (WorldFiles& w) { w.put ("07.json", manifest (7)); }, atlasLine7 },
        { "empty atlas", [&] (WorldFiles& w) { w.put ("07.json", manifest (7)); w.put ("07.png", juce::String()); }, atlasLine7 },
        { "atlas of another size", [&] (WorldFiles& w) { w.put ("07.json", manifest (7)); w.put ("07.png", atlas (512, 256)); }, atlasLine7 },
        { "atlas that is no picture", [&] (WorldFiles& w) { w.put ("07.json", manifest (7)); w.put ("07.png", juce::String ("GIF89a")); }, atlasLine7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture f;
        c.serve (*f.files);
        auto& cache = f.start();

        testing::internal::CaptureStderr();
        const auto kit = cache.getKit (7);
        const auto painted = cache.getAtlas (7);
        EXPECT_EQ (cache.getKit (7), kit);
        EXPECT_EQ (cache.getAtlas (7).getPixelData(), painted.getPixelData());
        EXPECT_EQ (testing::internal::GetCapturedStderr(), c.line);

        EXPECT_EQ (test::describeKit (*kit), describedSyntheticKit (7));
        EXPECT_EQ (test::firstPixelDifference (painted, makeSyntheticAtlas (*kit)), "");
        EXPECT_EQ (f.files->requestsFor ("07.json"), 1);
        EXPECT_EQ (f.files->requestsFromPool(), 0);
    }
}

TEST (WorldAssetCache, DecodesTheAtlasOnThePoolAndHandsItBackOnce)
{
    Fixture f;
    f.files->putWorld (7);
    auto& cache = f.start();

    testing::internal::CaptureStderr();
    EXPECT_TRUE (cache.getAtlas (7).isNull());
    EXPECT_TRUE (cache.getAtlas (7).isNull()); // still pending: no second job
    cache.prefetch (7);

    const auto atlas = f.waitForAtlas (7);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ (atlas.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (test::firstPixelDifference (atlas, markedPicture (512, 512, 7)), "");
    EXPECT_EQ (cache.getAtlas (7).getPixelData(), atlas.getPixelData());
    EXPECT_EQ (f.files->requestsFromPool(), 1);
    EXPECT_EQ (f.files->requestsFor ("07.png"), 2); // the header with the manifest, the picture on the pool
}

TEST (WorldAssetCache, AnAtlasThatFailsToDecodeIsPaintedForTheKitAlreadyHandedOut)
{
    Fixture f;
    f.files->putWorld (7);
    const auto whole = test::encodePng (markedPicture (512, 512, 7));
    f.files->put ("07.png", juce::MemoryBlock (whole.getData(), whole.getSize() / 2)); // header intact, data cut
    auto& cache = f.start();

    testing::internal::CaptureStderr();
    const auto kit = cache.getKit (7);
    EXPECT_EQ (test::describeKit (*kit), describedManifestKit (7));
    EXPECT_TRUE (cache.getAtlas (7).isNull());

    const auto painted = f.waitForAtlas (7);
    EXPECT_EQ (cache.getKit (7), kit);
    EXPECT_EQ (test::firstPixelDifference (painted, makeSyntheticAtlas (*kit)), "");

    // Pushed out by three newer atlases, it is painted again at once: no second decode, no second line.
    for (const int other : { 1, 2, 3 })
        cache.getAtlas (other);

    const auto repainted = cache.getAtlas (7);
    EXPECT_NE (repainted.getPixelData(), painted.getPixelData());
    EXPECT_EQ (test::firstPixelDifference (repainted, painted), "");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), atlasLine7);
    EXPECT_EQ (f.files->requestsFromPool(), 1);
}

TEST (WorldAssetCache, KeepsTheThreeMostRecentlyRequestedAtlasesAndEveryKit)
{
    // With no world files every atlas is painted during the request, so the order is exact.
    Fixture f;
    auto& cache = f.start();
    std::map<int, juce::Image> first;
    std::map<int, std::shared_ptr<const WorldKit>> kits;

    for (const int world : { 1, 2, 3, 4 })
    {
        first[world] = cache.getAtlas (world);
        kits[world] = cache.getKit (world);
    }

    // A held atlas comes back as the same picture; a dropped one is painted anew (and then counts
    // as the newest, pushing out the oldest).
    const auto held = [&cache] (int world, const juce::Image& before) { return cache.getAtlas (world).getPixelData() == before.getPixelData(); };

    EXPECT_TRUE (held (2, first[2]));
    EXPECT_TRUE (held (3, first[3]));
    EXPECT_TRUE (held (4, first[4]));

    EXPECT_FALSE (held (1, first[1])); // world 1 was the oldest; asking again drops world 2
    const auto again = cache.getAtlas (1);
    EXPECT_TRUE (held (3, first[3]));
    EXPECT_TRUE (held (4, first[4]));
    EXPECT_TRUE (held (1, again));
    EXPECT_FALSE (held (2, first[2]));

    for (const auto& [world, kit] : kits)
        EXPECT_EQ (cache.getKit (world), kit);
}

TEST (WorldAssetCache, OutOfRangeIdsServeTheClampedWorldUnderItsOwnNames)
{
    Fixture f;
    f.files->putWorld (1);
    f.files->putWorld (20);
    auto& cache = f.start();

    testing::internal::CaptureStderr();
    const auto kit20 = cache.getKit (21);
    EXPECT_EQ (test::describeKit (*kit20), describedManifestKit (20));
    EXPECT_EQ (cache.getKit (20), kit20);
    EXPECT_EQ (cache.getKit (0), cache.getKit (1));
    EXPECT_EQ (cache.getKit (-5), cache.getKit (1));
    EXPECT_EQ (test::describeKit (*cache.getKit (1)), describedManifestKit (1));

    const auto atlas = f.waitForAtlas (21);
    EXPECT_EQ (cache.getAtlas (20).getPixelData(), atlas.getPixelData());
    EXPECT_EQ (test::firstPixelDifference (atlas, markedPicture (512, 512, 20)), "");
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    for (const char* name : { "21.json", "21.png", "00.json", "0.json", "-5.json" })
        EXPECT_EQ (f.files->requestsFor (name), 0) << name;

    // Labels have no clamp: outside 1..20 there is no picture and nothing is asked for.
    f.files->put ("cart_01.png", test::encodePng (markedPicture (8, 4, 1)));
    f.files->put ("cart_20.png", test::encodePng (markedPicture (8, 4, 20)));
    const int before = f.files->requestsInTotal();

    for (const int id : { 0, 21, -1 })
        EXPECT_TRUE (cache.getCartridgeLabel (id).isNull()) << id;

    EXPECT_EQ (f.files->requestsInTotal(), before);
}

TEST (WorldAssetCache, AMessageForAnOutOfRangeIdNamesTheClampedWorld)
{
    Fixture f;
    f.files->put ("20.json", test::manifestText (test::makeManifest (8)));
    auto& cache = f.start();

    testing::internal::CaptureStderr();
    const auto kit = cache.getKit (21);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "PLINKTON world 20 manifest rejected: \n");
    EXPECT_EQ (test::describeKit (*kit), describedSyntheticKit (20));
    EXPECT_EQ (cache.getKit (20), kit);
}

TEST (WorldAssetCache, KeepsTheFourMostRecentlyRequestedLabels)
{
    Fixture f;

    for (int world = 1; world <= 5; ++world)
        f.files->put ("cart_" + twoDigits (world) + ".png", test::encodePng (markedPicture (16, 8, world, juce::Image::RGB)));

    f.files->put ("cart_07.png", juce::String ("no picture"));
    auto& cache = f.start();

    testing::internal::CaptureStderr();

    for (int world = 1; world <= 5; ++world)
    {
        const auto label = cache.getCartridgeLabel (world);
        ASSERT_TRUE (label.isValid());
        EXPECT_EQ (label.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (test::firstPixelDifference (label, markedPicture (16, 8, world)), "");
    }

    for (int world = 2; world <= 5; ++world)
        EXPECT_TRUE (cache.getCartridgeLabel (world).isValid());

    for (int world = 2; world <= 5; ++world)
        EXPECT_EQ (f.files->requestsFor ("cart_" + twoDigits (world) + ".png"), 1) << world;

    EXPECT_TRUE (cache.getCartridgeLabel (1).isValid());
    EXPECT_EQ (f.files->requestsFor ("cart_01.png"), 2); // it had been dropped

    // A missing or undecodable label gives no picture and no line, and is tried again next time.
    for (const int world : { 6, 7 })
    {
        EXPECT_TRUE (cache.getCartridgeLabel (world).isNull());
        EXPECT_TRUE (cache.getCartridgeLabel (world).isNull());
        EXPECT_EQ (f.files->requestsFor ("cart_" + twoDigits (world) + ".png"), 2);
    }

    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
}

TEST (WorldAssetCache, DestroyedWithDecodeJobsQueuedItLeavesNothingBehind)
{
    Fixture f;

    for (int world = 1; world <= 20; ++world)
        f.files->putWorld (world);

    // Every job that starts is held until the cache asks it to stop, so that none is done before
    // the cache goes, however the threads are scheduled.
    f.files->onPoolRequest = [] (const juce::String&)
    {
        if (const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob())
            while (! job->shouldExit())
                juce::Thread::sleep (1);
    };

    auto& cache = f.start();

    testing::internal::CaptureStderr();

    for (int world = 1; world <= 20; ++world)
        cache.getKit (world);

    for (int world = 1; world <= 20; ++world)
        EXPECT_TRUE (cache.getAtlas (world).isNull());

    f.cache.reset();
    const int decoded = f.files->requestsFromPool();

    // The jobs posted their continuations before the cache was gone; a message posted now comes
    // after them.
    bool after = false;
    juce::MessageManager::callAsync ([&after] { after = true; });
    EXPECT_TRUE (test::pumpMessagesUntil ([&after] { return after; }));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    // Jobs that had not started were dropped; the ones running finished, and their continuations
    // found the cache gone.
    EXPECT_LE (decoded, juce::jmin (20, juce::SystemStats::getNumCpus()));
    EXPECT_EQ (f.files->requestsFromPool(), decoded);
}

TEST (WorldAssetCache, AJobThatOutlivesTheDrainNeverTouchesTheCache)
{
    // The decode outlasts the cache's 4 s wait: the cache's members go while the job still runs,
    // and its continuation arrives after the cache is gone. Sanitizer builds catch any touch. The
    // job is held until the cache has given up waiting and let its own copy of the loader go (with
    // the members after the pool), seen as one holder fewer of the files than while it waited.
    Fixture f;
    f.files->putWorld (7);
    juce::WaitableEvent started;
    std::atomic<long> holdersWhileWaiting { 0 };
    f.files->onPoolRequest = [&] (const juce::String&)
    {
        started.signal();

        while (holdersWhileWaiting == 0 || f.files.use_count() >= holdersWhileWaiting)
            juce::Thread::sleep (1);
    };

    auto& cache = f.start();
    testing::internal::CaptureStderr();
    EXPECT_TRUE (cache.getAtlas (7).isNull());
    ASSERT_TRUE (started.wait (60000));
    holdersWhileWaiting = f.files.use_count();

    const auto before = juce::Time::getMillisecondCounterHiRes();
    f.cache.reset();
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - before, 4000.0);

    // The job posted its continuation before the cache was gone; a message posted now comes after it.
    bool after = false;
    juce::MessageManager::callAsync ([&after] { after = true; });
    EXPECT_TRUE (test::pumpMessagesUntil ([&after] { return after; }));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ (f.files->requestsFromPool(), 1);
}
