#include "plugin/AudioExportScheduler.h"

#include <juce_events/juce_events.h>

namespace plinkton
{
namespace
{
    // Renders one key's loop on the export pool and posts the outcome to the message thread.
    class RenderJob final : public juce::ThreadPoolJob
    {
    public:
        using Completion = std::function<void (const juce::Array<juce::File>&, bool)>;

        RenderJob (std::shared_ptr<const AudioExportScheduler::Plan> jobPlan, juce::String jobTag,
                   AudioExportScheduler::Poster poster, std::weak_ptr<int> token, Completion onDone)
            : juce::ThreadPoolJob ("PLINKTON export " + jobTag),
              plan (std::move (jobPlan)),
              tag (std::move (jobTag)),
              post (std::move (poster)),
              alive (std::move (token)),
              completion (std::move (onDone))
        {
        }

        JobStatus runJob() override
        {
            juce::Array<juce::File> written;

            if (! alive.expired())
                written = LoopRenderer::renderTargets (plan->request, plan->targets, tag, [this] { return shouldExit(); });

            const bool success = written.size() == plan->targets.size();

            post ([token = alive, onDone = completion, written, success]
            {
                if (token.lock() != nullptr)
                    onDone (written, success);
            });

            return jobHasFinished;
        }

    private:
        std::shared_ptr<const AudioExportScheduler::Plan> plan;
        juce::String tag;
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

void AudioExportScheduler::startBackground (const AudioExportKey& key, const Planner& plan)
{
    if (aliveToken == nullptr)
        return;

    auto jobPlan = std::make_shared<const Plan> (plan (key));

    if (jobPlan->targets.isEmpty())
        return;

    state.rendering = true;
    const auto tag = "job-" + juce::String (++state.jobCounter);

    pool.addJob (new RenderJob (jobPlan, tag, post, aliveToken, [this, key] (const juce::Array<juce::File>& written, bool success)
    {
        complete (key, written, success);
    }), true);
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

    if (job.targets.isEmpty())
        return {};

    const auto tag = "sync-" + juce::String (juce::Time::getHighResolutionTicks());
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
