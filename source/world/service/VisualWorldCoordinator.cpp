#include "world/service/VisualWorldCoordinator.h"

#include "world/level/WorldRng.h"
#include "world/level/build/WorldBuilder.h"
#include "world/level/plan/MusicalVisualPlanner.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <utility>

namespace plinkton::world
{
// One build on the pool. It holds copies of everything it reads; of the coordinator it reads only
// the generation counter, while holding the liveness token, and the coordinator does not go before
// its pool has let go of the job. Its result travels back to the message thread, where the
// continuation decides whether it is still wanted.
class VisualWorldCoordinator::BuildJob final : public juce::ThreadPoolJob
{
public:
    struct Inputs
    {
        std::weak_ptr<int> alive;
        const std::atomic<int32_t>* generation = nullptr;
        int32_t requestNumber = 0;
        WorldDescriptor descriptor;
        std::shared_ptr<const ChipArrangement> arrangement;
        float energy = 0.5f;
        std::shared_ptr<const WorldKit> kit;
        BuildOptions options;
        BuildSteps steps;
        Poster post;
        VisualWorldCoordinator* owner = nullptr; // used on the message thread only, under the token
    };

    explicit BuildJob (Inputs jobInputs)
        : juce::ThreadPoolJob ("PLINKTON world build"), in (std::move (jobInputs))
    {
    }

    JobStatus runJob() override
    {
        if (! stillWanted() || shouldExit())
            return jobHasFinished;

        const auto plan = in.steps.plan (*in.arrangement, PlannerOptions { in.energy });

        // Being shut down: the coordinator goes as soon as this returns, so nothing is posted.
        if (shouldExit())
            return jobHasFinished;

        auto world = in.steps.build (in.descriptor, plan, *in.kit, in.options).world;

        in.post ([alive = in.alive, owner = in.owner, number = in.requestNumber, world = std::move (world),
                  record = in.options.recordSignature]
        {
            if (alive.lock() != nullptr)
                owner->publish (number, world, record);
        });

        return jobHasFinished;
    }

private:
    // The token is alive and no newer request has come; only an early exit, the continuation
    // decides.
    bool stillWanted() const
    {
        const auto token = in.alive.lock();
        return token != nullptr && in.generation->load() == in.requestNumber;
    }

    Inputs in;
};

//==================================================================================================
VisualWorldCoordinator::BuildSteps VisualWorldCoordinator::BuildSteps::standard()
{
    return { &MusicalVisualPlanner::plan, &WorldBuilder::build };
}

VisualWorldCoordinator::VisualWorldCoordinator (WorldAssetCache& assetCache, Poster postToUse, BuildSteps stepsToUse)
    : assets (assetCache),
      post (postToUse ? std::move (postToUse) : Poster ([] (std::function<void()> f) { juce::MessageManager::callAsync (std::move (f)); })),
      steps (std::move (stepsToUse))
{
}

VisualWorldCoordinator::~VisualWorldCoordinator()
{
    // Without a time-out: the pool would end a thread that outlives it in the middle of a build.
    alive.reset();
    pool.removeAllJobs (true, -1);
}

uint64_t VisualWorldCoordinator::arrangementHash (const ChipArrangement& arrangement) noexcept
{
    uint64_t h = 0x6366B36EFCDCF5CBull;
    h = hashCombine (h, static_cast<uint64_t> (static_cast<int64_t> (arrangement.bars)));

    for (const auto& lane : arrangement.lanes)
        for (const auto& note : lane)
        {
            const auto v = (static_cast<uint64_t> (static_cast<uint32_t> (note.start)) << 32)
                           ^ (static_cast<uint64_t> (static_cast<uint32_t> (note.length)) << 8)
                           ^ (static_cast<uint64_t> (static_cast<uint8_t> (note.pitch)) << 1)
                           ^ static_cast<uint64_t> (static_cast<uint8_t> (note.velocity));
            h = hashCombine (h, v);
        }

    return h;
}

void VisualWorldCoordinator::remember (Memory& m, const WorldDescriptor& descriptor)
{
    if (const auto found = m.descriptors.find (descriptor.loopKey); found != m.descriptors.end())
    {
        found->second = descriptor;
        return;
    }

    m.descriptorOrder.push_back (descriptor.loopKey);

    while (m.descriptorOrder.size() > maxDescriptors)
    {
        m.descriptors.erase (m.descriptorOrder.front());
        m.descriptorOrder.pop_front();
    }

    m.descriptors.emplace (descriptor.loopKey, descriptor);
}

void VisualWorldCoordinator::rememberDescriptor (const WorldDescriptor& descriptor)
{
    remember (memory, descriptor);
}

std::optional<WorldDescriptor> VisualWorldCoordinator::findDescriptor (uint64_t loopKey) const
{
    if (const auto found = memory.descriptors.find (loopKey); found != memory.descriptors.end())
        return found->second;

    return std::nullopt;
}

void VisualWorldCoordinator::rekeyDescriptor (uint64_t from, uint64_t to)
{
    if (from == to)
        return;

    if (currentDescriptor.loopKey == from)
        currentDescriptor.loopKey = to;

    auto& order = memory.descriptorOrder;
    const auto found = memory.descriptors.find (from);

    if (found == memory.descriptors.end())
        return;

    auto descriptor = found->second;
    descriptor.loopKey = to;
    memory.descriptors.erase (found);

    if (memory.descriptors.erase (to) > 0)
        order.erase (std::find (order.begin(), order.end(), to));

    *std::find (order.begin(), order.end(), from) = to;
    memory.descriptors.emplace (to, descriptor);
}

void VisualWorldCoordinator::requestBuild (const WorldDescriptor& descriptor, const ChipArrangement& arrangement,
                                           float energy, bool recordSignature)
{
    jassert (descriptor.worldId >= 1 && descriptor.worldId <= numWorlds);

    const int32_t number = generation.fetch_add (1) + 1;
    busy = true;
    currentDescriptor = descriptor;
    currentArrangementHash = arrangementHash (arrangement);

    auto kit = assets.getKit (descriptor.worldId);
    assets.prefetch (descriptor.worldId); // the atlas starts decoding while the world is built

    // The ring's filled slots in slot order; which is oldest does not matter to the builder.
    const auto& ring = memory.rings[static_cast<size_t> (descriptor.worldId - 1)];
    BuildOptions options;
    options.recentSignatures.assign (ring.slots.begin(), ring.slots.begin() + ring.count);
    options.attempts = buildAttempts;
    options.recordSignature = recordSignature;

    pool.addJob (new BuildJob ({ alive, &generation, number, descriptor, std::make_shared<const ChipArrangement> (arrangement),
                                 energy, std::move (kit), std::move (options), steps, post, this }),
                 true);
}

void VisualWorldCoordinator::publish (int requestNumber, std::shared_ptr<const PreparedWorld> world, bool recordSignature)
{
    if (generation.load() != requestNumber)
        return;

    busy = false;
    currentWorld = std::move (world);

    // A refused build shows no world and teaches the memory nothing.
    if (currentWorld == nullptr)
        return;

    currentDescriptor.skyVariant = currentWorld->skyVariant;
    currentDescriptor.signature = currentWorld->signature;
    rememberDescriptor (currentDescriptor);

    const int id = currentDescriptor.worldId;

    if (recordSignature && id >= 1 && id <= numWorlds)
    {
        auto& ring = memory.rings[static_cast<size_t> (id - 1)];
        ring.slots[ring.index] = currentWorld->signature;
        ring.index = static_cast<uint8_t> ((ring.index + 1) & (ringSize - 1));
        ring.count = static_cast<uint8_t> (std::min (ring.count + 1, ringSize));
    }
}

void VisualWorldCoordinator::clearWorld()
{
    generation.fetch_add (1);
    busy = false;
    currentWorld.reset();
    currentDescriptor = {};
    currentArrangementHash = 0;
}
} // namespace plinkton::world
