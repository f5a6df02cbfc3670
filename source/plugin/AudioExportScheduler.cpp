#include "plugin/AudioExportScheduler.h"

#include "storage/OwnNames.h"
#include "storage/SafeFile.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace plinkton
{
namespace
{
    // Where background job `job` leaves its render of the target at `index` for its completion: a
    // hidden file beside the target, named as the renderer names its own hidden files, so that
    // whatever sweeps an ended process's folder knows it for the product's.
    juce::File waitingFileFor (const juce::File& target, int job, int index)
    {
        return target.getSiblingFile (storage::hiddenRenderName ({ "ready", static_cast<uint64_t> (job) },
                                                                 static_cast<uint64_t> (index)));
    }

    void deleteAll (const juce::Array<juce::File>& files)
    {
        for (const auto& file : files)
            file.deleteFile();
    }

    // The files a background job leaves waiting for its completion. They go with the last copy of
    // the completion unless it took them to move into place: a completion that is dropped without
    // running (the session's gate closed, the message manager gone, the scheduler gone) leaves
    // nothing behind, as one that runs and drops its render does.
    class WaitingFiles
    {
    public:
        explicit WaitingFiles (juce::Array<juce::File> waiting) : files (std::move (waiting)) {}
        ~WaitingFiles() { deleteAll (files); }

        WaitingFiles (const WaitingFiles&) = delete;
        WaitingFiles& operator= (const WaitingFiles&) = delete;

        // The files, now the caller's to move or remove.
        juce::Array<juce::File> take() { return std::exchange (files, {}); }

    private:
        juce::Array<juce::File> files;
    };

    // Renders one key's loop on the export pool into the plan's targets, which are the files
    // waiting for the completion, and posts the outcome to the message thread: the waiting files
    // when the render went through, none when it failed. Whatever becomes of the completion, the
    // files are moved into place or removed.
    class RenderJob final : public juce::ThreadPoolJob
    {
    public:
        using Completion = std::function<void (const juce::Array<juce::File>& waiting)>;

        RenderJob (std::shared_ptr<const AudioExportScheduler::Plan> jobPlan, int jobNumber, AudioExportScheduler::Poster poster,
                   std::weak_ptr<int> token, Completion onDone)
            : juce::ThreadPoolJob ("PLINKTON export " + juce::String (jobNumber)),
              plan (std::move (jobPlan)),
              job (jobNumber),
              post (std::move (poster)),
              alive (std::move (token)),
              completion (std::move (onDone))
        {
        }

        JobStatus runJob() override
        {
            // What a render that failed left goes at once.
            auto waiting = std::make_shared<WaitingFiles> (plan->targets);

            if (alive.expired() || ! renderAll())
                waiting.reset();

            auto outcome = [token = alive, onDone = completion, waiting]
            {
                if (token.lock() != nullptr)
                    onDone (waiting != nullptr ? waiting->take() : juce::Array<juce::File>());
            };

            post (std::move (outcome));

            return jobHasFinished;
        }

    private:
        bool renderAll()
        {
            const storage::RenderTag tag { "job", static_cast<uint64_t> (job) };
            const auto written = LoopRenderer::renderTargets (plan->request, plan->targets, tag, [this] { return shouldExit(); });
            return written.size() == plan->targets.size();
        }

        std::shared_ptr<const AudioExportScheduler::Plan> plan;
        int job = 0;
        AudioExportScheduler::Poster post;
        std::weak_ptr<int> alive;
        Completion completion;
    };
} // namespace

AudioExportScheduler::AudioExportScheduler (Clock newClock, Poster newPost)
    : clock (newClock ? std::move (newClock) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); })),
      post (newPost ? std::move (newPost) : Poster ([] (std::function<void()> f) { juce::MessageManager::callAsync (std::move (f)); }))
{
}

AudioExportScheduler::~AudioExportScheduler()
{
    shutdown();
}

void AudioExportScheduler::shutdown()
{
    pool.removeAllJobs (true, shutdownTimeoutMs);
    aliveToken.reset();
}

bool AudioExportScheduler::isReady (const AudioExportKey& current) const
{
    if (! state.readyKey.valid || ! (state.readyKey == current) || state.readyFiles.isEmpty())
        return false;

    for (const auto& file : state.readyFiles)
        if (! file.existsAsFile())
            return false;

    return true;
}

void AudioExportScheduler::update (const AudioExportKey& current, const Planner& plan)
{
    if (! current.valid)
    {
        state.readyKey = {};
        state.readyFiles.clear();
        return;
    }

    if (current == state.readyKey)
        return;

    const double now = clock();

    if (current == state.pendingKey)
    {
        if (! state.rendering && now - state.pendingSince >= settleMs)
            startBackground (current, plan);

        return;
    }

    state.pendingKey = current;
    state.pendingSince = now;
}

bool AudioExportScheduler::namesHandedOver (const juce::Array<juce::File>& targets) const
{
    for (const auto& target : targets)
        if (isHandedOver (target))
            return true;

    return false;
}

void AudioExportScheduler::startBackground (const AudioExportKey& key, const Planner& plan)
{
    if (aliveToken == nullptr)
        return;

    auto planned = plan (key);

    if (planned.targets.isEmpty() || namesHandedOver (planned.targets))
        return;

    state.rendering = true;
    const int job = ++state.jobCounter;

    // The job renders beside the targets; its completion moves the files over them, here on the
    // message thread, where files are handed over, so that a file handed over while the job runs
    // is never replaced.
    const auto targets = planned.targets;
    juce::Array<juce::File> waiting;

    for (int i = 0; i < targets.size(); ++i)
        waiting.add (waitingFileFor (targets.getReference (i), job, i));

    planned.targets = waiting;
    const auto jobPlan = std::make_shared<const Plan> (std::move (planned));

    auto onDone = [this, key, targets] (const juce::Array<juce::File>& rendered)
    { complete (key, targets, ! rendered.isEmpty() && moveIntoPlace (rendered, targets)); };

    pool.addJob (new RenderJob (jobPlan, job, post, aliveToken, std::move (onDone)), true);
}

bool AudioExportScheduler::moveIntoPlace (const juce::Array<juce::File>& waiting, const juce::Array<juce::File>& targets) const
{
    // A target handed over meanwhile drops the render; the key is rendered again at a later tick,
    // into whatever the planner names then.
    if (namesHandedOver (targets))
    {
        deleteAll (waiting);
        return false;
    }

    // As renderTargets does: a file that cannot be moved ends it, the ones before it stay in place.
    bool moved = true;

    for (int i = 0; i < targets.size(); ++i)
    {
        const auto& file = waiting.getReference (i);

        if (moved)
            moved = storage::commitFile (file, targets.getReference (i), storage::Existing::replace, storage::Sync::later).ok();
        else
            file.deleteFile();
    }

    return moved;
}

void AudioExportScheduler::complete (const AudioExportKey& key, const juce::Array<juce::File>& written, bool success)
{
    state.rendering = false;

    // Kept even when the state has moved on meanwhile: isReady compares the keys.
    if (success)
    {
        state.readyKey = key;
        state.readyFiles = written;
        keepTrackOf (key, written);
    }
}

void AudioExportScheduler::keepTrackOf (const AudioExportKey& key, const juce::Array<juce::File>& written)
{
    for (const auto& file : written)
        retention.recordWritten (file, key.printNumber);

    retention.prune (state.readyFiles, reachablePrints);
}

juce::Array<juce::File> AudioExportScheduler::ensureReady (const AudioExportKey& current, const Planner& plan)
{
    if (! current.valid)
        return {};

    if (isReady (current))
        return state.readyFiles;

    const auto job = plan (current);

    if (job.targets.isEmpty() || namesHandedOver (job.targets))
        return {};

    const storage::RenderTag tag { "sync", static_cast<uint64_t> (juce::Time::getHighResolutionTicks()) };
    const auto written = LoopRenderer::renderTargets (job.request, job.targets, tag);

    if (! written.isEmpty())
    {
        state.readyKey = current;
        state.pendingKey = current;
        state.readyFiles = written;
        keepTrackOf (current, written);
    }

    return written;
}
} // namespace plinkton
