#include "support/ValidatorWorlds.h"
#include "world/level/build/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <tuple>

using namespace plinkton;
using namespace plinkton::world;
namespace kit = plinkton::test::kit;

namespace
{
constexpr int variants = 10; // copies of each kind of kit prop, under names of their own

// The validator kit with ten variants of the bush, the lamp, the pine and the tuft, appended in that
// order after the kit's own props.
WorldKit benchKit()
{
    WorldKit worldKit = test::validatorKit();
    const std::vector<KitProp> originals = worldKit.props;

    for (const int kind : { kit::bush, kit::lamp, kit::pine, kit::tuft })
    {
        for (int v = 0; v < variants; ++v)
        {
            KitProp variant = originals[static_cast<size_t> (kind)];
            variant.name << " " << v;
            worldKit.props.push_back (variant);
        }
    }

    return worldKit;
}

int variantOf (int kind, int v)
{
    const int base = static_cast<int> (test::validatorKit().props.size());
    const int order = kind == kit::bush ? 0 : kind == kit::lamp ? 1 : kind == kit::pine ? 2 : 3;
    return base + order * variants + v % variants;
}

// A valid eight-bar world of the fixture's terrain with 31 steps, 20 coins on their collect cues and about
// 150 props on all four layers.
PreparedWorld benchWorld()
{
    PreparedWorld world = test::validWorld();

    // The fixture's runs, split into pieces: 31 steps in all.
    std::vector<TraversalStep> steps;

    for (const TraversalStep& step : world.steps)
    {
        const int pieces = step.kind != TraversalKind::run ? 1 : step.x1 - step.x0 > 200.0f ? 10 : 4;

        for (int p = 0; p < pieces; ++p)
        {
            TraversalStep piece = step;
            const double a = static_cast<double> (p) / pieces, b = static_cast<double> (p + 1) / pieces;
            piece.t0 = step.t0 + a * (step.t1 - step.t0);
            piece.t1 = p + 1 == pieces ? step.t1 : step.t0 + b * (step.t1 - step.t0);
            piece.x0 = step.x0 + static_cast<float> (a) * (step.x1 - step.x0);
            piece.x1 = p + 1 == pieces ? step.x1 : step.x0 + static_cast<float> (b) * (step.x1 - step.x0);
            steps.push_back (piece);
        }
    }

    world.steps = steps;

    // 19 more coins, a third and two thirds along the run pieces clear of the medium ground props,
    // each on a collect cue of its own: 20 in all.
    const float lamps[] = { 60.0f, 180.0f, 700.0f, 960.0f };
    const float mediumProps[] = { 60.0f, 180.0f, 300.0f, 520.0f, 700.0f, 880.0f, 960.0f };

    for (const TraversalStep& step : world.steps)
    {
        for (const double along : { 1.0 / 3.0, 2.0 / 3.0 })
        {
            const float x = step.x0 + static_cast<float> (along) * (step.x1 - step.x0);
            const bool clear = std::none_of (std::begin (mediumProps), std::end (mediumProps),
                                             [&] (float propX) { return std::abs (propX - x) < 44.0f; });

            if (step.kind != TraversalKind::run || ! clear || world.collectibles.size() == 20)
                continue;

            ActionCue cue = world.cues.back();
            cue.start = step.t0;
            cue.time = step.t0 + along * (step.t1 - step.t0);
            cue.end = step.t1;
            cue.x = x;
            world.cues.push_back (cue);

            Collectible coin = world.collectibles.front();
            coin.x = x;
            coin.time = cue.time;
            world.collectibles.push_back (coin);
        }
    }

    // Cues in time order with ids 1, 2, ...; each coin and cued step names the cue at its time.
    std::stable_sort (world.cues.begin(), world.cues.end(), [] (const ActionCue& a, const ActionCue& b) { return a.time < b.time; });
    std::stable_sort (world.collectibles.begin(), world.collectibles.end(),
                      [] (const Collectible& a, const Collectible& b) { return a.time < b.time; });

    for (size_t n = 0; n < world.cues.size(); ++n)
        world.cues[n].id = static_cast<int32_t> (n + 1);

    const auto cueAt = [&] (double t0, double t1, VisualAction kind)
    {
        const auto cue = std::find_if (world.cues.begin(), world.cues.end(), [&] (const ActionCue& c)
                                       { return c.kind == kind && c.time >= t0 && c.time <= t1; });
        return cue == world.cues.end() ? 0 : cue->id;
    };

    for (size_t n = 0; n < world.collectibles.size(); ++n)
    {
        Collectible& coin = world.collectibles[n];
        coin.id = static_cast<int32_t> (n + 1);
        coin.cueId = cueAt (coin.time, coin.time, VisualAction::collect);
    }

    for (TraversalStep& step : world.steps)
        if (step.cueId != 0)
            step.cueId = cueAt (step.t0, step.t1, step.kind == TraversalKind::jump ? VisualAction::jump : VisualAction::collect);

    // Ten far pines, forty mid bushes, thirty fore tufts; on the ground forty tufts, four lamps and
    // sixteen clouds besides the fixture's props.
    for (int i = 0; i < variants; ++i)
        world.props.push_back (test::propAt (variantOf (kit::pine, i), PropLayer::far, 20.0f + 48.0f * static_cast<float> (i), 144.0f));

    for (int i = 0; i < 40; ++i)
        world.props.push_back (test::propAt (variantOf (kit::bush, i), PropLayer::mid, 12.8f * static_cast<float> (i), 224.0f));

    for (int i = 0; i < 30; ++i)
        world.props.push_back (test::propAt (variantOf (kit::tuft, i), PropLayer::fore, 40.0f * static_cast<float> (i), 232.0f));

    for (int i = 0; i < 44; ++i)
        if (const float x = 40.0f + 22.0f * static_cast<float> (i); x < 392.0f || x > 456.0f)
            world.props.push_back (test::propAt (variantOf (kit::tuft, i), PropLayer::ground, x, 184.0f));

    for (int i = 0; i < 4; ++i)
        world.props.push_back (test::propAt (variantOf (kit::lamp, i), PropLayer::ground, lamps[i], 184.0f));

    for (int i = 0; i < 16; ++i)
        world.props.push_back (test::propAt (kit::cloud, PropLayer::ground, 64.0f * static_cast<float> (i), 60.0f));

    std::stable_sort (world.props.begin(), world.props.end(), [] (const PropInstance& a, const PropInstance& b)
    { return std::tie (a.layer, a.y, a.x) < std::tie (b.layer, b.y, b.x); });
    return world;
}
} // namespace

// The validation of one attempt's world: checks 1 to 76 over an eight-bar world with about 150
// props, 20 coins and 30 steps. Target: a median under 1 ms.
static void BM_ValidateWorld (benchmark::State& state)
{
    const WorldKit worldKit = benchKit();
    const PreparedWorld world = benchWorld();
    size_t problems = 0;

    for (auto _ : state)
    {
        const ValidationReport report = WorldBuilder::validate (world, worldKit);
        problems = report.problems.size();
        benchmark::DoNotOptimize (report.problems.data());
    }

    state.counters["props"] = static_cast<double> (world.props.size());
    state.counters["steps"] = static_cast<double> (world.steps.size());
    state.counters["coins"] = static_cast<double> (world.collectibles.size());
    state.counters["problems"] = static_cast<double> (problems);
}
BENCHMARK (BM_ValidateWorld)->Unit (benchmark::kMicrosecond)->Repetitions (9)->ReportAggregatesOnly (true);
