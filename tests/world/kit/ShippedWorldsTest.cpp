// The twenty embedded worlds: each manifest reads as a finished kit of its world with Chip's
// thirteen animations and a full set of terrain tiles, its atlas holds only hard-edged frames, and
// the asset cache serves every world from the embedded files (decoded, not painted) without a line
// on the error stream.

#include "WorldArt.h"

#include "support/ImageCompare.h"
#include "support/KitChecks.h"
#include "support/ManifestFixture.h"
#include "support/TestEnvironment.h"
#include "world/kit/EmbeddedResource.h"
#include "world/kit/PngReader.h"
#include "world/kit/WorldAssetCache.h"
#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldManifest.h"

#include <gtest/gtest.h>

#include <set>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
juce::String twoDigits (int worldId)
{
    return juce::String (worldId).paddedLeft ('0', 2);
}

struct Shipped
{
    WorldKit kit;
    AtlasInfo info;
    juce::Image atlas;
};

// The world's embedded manifest, read, and its embedded atlas, decoded.
Shipped shipped (int world)
{
    Shipped result;
    const void* data = nullptr;
    size_t size = 0;
    juce::String error;

    EXPECT_TRUE (embeddedResource (twoDigits (world) + ".json", data, size));
    EXPECT_TRUE (parseManifest (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)), result.kit, error, &result.info))
        << error;
    EXPECT_TRUE (embeddedResource (twoDigits (world) + ".png", data, size));
    result.atlas = decodePng (data, size);
    return result;
}

// The share (percent) of the row's pixels with alpha 128 or more.
int rowCoverage (const juce::Image& atlas, const FrameRect& f, int row)
{
    int covered = 0;

    for (int x = 0; x < f.w; ++x)
        covered += atlas.getPixelAt (f.x + x, f.y + row).getAlpha() >= 128 ? 1 : 0;

    return covered * 100 / f.w;
}

bool paintedHere (const FrameRect& f)
{
    return ! f.name.endsWith ("_band");
}
} // namespace

TEST (ShippedWorlds, EveryManifestReadsAsAFinishedKitOfItsWorld)
{
    const char* slots[] = { "idle", "run", "jump_prep", "jump_rise", "jump_apex", "jump_fall", "land",
                            "attack", "crouch", "skid", "reach", "victory", "rest" };

    for (int world = 1; world <= 20; ++world)
    {
        SCOPED_TRACE (world);
        const auto s = shipped (world);
        const auto& kit = s.kit;

        EXPECT_EQ (test::brokenKitInvariant (kit, s.info), "");
        EXPECT_EQ (s.info.file, twoDigits (world) + ".png");
        EXPECT_EQ (s.info.width, 512);
        EXPECT_EQ (s.info.height, 512);
        EXPECT_EQ (kit.worldId, world);
        EXPECT_EQ (kit.name, juce::String (catalogEntry (world).name));
        EXPECT_EQ (kit.chipHeight, 34);

        // Every slot has an animation of its own name: no fallback.
        const int32_t resolved[] = { kit.chipAnimations.idle, kit.chipAnimations.run, kit.chipAnimations.jumpPrep,
                                     kit.chipAnimations.jumpRise, kit.chipAnimations.jumpApex, kit.chipAnimations.jumpFall,
                                     kit.chipAnimations.land, kit.chipAnimations.attack, kit.chipAnimations.crouch,
                                     kit.chipAnimations.skid, kit.chipAnimations.reach, kit.chipAnimations.victory,
                                     kit.chipAnimations.rest };

        for (size_t i = 0; i < std::size (slots); ++i)
        {
            ASSERT_GE (resolved[i], 0) << slots[i];
            EXPECT_EQ (kit.animations[static_cast<size_t> (resolved[i])].name, juce::String (slots[i]));
        }

        for (const auto& a : kit.animations)
            for (const auto index : a.frames)
                EXPECT_EQ (kit.frames[static_cast<size_t> (index)].py, kit.frames[static_cast<size_t> (a.frames.front())].py) << a.name;

        // Every role that world building uses has a tile, ground tops and fills two or more.
        std::multiset<TerrainRole> roles;

        for (const auto& t : kit.terrain)
            roles.insert (t.role);

        for (const auto role : { TerrainRole::ground_top, TerrainRole::ground_fill, TerrainRole::ledge_left, TerrainRole::ledge_right,
                                 TerrainRole::platform, TerrainRole::pillar, TerrainRole::bridge, TerrainRole::hanging, TerrainRole::block })
            EXPECT_GE (roles.count (role), role == TerrainRole::ground_top || role == TerrainRole::ground_fill ? 2u : 1u)
                << static_cast<int> (role);

        EXPECT_GE (kit.terrain.size(), 16u);
        EXPECT_LE (kit.terrain.size(), 19u);
        EXPECT_GE (kit.weaponFrame, 0);
        EXPECT_EQ (kit.projectileFrame >= 0, catalogEntry (world).weaponStyle == WeaponStyle::throw_return);
    }
}

TEST (ShippedWorlds, AtlasesHoldOnlyHardEdgedFramesAndSolidTiles)
{
    for (int world = 1; world <= 20; ++world)
    {
        SCOPED_TRACE (world);
        const auto s = shipped (world);
        ASSERT_EQ (s.atlas.getWidth(), 512);
        EXPECT_EQ (test::pixelsOutsideFrames (s.atlas, s.kit), 0);
        int partlyTransparent = 0;

        for (int y = 0; y < s.atlas.getHeight(); ++y)
            for (int x = 0; x < s.atlas.getWidth(); ++x)
                partlyTransparent += s.atlas.getPixelAt (x, y).getAlpha() % 255 != 0 ? 1 : 0;

        EXPECT_EQ (partlyTransparent, 0);

        for (const auto& f : s.kit.frames)
        {
            if (! paintedHere (f))
                continue;

            int opaque = 0;

            for (int y = 0; y < f.h; ++y)
                opaque += rowCoverage (s.atlas, f, y);

            EXPECT_GT (opaque, 0) << f.name;
        }

        // Each tile has a lip row in its top half (the first row at least 85 % covered); the tiles
        // that carry Chip are solid from there down.
        for (const auto& t : s.kit.terrain)
        {
            const auto& f = s.kit.frames[static_cast<size_t> (t.frame)];
            int lip = 0;

            while (lip < f.h && rowCoverage (s.atlas, f, lip) < 85)
                ++lip;

            EXPECT_LE (lip, f.h / 2) << t.name;

            if (t.role == TerrainRole::hanging || t.role == TerrainRole::bridge)
                continue;

            for (int row = lip; row < f.h; ++row)
                EXPECT_GE (rowCoverage (s.atlas, f, row), 85) << t.name << " row " << row;
        }

        // Chip stands 34 pixels tall on his feet line.
        const auto& idle = s.kit.frames[static_cast<size_t> (s.kit.findFrame ("idle_0"))];
        int top = 0;

        while (top < idle.h && rowCoverage (s.atlas, idle, top) == 0)
            ++top;

        EXPECT_EQ (idle.py - top + 1, 34);
        EXPECT_GT (rowCoverage (s.atlas, idle, idle.py), 0);
    }
}

TEST (ShippedWorlds, TheCacheServesEveryWorldFromTheEmbeddedFilesQuietly)
{
    WorldAssetCache cache;
    testing::internal::CaptureStderr();

    for (int world = 1; world <= 20; ++world)
    {
        SCOPED_TRACE (world);
        WorldKit painted;
        juce::Image paintedAtlas;
        juce::String error;
        ASSERT_TRUE (worldauthor::paintWorldKit (world, painted, paintedAtlas, error)) << error;

        const auto kit = cache.getKit (world);
        EXPECT_EQ (test::describeKit (*kit), test::describeKit (painted));

        // Decoded on the pool: not there at once, as a painted atlas would be.
        EXPECT_TRUE (cache.getAtlas (world).isNull());
        juce::Image atlas;
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { atlas = cache.getAtlas (world); return atlas.isValid(); }));
        EXPECT_EQ (test::firstPixelDifference (atlas, paintedAtlas), "");

        const auto label = cache.getCartridgeLabel (world);
        EXPECT_EQ (label.getWidth(), 887);
        EXPECT_EQ (label.getHeight(), 443);
        EXPECT_EQ (label.getFormat(), juce::Image::ARGB);
    }

    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
}
