/*
 * Builds one small world from a kit and renders four stills of it. A fixed descriptor and a seeded
 * sparse arrangement go through the planner and WorldBuilder; if a world comes back, the renderer
 * is prepared once, then for each beat the scene is evaluated at that beat and its time in seconds
 * and rendered into a fresh frame.
 */
#include "ReviewFrames.h"

#include "support/TestArrangements.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/plan/MusicalVisualPlanner.h"
#include "world/scene/WorldRenderer.h"

namespace plinkton::worldauthor
{
std::vector<juce::Image> renderReviewFrames (const world::WorldKit& kit, const juce::Image& atlas, juce::String& error)
{
    constexpr double beats[] = { 2.0, 10.0, 18.0, 26.0 };
    // At half a second per beat the four frames fall at 1, 5, 9 and 13 seconds.
    constexpr double secondsPerBeat = 0.5; // 120 BPM

    world::WorldDescriptor descriptor;
    descriptor.worldId = descriptor.worldIdCheck = kit.worldId;
    descriptor.seedA = 0x4E71E000u + static_cast<uint64_t> (kit.worldId), descriptor.seedB = 0x5EEu;
    const auto arrangement = test::seededArrangement (static_cast<uint64_t> (kit.worldId) * 733u, test::ArrangementShape::sparse, 8);
    const auto built = world::WorldBuilder::build (descriptor, world::MusicalVisualPlanner::plan (arrangement, {}), kit, {});

    if (built.world == nullptr)
    {
        // `error` is written only on this path; a successful build leaves it as passed in.
        error = "world " + juce::String (kit.worldId) + " was not built: " + built.log;
        return {};
    }

    world::WorldRenderer renderer;
    renderer.prepare (*built.world, kit, atlas);
    world::SceneState scene;
    std::vector<juce::Image> frames;

    for (size_t i = 0; i < std::size (beats); ++i)
    {
        const double time = beats[i] * secondsPerBeat;
        world::SceneEvaluator::evaluate (*built.world, kit, beats[i], true, time, scene);

        world::RenderOptions options;
        options.applyCrt = true;
        // Frame i uses sky variant i while i is at most the variant count, else 0; with one
        // variant the frames get 0, 1, 0 and 0.
        options.skyVariant = i <= kit.skyVariants.size() ? static_cast<int> (i) : 0;

        juce::Image frame (juce::Image::ARGB, 440, 240, true);
        renderer.render (frame, scene, *built.world, kit, atlas, time, options);
        frames.push_back (frame);
    }

    return frames;
}
} // namespace plinkton::worldauthor
