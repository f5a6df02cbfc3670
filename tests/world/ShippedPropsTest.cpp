// The props of the twenty embedded worlds, as world building classes them: every world brings the
// pieces its placement passes look for (landmarks, large natural and structural pieces, natural
// fillers, a flora cluster of small decals, hanging, floating and water props, a lamp, and
// background pieces for the far and the mid layer), and ambient loops of four frames, one of them
// a water surface opaque enough for the renderer to draw as water. Behind them: three parallax
// bands whose edge rows the renderer can sample, a palette with one clearly darkest colour for the
// mid-layer silhouettes, and the catalogue's three skies.

#include "world/kit/EmbeddedResource.h"
#include "world/kit/PngReader.h"
#include "world/kit/WorldCatalog.h"
#include "world/kit/WorldManifest.h"
#include "world/level/build/WorldBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// Reads the embedded manifest named by the two-digit world number, so world 3 gives "03.json".
// EXPECT rather than ASSERT lets a failed lookup or parse still return a kit, which is then empty
// or partly filled.
WorldKit shippedKit (int world)
{
    WorldKit kit;
    const void* data = nullptr;
    size_t size = 0;
    juce::String error;
    EXPECT_TRUE (embeddedResource (juce::String (world).paddedLeft ('0', 2) + ".json", data, size));
    EXPECT_TRUE (parseManifest (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)), kit, error)) << error;
    return kit;
}

// A frame index outside the kit's frames gives width 0.
int frameWidth (const WorldKit& kit, const KitProp& prop)
{
    return prop.frame >= 0 && prop.frame < static_cast<int> (kit.frames.size()) ? kit.frames[static_cast<size_t> (prop.frame)].w : 0;
}
} // namespace

TEST (ShippedProps, EveryWorldBringsEveryKindOfPropItsPlacementLooksFor)
{
    using Check = std::function<bool (const WorldKit&, int)>;
    // Indexes without a range check; every caller passes an index below the kit's prop count.
    const auto prop = [] (const WorldKit& kit, int i) -> const KitProp& { return kit.props[static_cast<size_t> (i)]; };
    const auto ground = [prop] (const WorldKit& kit, int i, PropSize size)
    { return prop (kit, i).placement == Placement::ground && prop (kit, i).size == size; };

    // Each kind is a name for the failure message and a predicate over one prop. Each one needs at
    // least one matching prop per world.
    const std::pair<const char*, Check> kinds[] = {
        { "a landmark on the ground", [&] (const WorldKit& k, int i) { return ground (k, i, PropSize::landmark); } },
        { "a landmark elsewhere",
          [&] (const WorldKit& k, int i) { return prop (k, i).size == PropSize::landmark && prop (k, i).placement != Placement::ground; } },
        { "a large natural piece",
          [&] (const WorldKit& k, int i) { return ground (k, i, PropSize::large) && WorldBuilder::isNaturalProp (k, i); } },
        { "a large structural piece",
          [&] (const WorldKit& k, int i) { return ground (k, i, PropSize::large) && ! WorldBuilder::isNaturalProp (k, i); } },
        { "a hanging prop", [&] (const WorldKit& k, int i) { return prop (k, i).placement == Placement::hanging; } },
        { "a floating prop", [&] (const WorldKit& k, int i) { return prop (k, i).placement == Placement::floating; } },
        { "a natural water prop",
          [&] (const WorldKit& k, int i) { return prop (k, i).placement == Placement::water && WorldBuilder::isNaturalProp (k, i); } },
        { "a lamp on the ground", [&] (const WorldKit& k, int i) { return prop (k, i).placement == Placement::ground && prop (k, i).role.contains ("lamp"); } },
        { "a background piece that fits the far layer",
          [&] (const WorldKit& k, int i) { return prop (k, i).placement == Placement::background && frameWidth (k, prop (k, i)) <= 72; } },
        { "a background silhouette for the mid layer",
          [&] (const WorldKit& k, int i) { return prop (k, i).placement == Placement::background && frameWidth (k, prop (k, i)) > 72; } },
    };

    for (int world = 1; world <= 20; ++world)
    {
        SCOPED_TRACE (world);
        const auto kit = shippedKit (world);
        const int count = static_cast<int> (kit.props.size());
        // Between 13 and 26 props per world.
        EXPECT_GE (count, 13);
        EXPECT_LE (count, 26);

        for (const auto& [kind, test] : kinds)
        {
            bool found = false;

            // Stops at the first prop that matches the kind.
            for (int i = 0; i < count && ! found; ++i)
                found = test (kit, i);

            EXPECT_TRUE (found) << kind;
        }

        // The fillers are the natural list: two or more medium natural ground props.
        const auto fillers = WorldBuilder::fillerProps (kit);
        EXPECT_GE (fillers.size(), 2u);

        for (const auto i : fillers)
            EXPECT_TRUE (WorldBuilder::isNaturalProp (kit, i)) << kit.props[static_cast<size_t> (i)].name;

        // Several small natural decals share one cluster, so that bays have members.
        std::map<juce::String, int> decals;

        // Counts small natural ground props per cluster name; props with an empty cluster share
        // one entry.
        for (int i = 0; i < count; ++i)
            if (prop (kit, i).placement == Placement::ground && prop (kit, i).size == PropSize::small && WorldBuilder::isNaturalProp (kit, i))
                ++decals[prop (kit, i).cluster];

        int largestCluster = 0;

        for (const auto& [cluster, members] : decals)
            largestCluster = std::max (largestCluster, members);

        // At least one cluster must hold three or more such decals.
        EXPECT_GE (largestCluster, 3);

        // Every prop idea of the world's catalogue row names a prop.
        for (const char* idea : catalogEntry (world).propIdeas)
        {
            bool named = false;

            // A catalogue idea counts only if some prop's name is that idea with a "prop_" prefix.
            for (const auto& p : kit.props)
                named = named || p.name == "prop_" + juce::String (idea);

            EXPECT_TRUE (named) << idea;
        }
    }
}

TEST (ShippedProps, EveryWorldLoopsFourFramesAndHasASolidWaterSurface)
{
    for (int world = 1; world <= 20; ++world)
    {
        SCOPED_TRACE (world);
        const auto kit = shippedKit (world);
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE (embeddedResource (juce::String (world).paddedLeft ('0', 2) + ".png", data, size));
        const auto atlas = decodePng (data, size);
        EXPECT_GE (kit.ambient.size(), 1u);
        EXPECT_LE (kit.ambient.size(), 2u);
        bool solidWater = false;

        for (const auto& loop : kit.ambient)
        {
            SCOPED_TRACE (loop.name.toStdString());
            // A failed ASSERT here ends the whole test, so later worlds go unchecked.
            ASSERT_EQ (loop.frames.size(), 4u);
            EXPECT_TRUE (loop.placement == Placement::ground || loop.placement == Placement::floating || loop.placement == Placement::water);

            for (const auto index : loop.frames)
                ASSERT_TRUE (index >= 0 && index < static_cast<int> (kit.frames.size()));

            // Only a loop's first frame is measured for opacity.
            const auto& f = kit.frames[static_cast<size_t> (loop.frames[0])];
            int opaque = 0;

            for (int y = 0; y < f.h; ++y)
                for (int x = 0; x < f.w; ++x)
                    opaque += atlas.getPixelAt (f.x + x, f.y + y).getAlpha() == 255 ? 1 : 0;

            // Water counts as solid when at least nine tenths of the first frame's pixels are
            // fully opaque. For a 16×8 frame of 128 pixels, 116 opaque pixels pass (1160 ≥ 1152)
            // and 115 fail (1150 < 1152).
            solidWater = solidWater || (loop.placement == Placement::water && opaque * 10 >= f.w * f.h * 9);
        }

        EXPECT_TRUE (solidWater);
    }
}

TEST (ShippedProps, EveryWorldHasOpaqueEdgedBandsAClearDarkestColourAndThreeSkies)
{
    const auto brightness = [] (juce::Colour c) { return c.getPerceivedBrightness(); };

    for (int world = 1; world <= 20; ++world)
    {
        SCOPED_TRACE (world);
        const auto kit = shippedKit (world);
        const void* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE (embeddedResource (juce::String (world).paddedLeft ('0', 2) + ".png", data, size));
        const auto atlas = decodePng (data, size);
        float lastParallax = 0.0f;

        // Each slot names a layer member of the kit through a member pointer, read through
        // kit.*slot.layer.
        for (const auto& slot : layerSlots)
        {
            SCOPED_TRACE (slot.key);
            const auto& layer = kit.*slot.layer;
            ASSERT_TRUE (layer.frame >= 0 && layer.frame < static_cast<int> (kit.frames.size()));
            // Parallax must rise strictly from slot to slot and stay below 1, and the first must
            // be above 0.
            EXPECT_GT (layer.parallax, lastParallax);
            EXPECT_LT (layer.parallax, 1.0f);
            lastParallax = layer.parallax;
            const auto& f = kit.frames[static_cast<size_t> (layer.frame)];

            // Only the top and bottom rows must be fully opaque; the rows between are not checked.
            for (const int row : { 0, f.h - 1 })
                for (int x = 0; x < f.w; ++x)
                    ASSERT_EQ (atlas.getPixelAt (f.x + x, f.y + row).getAlpha(), 255) << "row " << row << " column " << x;
        }

        ASSERT_GE (kit.palette.size(), 8u);
        std::vector<float> levels;

        for (const auto& c : kit.palette)
            levels.push_back (brightness (c));

        std::sort (levels.begin(), levels.end());
        // After sorting by perceived brightness, the darkest colour must stand at least 0.015
        // below the next darkest.
        EXPECT_GE (levels[1] - levels[0], 0.015f);
        EXPECT_EQ (kit.skyVariants.size(), 3u);
    }
}
