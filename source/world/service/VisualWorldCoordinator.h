#pragma once

#include "chip/sequence/ChipArrangement.h"
#include "world/kit/WorldAssetCache.h"
#include "world/level/WorldRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace plinkton::world
{
// Turns requests for a world into built worlds without ever blocking the message thread, and keeps
// what the plug-in remembers about worlds: the world selection bag, the descriptors of the loops it
// built worlds for (up to 64, by loop key) and, for each of the twenty worlds, a ring of the layout
// signatures of its 16 most recent builds, which later builds of that world avoid.
//
// A request bumps the generation counter, takes the world's kit and queues one build job (plan,
// then build) on the coordinator's own pool. The job works on its own copies and posts its result
// back; there the result is published as the current world only when no newer request (or clear)
// has come meanwhile. A stale job stops before planning, and a stale result is dropped.
//
// Threads: every member function runs on the message thread, and so do the continuations (posted
// through the poster given at construction). A job reads only its copies and the atomic generation
// counter, and that only while it holds the liveness token.
//
// Shut-down: the destructor expires the liveness token, then removes queued jobs and waits for a
// running one as long as it takes (a build ends in bounded time; a job being removed checks
// shouldExit() before planning and before building and then posts nothing). Continuations still
// on their way find the token gone and do nothing. The asset cache must outlive the coordinator.
class VisualWorldCoordinator
{
public:
    // Runs a function on the message thread later; called from the pool's threads.
    using Poster = std::function<void (std::function<void()>)>;

    // What a build job runs: the planner, then the builder. Tests put slow or counting ones in
    // place; both run on a pool thread and must touch nothing shared.
    struct BuildSteps
    {
        std::function<MusicalVisualPlan (const ChipArrangement&, const PlannerOptions&)> plan;
        std::function<BuildResult (const WorldDescriptor&, const MusicalVisualPlan&, const WorldKit&, const BuildOptions&)> build;

        // MusicalVisualPlanner::plan and WorldBuilder::build.
        static BuildSteps standard();
    };

    static constexpr int numWorlds = 20;
    static constexpr int ringSize = 16;
    static constexpr size_t maxDescriptors = 64;
    static constexpr int buildAttempts = 8;

    // The world selection bag: a shuffled cycle of the twenty world ids.
    struct Selection
    {
        std::array<uint8_t, numWorlds> bag {}; // a permutation of 1..20 once filled; all 0 before
        int32_t bagPos = 0;                    // index of the next entry, 0..20
        int32_t lastWorld = 0;                 // the world handed out last, 0 = none
        uint64_t pickCount = 0;                // worlds handed out so far
        uint64_t bagSeed = 0;                  // seed of the next refill; 0 = not yet seeded

        friend bool operator== (const Selection&, const Selection&) = default;
    };

    // One world's ring of recent layout signatures.
    struct SignatureRing
    {
        std::array<uint64_t, ringSize> slots {};
        uint8_t count = 0; // filled slots, 0..16
        uint8_t index = 0; // the slot written next, 0..15

        friend bool operator== (const SignatureRing&, const SignatureRing&) = default;
    };

    // Without a poster, juce::MessageManager::callAsync.
    explicit VisualWorldCoordinator (WorldAssetCache& assets, Poster post = {}, BuildSteps steps = BuildSteps::standard());
    ~VisualWorldCoordinator();

    VisualWorldCoordinator (const VisualWorldCoordinator&) = delete;
    VisualWorldCoordinator& operator= (const VisualWorldCoordinator&) = delete;

    // The arrangement's fingerprint: equal for equal bars and equal notes in equal lane order.
    static uint64_t arrangementHash (const ChipArrangement& arrangement) noexcept;

    // Stores the descriptor under its loop key, replacing the fields of one stored there (which
    // keeps its place); a new key beyond the 64th drops the oldest key.
    void rememberDescriptor (const WorldDescriptor& descriptor);
    std::optional<WorldDescriptor> findDescriptor (uint64_t loopKey) const;

    // Moves the descriptor stored under `from` to the key `to`, in its place (one stored under `to`
    // goes), and gives the current descriptor the key `to` when it has `from`: a loop that gets
    // its key late keeps its world.
    void rekeyDescriptor (uint64_t from, uint64_t to);

    // Makes `descriptor` (world id 1..20) the current descriptor and `arrangement` its arrangement
    // (by hash), and starts building its world in the background; returns at once. With
    // `recordSignature` the built world's signature enters its world's ring (a new loop); without
    // it the ring is left alone (a re-arrangement or a restore).
    void requestBuild (const WorldDescriptor& descriptor, const ChipArrangement& arrangement, float energy,
                       bool recordSignature);

    // Forgets the current world and makes every pending build stale.
    void clearWorld();

    std::shared_ptr<const PreparedWorld> getCurrentWorld() const { return currentWorld; }
    bool isBusy() const noexcept { return busy; }
    int getCurrentWorldId() const noexcept { return currentDescriptor.worldId; }

    // The descriptor of the world that is current or being built, and the hash of the arrangement
    // it was requested with (0 when none).
    const WorldDescriptor& getCurrentDescriptor() const noexcept { return currentDescriptor; }
    uint64_t getCurrentArrangementHash() const noexcept { return currentArrangementHash; }

    //==============================================================================================
    // The next world id, 1..20, from the bag: each world once per cycle of twenty, and no cycle
    // starting with the world that ended the previous one. The sequence follows from the bag seed.
    int pickWorld();

    // Gives the bag a new seed (0 becomes 0x5eed) and empties it, so that the next pick refills it
    // from that seed. The memory and the pick count stay.
    void reseedBag (uint64_t seed);

    // The "WCOR" block: the bag, the rings and the remembered descriptors (oldest key first).
    void writeState (juce::OutputStream& out) const;

    // Reads a whole block and, when every check passes, replaces the bag, the rings and the
    // remembered descriptors with it; the current world and descriptor stay. On failure nothing
    // changes and one line goes to standard error. A block that ends before its last field fails.
    bool readState (juce::InputStream& in);

    const Selection& getSelection() const noexcept { return memory.selection; }

    // The ring of world `worldId` (1..20).
    const SignatureRing& getRing (int worldId) const { return memory.rings[static_cast<size_t> (worldId - 1)]; }

    // The remembered loop keys, oldest first.
    const std::deque<uint64_t>& getDescriptorOrder() const noexcept { return memory.descriptorOrder; }

private:
    class BuildJob;

    // What the state block saves; a block is read into a scratch copy, taken over as a whole.
    // `descriptors` and `descriptorOrder` hold the same keys, each once, at most 64 of them.
    struct Memory
    {
        Selection selection;
        std::array<SignatureRing, numWorlds> rings {};
        std::map<uint64_t, WorldDescriptor> descriptors;
        std::deque<uint64_t> descriptorOrder;
    };

    void publish (int generationOfResult, std::shared_ptr<const PreparedWorld> world, bool recordSignature);
    static void remember (Memory& memory, const WorldDescriptor& descriptor);
    static bool readMemory (juce::InputStream& in, Memory& memory);

    WorldAssetCache& assets;
    Memory memory;
    Poster post;
    BuildSteps steps;
    juce::ThreadPool pool;
    std::shared_ptr<int> alive = std::make_shared<int> (0);
    std::atomic<int32_t> generation { 0 };
    std::shared_ptr<const PreparedWorld> currentWorld;
    WorldDescriptor currentDescriptor;
    uint64_t currentArrangementHash = 0;
    bool busy = false;
};
} // namespace plinkton::world
