#pragma once

// World build steps for coordinator tests: a trivial plan and a build that makes a small world
// named by its descriptor, counted, and optionally held on its pool thread until the test lets it
// go. A held build never sees the pool's exit request, so a test must release it before it waits
// for the pool.

#include "world/service/VisualWorldCoordinator.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace plinkton::test
{
class HeldBuilds
{
public:
    // The signature a build of `d` gets; a build of loop key `refusedKey` delivers no world.
    static uint64_t signatureOf (const world::WorldDescriptor& d) noexcept
    {
        return 0x5100000000000000ull ^ (d.loopKey << 20) ^ (d.seedA << 4) ^ static_cast<uint64_t> (d.arrangementVariant);
    }

    static constexpr uint64_t refusedKey = 999;
    static constexpr int32_t skyOfEveryWorld = 7;

    // With `hold`, every build waits for its loop key to be released.
    explicit HeldBuilds (bool holdBuilds = false) : hold (holdBuilds) {}

    world::VisualWorldCoordinator::BuildSteps steps()
    {
        world::VisualWorldCoordinator::BuildSteps s;
        s.plan = [] (const ChipArrangement& arrangement, const world::PlannerOptions&)
        {
            world::MusicalVisualPlan plan;
            plan.bars = arrangement.bars;
            plan.loopQuarters = arrangement.bars * 4.0;
            return plan;
        };
        s.build = [this] (const world::WorldDescriptor& d, const world::MusicalVisualPlan&, const world::WorldKit&,
                          const world::BuildOptions& given) { return build (d, given); };
        return s;
    }

    void release (uint64_t loopKey)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        released.insert (loopKey);
        changed.notify_all();
    }

    void releaseAll() { setHolding (false); }

    // Whether builds from now on (and those waiting) wait for their release.
    void setHolding (bool shouldHold)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        hold = shouldHold;
        changed.notify_all();
    }

    // Waits until `count` builds have started (entered the build step).
    bool waitForStarted (int count, int timeoutMs = 30000)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs), [&] { return started >= count; });
    }

    int startedCount()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return started;
    }

    // The descriptors and options of every build, in the order they started.
    std::vector<world::WorldDescriptor> builtDescriptors()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return descriptors;
    }

    std::vector<world::BuildOptions> buildOptions()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return options;
    }

private:
    world::BuildResult build (const world::WorldDescriptor& d, const world::BuildOptions& buildOptions)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            ++started;
            descriptors.push_back (d);
            options.push_back (buildOptions);
            changed.notify_all();
            changed.wait (lock, [&] { return ! hold || released.count (d.loopKey) != 0; });
        }

        world::BuildResult result;

        if (d.loopKey == refusedKey)
            return result;

        auto w = std::make_shared<world::PreparedWorld>();
        w->descriptor = d;
        w->worldId = d.worldId;
        w->skyVariant = skyOfEveryWorld;
        w->signature = signatureOf (d);
        w->descriptor.skyVariant = w->skyVariant;
        w->descriptor.signature = w->signature;
        result.world = std::move (w);
        return result;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool hold;
    std::set<uint64_t> released;
    int started = 0;
    std::vector<world::WorldDescriptor> descriptors;
    std::vector<world::BuildOptions> options;
};
} // namespace plinkton::test
