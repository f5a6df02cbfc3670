/*
 * Renders whole frames of synthetic worlds and compares each one with a golden PNG. GoldenWorld
 * builds a kit and an atlas from a world id, composes a world from a descriptor and an arrangement
 * that are both seeded from that id, then prepares a renderer with them. frame evaluates the scene
 * at the world's showcase beat and renders a 440 by 240 image, optionally with another atlas and
 * with shake.
 */
#include "support/AttemptComposition.h"
#include "support/GoldenPicture.h"
#include "support/TestArrangements.h"
#include "world/kit/WorldCatalog.h"
#include "world/level/plan/MusicalVisualPlanner.h"
#include "world/scene/WorldRenderer.h"

#include <gtest/gtest.h>

using namespace plinkton;
using namespace plinkton::world;

namespace
{
// A world of the synthetic kit and atlas of `worldId`, built from a fixed descriptor and arrangement
// so that later art does not move its pictures.
struct GoldenWorld
{
    WorldKit kit;
    // Declared after kit on purpose: members are initialised in declaration order, and the atlas
    // is made from the kit.
    juce::Image atlas;
    PreparedWorld world;
    WorldRenderer renderer;

    explicit GoldenWorld (int worldId)
        : kit (makeSyntheticKit (worldId)), atlas (makeSyntheticAtlas (kit))
    {
        WorldDescriptor descriptor;
        descriptor.worldId = descriptor.worldIdCheck = worldId;
        // The seeds depend only on the world id, so every world differs from the others but is the
        // same on every run.
        descriptor.seedA = 0x5EED0000u + static_cast<uint64_t> (worldId), descriptor.seedB = 0xC0FFEEu;
        const ChipArrangement arrangement = test::seededArrangement (static_cast<uint64_t> (worldId) * 977u,
                                                                     test::ArrangementShape::sparse, 8);
        world = test::composeAttempt (descriptor, MusicalVisualPlanner::plan (arrangement, {}), kit);
        // Fixed before prepare is called, so the renderer's prepared data belongs to this exact
        // signature.
        world.signature = 0x600D0000u + static_cast<uint64_t> (worldId);
        renderer.prepare (world, kit, atlas);
    }

    // The world's first attack cue, else the middle of its first jump, else its start.
    double showcaseBeat() const
    {
        for (const ActionCue& cue : world.cues)
            if (cue.kind == VisualAction::attack)
                return cue.time;

        for (const TraversalStep& step : world.steps)
            if (step.kind == TraversalKind::jump)
                return (step.t0 + step.t1) / 2.0;

        return 0.0;
    }

    juce::Image frame (const RenderOptions& options, double time = 2.0, const juce::Image* atlasOverride = nullptr,
                       float shakeX = 0.0f, float shakeY = 0.0f) const
    {
        SceneState scene;
        SceneEvaluator::evaluate (world, kit, showcaseBeat(), true, time, scene);
        // The shake is written after evaluation, so it overrides whatever value evaluate sets.
        scene.shakeX = shakeX, scene.shakeY = shakeY;
        juce::Image picture (juce::Image::ARGB, 440, 240, true);
        // A null override keeps the world's own atlas; a pointer to an empty image renders with no
        // atlas at all.
        renderer.render (picture, scene, world, kit, atlasOverride != nullptr ? *atlasOverride : atlas, time, options);
        return picture;
    }
};

// The CRT pass is always on here; only the detail level and stillness vary.
RenderOptions goldenOptions (int crtLevel = 2, bool still = true)
{
    RenderOptions options;
    options.applyCrt = true;
    options.still = still;
    options.crtLevel = crtLevel;
    return options;
}
} // namespace

TEST (FrameGolden, EveryWorldAtItsFirstAccent)
{
    for (int id = 1; id <= 20; ++id)
    {
        SCOPED_TRACE (id);
        const GoldenWorld golden (id);
        // An ASSERT ends the whole test, so a world without steps stops the remaining ids from
        // being checked.
        ASSERT_FALSE (golden.world.steps.empty());
        EXPECT_TRUE (test::matchesGolden (golden.frame (goldenOptions()), "world/goldens/frame_world" + juce::String (id) + ".png"));
    }
}

TEST (FrameGolden, DetailLevelsSkyShakeAndNoAtlas)
{
    const GoldenWorld golden (6);
    EXPECT_TRUE (test::matchesGolden (golden.frame (goldenOptions (0)), "world/goldens/frame_crt0.png"));
    EXPECT_TRUE (test::matchesGolden (golden.frame (goldenOptions (1)), "world/goldens/frame_crt1.png"));

    RenderOptions variant = goldenOptions();
    variant.skyVariant = 1;
    // Sky variant 1 selects the kit's first variant, so an empty list would silently fall back to
    // the base sky.
    ASSERT_FALSE (golden.kit.skyVariants.empty());
    EXPECT_TRUE (test::matchesGolden (golden.frame (variant), "world/goldens/frame_sky1.png"));

    // Only a frame that is not still takes the 3, -4 shake.
    EXPECT_TRUE (test::matchesGolden (golden.frame (goldenOptions (2, false), 2.0, nullptr, 3.0f, -4.0f),
                                      "world/goldens/frame_shaken.png"));

    const juce::Image noAtlas;
    EXPECT_TRUE (test::matchesGolden (golden.frame (goldenOptions(), 2.0, &noAtlas), "world/goldens/frame_no_atlas.png"));
}
