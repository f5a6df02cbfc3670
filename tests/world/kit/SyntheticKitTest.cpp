// The synthetic kit of every world: its identity, frame layout, animations, tiles, props, ambient
// loops and colours, and the promises of a finished kit.

#include "support/KitChecks.h"
#include "support/ManifestFixture.h"

#include "world/kit/WorldCatalog.h"

#include <gtest/gtest.h>

#include <vector>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// The synthetic kit is checked against a 512 by 512 atlas, the size its painted atlas is built at,
// so a frame that reaches past those bounds would count as a broken invariant.
const AtlasInfo syntheticAtlas { "", 512, 512 };

// Turns frame indices into frame names for readable comparisons, writing an index outside
// 0..frames.size()-1 as "<index>" (so -1 becomes "<-1>"); callers find dangling references by
// searching the joined names for "<".
juce::StringArray frameNames (const WorldKit& kit, const std::vector<int32_t>& indices)
{
    juce::StringArray names;

    // Both bounds are checked before indexing, and the size is cast to int32_t so the comparison
    // stays signed and a negative index is caught instead of wrapping.
    for (const auto index : indices)
        names.add (index >= 0 && index < static_cast<int32_t> (kit.frames.size()) ? kit.frames[static_cast<size_t> (index)].name
                                                                                   : juce::String ("<") + juce::String (index) + ">");

    return names;
}
} // namespace

// Compares each of the 20 synthetic kits with its catalog row: identity, counts, colours and slot
// order.
TEST (SyntheticKit, EveryWorldKeepsThePromisesOfAFinishedKit)
{
    for (int id = 1; id <= 20; ++id)
    {
        const auto kit = makeSyntheticKit (id);
        const auto& row = catalogEntry (id);
        // Only throw_return worlds carry the extra projectile frame, which is why the frame count
        // and projectileFrame depend on this flag.
        const bool thrown = row.weaponStyle == WeaponStyle::throw_return;

        // The invariant check is expected to report nothing, as an empty message, for every world.
        EXPECT_EQ (test::brokenKitInvariant (kit, syntheticAtlas), "") << id;

        EXPECT_EQ (kit.worldId, id);
        EXPECT_EQ (kit.name, row.name);
        EXPECT_EQ (kit.outfit, row.outfit);
        EXPECT_EQ (kit.weaponStyle, row.weaponStyle);
        EXPECT_EQ (kit.boardScale, 4);
        EXPECT_EQ (kit.chipHeight, 34);

        // 58 frames, plus one projectile frame for thrown weapons.
        EXPECT_EQ (kit.frames.size(), thrown ? 59u : 58u) << id;
        EXPECT_EQ (kit.animations.size(), 13u);
        EXPECT_EQ (kit.terrain.size(), 8u);
        EXPECT_EQ (kit.props.size(), 12u);
        EXPECT_EQ (kit.ambient.size(), 2u);
        // Together with the next line, a kit without a thrown weapon must have no frame named
        // "projectile", since findFrame then gives a negative index.
        EXPECT_EQ (kit.projectileFrame, kit.findFrame ("projectile"));
        EXPECT_EQ (kit.projectileFrame >= 0, thrown) << id;

        // Nothing refers to a missing frame, not even where the invariants would allow -1.
        for (const auto& a : kit.animations)
            EXPECT_FALSE (frameNames (kit, a.frames).joinIntoString (" ").contains ("<")) << a.name;

        // Ambient loops are checked the same way as animations.
        for (const auto& a : kit.ambient)
            EXPECT_FALSE (frameNames (kit, a.frames).joinIntoString (" ").contains ("<")) << a.name;

        // ASSERT rather than EXPECT because the loop below indexes palette[0..7]; a shorter
        // palette would be read past its end.
        ASSERT_EQ (kit.palette.size(), 8u);

        // Each catalog colour is made opaque before it goes into the kit, so the comparison goes
        // through opaqueColour too.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ (kit.palette[i], opaqueColour (row.colours[i])) << id;

        EXPECT_EQ (kit.skyTop, opaqueColour (row.skyTop));
        EXPECT_EQ (kit.skyHorizon, opaqueColour (row.skyHorizon));
        // Guards the indexing of skyVariants[0..2] below.
        ASSERT_EQ (kit.skyVariants.size(), 3u);

        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (kit.skyVariants[i].name, row.variants[i].name);
            EXPECT_EQ (kit.skyVariants[i].top, opaqueColour (row.variants[i].top));
            EXPECT_EQ (kit.skyVariants[i].horizon, opaqueColour (row.variants[i].horizon));
            EXPECT_EQ (kit.skyVariants[i].tint, opaqueColour (row.variants[i].tint));
        }

        // The animations are in slot order, so slot i plays animation i.
        const auto& s = kit.chipAnimations;
        // Listing the slot fields in order and comparing with 0..12 checks every slot at once; a
        // reordered animation list would shift one of these numbers.
        EXPECT_EQ (std::vector<int32_t> ({ s.idle, s.run, s.jumpPrep, s.jumpRise, s.jumpApex, s.jumpFall, s.land, s.attack,
                                           s.crouch, s.skid, s.reach, s.victory, s.rest }),
                   std::vector<int32_t> ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
    }
}

// Ids below 1 clamp to world 1 and ids above 20 to world 20; 1 << 30 checks that a very large id
// clamps too instead of misbehaving.
TEST (SyntheticKit, OutOfRangeIdsGiveTheNearestWorld)
{
    for (const auto& [id, expected] : std::vector<std::pair<int, int>> { { 0, 1 }, { -3, 1 }, { 21, 20 }, { 1 << 30, 20 } })
    {
        const auto kit = makeSyntheticKit (id);
        EXPECT_EQ (kit.worldId, expected) << id;
        // describeKit compares the whole kit, not just its id.
        EXPECT_EQ (test::describeKit (kit), test::describeKit (makeSyntheticKit (expected))) << id;
    }

    // World 0 takes the name of world 1.
    EXPECT_EQ (makeSyntheticKit (0).name, "Checkpoint Outskirts");
}

TEST (SyntheticKit, FrameLayout)
{
    struct Case
    {
        int world;
        const char* frame;
        int index, x, y;
    };

    // World 11 throws its weapon, so its projectile frame at index 29 pushes the terrain frames
    // one index later than in world 1 while the weapon stays at 28.
    const Case cases[] = {
        { 1, "idle_0", 0, 2, 2 },
        { 1, "jump_3", 15, 470, 2 },
        { 1, "jump_4", 16, 2, 40 }, // 502 + 30 would pass the shelf's bound
        { 1, "weapon", 28, 462, 40 },
        { 1, "terrain_ground_top", 29, 2, 82 },
        { 1, "far_band", 57, 196, 148 },
        { 11, "weapon", 28, 462, 40 },
        { 11, "projectile", 29, 480, 40 },
        { 11, "terrain_ground_top", 30, 2, 82 },
        { 11, "far_band", 58, 196, 148 },
    };

    for (const auto& c : cases)
    {
        const auto kit = makeSyntheticKit (c.world);
        const int index = kit.findFrame (c.frame);
        // ASSERT because the index is used to subscript frames right after.
        ASSERT_EQ (index, c.index) << c.world << " " << c.frame;
        EXPECT_EQ (kit.frames[static_cast<size_t> (index)].x, c.x) << c.world << " " << c.frame;
        EXPECT_EQ (kit.frames[static_cast<size_t> (index)].y, c.y) << c.world << " " << c.frame;
    }

    for (const int world : { 1, 11 })
    {
        const auto kit = makeSyntheticKit (world);
        // The weapon comes before the projectile in the layout, so it is frame 28 in both kinds of
        // world.
        EXPECT_EQ (kit.weaponFrame, 28);
        EXPECT_EQ (kit.far.frame, kit.findFrame ("far_band"));

        // Shelves start at y = 2, 40, 82 and 148; frames are two pixels apart, none overlaps another
        // or passes column 509.
        juce::SortedSet<int> shelves;

        // Every pair of frames is compared once (j starts after i), and each frame's y is
        // collected as a shelf.
        for (size_t i = 0; i < kit.frames.size(); ++i)
        {
            const auto& a = kit.frames[i];
            shelves.add (a.y);
            // Keeps each frame's right edge at column 509 or less, leaving room for the two-pixel
            // gap before the 512 edge.
            EXPECT_LE (a.x + a.w, 510) << a.name;

            for (size_t j = i + 1; j < kit.frames.size(); ++j)
            {
                const auto& b = kit.frames[j];
                // Two frames are apart when, on some axis, one ends at least two pixels before the
                // other starts; for example a frame at x 2 with width 28 ends at 30, so a frame
                // beside it must start at 32 or later.
                const bool apart = a.x + a.w + 2 <= b.x || b.x + b.w + 2 <= a.x || a.y + a.h + 2 <= b.y || b.y + b.h + 2 <= a.y;
                EXPECT_TRUE (apart) << a.name << " " << b.name;
            }
        }

        // The sorted set holds distinct y values in order, so exactly four entries mean every
        // frame sits on one of four shelves.
        EXPECT_EQ (shelves.size(), 4);
        EXPECT_EQ (shelves[0], 2);
        EXPECT_EQ (shelves[1], 40);
        EXPECT_EQ (shelves[2], 82);
        EXPECT_EQ (shelves[3], 148);
    }
}

// World 11 is used because it is a thrown-weapon world, so it has a projectile frame to check
// alongside the rest.
TEST (SyntheticKit, FrameSizesAndPivots)
{
    struct Case
    {
        const char* frame;
        int w, h, px, py;
    };

    const Case cases[] = {
        { "idle_0", 28, 34, 14, 33 },  { "idle_5", 28, 34, 14, 33 },      { "run_3", 30, 34, 15, 33 },
        { "jump_5", 30, 36, 15, 35 },  { "attack_4", 44, 36, 14, 35 },    { "crouch_0", 30, 28, 15, 27 },
        { "skid_0", 34, 32, 17, 31 },  { "reach_0", 28, 40, 14, 39 },     { "victory_0", 34, 38, 17, 37 },
        { "rest_0", 30, 26, 15, 25 },  { "weapon", 16, 8, 2, 4 },         { "terrain_ground_top", 32, 16, 0, 0 },
        { "terrain_ground_fill", 32, 32, 0, 0 }, { "terrain_ledge_left", 16, 16, 0, 0 }, { "terrain_ledge_right", 16, 16, 0, 0 },
        { "terrain_platform", 48, 12, 0, 0 },    { "terrain_pillar", 16, 32, 0, 0 },     { "terrain_bridge", 32, 8, 0, 0 },
        { "terrain_hanging", 32, 12, 0, 0 },     { "prop_tree", 28, 44, 14, 43 },        { "prop_bush", 20, 14, 10, 13 },
        { "prop_flower", 8, 10, 4, 9 },          { "prop_rock", 14, 10, 7, 9 },          { "prop_sign", 16, 22, 8, 21 },
        { "prop_post", 8, 28, 4, 27 },           { "prop_landmark", 56, 64, 28, 63 },    { "prop_lamp", 10, 30, 5, 29 },
        { "prop_vine", 12, 24, 6, 0 },           { "prop_cloud", 32, 12, 16, 6 },        { "prop_buoy", 12, 12, 6, 9 },
        { "prop_silhouette", 64, 32, 32, 31 },   { "ambient_sway_3", 16, 20, 8, 19 },    { "ambient_glow_0", 12, 12, 6, 6 },
        { "far_band", 220, 60, 0, 0 },
    };

    const auto kit = makeSyntheticKit (11);
    // projectileFrame is non-negative for world 11, which makes it usable as an index here.
    const auto& projectile = kit.frames[static_cast<size_t> (kit.projectileFrame)];
    // The four values are joined into one string so a failure prints all of them together.
    EXPECT_EQ (juce::String (projectile.w) + " " + juce::String (projectile.h) + " " + juce::String (projectile.px) + " "
                   + juce::String (projectile.py),
               "10 10 5 5");

    for (const auto& c : cases)
    {
        const int index = kit.findFrame (c.frame);
        ASSERT_GE (index, 0) << c.frame;
        const auto& f = kit.frames[static_cast<size_t> (index)];
        EXPECT_EQ (std::vector<int> ({ f.w, f.h, f.px, f.py }), std::vector<int> ({ c.w, c.h, c.px, c.py })) << c.frame;
    }
}

TEST (SyntheticKit, AnimationsTilesPropsAndLoops)
{
    const auto kit = makeSyntheticKit (3);
    // Formats an animation's contacts as "frame:type" pairs separated by spaces, giving an empty
    // string when there are none.
    const auto contacts = [] (const KitAnimation& a)
    {
        juce::StringArray items;

        for (const auto& c : a.contacts)
            items.add (juce::String (c.frame) + ":" + c.type);

        return items.joinIntoString (" ");
    };

    struct AnimationCase
    {
        const char* name;
        const char* frames;
        float fps;
        bool loop;
        const char* contacts;
    };

    const AnimationCase animations[] = {
        { "idle", "idle_0 idle_1 idle_2 idle_3 idle_4 idle_5", 4.0f, true, "" },
        { "run", "run_0 run_1 run_2 run_3 run_4 run_5", 10.0f, true, "0:footfall 3:footfall" },
        { "jump_prep", "jump_0", 8.0f, false, "0:takeoff" },
        { "jump_rise", "jump_1 jump_2", 8.0f, false, "" },
        { "jump_apex", "jump_3", 8.0f, false, "" },
        { "jump_fall", "jump_4", 8.0f, false, "" },
        { "land", "jump_5", 8.0f, false, "0:landing" },
        { "attack", "attack_0 attack_1 attack_2 attack_3 attack_4", 12.0f, false, "2:contact" },
        { "crouch", "crouch_0", 8.0f, false, "" },
        { "skid", "skid_0", 8.0f, false, "" },
        { "reach", "reach_0", 8.0f, false, "0:collect" },
        { "victory", "victory_0", 8.0f, false, "" },
        { "rest", "rest_0", 2.0f, true, "" },
    };

    // Guards the parallel indexing of the kit's animations and the expected table below.
    ASSERT_EQ (kit.animations.size(), std::size (animations));

    for (size_t i = 0; i < kit.animations.size(); ++i)
    {
        const auto& a = kit.animations[i];
        const auto& e = animations[i];
        EXPECT_EQ (a.name, e.name);
        EXPECT_EQ (frameNames (kit, a.frames).joinIntoString (" "), e.frames) << e.name;
        EXPECT_EQ (a.fps, e.fps) << e.name;
        EXPECT_EQ (a.loop, e.loop) << e.name;
        EXPECT_EQ (contacts (a), e.contacts) << e.name;
    }

    // Describes each terrain entry as its name, its frame's name, its role text looked up by role
    // in terrainRoleTable, and three 0/1 digits for tileable, capLeft and capRight; "010" for
    // ledge_left means only capLeft is set.
    const auto describeTerrain = [&kit]
    {
        juce::StringArray items;

        for (const auto& t : kit.terrain)
            items.add (t.name + " " + frameNames (kit, { t.frame })[0] + " " + terrainRoleTable[static_cast<size_t> (t.role)].text
                       + " " + juce::String ((int) t.tileable) + juce::String ((int) t.capLeft) + juce::String ((int) t.capRight));

        return items;
    };

    EXPECT_EQ (describeTerrain(), juce::StringArray ({
        "terrain_ground_top terrain_ground_top ground_top 100",
        "terrain_ground_fill terrain_ground_fill ground_fill 100",
        "terrain_ledge_left terrain_ledge_left ledge_left 010",
        "terrain_ledge_right terrain_ledge_right ledge_right 001",
        "terrain_platform terrain_platform platform 011",
        "terrain_pillar terrain_pillar pillar 100",
        "terrain_bridge terrain_bridge bridge 100",
        "terrain_hanging terrain_hanging hanging 100",
    }));

    // Describes each prop by name, frame name, role, placement and size text from their tables,
    // weight and cluster; juce::String prints a weight of 1.25 as "1.25" and 1.0 as "1".
    const auto describeProps = [&kit]
    {
        juce::StringArray items;

        for (const auto& p : kit.props)
            items.add (p.name + " " + frameNames (kit, { p.frame })[0] + " " + p.role + " "
                       + placementTable[static_cast<size_t> (p.placement)].text + " " + propSizeTable[static_cast<size_t> (p.size)].text
                       + " " + juce::String (p.weight) + " " + p.cluster);

        return items;
    };

    EXPECT_EQ (describeProps(), juce::StringArray ({
        "prop_tree prop_tree tree ground large 1 vegetation",
        "prop_bush prop_bush bush ground medium 1.25 vegetation",
        "prop_flower prop_flower flower ground small 1.5 vegetation",
        "prop_rock prop_rock rock ground small 1 rubble",
        "prop_sign prop_sign sign ground medium 0.5 structure",
        "prop_post prop_post post ground medium 0.75 structure",
        "prop_landmark prop_landmark structure ground landmark 0.25 landmark",
        "prop_lamp prop_lamp lamp ground medium 0.5 structure",
        "prop_vine prop_vine vine hanging medium 0.75 vegetation",
        "prop_cloud prop_cloud cloud floating medium 1 sky",
        "prop_buoy prop_buoy buoy water small 0.5 water",
        "prop_silhouette prop_silhouette skyline background large 0.75 skyline",
    }));

    // Guards the use of ambient[0] and ambient[1] below.
    ASSERT_EQ (kit.ambient.size(), 2u);
    EXPECT_EQ (kit.ambient[0].name, "sway");
    EXPECT_EQ (frameNames (kit, kit.ambient[0].frames).joinIntoString (" "), "ambient_sway_0 ambient_sway_1 ambient_sway_2 ambient_sway_3");
    EXPECT_EQ (kit.ambient[0].fps, 6.0f);
    EXPECT_EQ (kit.ambient[0].placement, Placement::ground);
    EXPECT_EQ (kit.ambient[0].role, "foliage");
    EXPECT_EQ (kit.ambient[1].name, "glow");
    EXPECT_EQ (frameNames (kit, kit.ambient[1].frames).joinIntoString (" "), "ambient_glow_0 ambient_glow_1 ambient_glow_2 ambient_glow_3");
    EXPECT_EQ (kit.ambient[1].fps, 4.0f);
    EXPECT_EQ (kit.ambient[1].placement, Placement::floating);
    EXPECT_EQ (kit.ambient[1].role, "light");

    // The far layer uses the band frame, while mid and near have no frame (-1) but keep their own
    // parallax values and their mirror flag.
    EXPECT_EQ (frameNames (kit, { kit.far.frame, kit.weaponFrame }), juce::StringArray ({ "far_band", "weapon" }));
    EXPECT_TRUE (kit.far.mirror && kit.mid.mirror && kit.near.mirror);
    EXPECT_EQ (kit.far.parallax, 0.25f);
    EXPECT_EQ (kit.mid.frame, -1);
    EXPECT_EQ (kit.mid.parallax, 0.5f);
    EXPECT_EQ (kit.near.frame, -1);
    EXPECT_EQ (kit.near.parallax, 0.75f);
}
