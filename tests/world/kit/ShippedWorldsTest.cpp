// The twenty embedded worlds: each manifest reads as exactly its world's synthetic kit, and the
// asset cache serves every world from the embedded files (decoded, not painted) without a line on
// the error stream.

#include "support/ImageCompare.h"
#include "support/KitChecks.h"
#include "support/ManifestFixture.h"
#include "support/TestEnvironment.h"
#include "world/kit/EmbeddedResource.h"
#include "world/kit/WorldAssetCache.h"
#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldManifest.h"

#include <gtest/gtest.h>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
juce::String twoDigits (int worldId)
{
    return juce::String (worldId).paddedLeft ('0', 2);
}
} // namespace

TEST (ShippedWorlds, EveryManifestReadsAsItsSyntheticKit)
{
    for (int world = 1; world <= 20; ++world)
    {
        SCOPED_TRACE (world);
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE (embeddedResource (twoDigits (world) + ".json", data, size));

        WorldKit kit;
        AtlasInfo atlas;
        juce::String error;
        ASSERT_TRUE (parseManifest (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)), kit, error, &atlas)) << error;

        EXPECT_EQ (test::describeKit (kit), test::describeKit (makeSyntheticKit (world)));
        EXPECT_EQ (test::brokenKitInvariant (kit, atlas), "");
        EXPECT_EQ (atlas.file, twoDigits (world) + ".png");
        EXPECT_EQ (atlas.width, 512);
        EXPECT_EQ (atlas.height, 512);
    }
}

TEST (ShippedWorlds, TheCacheServesEveryWorldFromTheEmbeddedFilesQuietly)
{
    WorldAssetCache cache;
    testing::internal::CaptureStderr();

    for (int world = 1; world <= 20; ++world)
    {
        SCOPED_TRACE (world);
        const auto kit = cache.getKit (world);
        EXPECT_EQ (test::describeKit (*kit), test::describeKit (makeSyntheticKit (world)));

        // Decoded on the pool: not there at once, as a painted atlas would be.
        EXPECT_TRUE (cache.getAtlas (world).isNull());
        juce::Image atlas;
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { atlas = cache.getAtlas (world); return atlas.isValid(); }));
        EXPECT_EQ (test::firstPixelDifference (atlas, makeSyntheticAtlas (*kit)), "");

        const auto label = cache.getCartridgeLabel (world);
        EXPECT_EQ (label.getWidth(), 887);
        EXPECT_EQ (label.getHeight(), 443);
        EXPECT_EQ (label.getFormat(), juce::Image::ARGB);
    }

    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
}
