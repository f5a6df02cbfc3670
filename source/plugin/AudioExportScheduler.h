#pragma once

#include "plugin/AudioExportKey.h"
#include "plugin/ExportRetention.h"
#include "plugin/LoopRenderer.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace plinkton
{
// Keeps the exported loop in step with the sound. The console's timer calls `update` with the key
// of the current state; once the key has stayed the same for 250 ms and differs from the ready
// export, one background job renders it. A drag or a save that cannot wait calls `ensureReady`,
// which renders on the calling thread when nothing ready matches.
//
// Every operation and every job's completion runs on the message thread; a job works only on its
// own copies of the request, the targets and the tag. The owner's state never crosses threads. A
// job renders into hidden files beside its targets, and its completion moves them into place: a
// ready file changes only on the message thread, where it is handed over, and with the ready key.
class AudioExportScheduler
{
public:
    // Where one key's loop goes and what to render for it; no targets means it cannot be exported.
    struct Plan
    {
        juce::Array<juce::File> targets;
        LoopRenderer::Request request;
    };

    using Planner = std::function<Plan (const AudioExportKey&)>;

    // Milliseconds of a monotonic clock.
    using Clock = std::function<double()>;

    static constexpr double settleMs = 250.0;
    static constexpr int shutdownTimeoutMs = 8000;

    // Runs a function on the message thread later; called from the pool's thread.
    using Poster = std::function<void (std::function<void()>)>;

    // Without a clock, JUCE's high-resolution millisecond counter; without a poster, completions
    // come back through juce::MessageManager::callAsync.
    explicit AudioExportScheduler (Clock clock = {}, Poster post = {});
    ~AudioExportScheduler();

    AudioExportScheduler (const AudioExportScheduler&) = delete;
    AudioExportScheduler& operator= (const AudioExportScheduler&) = delete;

    // The debounce step. `current` is invalid while there is no current print, which forgets the
    // ready export.
    void update (const AudioExportKey& current, const Planner& plan);

    // The export of the current state, rendered here and now unless a ready one matches. Empty when
    // there is no current print or the render failed.
    juce::Array<juce::File> ensureReady (const AudioExportKey& current, const Planner& plan);

    // A ready export matches `current` and all its files are still there.
    bool isReady (const AudioExportKey& current) const;

    bool isRendering() const noexcept { return state.rendering; }
    const juce::Array<juce::File>& getReadyFiles() const noexcept { return state.readyFiles; }
    const AudioExportState& getState() const noexcept { return state; }

    // The export folder is kept from growing (see ExportRetention): after every successful render
    // the files that neither the ready export, a host, the print history (through `reachable`)
    // nor the newest few still need are deleted.
    void setReachablePrints (ExportRetention::Reachable reachable) { reachablePrints = std::move (reachable); }

    // A file handed to a host as it is (its bounce copy failed): it stays, with its bytes, since
    // the host may read it at any time. No render goes into it again: a plan that names it renders
    // nothing (the planner names another file instead), and a background render already running
    // for it is dropped when it comes back.
    void markHandedOver (const juce::File& file) { retention.protect (file); }
    bool isHandedOver (const juce::File& file) const { return retention.isProtected (file); }

    const ExportRetention& getRetention() const noexcept { return retention; }

    // Stops a running job (it gives up at its next block), waits for it and drops every completion
    // still on its way. The scheduler does nothing more afterwards. Also done by the destructor.
    void shutdown();

private:
    void startBackground (const AudioExportKey& key, const Planner& plan);
    bool namesHandedOver (const juce::Array<juce::File>& targets) const;
    // Moves a background job's files over their targets, or drops them all.
    bool moveIntoPlace (const juce::Array<juce::File>& waiting, const juce::Array<juce::File>& targets) const;
    void complete (const AudioExportKey& key, const juce::Array<juce::File>& written, bool success);
    void keepTrackOf (const AudioExportKey& key, const juce::Array<juce::File>& written);

    Clock clock;
    Poster post;
    AudioExportState state;
    ExportRetention retention;
    ExportRetention::Reachable reachablePrints;
    // At most one background render runs at a time, so one worker is all the pool needs.
    juce::ThreadPool pool { 1 };
    std::shared_ptr<int> aliveToken = std::make_shared<int> (0);
};
} // namespace plinkton
